#pragma once

#include "data/ledger.h"
#include "receivables/prometna.h"

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <optional>

// The closing of invoices: a payment distributed over a customer's open documents. Amounts are held
// in cents, so shares and the remaining amount always add up exactly.
namespace tarvel::receivables {

struct ZatvaranjeStavka
{
    QDate datDokum;
    QString brojDok;
    QDate datDosp;                    // invalid when the charge has none
    qint64 dugovanje = 0;             // "Otvoreno", cents
    std::optional<qint64> zatvaranje; // "Zatvara se", cents; empty when not marked
    bool oznacena() const { return zatvaranje.has_value() && *zatvaranje != 0; }
};

// The documents the closing offers, oldest first (documents of one date in the order they appeared):
// balance of at least 0,009 either way; the dates of the first charge, else of the first entry.
QVector<ZatvaranjeStavka> stavkeZatvaranja(const QVector<data::DocumentSums>& documents);

class Zatvaranje
{
public:
    explicit Zatvaranje(QVector<ZatvaranjeStavka> stavke);

    const QVector<ZatvaranjeStavka>& stavke() const { return m_stavke; }
    qint64 pocetno() const { return m_pocetno; }     // the sum of all open balances
    qint64 preostalo() const { return m_preostalo; } // not yet given to a document
    qint64 zatvoreno() const;                        // the sum of the shares

    // Leaving "Iznos plaćanja:": the amount (rounded to cents) becomes the remaining amount; a document
    // whose balance equals it is marked with all of it at once. Returns that row, or -1.
    int potvrdiIznos(double iznos);

    enum class Oznaka { Oznacena, Odznacena, NemaIznosa };
    // Space on a row: unmarks a marked row (its share returns), else gives it a share of the remaining
    // amount (its balance, or what is left when that is less); NemaIznosa when nothing is left.
    Oznaka oznaci(int row);
    // Oldest first, while something is left: every unmarked row receives a share as by Space; a negative
    // balance met on the way raises the remaining amount by as much.
    void automatski();
    // Every share cleared; the remaining amount is the initial total again.
    void ponisti();

    // One batch payment line per marked row, in list order: the payment's customer, date, statement
    // number and method ("T" when none is given), "Plaćanje računa " and the document number, the share
    // as the amount received.
    QVector<QVariantMap> stavkeNaplate(const QString& oib, const QDate& datum, const QString& nalog,
                                       const QString& nacin = NacinNaplateT) const;

private:
    void dajUdio(ZatvaranjeStavka& s);
    QVector<ZatvaranjeStavka> m_stavke;
    qint64 m_pocetno = 0;
    qint64 m_preostalo = 0;
};

QString opisPlacanja(const QString& brojDok); // "Plaćanje računa " + number, at most 40 characters
qint64 uCente(double amount);                 // rounded half away from zero
double izCenti(qint64 cents);

} // namespace tarvel::receivables
