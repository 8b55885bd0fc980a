#include "core/errors.h"
#include "core/paths.h"
#include "data/access/mdbimport.h"
#include "data/access/reader.h"
#include "data/tdm.h"
#include "nlfixture.h"
#include "usersdef.h"

#include <QDir>
#include <QElapsedTimer>

using namespace tarvel;

namespace {

const QString Worker = QStringLiteral(WORKER_EXE);

void makeDatabase(const QString& folder)
{
    Paths::setProgramFolder(folder);
    useTestServer();
    data::TDM::setExecutableFileTime(4242);
    {
        data::TDM dm;
        dm.create();
    }
    Raw raw(folder + QStringLiteral("/baze/fiskal.db"));
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO OPCI (NAZIV, OIB, OIB_OP, SKLAD, NAPLUR, POSL_GOD, BR_RAC, "
                                    "U_PDV) VALUES ('Tvrtka d.o.o.', '11111111119', '12345678903', 'POSL1', "
                                    "'3', '2026', 1, 'Da')")));
    QVERIFY(
        raw.exec(QStringLiteral("INSERT INTO KOMINT (POR_BROJ, NAZIV_KOM) VALUES ('12345678903', 'Ana')")));
    QVERIFY(
        raw.exec(QStringLiteral("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES ('98765432106', 'Kupac')")));
}

QProcess* startWorker(const QString& folder, const QStringList& args, QObject* parent)
{
    auto* p = new QProcess(parent);
    p->setProgram(Worker);
    p->setArguments(QStringList{folder} + args);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    return p;
}

// kill -9, unless the worker finished before.
bool killed(QProcess* w)
{
    if (w->state() == QProcess::NotRunning)
        return true;
    w->kill();
    return w->waitForFinished(10000);
}

// What every test expects of the file after any work, finished or cut off: a sound file, one
// invoice per number, the counter one past the invoices issued, each invoice with its ledger entry.
void verifyInvoices(const QString& db, const QStringList& reported, int issuedBefore = 0)
{
    Raw raw(db);
    if (!onServer()) // the server keeps its own files whole
        QCOMPARE(raw.column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    const int invoices = raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt();
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(DISTINCT BR_RAC) FROM FISKAL")).toInt(), invoices);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT BR_RAC FROM OPCI")).toInt(), issuedBefore + invoices + 1);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM PROMETNA p JOIN FISKAL f ON p.KEYFISKAL = "
                                       "f.AUTOKEY AND p.BROJ_DOK = f.BR_RAC"))
                 .toInt(),
             invoices);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM PROMETNA")).toInt(), invoices);
    const QStringList stored = raw.column(QStringLiteral("SELECT BR_RAC FROM FISKAL"));
    for (const QString& n : reported)
        QVERIFY2(stored.contains(n), qPrintable(n + QStringLiteral(" was reported stored and is gone")));
}

} // namespace

class TestNothingLost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concurrentStores();
    void concurrentStoresWithKills();
    void killDuringStore();
    void killDuringCheck();
    void damagedAccessFileIsReported();
    void killDuringImport();
};

// Two workstations store into one file at the same time, each reading the company row, composing the
// number and pausing before it stores, as the entry window does.
void TestNothingLost::concurrentStores()
{
    Folder f;
    makeDatabase(f.dir.path());
    // Two workstations on one server store as many as the file takes from two programs and more.
    const int each = onServer() ? 500 : 200;
    QObject owner;
    QList<QProcess*> workers{startWorker(f.dir.path(), {"store", QString::number(each), "5"}, &owner),
                             startWorker(f.dir.path(), {"store", QString::number(each), "5"}, &owner)};
    QStringList reported;
    int busy = 0, changed = 0;
    for (QProcess* w : workers) {
        QVERIFY(w->waitForFinished(240000));
        QCOMPARE(w->exitCode(), 0);
        const WorkerOutput out = WorkerOutput::of(w->readAllStandardOutput());
        QVERIFY2(out.errors.isEmpty(), qPrintable(out.errors.join(QLatin1Char('\n'))));
        QCOMPARE(out.stored.size(), each);
        reported << out.stored;
        busy += out.busy;
        changed += out.changed;
    }
    qInfo("%d stores by two processes: %d numbers replaced at the store, %d busy stores retried",
          int(reported.size()), changed, busy);
    QCOMPARE(QSet<QString>(reported.cbegin(), reported.cend()).size(), 2 * each);
    // Proposals collide: the store must have replaced some of them, or the test proves nothing.
    QVERIFY(changed > 0);
    verifyInvoices(f.db(), reported);
    Raw raw(f.db());
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt(), 2 * each);
}

// Two workstations at once, one of them killed -9 at random moments and started again while the other
// stores its invoices: no number twice, none lost, the counter one past the invoices.
void TestNothingLost::concurrentStoresWithKills()
{
    Folder f;
    makeDatabase(f.dir.path());
    const int steady = onServer() ? 500 : 100;
    QObject owner;
    QProcess* a = startWorker(f.dir.path(), {"store", QString::number(steady), "2"}, &owner);
    QVERIFY(a->waitForStarted());
    QStringList reported;
    int kills = 0;
    while (a->state() != QProcess::NotRunning) {
        QProcess* b = startWorker(f.dir.path(), {"store", "100000", "2"}, &owner);
        QVERIFY(b->waitForStarted());
        QTest::qWait(150 + QRandomGenerator::global()->bounded(400));
        QVERIFY(killed(b));
        ++kills;
        reported << WorkerOutput::of(b->readAllStandardOutput()).stored;
    }
    QCOMPARE(a->exitStatus(), QProcess::NormalExit);
    QCOMPARE(a->exitCode(), 0);
    const WorkerOutput out = WorkerOutput::of(a->readAllStandardOutput());
    QVERIFY2(out.errors.isEmpty(), qPrintable(out.errors.join(QLatin1Char('\n'))));
    QCOMPARE(out.stored.size(), steady);
    reported << out.stored;
    qInfo("%d stores beside %d kills -9 of the other workstation", int(reported.size()), kills);
    QCOMPARE(QSet<QString>(reported.cbegin(), reported.cend()).size(), reported.size());
    QVERIFY(kills > 0);
    verifyInvoices(f.db(), reported);
}

// A store cut off by kill -9 at a random moment, round after round.
void TestNothingLost::killDuringStore()
{
    Folder f;
    makeDatabase(f.dir.path());
    const int rounds = 25;
    QStringList reported;
    QObject owner;
    for (int round = 0; round < rounds; ++round) {
        QProcess* w = startWorker(f.dir.path(), {"store", "100000", "0"}, &owner);
        QVERIFY(w->waitForStarted());
        // Each round lets it store for a while: the kill meets it in the middle of a store.
        QTest::qWait(150 + QRandomGenerator::global()->bounded(400));
        QVERIFY(killed(w));
        reported << WorkerOutput::of(w->readAllStandardOutput()).stored;
        verifyInvoices(f.db(), reported);
    }
    Raw raw(f.db());
    qInfo("%d rounds of kill -9 during a store: %d invoices, every one kept", rounds,
          raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt());
    QVERIFY(reported.size() > rounds); // the kills came during the work, not before it
}

// The database check cut off by kill -9: every table keeps every row under its key.
void TestNothingLost::killDuringCheck()
{
    if (onServer())
        QSKIP("a file of the embedded store");
    Folder f;
    makeDatabase(f.dir.path());
    {
        Raw raw(f.db());
        QVERIFY(raw.exec(QStringLiteral("BEGIN")));
        for (int i = 1; i <= 3000; ++i) {
            QVERIFY(raw.exec(
                QStringLiteral("INSERT INTO FISKAL (BR_RAC, NAZIV, UKIZNOS) VALUES (?, ?, ?)"),
                {QStringLiteral("%1/POSL1/3 2026").arg(i), QStringLiteral("Kupac %1").arg(i), i * 1.25}));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES (?, ?)"),
                             {QString::number(10000000000LL + i), QStringLiteral("Kupac %1").arg(i)}));
        }
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM KUPCI WHERE rowid % 3 = 0")));
        QVERIFY(raw.exec(QStringLiteral("COMMIT")));
    }
    QMap<QString, QByteArray> before;
    {
        Raw raw(f.db());
        for (const char* t : {"FISKAL", "KUPCI", "KOMINT", "OPCI", "POSTA", "PROMETNA"})
            before.insert(t, raw.fingerprint(t));
    }
    const int rounds = 20;
    int checked = 0;
    QObject owner;
    for (int round = 0; round < rounds; ++round) {
        QProcess* w = startWorker(f.dir.path(), {"check", "1000"}, &owner);
        QVERIFY(w->waitForStarted());
        QTest::qWait(200 + QRandomGenerator::global()->bounded(1200));
        QVERIFY(killed(w));
        checked += w->readAllStandardOutput().count("checked");
        Raw raw(f.db());
        QCOMPARE(raw.column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(raw.fingerprint(it.key()) == it.value(), qPrintable(it.key()));
    }
    qInfo("%d rounds of kill -9 during the database check (%d checks finished between them): every row "
          "kept under its key",
          rounds, checked);
    // And the next start works on the file as it was left.
    Paths::setProgramFolder(f.dir.path());
    data::TDM::writeStoredVersion(1);
    data::TDM dm;
    dm.create();
    QVERIFY(dm.lastCheck().ok());
}

namespace {

const QString AccessFixture = QStringLiteral(TARVEL_FIXTURES "/access/node-adodb.mdb");

qint64 peakMemoryKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

// One changed byte of a real Access file makes libmdb allocate without end. The first start's import
// reports the file as damaged within its limit, the program itself stays small, and no database is
// left behind.
void TestNothingLost::damagedAccessFileIsReported()
{
    if (onServer())
        QSKIP("a file of the embedded store");
    Folder f;
    Paths::setProgramFolder(f.dir.path());
    QVERIFY(QDir().mkpath(f.dir.path() + QStringLiteral("/baze")));
    QFile in(AccessFixture);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    QVERIFY(bytes.at(126691) != 0);
    bytes[126691] = 0;
    const QString mdb = f.dir.path() + QStringLiteral("/baze/fiskal.mdb");
    QFile out(mdb);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    const data::access::ReaderLimits limits = data::access::readerLimits();
    QElapsedTimer clock;
    clock.start();
    try {
        data::access::importOnFirstStart(tablesWithUsers());
        QFAIL("the damaged file was imported");
    } catch (const TarvelError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("oštećena")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QDir::toNativeSeparators(mdb)));
        qInfo("%s", qPrintable(e.message()));
    }
    const qint64 ms = clock.elapsed();
    const qint64 peak = peakMemoryKb();
    qInfo(
        "damaged Access file reported after %lld ms; peak memory of the program %lld kB (helper limits: %d s "
        "without progress, %lld MB)",
        ms, peak, limits.idleSeconds, limits.memoryBytes >> 20);
    QVERIFY(ms < (limits.idleSeconds + 10) * 1000);
    QVERIFY(peak > 0 && peak < 200 * 1024);
    QCOMPARE(QDir(f.dir.path() + QStringLiteral("/baze")).entryList(QDir::Files), QStringList{"fiskal.mdb"});

    // The same file named as the companion database: the receipt's codes are reported the same way.
    QVERIFY_THROWS_EXCEPTION(TarvelError, data::access::readPrinterControlInHelper(mdb));
}

// The first start's import cut off by kill -9: never a half-imported database, and the next start
// imports the file whole.
void TestNothingLost::killDuringImport()
{
    if (onServer())
        QSKIP("a file of the embedded store");
    Folder f;
    QVERIFY(QDir().mkpath(f.dir.path() + QStringLiteral("/baze")));
    QVERIFY(QFile::copy(AccessFixture, f.dir.path() + QStringLiteral("/baze/fiskal.mdb")));
    const int rounds = 30;
    int imported = 0;
    QObject owner;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(f.db());
        QProcess* w = startWorker(f.dir.path(), {"import"}, &owner);
        QVERIFY(w->waitForStarted());
        QTest::qWait(QRandomGenerator::global()->bounded(90));
        QVERIFY(killed(w));
        if (QFileInfo::exists(f.db())) {
            ++imported;
            Raw raw(f.db());
            QCOMPARE(raw.column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
            QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM Users")).toInt(), 3);
        }
    }
    QFile::remove(f.db());
    QProcess* w = startWorker(f.dir.path(), {"import"}, &owner);
    QVERIFY(w->waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(w->readAllStandardOutput()).trimmed(), QStringLiteral("imported 3"));
    qInfo("%d rounds of kill -9 during the import (%d finished before the kill): never half a database",
          rounds, imported);
    // Nothing of the cut-off rounds is left beside the database.
    QCOMPARE(QDir(f.dir.path() + QStringLiteral("/baze")).entryList(QDir::Files),
             (QStringList{"fiskal.db", "fiskal.mdb"}));
}

QTEST_GUILESS_MAIN(TestNothingLost)
#include "tst_nothinglost.moc"
