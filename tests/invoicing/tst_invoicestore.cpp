/*
 * Exercises the invoice entry store against a fixture database. entryMode picks New, Copy, Edit or
 * View from the window's marks and the JIR. invoiceColumns and ledgerColumns turn an InvoiceEntry
 * into FISKAL and PROMETNA columns. InvoiceStore::store writes the invoice, steps the OPCI counter
 * when a new number is taken, and writes or rewrites the one ledger entry tied to the invoice by
 * KEYFISKAL. The failure tests make chosen writes fail, then check that the database, the counter
 * and the cached table objects are as before and that the same entry then goes in whole. The
 * deadlock test runs only on the server and drives a second connection from its own thread.
 */
#include "data/dialect.h"
#include "entryfixture.h"
#include "invoicing/invoiceentry.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

using namespace tarvel;
using namespace tarvel::invoicing;

namespace {

// Builds one customer invoice whose first line carries the given base at 25 %. With base 100 the
// price is 50 for quantity 2, and computeLine gives VAT 25 and gross 125, the amount the store
// tests expect in PROMETNA.POTRAZUJE.
InvoiceEntry customerEntry(double base)
{
    InvoiceEntry e;
    // The trailing blanks check that the customer OIB is trimmed: customerColumns expects OIB_KUP
    // to equal the fixture OIB without them.
    e.oib = QString::fromLatin1(EntryFixture::CustomerOib) + QStringLiteral("     ");
    e.name = QString::fromLatin1(EntryFixture::CustomerName);
    e.date = QDate(2026, 12, 10);
    e.time = QTime(9, 15, 30);
    e.brRac = QStringLiteral("17/POSL1/3 2026");
    e.nacPlac = QString::fromUtf8(CustomerDefaultPayment);
    e.nakDost = QStringLiteral("Da");
    e.valuta = QDate(2027, 1, 10);
    e.lines[0].description = QStringLiteral("Servis");
    e.lines[0].unit = QStringLiteral("h");
    e.lines[0].quantity = 2;
    e.lines[0].price = base / 2;
    // Base, VAT and gross come from computeLine rather than being typed in, so the line stays
    // consistent with its rate whatever base a test passes.
    const LineAmounts a = computeLine(base, 25);
    e.lines[0].base = a.base;
    e.lines[0].rate = 25;
    e.lines[0].vat = a.vat;
    e.lines[0].gross = a.gross;
    return e;
}

} // namespace

// Each slot is a Qt Test case; a slot ending in _data fills the table that its namesake runs once
// per row.
class TestInvoiceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryModes_data();
    void entryModes();
    void companionColumns();
    void customerColumns();
    void longPartyNameIsCut();
    void ledgerEntry();
    void newCustomerInvoiceWritesAllThree();
    void editRewritesItsOneLedgerEntry();
    void deletedLedgerEntryComesBack();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void deadlockedStoreRunsOnceMore_data();
    void deadlockedStoreRunsOnceMore();
};

// In these rows the new mark alone gives New, and with the copy mark gives Copy, whatever the JIR.
// Without marks, an empty JIR or one starting with the capitalised error word gives Edit, and the
// other JIRs give View, so the lower-case word counts as fiscalized.
void TestInvoiceStore::entryModes_data()
{
    QTest::addColumn<bool>("newMark");
    QTest::addColumn<bool>("copyMark");
    QTest::addColumn<QString>("jir");
    QTest::addColumn<int>("mode");
    const QString jir = QStringLiteral("6f1a2b3c-0000-4000-8000-123456789abc");
    QTest::newRow("new") << true << false << jir << int(EntryMode::New);
    QTest::newRow("copy of a fiscalized invoice") << true << true << jir << int(EntryMode::Copy);
    QTest::newRow("edit") << false << false << QString() << int(EntryMode::Edit);
    QTest::newRow("edit after a failed fiscalization")
        << false << false << QStringLiteral("Greška: s002 Neispravan potpis") << int(EntryMode::Edit);
    QTest::newRow("view") << false << false << jir << int(EntryMode::View);
    QTest::newRow("lower-case greška is a JIR")
        << false << false << QStringLiteral("greška") << int(EntryMode::View);
}

void TestInvoiceStore::entryModes()
{
    QFETCH(bool, newMark);
    QFETCH(bool, copyMark);
    QFETCH(QString, jir);
    QFETCH(int, mode);
    EntryMarks marks{newMark, copyMark, false};
    // Compared as int because the data rows store the mode as an int.
    QCOMPARE(int(entryMode(marks, isFiscalized(jir))), mode);
}

void TestInvoiceStore::companionColumns()
{
    OpciPodaci opci;
    opci.sklad = QStringLiteral("POSL1");
    opci.uPdv = QStringLiteral("Da");
    InvoiceEntry e = customerEntry(100);
    e.oib = QStringLiteral(" 12345678903");
    const QDate today(2026, 12, 11);
    // Only Edit keeps the entry's own date in DATUM; New and Copy take the today argument,
    // 2026-12-11 here against the entry's 2026-12-10.
    for (EntryMode mode : {EntryMode::New, EntryMode::Copy, EntryMode::Edit}) {
        const QVariantMap c =
            invoiceColumns(e, EntryVariant::Companion, mode, opci, QStringLiteral("x"), today);
        // The OIB " 12345678903" is trimmed to its 11 digits. OIB_OPER instead takes the first 11
        // characters, " 1234567890", before trimming, so it ends one digit short.
        QCOMPARE(c.value("OIB").toString(), QStringLiteral("12345678903"));
        QCOMPARE(c.value("OIB_OPER").toString(), QStringLiteral("1234567890")); // first 11, trimmed
        // DAT_VR joins the entry date and time as day.month.year, a T, then hours:minutes:seconds.
        QCOMPARE(c.value("DAT_VR").toString(), QStringLiteral("10.12.2026T09:15:30"));
        QCOMPARE(c.value("DATUM").toDate(), mode == EntryMode::Edit ? e.date : today);
        // the companion window leaves the customer's columns alone
        for (const char* col :
             {"OIB_KUP", "VALUTA", "OBAVLJEN", "kolicina", "JMJ", "cijena", "DATSAT", "UUID", "CIS_PORUKA"})
            QVERIFY2(!c.contains(col), col);
        // JIR is expected empty in every mode, Copy and Edit included.
        QCOMPARE(c.value("JIR").toString(), QString());
        QCOMPARE(c.value("NAK_DOST").toString(), QStringLiteral("Da"));
    }
}

void TestInvoiceStore::customerColumns()
{
    OpciPodaci opci;
    // In the customer variant, OIB and OIB_OPER both come from the operator OIB argument, and the
    // customer's own OIB, trimmed, goes to OIB_KUP.
    const QVariantMap c = invoiceColumns(customerEntry(100), EntryVariant::Customer, EntryMode::New, opci,
                                         QStringLiteral("12345678903"), QDate(2026, 12, 11));
    QCOMPARE(c.value("OIB").toString(), QStringLiteral("12345678903"));
    QCOMPARE(c.value("OIB_OPER").toString(), QStringLiteral("12345678903"));
    QCOMPARE(c.value("OIB_KUP").toString(), QString::fromLatin1(EntryFixture::CustomerOib));
    QCOMPARE(c.value("VALUTA").toDate(), QDate(2027, 1, 10));
    QCOMPARE(c.value("kolicina").toDouble(), 2.0);
    QCOMPARE(c.value("JMJ").toString(), QStringLiteral("h"));
    // cijena is the line's unit price, 100 / 2 = 50, not its base.
    QCOMPARE(c.value("cijena").toDouble(), 50.0);
}

void TestInvoiceStore::longPartyNameIsCut()
{
    // NAZIV_KOM holds 100 characters, FISKAL.NAZIV 50; the name cannot be edited in the window, so a long
    // one must not make the store fail for good.
    EntryFixture fx;
    InvoiceEntry e = customerEntry(100);
    e.name = QString(80, QChar(u'Ž'));
    InvoiceStore(*fx.dm).store(e, EntryVariant::Customer, EntryMode::New);
    // Ž counts as one character, so the expected 50 of them show that the cut counts characters,
    // not encoded bytes.
    QCOMPARE(fx.scalar("SELECT NAZIV FROM FISKAL").toString(), QString(50, QChar(u'Ž')));
}

void TestInvoiceStore::ledgerEntry()
{
    OpciPodaci opci;
    const QVariantMap inv = invoiceColumns(customerEntry(300), EntryVariant::Customer, EntryMode::New, opci,
                                           QStringLiteral("12345678903"), QDate(2026, 12, 11));
    // 42 becomes KEYFISKAL and the date argument becomes DAT_KNJIZ; the other dates come from the
    // invoice columns.
    const QVariantMap l = ledgerColumns(inv, 42, QDate(2026, 12, 12));
    QCOMPARE(l.value("KEYFISKAL").toDouble(), 42.0);
    QCOMPARE(l.value("POR_BROJ").toString(), QString::fromLatin1(EntryFixture::CustomerOib));
    QCOMPARE(l.value("VK").toString(), QStringLiteral("Z"));
    // DAT_DOKUM and DAT_DVO are 2026-12-11, the today argument that invoiceColumns put in DATUM
    // for a New entry, not the entry's 2026-12-10.
    QCOMPARE(l.value("DAT_DOKUM").toDate(), QDate(2026, 12, 11));
    QCOMPARE(l.value("DAT_DVO").toDate(), QDate(2026, 12, 11));
    QCOMPARE(l.value("DAT_DOSP").toDate(), QDate(2027, 1, 10));
    QCOMPARE(l.value("DAT_KNJIZ").toDate(), QDate(2026, 12, 12));
    QCOMPARE(l.value("DUGUJE").toDouble(), 0.0);
    // With base 300 at 25 %, VAT is 75 and the gross 375 is booked as POTRAZUJE with DUGUJE 0;
    // IZNOS carries the base.
    QCOMPARE(l.value("POTRAZUJE").toDouble(), 375.0);
    QCOMPARE(l.value("PDV").toDouble(), 75.0);
    QCOMPARE(l.value("IZNOS").toDouble(), 300.0);
    QCOMPARE(l.value("BROJ_DOK").toString(), QStringLiteral("17/POSL1/3 2026"));
    const QString opis = l.value("OPIS").toString();
    // OPIS is "Račun izdan " followed by DAT_VR, and it must fit in 40 characters.
    QCOMPARE(opis, QStringLiteral("Račun izdan 10.12.2026T09:15:30"));
    QVERIFY(opis.size() <= 40);
    QVERIFY(!l.contains("NALOG"));
}

void TestInvoiceStore::newCustomerInvoiceWritesAllThree()
{
    EntryFixture fx;
    const StoreResult r =
        InvoiceStore(*fx.dm).store(customerEntry(100), EntryVariant::Customer, EntryMode::New);
    // appended is set for a new invoice. The counter goes from 17 to 18, and the FISKAL table
    // object ends on the new row.
    QVERIFY(r.appended);
    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.counter(), 18.0);
    QCOMPARE(fx.scalar("SELECT AUTOKEY FROM FISKAL").toLongLong(), r.autokey);
    QCOMPARE(fx.count("PROMETNA"), 1);
    QCOMPARE(fx.scalar("SELECT KEYFISKAL FROM PROMETNA").toLongLong(), r.autokey);
    QCOMPARE(fx.scalar("SELECT POTRAZUJE FROM PROMETNA").toDouble(), 125.0);
    QCOMPARE(fx.dm->FiskalTable->value("AUTOKEY").toLongLong(), r.autokey);
    // FISKAL.OIB holds the operator's OIB from the fixture, not the customer's.
    QCOMPARE(fx.scalar("SELECT OIB FROM FISKAL").toString(), QString::fromLatin1(EntryFixture::OperatorOib));
    QVERIFY(!fx.dm->OpcaTable->active()); // opened for the store only
}

void TestInvoiceStore::editRewritesItsOneLedgerEntry()
{
    EntryFixture fx;
    InvoiceStore store(*fx.dm);
    const StoreResult first = store.store(customerEntry(100), EntryVariant::Customer, EntryMode::New);
    // The ledger row's own key is kept to show that the edit updates this row rather than
    // replacing it with a new one.
    const qint64 ledgerKey = fx.scalar("SELECT AUTOKEY FROM PROMETNA").toLongLong();
    // another invoice's entry and a payment stay as they are
    fx.exec("INSERT INTO PROMETNA (POR_BROJ, VK, BROJ_DOK, DUGUJE, POTRAZUJE) VALUES (?, 'N', ?, 125, 0)",
            {QString::fromLatin1(EntryFixture::CustomerOib), QStringLiteral("17/POSL1/3 2026")});

    // The fixed clock sets the booking date: after the edit, DAT_KNJIZ is expected to be
    // 2026-12-14 rather than the date of the first store.
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0)));
    InvoiceEntry e = customerEntry(200);
    e.valuta = QDate(2027, 2, 1);
    // Editing with base 200 gives gross 250 and VAT 50, and the new VALUTA 2027-02-01 becomes
    // DAT_DOSP.
    const StoreResult second = store.store(e, EntryVariant::Customer, EntryMode::Edit);
    QVERIFY(!second.appended);
    QCOMPARE(second.autokey, first.autokey);
    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.counter(), 18.0); // an edit takes no number
    // Exactly one ledger entry carries the invoice's key. The 'N' row with the same BROJ_DOK keeps
    // DUGUJE 125, so the rewrite is matched by KEYFISKAL and leaves other rows alone.
    QCOMPARE(fx.scalar("SELECT count(*) FROM PROMETNA WHERE KEYFISKAL = ?", {first.autokey}).toInt(), 1);
    QCOMPARE(fx.scalar("SELECT AUTOKEY FROM PROMETNA WHERE KEYFISKAL = ?", {first.autokey}).toLongLong(),
             ledgerKey);
    QCOMPARE(fx.scalar("SELECT POTRAZUJE FROM PROMETNA WHERE VK = 'Z'").toDouble(), 250.0);
    QCOMPARE(fx.scalar("SELECT PDV FROM PROMETNA WHERE VK = 'Z'").toDouble(), 50.0);
    QCOMPARE(fx.scalar("SELECT IZNOS FROM PROMETNA WHERE VK = 'Z'").toDouble(), 200.0);
    QCOMPARE(fx.scalar("SELECT DAT_KNJIZ FROM PROMETNA WHERE VK = 'Z'").toString(),
             QStringLiteral("2026-12-14"));
    QCOMPARE(fx.scalar("SELECT DAT_DOSP FROM PROMETNA WHERE VK = 'Z'").toString(),
             QStringLiteral("2027-02-01"));
    QCOMPARE(fx.scalar("SELECT DUGUJE FROM PROMETNA WHERE VK = 'N'").toDouble(), 125.0);
}

void TestInvoiceStore::deletedLedgerEntryComesBack()
{
    EntryFixture fx;
    InvoiceStore store(*fx.dm);
    const StoreResult r = store.store(customerEntry(100), EntryVariant::Customer, EntryMode::New);
    // Deleting every ledger row leaves the invoice without its entry. The Edit store then writes a
    // new entry keyed to the same invoice instead of failing on the missing row.
    fx.exec("DELETE FROM PROMETNA");
    store.store(customerEntry(100), EntryVariant::Customer, EntryMode::Edit);
    QCOMPARE(fx.count("PROMETNA"), 1);
    QCOMPARE(fx.scalar("SELECT KEYFISKAL FROM PROMETNA").toLongLong(), r.autokey);
}

void TestInvoiceStore::failureLeavesNothing_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("kind");
    // Each row names the table and the write kind that failWrites makes fail: for a new invoice
    // the ledger insert or the counter update, for an edit the ledger update.
    QTest::newRow("new: ledger insert fails") << false << "PROMETNA"
                                              << "INSERT";
    QTest::newRow("new: counter step fails") << false << "OPCI"
                                             << "UPDATE";
    QTest::newRow("edit: ledger rewrite fails") << true << "PROMETNA"
                                                << "UPDATE";
}

void TestInvoiceStore::failureLeavesNothing()
{
    QFETCH(bool, edit);
    QFETCH(QString, table);
    QFETCH(QString, kind);
    EntryFixture fx;
    InvoiceStore store(*fx.dm);
    qint64 key = -1;
    // In the edit case a first invoice is stored and takes number 18, so the edit rewrites a row
    // that already has a ledger entry.
    if (edit)
        key = store.store(customerEntry(100), EntryVariant::Customer, EntryMode::New).autokey;
    // an older invoice the book has as its current row
    const qint64 older = fx.addInvoice(EntryFixture::sampleInvoice());
    // For an edit, the table object is moved back to the invoice being edited; that current row is
    // what the failure must leave in place.
    if (edit)
        QVERIFY(fx.dm->FiskalTable->moveToKey(key));
    const qint64 current = fx.dm->FiskalTable->currentKey();
    fx.dm->OpcaTable->open(); // as the entry window holds it
    // The counter reads 17 before a new store, and 18 after the edit case's first store.
    QCOMPARE(fx.dm->OpcaTable->asDouble("BR_RAC"), edit ? 18.0 : 17.0);
    const int invoices = fx.count("FISKAL");
    // The table object's row count and current key are kept apart from the database counts,
    // because the cached objects are checked separately.
    const int rows = fx.dm->FiskalTable->recordCount();
    const double counter = fx.counter();
    const int entries = fx.count("PROMETNA");
    // ledgerText captures the ledger contents, so an update that was not undone shows up even when
    // the row count is unchanged.
    const QString before = fx.ledgerText();

    fx.failWrites(table.toLatin1().constData(), kind.toLatin1().constData());
    // The fixed clock gives the failing store and the retried store the same booking date.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
    bool raised = false;
    try {
        store.store(customerEntry(400), EntryVariant::Customer, edit ? EntryMode::Edit : EntryMode::New);
    } catch (const TarvelError& e) {
        raised = true;
        // The error must carry the database message that the fixture's failing write produces.
        QVERIFY2(e.message().contains(QStringLiteral("disk I/O error")), qPrintable(e.message()));
    }
    QVERIFY(raised);
    QCOMPARE(fx.count("FISKAL"), invoices);
    QCOMPARE(fx.counter(), counter);
    QCOMPARE(fx.count("PROMETNA"), entries);
    QCOMPARE(fx.ledgerText(), before);
    if (edit)
        QCOMPARE(fx.scalar("SELECT UKIZNOS FROM FISKAL WHERE AUTOKEY = ?", {key}).toDouble(), 125.0);

    // The table objects hold what the store holds: no row that was rolled back, the old counter, the
    // same current invoice; and they are in browse state.
    data::TableObject* f = fx.dm->FiskalTable;
    QCOMPARE(f->recordCount(), rows);
    QCOMPARE(f->currentKey(), current);
    QCOMPARE(f->state(), data::TableObject::State::Browse);
    QCOMPARE(f->value("UKIZNOS").toDouble(), 125.0);
    // The cached BR_RAC is back at the database counter, so a number taken by the undone store is
    // not kept in memory either.
    QCOMPARE(fx.dm->OpcaTable->asDouble("BR_RAC"), counter);
    QCOMPARE(fx.dm->OpcaTable->state(), data::TableObject::State::Browse);

    // Once the store works again the same entry goes in whole, with the right number of rows.
    fx.allowWrites(table.toLatin1().constData(), kind.toLatin1().constData());
    const StoreResult r =
        store.store(customerEntry(400), EntryVariant::Customer, edit ? EntryMode::Edit : EntryMode::New);
    // An edit adds no invoice and takes no number, while a new invoice adds one of each. Base 400
    // at 25 % gives POTRAZUJE 500.
    QCOMPARE(fx.count("FISKAL"), edit ? invoices : invoices + 1);
    QCOMPARE(fx.counter(), edit ? counter : counter + 1);
    QCOMPARE(fx.scalar("SELECT count(*) FROM PROMETNA WHERE KEYFISKAL = ?", {r.autokey}).toInt(), 1);
    QCOMPARE(fx.scalar("SELECT POTRAZUJE FROM PROMETNA WHERE KEYFISKAL = ?", {r.autokey}).toDouble(), 500.0);
    QCOMPARE(f->value("AUTOKEY").toLongLong(), r.autokey);
    // The retried new invoice gets its own key, not the older invoice's.
    QVERIFY(r.autokey != older);
}

// Deadlocks the server has found in the test database so far.
int serverDeadlocks(EntryFixture& fx)
{
    // pg_stat_clear_snapshot drops the statistics the session may have cached, so each call reads
    // the server's current count.
    fx.exec("SELECT pg_stat_clear_snapshot()");
    return fx.scalar("SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()").toInt();
}

void TestInvoiceStore::deadlockedStoreRunsOnceMore_data()
{
    QTest::addColumn<int>("deadlocks");
    // How many deadlocks the other connection causes: the store absorbs one by running again, and
    // two exhaust it.
    QTest::newRow("once: run again and stored") << 1;
    QTest::newRow("twice: reported, nothing stored") << 2;
}

// Another workstation holds the company row and then asks for the write lock the store's unit holds,
// while that unit waits for the row: the server stops the store's unit (40P01). The store runs the
// whole unit once more from the entry; a second deadlock is reported and leaves nothing behind.
void TestInvoiceStore::deadlockedStoreRunsOnceMore()
{
    if (!onServer())
        QSKIP("a deadlock between workstations needs the server");
    QFETCH(int, deadlocks);
    EntryFixture fx;
    InvoiceStore store(*fx.dm);
    // The expectations are relative to the counter and the server's deadlock count taken before
    // the run.
    const double counter = fx.counter();
    const int deadlocksBefore = serverDeadlocks(fx);

    std::atomic<bool> holdsRow{false};
    QString otherError;
    // The other workstation runs on its own thread with its own named connection, so a separate
    // server session holds its locks.
    std::thread other([&] {
        const QString name = QStringLiteral("other_workstation");
        {
            QSqlDatabase db = serverConnection(name);
            QSqlQuery q(db);
            auto run = [&](const QString& sql) {
                // Only the first failing statement is recorded, so the report names where the
                // thread first went wrong.
                if (!q.exec(sql) && otherError.isEmpty())
                    otherError = sql + QStringLiteral(": ") + q.lastError().text();
            };
            // until the store's connection waits for a lock this one holds
            auto storeWaits = [&] {
                // Polls every 20 ms for up to 30 s for any ungranted lock, which here means the
                // store's session is blocked on a lock this connection holds.
                QDeadlineTimer deadline(30000);
                while (!deadline.hasExpired()) {
                    run(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted"));
                    if (q.next() && q.value(0).toInt() > 0)
                        return;
                    QThread::msleep(20);
                }
                otherError = QStringLiteral("the store never waited");
            };
            // The advisory lock on Dialect::WriteLock is the write lock the store's unit holds;
            // asking for it while holding the company row closes the cycle.
            const QString lock = QStringLiteral("SELECT pg_advisory_lock(%1)").arg(data::Dialect::WriteLock);
            const QString unlock =
                QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(data::Dialect::WriteLock);
            // this workstation never gives way: the store's unit is the one the server stops
            run(QStringLiteral("SET deadlock_timeout = '60s'"));
            run(QStringLiteral("BEGIN"));
            // Updating the company row keeps it locked until COMMIT, so the store blocks when it
            // reaches OPCI.
            run(QStringLiteral("UPDATE OPCI SET ULICA = 'Druga ulica 2'"));
            // Set only once the row is locked, which releases the main thread to start the store.
            holdsRow = true;
            for (int i = 0; i < deadlocks; ++i) {
                if (i > 0) { // the second run waits for the write lock: let it in, up to the company row
                    storeWaits();
                    run(unlock);
                }
                // Waits until the store blocks on the company row, then asks for the write lock,
                // which deadlocks the two sessions.
                storeWaits();
                run(lock);
            }
            // The commit keeps the street change that the test checks afterwards. The advisory
            // lock is session-level, so it outlives the commit and is released separately.
            run(QStringLiteral("COMMIT"));
            run(unlock);
        }
        // Removed only after the block above has ended, so no QSqlDatabase or QSqlQuery still uses
        // the connection.
        QSqlDatabase::removeDatabase(name);
    });
    // The store starts only once the other session holds the company row.
    while (!holdsRow)
        QThread::msleep(5);

    bool raised = false;
    StoreResult r;
    try {
        r = store.store(customerEntry(100), EntryVariant::Customer, EntryMode::New);
    } catch (const TarvelError& e) {
        raised = true;
        // A deadlock that recurs on the second run comes back to the caller as
        // ErrorKind::TableBusy.
        QCOMPARE(e.kind(), ErrorKind::TableBusy);
    }
    other.join();
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));

    QDeadlineTimer deadline(15000); // the server counts a deadlock once its session reports it
    while (serverDeadlocks(fx) < deadlocksBefore + deadlocks && !deadline.hasExpired())
        QThread::msleep(100);
    QCOMPARE(serverDeadlocks(fx), deadlocksBefore + deadlocks);
    // the other workstation's change stays, whatever the store did
    QCOMPARE(fx.scalar("SELECT ULICA FROM OPCI").toString(), QStringLiteral("Druga ulica 2"));
    QCOMPARE(fx.dm->FiskalTable->state(), data::TableObject::State::Browse);
    // With two deadlocks the store gives up and leaves no invoice, no ledger entry and the counter
    // unchanged.
    if (deadlocks > 1) {
        QVERIFY(raised);
        QCOMPARE(fx.count("FISKAL"), 0);
        QCOMPARE(fx.count("PROMETNA"), 0);
        QCOMPARE(fx.counter(), counter);
        return;
    }
    QVERIFY(!raised);
    QCOMPARE(fx.count("FISKAL"), 1);
    // With one deadlock, the second run stores the invoice once and takes one number, and the
    // stored BR_RAC, trimmed, matches the result's.
    QCOMPARE(fx.scalar("SELECT BR_RAC FROM FISKAL").toString().trimmed(), r.brRac);
    QCOMPARE(fx.counter(), counter + 1);
    QCOMPARE(fx.scalar("SELECT count(*) FROM PROMETNA WHERE KEYFISKAL = ?", {r.autokey}).toInt(), 1);
    QCOMPARE(fx.dm->FiskalTable->value("AUTOKEY").toLongLong(), r.autokey);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication without a GUI for the test run.
QTEST_GUILESS_MAIN(TestInvoiceStore)
#include "tst_invoicestore.moc"
