#pragma once

#include "data/ledger.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <QVector>

// The customer ledger's rules, without any window: entry kinds, the reversal, deletion, the card's
// documents and totals, the batch lines and their posting.
namespace tarvel::receivables {

inline const QString VkZaduzenje = QStringLiteral("Z"); // charge
inline const QString VkNaplata = QStringLiteral("N");   // payment
// How a payment was made (NAC_NAPL), as the e-report of payments on e-invoices names it.
inline const QString NacinNaplateT = QStringLiteral("T"); // transaction account
inline const QString NacinNaplateO = QStringLiteral("O"); // settlement (obračunsko plaćanje)
inline const QString NacinNaplateZ = QStringLiteral("Z"); // other
inline constexpr int OpisWidth = 40;
inline constexpr int BatchNalogWidth = 7;   // PRIVR.NALOG
inline constexpr int LedgerNalogWidth = 20; // PROMETNA.NALOG
inline constexpr int BrojDokWidth = 30;

// "Storno - " and the reversed entry's description, cut to the width of OPIS.
QString stornoOpis(const QString& opis);
// The reversal of an entry: its customer, kind, dates and document, DAT_KNJIZ = `today`, every amount
// negated, NALOG and KEYFISKAL empty.
QVariantMap stornoColumns(const data::LedgerEntry& entry, const QDate& today);

// Writes the reversal of one entry in a unit of its own; returns the new entry's AUTOKEY, or -1 when the
// entry no longer exists.
qint64 stornirajStavku(QSqlDatabase& db, qint64 autokey, const QDate& today);
// Deletes one entry; false when it no longer exists.
bool obrisiStavku(QSqlDatabase& db, qint64 autokey);

// A cancelled invoice leaves the customer's debt: writes the reversal of its charge, inside the
// caller's unit of work, unless the invoice has no charge or its charge is already reversed (the
// document's charges sum to zero). Returns the reversal's AUTOKEY or -1 when nothing was written.
qint64 stornirajZaduzenjeRacuna(QSqlDatabase& db, qint64 invoiceKey, const QDate& today);

// What the card shows of one customer: every document, the open ones, and the customer's totals.
struct KarticaSalda
{
    QVector<data::DocumentSums> dokumenti; // every document, in the order of their first entries
    data::LedgerTotals kupac;              // "Ukupno kupac:"
    QVector<data::DocumentSums> otvoreni() const;
};
KarticaSalda saldaKupca(QSqlDatabase& db, const QString& oib, const QDate& referenceDate = QDate());

// ---- The batch ------------------------------------------------------------------------------------

enum class BatchMode { Naplata, Zaduzenje };

// What the item screen holds.
struct StavkaUnos
{
    QString oib;
    QDate datDokum;
    QDate datDosp; // charge mode only
    QString brojDok;
    QString nalog;
    QString opis;
    double iznos = 0;              // "Naplaćeno:" / "Zaduženje sa PDVom:"
    double pdv = 0;                // charge mode only
    QString nacin = NacinNaplateT; // payment mode only: "T" transaction account, "O" settlement, "Z" other
};

// The columns a stored line (or a corrected ledger entry) receives: POR_BROJ, DAT_DOKUM, the amounts
// of the mode, BROJ_DOK, NALOG, VK, OPIS and NAC_NAPL. In payment mode DAT_DOSP is cleared, IZNOS is 0
// and NAC_NAPL is the method ("T" when none is chosen); in charge mode IZNOS is the amount less the
// VAT and NAC_NAPL is empty.
QVariantMap stavkaColumns(BatchMode mode, const StavkaUnos& unos);
// The mode of a ledger entry opened for correction: payment when it received an amount.
BatchMode correctionMode(const data::LedgerEntry& entry);
StavkaUnos unosFromEntry(const data::LedgerEntry& entry);

// The mode the batch screen works in: the kind of the batch's first line wins over the chosen one.
// `switched` tells that it differed (the screen then shows its notice).
BatchMode batchModeFor(BatchMode chosen, const QString& firstLineVk, bool* switched);

// Moves the batch lines with these keys into the ledger in one unit of work (see data::postBatchLines).
int knjiziStavke(QSqlDatabase& db, const QVector<qint64>& privrKeys, const QDate& today);

} // namespace tarvel::receivables
