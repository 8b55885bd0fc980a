#pragma once

#include "eracun/eracun.h"
#include "invoicing/entrymarks.h"
#include "invoicing/invoicerules.h"

#include <QDate>
#include <QTime>
#include <QVariantMap>
#include <optional>

namespace tarvel::data {
class TDM;
class TableObject;
} // namespace tarvel::data

namespace tarvel::invoicing {

// Companion mode: the invoice names the operator who issues it. Customer mode: it names a customer,
// its lines carry quantities, units and prices, and it has a ledger entry.
enum class EntryVariant { Companion, Customer };

inline LineKind lineKindOf(EntryVariant v)
{
    return v == EntryVariant::Customer ? LineKind::WithQuantities : LineKind::Plain;
}

// The fields of an entry window as they stand when the user stores.
struct InvoiceEntry
{
    QString oib;  // companion: the operator's OIB field; customer: the customer's OIB field
    QString name; // the name label
    QDate date;
    QTime time;
    QString brRac;
    QString nacPlac;
    QString paragon;
    QString nakDost;
    QDate valuta; // customer only
    InvoiceLines lines;
};

inline constexpr const char* LateDeliveryYes = "Da";
inline constexpr const char* LateDeliveryNo = "Ne";
bool isLateDeliveryText(const QString& text); // "Da" or "Ne"
// Leaving the date field: an invoice dated before today reached the tax administration late.
bool impliesLateDelivery(const QDate& invoiceDate, const QDate& today);

// Customer mode shows the due date only for a bank transfer written as "T -".
bool showsDueDate(const QString& nacPlac);
inline constexpr const char* CustomerDefaultPayment = "T - Transakcijski račun - IBAN";

// "dd.MM.yyyy" + "T" + "HH:mm:ss".
QString datVr(const QDate& date, const QTime& time);
// Characters 12 to 19 of DAT_VR.
QTime timeOfDatVr(const QString& datVr);
QDate dateOfDatVr(const QString& datVr);

// The current row of a table object as a column map.
QVariantMap rowValues(const data::TableObject& table);

// The fields shown for a stored row (edit, copy, view). The number, and in customer mode the copy's
// dates, are the window's business.
InvoiceEntry entryFromColumns(const QVariantMap& fiskal, EntryVariant variant);

// Every FISKAL column a store writes. `operatorOib` is OIB_OP of OPCI (customer mode writes it as the
// issuing operator). DATUM is `today` for an appended row and the date field for an edit.
QVariantMap invoiceColumns(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode,
                           const OpciPodaci& opci, const QString& operatorOib, const QDate& today);

// A new, copied or cancelling invoice took the number of `company` (read under the store's lock):
// the company row's counter moves on by one.
void zapamtiSljedeciBroj(data::TDM& dm, OpciPodaci company);

// The invoice's charge in PROMETNA, from the columns just written and the invoice's AUTOKEY.
QVariantMap ledgerColumns(const QVariantMap& invoice, qint64 autokey, const QDate& today);

struct StoreResult
{
    bool appended = false;
    qint64 autokey = -1;
    QString brRac;              // the number stored
    bool numberChanged = false; // another store took the number the window proposed
};

// What the entry window says when the store gave the invoice another number than it showed.
QString numberChangedNotice(const QString& proposed, const QString& stored);

// The store refuses a number that an invoice already has (the counter set back by hand).
QString numberTakenMessage(const QString& brRac);

// Stores one invoice from an entry window: the FISKAL row (appended or changed in place), the counter
// step for an appended row, and in customer mode the ledger entry found by KEYFISKAL. All of it is one
// unit of work under the store's write lock: an appended invoice takes its number from the counter as
// it stands under that lock (the window's number is only a proposal), so two workstations never issue
// one number twice; when any write fails nothing stays behind, the data module's table objects are read
// again and FISKAL is back on the row that was current, and the error is raised again.
// On success FISKAL is positioned on the stored row.
// A customer invoice that is an e-invoice is written into the outbox in the same unit of work (its state
// "zapisan" in ERACUN): when it cannot be issued as one (no KPD code, no customer OIB, no valid IBAN...)
// the store refuses with the reasons and writes nothing. An e-invoice marked as sent is not changed
// any more; one that stops being an e-invoice in a correction leaves the outbox.
// A unit that meets another workstation's work mid-way (a deadlock, a lock not granted in time) is
// rolled back whole and built once more from the entry; a second such failure is raised (TableBusy).
class InvoiceStore
{
public:
    explicit InvoiceStore(data::TDM& dm);
    StoreResult store(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode);

private:
    StoreResult storeUnit(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode, bool& begun);
    qint64 writeInvoice(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode,
                        const OpciPodaci& company, StoreResult& result);
    void writeLedger(const QVariantMap& invoice, qint64 autokey);
    void planERacun(QVariantMap& cols, EntryMode mode, const OpciPodaci& company);

    data::TDM& m_dm;
    std::optional<eracun::Dokument> m_eRacun; // to be written with the row
    QString m_staraDatoteka;                  // the outbox file of an invoice that is no e-invoice any more
};

} // namespace tarvel::invoicing
