#pragma once

#include "core/currency.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <optional>

// The customer ledger as the store sees it: the one computation of per-document sums that every
// screen and report uses, and the writes that move several rows together.
namespace tarvel::data {

// Entries dated before the changeover are in kuna. A computation whose reference date is on or after
// the changeover shows them in euro (each entry unrounded, each document's sum then rounded to cents);
// one with an earlier reference date shows every amount as stored.
inline constexpr double KunaPoEuru = currency::KunaPerEuro;
QDate euroChangeover(); // 1.1.2023
bool convertsKuna(const QDate& referenceDate);
// One entry's amount as a computation with this reference date shows it. An entry's date is its
// DAT_DOKUM (DAT_KNJIZ when that is empty); an entry with neither is taken as euro.
double ledgerAmount(double stored, const QDate& entryDate, const QDate& referenceDate);

// Which entries a computation covers. Every bound is optional; bounds are inclusive.
struct LedgerBounds
{
    std::optional<QString> customer; // POR_BROJ exactly; none: every customer
    std::optional<QString> document; // BROJ_DOK exactly; none: every document
    QString kind;                    // "Z" or "N"; empty: both kinds
    QDate documentFrom, documentTo;  // DAT_DOKUM
    QDate dueFrom, dueTo;            // DAT_DOSP; an entry without a due date fails any due bound
    QDate referenceDate;             // decides the kuna conversion; invalid: today
};

// One document: the entries of one customer with one BROJ_DOK inside the bounds.
struct DocumentSums
{
    QString porBroj;
    QString brojDok;
    // Sums in the computation's currency, each rounded to cents; an empty sum is 0.
    double potrazuje = 0; // "Fakturirano"
    double duguje = 0;    // "Naplaćeno"
    double iznos = 0;
    double pdv = 0;
    qint64 saldoCents = 0; // cents of potrazuje less cents of duguje
    double rawSaldo = 0;   // the unrounded difference of the sums
    // The document's first entry (lowest AUTOKEY) and its first charge (VK "Z"), with their dates;
    // chargeKey is -1 when the document has no charge.
    qint64 firstKey = -1;
    QDate datDokum, datDosp;
    qint64 chargeKey = -1;
    QDate chargeDatDokum, chargeDatDosp;
    int entries = 0;

    double saldo() const { return double(saldoCents) / 100.0; }
    // The card lists a document while its balance is not zero in whole cents.
    bool openOnCard() const { return saldoCents != 0; }
    // The closing of invoices offers a document whose balance is at least 0,009 either way.
    bool openForClosing() const;
    // The dates the closing shows: the first charge's, else the first entry's date as both.
    QDate closingDate() const { return chargeKey >= 0 ? chargeDatDokum : datDokum; }
    QDate closingDueDate() const { return chargeKey >= 0 ? chargeDatDosp : datDokum; }
};

// Totals of a set of documents: the sums of their rounded sums, so a customer's balance is always
// the sum of the balances shown for its documents.
struct LedgerTotals
{
    double potrazuje = 0;
    double duguje = 0;
    double iznos = 0;
    double pdv = 0;
    qint64 saldoCents = 0;
    int documents = 0;
    double saldo() const { return double(saldoCents) / 100.0; }
};

// Per-document sums of the entries inside the bounds, ordered by POR_BROJ and then by each
// document's first entry (the order in which documents appeared). Raises TarvelError on a store error.
// SumsOnly leaves the dates of the first entry and charge empty: it reads no entry twice, which a
// report over the whole ledger notices.
enum class DocumentDetail { WithDates, SumsOnly };
QVector<DocumentSums> documentSums(QSqlDatabase& db, const LedgerBounds& bounds,
                                   DocumentDetail detail = DocumentDetail::WithDates);
LedgerTotals totalsOf(const QVector<DocumentSums>& documents);
// The same as totalsOf(documentSums(db, bounds)).
LedgerTotals ledgerTotals(QSqlDatabase& db, const LedgerBounds& bounds);

// A single entry inside the bounds, its amounts converted like the sums (and rounded to cents).
struct LedgerEntry
{
    qint64 autokey = -1;
    QString porBroj;
    QString vk;
    QString brojDok;
    QDate datKnjiz, datDokum, datDvo, datDosp;
    double potrazuje = 0, duguje = 0, iznos = 0, pdv = 0;
    QString nalog;
    qint64 keyFiskal = -1; // -1 when empty
    QString opis;
    QString nacNapl; // how a payment was made: "T", "O", "Z"; empty on entries older than the choice
};
enum class EntryOrder {
    Written,       // AUTOKEY
    CustomerByDue, // POR_BROJ, DAT_DOSP, AUTOKEY (the order of open items and unpaid invoices)
};
QVector<LedgerEntry> ledgerEntries(QSqlDatabase& db, const LedgerBounds& bounds,
                                   EntryOrder order = EntryOrder::Written);
// One entry as stored (no conversion); nullopt when it does not exist.
std::optional<LedgerEntry> ledgerEntry(QSqlDatabase& db, qint64 autokey);
// The charge an invoice wrote (KEYFISKAL = the invoice's AUTOKEY), as stored; nullopt when there is none.
std::optional<LedgerEntry> invoiceCharge(QSqlDatabase& db, qint64 invoiceKey);

// ---- Writes -------------------------------------------------------------------------------------

// Appends one PROMETNA entry from column values (names as in the table); returns its AUTOKEY.
qint64 appendLedgerEntry(QSqlDatabase& db, const QVariantMap& columns);
// Deletes one entry; false when it no longer exists.
bool deleteLedgerEntry(QSqlDatabase& db, qint64 autokey);
// Writes the given columns into one existing entry; false when it no longer exists.
bool updateLedgerEntry(QSqlDatabase& db, qint64 autokey, const QVariantMap& columns);

// Moves the batch lines with these keys, in this order, into the ledger with DAT_KNJIZ = `postingDate`,
// all in one unit of work: afterwards each line is in the ledger once or, after a failure, still in the
// batch. Keys no longer in the batch are skipped. Returns the number of lines moved.
int postBatchLines(QSqlDatabase& db, const QVector<qint64>& privrKeys, const QDate& postingDate);
// Appends batch lines (PRIVR column values) in one unit of work; returns their keys in order.
QVector<qint64> appendBatchLines(QSqlDatabase& db, const QVector<QVariantMap>& lines);
// The batch's sums of DUGUJE and POTRAZUJE over every line, whatever a screen filters; empty: none.
struct BatchTotals
{
    double duguje = 0;
    double potrazuje = 0;
    int lines = 0;
};
BatchTotals batchTotals(QSqlDatabase& db);
// Empties the batch (every line, whatever a screen filters) in one unit of work.
void emptyBatch(QSqlDatabase& db);

// The closing's work table: replaced by these rows in one unit of work, or emptied.
struct ClosingRow
{
    QDate datDokum;
    QString brojDok;
    QDate datDosp;
    double dugovanje = 0;
};
void fillClosingTable(QSqlDatabase& db, const QVector<ClosingRow>& rows);
void emptyClosingTable(QSqlDatabase& db);

} // namespace tarvel::data
