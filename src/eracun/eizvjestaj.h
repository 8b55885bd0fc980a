#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <span>

// The monthly report of the payments received on e-invoices (EvidentirajNaplatuZahtjev), as plain
// code: what one payment carries, its checks and the signed document.
namespace tarvel::eracun {

inline constexpr const char* EizvjestajNs = "http://www.porezna-uprava.gov.hr/fin/2024/types/eIzvjestavanje";
// The schema allows at most this many payments in one document.
inline constexpr int NaplataPoDokumentu = 100;

// How a payment was made: "T" transaction account, "O" settlement, "Z" other.
inline const QString NacinTransakcijski = QStringLiteral("T");
inline const QString NacinObracunski = QStringLiteral("O");
inline const QString NacinOstalo = QStringLiteral("Z");
bool ispravanNacin(const QString& nacin);
// The method as the ledger keeps it: an empty one (a line posted before the choice existed) is "T".
QString nacinIzStupca(const QString& stored);
// "T - transakcijski račun", ... for the lists; the code itself when unknown.
QString opisNacina(const QString& nacin);

// One payment as the report carries it.
struct Naplata
{
    qint64 kljuc = -1;     // the ledger entry (PROMETNA.AUTOKEY)
    QString brojDokumenta; // the invoice's number without the year ("17/POSL1/3")
    QDate datumIzdavanja;  // the invoice's issue date
    QString oibIzdavatelja;
    QString oibPrimatelja;
    QDate datumNaplate;
    qint64 iznosCenti = 0; // the amount collected, in cents
    QString nacin = NacinTransakcijski;
};

// Why this payment cannot be reported (a Croatian sentence naming the invoice), or empty.
QString greskaNaplate(const Naplata& n);

// The signing certificate of the company (a PKCS#12 file and its password).
struct Potpisnik
{
    QString certifikat;
    QString lozinka;
};

// The signed document with the root's id `id`, the sending time `vrijeme` and 1 to 100 payments.
// Raises TarvelError when a payment fails its check (nothing is built) or the signing fails.
QByteArray dokumentNaplata(const QString& id, const QDateTime& vrijeme, std::span<const Naplata> naplate,
                           const Potpisnik& potpisnik);

// "2026-02-10T08:04:02.1230": the sending time as the schema writes it (four decimals).
QString vrijemeSlanja(const QDateTime& t);

} // namespace tarvel::eracun
