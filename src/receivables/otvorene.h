#pragma once

#include "data/journal.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <array>

// Claims by customer: the open items (one per charge of the period, less the payments booked under
// its number), their totals by customer with the days past due in five classes, and the sums by day
// and by month of what was invoiced. No window here.
namespace tarvel::receivables {

struct DnevnikGranice;

// "2" for an identifier that begins with the country code of an EU member (an EU VAT number),
// "1" otherwise (a plain OIB).
QString vrstaIdentifikatora(const QString& porBroj);

// The bounds of a computation, from the ledger journal's boxes.
struct GraniceOtvorenih
{
    QDate dokumOd{1900, 1, 1}, dokumDo{2200, 1, 1}; // DAT_DOKUM of charges and payments
    QDate dospOd{1900, 1, 1}, dospDo{2200, 1, 1};   // DAT_DOSP of charges
    QString kupac;                                  // exact OIB; empty: every customer
    QDate referentni;                               // days past due are counted to this date
    QDate valuta; // decides the kuna conversion of entries before 2023: the "as of" date
};
// Empty boxes give the defaults; the reference date is the upper due-date bound when given, today
// otherwise; the conversion date is the upper document-date bound, else the reference date.
GraniceOtvorenih graniceOtvorenih(const DnevnikGranice& dnevnik, const QDate& today);

using data::OtvorenaStavka;

// A charge as the walk sees it, in the order the walk takes them (customer, then due date).
struct Zaduzenje
{
    QString porBroj, brojDok;
    QDate datDokum, datDosp;
    double iznos = 0, pdv = 0, potrazuje = 0;
};
using KljucDokumenta = std::pair<QString, QString>; // POR_BROJ, BROJ_DOK

// The walk: every charge becomes an item numbered from 1 per customer, reduced by the document's
// payments; items with nothing left to pay (in whole cents) are dropped but keep their number.
QVector<OtvorenaStavka> otvoreneStavke(const QVector<Zaduzenje>& zaduzenja,
                                       const QHash<KljucDokumenta, double>& placeno, const QDate& referentni);

// Computes the open items from the ledger within the bounds (through the ledger's one sums
// computation) and puts them into OTVORENE in place of the previous ones. Returns the rows.
QVector<OtvorenaStavka> PopuniOtvorene(QSqlDatabase& db, const GraniceOtvorenih& granice);

// Days past due in five classes: not yet due, 1-30, 31-60, 61-90, over 90.
constexpr int RazrediKasnjenja = 5;
int razredKasnjenja(int brDana);
QStringList naziviRazredaKasnjenja(); // the column titles

// One customer of the customers list: its items' sums, the unpaid amount by class of lateness.
struct KupacOtvoreno
{
    QString porBroj, naziv;
    double iznos = 0, pdv = 0;
    double potrazuje = 0; // "Fakturirano": sum of UKIZNOS
    double duguje = 0;    // "Naplaćeno": sum of PLIZNOS
    double saldo = 0;     // "Duguje": sum of NEPLIZNOS
    std::array<double, RazrediKasnjenja> poKasnjenju{};
};
// Customers with a name in `nazivi` (the others' items stay in OTVORENE only), by name.
QVector<KupacOtvoreno> otvorenoPoKupcima(const QVector<OtvorenaStavka>& stavke,
                                         const QHash<QString, QString>& nazivi);

// ---- What was invoiced, by day and by month ---------------------------------------------------

struct Fakturirano
{
    QDate dan;              // by day: the document date; by month: the first of the month
    double osnovica = 0;    // "Osnovica": sum of IZNOS
    double pdv = 0;         // "PDV"
    double fakturirano = 0; // "Fakturirano": sum of POTRAZUJE
};
enum class Razdoblje { Dan, Mjesec };
// The entries the journal's boxes select (customer prefix, kind, document dates; the upper bound is
// today when empty, the due dates do not count), summed by document date or by calendar month, in
// order. Payments add 0, reversals their negative amounts.
QVector<Fakturirano> fakturiranoPo(QSqlDatabase& db, const DnevnikGranice& dnevnik, Razdoblje razdoblje,
                                   const QDate& today);

} // namespace tarvel::receivables
