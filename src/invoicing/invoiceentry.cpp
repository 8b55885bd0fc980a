/*
 * Turns an entry window's fields into FISKAL columns and back, and stores one invoice as a single
 * database unit of work. InvoiceStore::store opens FISKAL if needed and runs storeUnit, at most
 * twice. storeUnit begins a transaction and rereads the company row. It then has writeInvoice
 * number and post the row, steps the counter for an appended row, writes the customer ledger row
 * and writes the outbox file before committing. writeInvoice asks planERacun to decide the
 * e-invoice state, and planERacun leaves its outcome in m_eRacun and m_staraDatoteka. storeUnit
 * resets both at the start of each run and acts on them later.
 */
#include "invoicing/invoiceentry.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "data/lookups.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"
#include "eracun/izlaz.h"
#include "invoicing/eracunracuna.h"

#include <QFile>

namespace tarvel::invoicing {

using data::TableObject;

namespace {

QString columnText(const QVariantMap& row, const char* column)
{
    // A missing column gives an invalid QVariant, so the result is an empty string.
    return row.value(QLatin1String(column)).toString();
}

double columnNumber(const QVariantMap& row, const char* column)
{
    const QVariant v = row.value(QLatin1String(column));
    // A missing or null column counts as 0.
    return v.isNull() ? 0.0 : v.toDouble();
}

// Date and date-time values are used directly. Text is read as ISO when its first ten characters
// form yyyy-MM-dd; otherwise the whole trimmed text goes to fmt::parseDate.
QDate columnDate(const QVariantMap& row, const char* column)
{
    const QVariant v = row.value(QLatin1String(column));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    const QDate iso = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    return iso.isValid() ? iso : fmt::parseDate(s);
}

// The name comes from the party register (NAZIV_KOM holds 100 characters) and cannot be edited in the
// window; a longer name than FISKAL keeps would make every store of the invoice fail.
QString fittedName(const QString& name)
{
    const data::TableDef* t = data::tableDef(QStringLiteral("FISKAL"));
    const data::ColumnDef* c = t ? t->column(QStringLiteral("NAZIV")) : nullptr;
    // The width comes from the schema. When the table or column definition is unknown, or its
    // width is not positive, the name is kept whole; a width of 60 cuts a 100-character name to
    // its first 60.
    return c && c->width > 0 ? name.left(c->width) : name;
}

} // namespace

bool isLateDeliveryText(const QString& text)
{
    // An exact match with no trimming, so " Da" or "da" is neither.
    return text == QLatin1String(LateDeliveryYes) || text == QLatin1String(LateDeliveryNo);
}

bool impliesLateDelivery(const QDate& invoiceDate, const QDate& today)
{
    // An invalid date never implies late delivery, and neither does a date equal to today.
    return invoiceDate.isValid() && invoiceDate < today;
}

bool showsDueDate(const QString& nacPlac)
{
    // Only the first three characters count. "T - Transakcijski račun" and CustomerDefaultPayment
    // both show the due date, while "T-" without spaces does not.
    return nacPlac.left(3) == QLatin1String("T -");
}

QString datVr(const QDate& date, const QTime& time)
{
    // timeOfDatVr and dateOfDatVr rely on this layout: ten characters of date, the separator at
    // index 10, then the time.
    return fmt::date(date) + QLatin1Char('T') + fmt::time(time);
}

QTime timeOfDatVr(const QString& datVr)
{
    // Skips the ten date characters and the "T". A stamp of any other shape gives an invalid
    // QTime.
    return QTime::fromString(datVr.mid(11, 8), QStringLiteral("HH:mm:ss"));
}

QDate dateOfDatVr(const QString& datVr)
{
    return fmt::parseDate(datVr.left(10));
}

QVariantMap rowValues(const TableObject& table)
{
    QVariantMap row;
    // A closed table or one with no current row gives an empty map, so every column then reads as
    // absent.
    if (!table.active() || table.recNo() < 0)
        return row;
    for (const QString& c : table.columns())
        row.insert(c, table.value(c));
    return row;
}

InvoiceEntry entryFromColumns(const QVariantMap& fiskal, EntryVariant variant)
{
    InvoiceEntry e;
    const QString stamp = columnText(fiskal, "DAT_VR");
    e.name = columnText(fiskal, "NAZIV");
    // The window's OIB field maps to OIB_KUP in customer mode and to OIB in companion mode,
    // mirroring invoiceColumns.
    e.oib = variant == EntryVariant::Customer ? columnText(fiskal, "OIB_KUP") : columnText(fiskal, "OIB");
    e.date = columnDate(fiskal, "DATUM");
    // A DATUM that cannot be read falls back to the date part of DAT_VR.
    if (!e.date.isValid())
        e.date = dateOfDatVr(stamp);
    e.time = timeOfDatVr(stamp);
    e.brRac = columnText(fiskal, "BR_RAC").trimmed();
    e.nacPlac = columnText(fiskal, "NAC_PLAC");
    e.paragon = columnText(fiskal, "PARAGON");
    // Anything but exactly "Da", including an empty column, becomes "Ne", so the window always
    // receives one of the two texts.
    e.nakDost = columnText(fiskal, "NAK_DOST") == QLatin1String(LateDeliveryYes)
                    ? QString::fromLatin1(LateDeliveryYes)
                    : QString::fromLatin1(LateDeliveryNo);
    e.valuta = columnDate(fiskal, "VALUTA");
    e.lines = linesFromColumns(fiskal, lineKindOf(variant));
    return e;
}

QVariantMap invoiceColumns(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode,
                           const OpciPodaci& opci, const QString& operatorOib, const QDate& today)
{
    // Number, line, total, VAT-group and fixed columns come first; the variant-specific OIB
    // columns and the name and date columns are then added.
    QVariantMap row = storedInvoiceColumns(entry.brRac, entry.lines, lineKindOf(variant), opci);
    if (variant == EntryVariant::Customer) {
        // In customer mode the issuing operator's OIB fills both OIB and OIB_OPER. The customer's
        // OIB is cut to 16 characters before trimming.
        row.insert(QStringLiteral("OIB"), operatorOib);
        row.insert(QStringLiteral("OIB_OPER"), operatorOib);
        row.insert(QStringLiteral("OIB_KUP"), entry.oib.left(16).trimmed());
        row.insert(QStringLiteral("VALUTA"), entry.valuta);
    } else {
        // In companion mode one field feeds both columns: up to 16 characters for OIB and the
        // first 11 for OIB_OPER.
        row.insert(QStringLiteral("OIB"), entry.oib.left(16).trimmed());
        row.insert(QStringLiteral("OIB_OPER"), entry.oib.left(11).trimmed());
    }
    row.insert(QStringLiteral("NAZIV"), fittedName(entry.name));
    row.insert(QStringLiteral("DAT_VR"), datVr(entry.date, entry.time));
    // Only DATUM depends on the mode; DAT_VR always carries the date field.
    row.insert(QStringLiteral("DATUM"), appendsRow(mode) ? today : entry.date);
    row.insert(QStringLiteral("NAC_PLAC"), entry.nacPlac);
    row.insert(QStringLiteral("NAK_DOST"), entry.nakDost);
    row.insert(QStringLiteral("PARAGON"), entry.paragon);
    return row;
}

QVariantMap ledgerColumns(const QVariantMap& invoice, qint64 autokey, const QDate& today)
{
    // The charge is booked on the credit side. UKIZNOS 125.00 with UKPDV 25.00 gives POTRAZUJE
    // 125.00, PDV 25.00, IZNOS 100.00 and DUGUJE 0.
    const double total = columnNumber(invoice, "UKIZNOS");
    const double vat = columnNumber(invoice, "UKPDV");
    // The invoice's DATUM fills both DAT_DOKUM and DAT_DVO. An unreadable date is stored as an
    // invalid QDate.
    const QVariant datum = columnDate(invoice, "DATUM");
    QVariantMap row;
    row.insert(QStringLiteral("KEYFISKAL"), double(autokey));
    row.insert(QStringLiteral("POR_BROJ"), columnText(invoice, "OIB_KUP"));
    row.insert(QStringLiteral("VK"), QStringLiteral("Z"));
    row.insert(QStringLiteral("DAT_DOKUM"), datum);
    row.insert(QStringLiteral("DAT_DVO"), datum);
    row.insert(QStringLiteral("DAT_DOSP"), QVariant(columnDate(invoice, "VALUTA")));
    row.insert(QStringLiteral("DAT_KNJIZ"), today);
    row.insert(QStringLiteral("DUGUJE"), 0.0);
    row.insert(QStringLiteral("POTRAZUJE"), total);
    row.insert(QStringLiteral("PDV"), vat);
    row.insert(QStringLiteral("IZNOS"), total - vat);
    row.insert(QStringLiteral("BROJ_DOK"), columnText(invoice, "BR_RAC"));
    row.insert(QStringLiteral("OPIS"), QStringLiteral("Račun izdan ") + columnText(invoice, "DAT_VR"));
    return row;
}

QString numberChangedNotice(const QString& proposed, const QString& stored)
{
    return QStringLiteral("Broj računa %1 je u međuvremenu izdan na drugom mjestu.\n"
                          "Račun je spremljen pod brojem %2.")
        .arg(proposed.trimmed(), stored);
}

QString numberTakenMessage(const QString& brRac)
{
    return QStringLiteral("Račun broj %1 već postoji. Provjerite \"Sljedeći broj računa:\" i "
                          "\"Poslovna godina:\" u Općim podacima.")
        .arg(brRac);
}

void zapamtiSljedeciBroj(data::TDM& dm, OpciPodaci company)
{
    // Adds one to company.brojac() and writes it with 'f' and no decimals, so 41 becomes "42" with
    // no exponent. Only the counter part of the company row is saved.
    company.brRac = QString::number(counterAfterNewInvoice(company.brojac()), 'f', 0);
    data::zapamtiOpci(dm, company, data::DioOpcih::Brojac);
}

// ---- InvoiceStore -------------------------------------------------------------------------------

InvoiceStore::InvoiceStore(data::TDM& dm) : m_dm(dm) {}

StoreResult InvoiceStore::store(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode)
{
    // Nothing is opened or written for a view.
    if (mode == EntryMode::View)
        throw TarvelError(ErrorKind::Other, QStringLiteral("Fiskalizirani račun se ne može mijenjati."));
    TableObject* fiskal = m_dm.FiskalTable;
    const bool fiskalWasOpen = fiskal->active();
    // An edit changes FISKAL's current row, so it needs that table open and positioned.
    if (mode == EntryMode::Edit && (!fiskalWasOpen || fiskal->recNo() < 0))
        throw TarvelError(ErrorKind::Other, QStringLiteral("Nema računa za izmjenu."));

    if (!fiskalWasOpen)
        fiskal->open();
    // Only a unit of its own is run again: inside a caller's unit the caller's work is lost with it.
    const bool own = !data::inTransaction(m_dm.connection());
    // The loop ends only by a return or a rethrow, which bounds it to two runs.
    for (int attempt = 0;; ++attempt) {
        // Reset on every attempt. A failure before the transaction exists leaves it false and is
        // not retried.
        bool begun = false;
        try {
            return storeUnit(entry, variant, mode, begun);
        } catch (const TarvelError& e) {
            // Everything of the unit was rolled back, the table objects read again: the second run
            // builds it all from the entry and the company row as they stand then. A lock not granted
            // before the unit began was already asked for twice.
            if (attempt > 0 || !own || !begun || e.kind() != ErrorKind::TableBusy)
                throw;
        }
    }
}

StoreResult InvoiceStore::storeUnit(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode,
                                    bool& begun)
{
    TableObject* fiskal = m_dm.FiskalTable;
    StoreResult result;
    result.appended = appendsRow(mode);
    // A retried run must not act on the previous run's e-invoice plan or old-file name.
    m_eRacun.reset();
    m_staraDatoteka.clear();
    QString novaDatoteka;
    try {
        // A failure anywhere rolls the unit back, and with it the table objects that wrote in it.
        data::Transaction unit(m_dm.connection());
        begun = true;
        // The counter as it stands under the lock, not as last read.
        const OpciPodaci company = data::procitajOpci(m_dm);
        // writeInvoice leaves FISKAL on the posted row and returns its AUTOKEY. planERacun may set
        // m_eRacun or m_staraDatoteka during this call.
        result.autokey = writeInvoice(entry, variant, mode, company, result);
        // The counter is stepped from the company value read in this unit, not from the window.
        if (result.appended)
            zapamtiSljedeciBroj(m_dm, company);
        if (variant == EntryVariant::Customer)
            writeLedger(rowValues(*fiskal), result.autokey);
        if (m_eRacun)
            novaDatoteka = eracun::zapisiUIzlaz(*m_eRacun, eracun::izlaznaMapa());
        unit.commit();
    } catch (...) {
        // a new invoice's document must not stay behind a number that was never stored
        if (!novaDatoteka.isEmpty() && result.appended)
            QFile::remove(novaDatoteka);
        throw;
    }
    // The old outbox file goes only after commit, so a rolled-back correction keeps its file.
    if (!m_staraDatoteka.isEmpty())
        QFile::remove(m_staraDatoteka);
    // The ledger was written through a separate table object; the data module's PROMETNA is
    // refreshed so it shows the new entry.
    if (m_dm.PrometnaTable->active() && variant == EntryVariant::Customer)
        m_dm.PrometnaTable->refresh();
    return result;
}

qint64 InvoiceStore::writeInvoice(const InvoiceEntry& entry, EntryVariant variant, EntryMode mode,
                                  const OpciPodaci& company, StoreResult& result)
{
    const QString& operatorOib = company.oibOp;
    InvoiceEntry stored = entry;
    // Only appended rows get a new number. An edit keeps the number from the entry.
    if (appendsRow(mode)) {
        stored.brRac = composeInvoiceNumber(company);
        // The window's number is compared after trimming. For example, "42/1/2 X" shown while the
        // counter under lock gives "43/…" sets numberChanged.
        result.numberChanged = stored.brRac != entry.brRac.trimmed();
        // A counter set back by hand could repeat an existing number, so the store refuses it.
        if (data::rowExists(m_dm.connection(), QStringLiteral("FISKAL"), QStringLiteral("BR_RAC"),
                            stored.brRac))
            throw TarvelError(ErrorKind::Other, numberTakenMessage(stored.brRac));
    }
    result.brRac = stored.brRac.trimmed();
    QVariantMap cols = invoiceColumns(stored, variant, mode, company, operatorOib, Clock::today());
    if (variant == EntryVariant::Customer)
        planERacun(cols, mode, company);

    TableObject* fiskal = m_dm.FiskalTable;
    if (appendsRow(mode))
        fiskal->append();
    else
        fiskal->edit();
    for (auto it = cols.cbegin(); it != cols.cend(); ++it)
        fiskal->setValue(it.key(), it.value());
    fiskal->post();
    // Read after post, so the key is the one the database assigned to an appended row.
    return fiskal->value(QStringLiteral("AUTOKEY")).toLongLong();
}

void InvoiceStore::planERacun(QVariantMap& cols, EntryMode mode, const OpciPodaci& company)
{
    TableObject* fiskal = m_dm.FiskalTable;
    // An edit starts from the whole current row, so stored columns the window does not write still
    // count toward the e-invoice decision.
    QVariantMap red = appendsRow(mode) ? QVariantMap{} : rowValues(*fiskal);
    const QString bilo = red.value(QStringLiteral("ERACUN")).toString().trimmed();
    if (bilo == QLatin1String(ERacunPoslan))
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("E-račun %1 je predan posredniku i više se ne mijenja. Ispravlja se "
                                         "stornom.")
                              .arg(red.value(QStringLiteral("BR_RAC")).toString().trimmed()));
    if (appendsRow(mode)) // a copy starts as a new invoice, whatever the original was
        red.remove(QStringLiteral("STORNO_OD"));
    // The columns about to be written override the stored values.
    for (auto it = cols.cbegin(); it != cols.cend(); ++it)
        red.insert(it.key(), it.value());
    const auto kupac = data::partyByOib(m_dm.connection(), QStringLiteral("KUPCI"),
                                        red.value(QStringLiteral("OIB_KUP")).toString());
    // The customer is looked up in KUPCI by the OIB about to be stored, and whether it receives
    // e-invoices decides together with the row.
    const bool jest = jeERacunRacuna(red, primaERacune(kupac));
    // The state is written on every customer store: ERacunZapisan for an e-invoice, empty
    // otherwise.
    cols.insert(QStringLiteral("ERACUN"), jest ? QString::fromLatin1(ERacunZapisan) : QString());
    if (appendsRow(mode))
        cols.insert(QStringLiteral("STORNO_OD"), QVariant());
    if (!jest) {
        // A row that had an e-invoice state but no longer is one has its outbox file noted, for
        // storeUnit to remove after commit.
        if (!bilo.isEmpty())
            m_staraDatoteka = datotekaRacuna(red);
        return;
    }
    const eracun::Dokument d = eRacunRacuna(m_dm, red, company);
    const QStringList prepreke = eracun::prepreke(d);
    // Thrown before the row is posted, so the obstacles stop the whole unit.
    if (!prepreke.isEmpty())
        throw TarvelError(ErrorKind::Other, eracun::porukaPrepreka(prepreke));
    m_eRacun = d;
}

void InvoiceStore::writeLedger(const QVariantMap& invoice, qint64 autokey)
{
    // A table object of its own, filtered to the invoice's entry: the data module's PROMETNA may be
    // open elsewhere with a filter of its own, and the whole ledger need not be read for one row.
    TableObject ledger(&m_dm.connection(), QStringLiteral("PROMETNA"));
    data::Filter f;
    f.add({QStringLiteral("KEYFISKAL"), data::Condition::Op::Eq, double(autokey)});
    ledger.setFilter(f);
    ledger.setSort(QStringLiteral("AUTOKEY"));
    ledger.open();
    // One ledger row per invoice. With none it is appended; otherwise only the first by AUTOKEY is
    // rewritten, and any further rows with the same key stay as they are.
    if (ledger.isEmpty()) {
        ledger.append();
    } else {
        ledger.first();
        ledger.edit();
    }
    const QVariantMap cols = ledgerColumns(invoice, autokey, Clock::today());
    for (auto it = cols.cbegin(); it != cols.cend(); ++it)
        ledger.setValue(it.key(), it.value());
    ledger.post();
    ledger.close();
}

} // namespace tarvel::invoicing
