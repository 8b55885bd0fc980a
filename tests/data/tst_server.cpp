// The program on a PostgreSQL server: the connection named in [BAZA], the move of the embedded
// database to the server, the structure check there and several workstations' locks. Run through
// scripts/with-postgres.sh, which starts a server of its own.
#include "core/errors.h"
#include "data/prijenos.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"
#include "fixture.h"

#include <QTcpServer>
#include <QTest>

using namespace tarvel;
using namespace tarvel::data;

namespace {

// A program folder whose Postavke.ini names nothing: the embedded file, as before the move.
struct FileFolder
{
    QTemporaryDir dir;
    FileFolder()
    {
        Paths::setProgramFolder(dir.path());
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        useTestServer();         // the server's database starts empty ...
        StoreSettings().write(); // ... and this folder does not use it yet
    }
};

QList<qint64> keys(QSqlDatabase db, const QString& sql)
{
    QList<qint64> out;
    QSqlQuery q(db);
    if (!q.exec(Dialect::of(db).statement(sql)))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

void addCustomer(TDM& tdm, const QString& oib, const QString& name)
{
    TableObject* k = tdm.KupciTable;
    k->open();
    k->append();
    k->setValue(QStringLiteral("POR_BROJ"), oib);
    k->setValue(QStringLiteral("NAZIV_KOM"), name);
    k->setValue(QStringLiteral("DATUM_NAR"), QDate(2025, 3, 1));
    k->post();
}

void addInvoice(TDM& tdm, const QString& number)
{
    TableObject* f = tdm.FiskalTable;
    f->open();
    f->append();
    f->setValue(QStringLiteral("BR_RAC"), number);
    f->setValue(QStringLiteral("NAZIV"), QStringLiteral("Čačak d.o.o."));
    f->setValue(QStringLiteral("OIB"), QStringLiteral("12345678903"));
    f->setValue(QStringLiteral("DATUM"), QDate(2026, 12, 11));
    f->setValue(QStringLiteral("UKIZNOS"), 125.0);
    f->post();
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unreachableServerIsNamed_data();
    void unreachableServerIsNamed();
    void transferKeepsEveryRowAndKey();
    void transferRefusesADatabaseInUse();
    void checkKeepsKeysAndCounters();
    void writeLockAndNumbers();
};

void TestServer::unreachableServerIsNamed_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("named");
    QTest::newRow("nothing listens") << QStringLiteral("127.0.0.1")
                                     << QStringLiteral("127.0.0.1:%1, baza tarvel");
    QTest::newRow("no server given") << QString() << QStringLiteral("nedostaje POSLUZITELJ");
}

void TestServer::unreachableServerIsNamed()
{
    QFETCH(QString, host);
    QFETCH(QString, named);
    QTemporaryDir dir;
    Paths::setProgramFolder(dir.path());
    quint16 port = 0;
    {
        QTcpServer probe; // a port nothing listens on once it is closed again
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    StoreSettings s;
    s.engine = Engine::PostgreSQL;
    s.host = host;
    s.port = port;
    s.database = QStringLiteral("tarvel");
    s.user = QStringLiteral("tarvel");
    s.write();
    TDM tdm;
    try {
        tdm.create();
        QFAIL("an unreachable server was not reported");
    } catch (const TarvelError& e) {
        QVERIFY2(e.message().contains(named.contains(QLatin1String("%1")) ? named.arg(port) : named),
                 qPrintable(e.message()));
    }
    // Nothing falls back to a file of its own.
    QVERIFY(!QFileInfo::exists(Paths::databaseFile()));
    QVERIFY(!tdm.isOpen());
}

// The move of a file with gaps in its keys: every row keeps its key, the counters go on after the
// highest key they ever gave, and only then does the folder work on the server.
void TestServer::transferKeepsEveryRowAndKey()
{
    FileFolder folder;
    TDM::setExecutableFileTime(1);
    QList<qint64> customerKeys;
    {
        TDM tdm;
        tdm.create();
        for (int i = 1; i <= 5; ++i)
            addCustomer(tdm, QStringLiteral("1000000000%1").arg(i), QStringLiteral("Kupac %1").arg(i));
        for (int i = 1; i <= 6; ++i)
            addInvoice(tdm, QStringLiteral("%1/POSL1/1 2026").arg(i));
        // Deleted rows: a gap among the customers, and the last invoice, whose key must not come back.
        RawDb raw(Paths::databaseFile(), true);
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM KUPCI WHERE POR_BROJ = '10000000002'")));
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM FISKAL WHERE AUTOKEY IN (3, 6)")));
        // What older files hold: an empty text where a date or a number belongs.
        QVERIFY(raw.exec(
            QStringLiteral("UPDATE KUPCI SET DATUM_NAR = '', KAMATA = '' WHERE POR_BROJ = '10000000004'")));
        customerKeys = keys(raw.db(), QStringLiteral("SELECT rowid FROM KUPCI ORDER BY rowid"));
    }
    QCOMPARE(customerKeys, (QList<qint64>{1, 3, 4, 5}));

    StoreSettings target = *testServer();
    QList<qint64> seen;
    const TransferResult r = prenesiNaPosluzitelj(Paths::databaseFile(), target, std::nullopt,
                                                  [&](qint64 done, qint64, const QString&) { seen << done; });
    QVERIFY2(r.ok, qPrintable(r.report()));
    QVERIFY(!seen.isEmpty());
    for (const TransferResult::Count& c : r.counts)
        QCOMPARE(c.target, c.source);
    QVERIFY(StoreSettings::read().server());

    QSqlDatabase server = serverConnection(QStringLiteral("transfer_check"));
    QCOMPARE(keys(server, QStringLiteral("SELECT rowid FROM KUPCI ORDER BY rowid")), customerKeys);
    QCOMPARE(keys(server, QStringLiteral("SELECT AUTOKEY FROM FISKAL ORDER BY AUTOKEY")),
             (QList<qint64>{1, 2, 4, 5}));
    {
        QSqlQuery q(server);
        QVERIFY(
            q.exec(QStringLiteral("SELECT datum_nar IS NULL AND kamata IS NULL FROM kupci WHERE por_broj = "
                                  "'10000000004'")));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toBool());
    }

    // The program now opens the server; its check finds the structure of this build.
    TDM tdm;
    tdm.create();
    QVERIFY2(tdm.lastCheck().ok(), qPrintable(tdm.lastCheck().message()));
    QVERIFY(Dialect::of(tdm.connection()).postgres());
    addInvoice(tdm, QStringLiteral("7/POSL1/1 2026"));
    QCOMPARE(tdm.FiskalTable->value(QStringLiteral("AUTOKEY")).toLongLong(), 7LL);
    addCustomer(tdm, QStringLiteral("10000000009"), QStringLiteral("Novi"));
    QCOMPARE(keys(server, QStringLiteral("SELECT max(rowid) FROM KUPCI")), QList<qint64>{6});
    // The folded name the prefix search reads is the server's own.
    tdm.FiskalTable->setFilter(
        Filter().add({QStringLiteral("NAZIV"), Condition::Op::BeginsWith, QStringLiteral("ČAČ"), true}));
    QCOMPARE(tdm.FiskalTable->recordCount(), 5);
    server.close();
    TDM::setExecutableFileTime(std::nullopt);
}

void TestServer::transferRefusesADatabaseInUse()
{
    FileFolder folder;
    TDM::setExecutableFileTime(1);
    {
        TDM tdm;
        tdm.create();
        addCustomer(tdm, QStringLiteral("10000000001"), QStringLiteral("Kupac"));
    }
    QSqlDatabase server = serverConnection(QStringLiteral("in_use"));
    QVERIFY(QSqlQuery(server).exec(QStringLiteral("CREATE TABLE kupci (x integer)")));
    const TransferResult r = prenesiNaPosluzitelj(Paths::databaseFile(), *testServer(), std::nullopt);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QLatin1String("nije prazna")), qPrintable(r.error));
    QVERIFY(!StoreSettings::read().server());
    // Nothing was left behind on the server.
    QCOMPARE(
        keys(server, QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                    "'public'")),
        QList<qint64>{1});
    server.close();
    TDM::setExecutableFileTime(std::nullopt);
}

// A table of another build is rebuilt on the server in one transaction: rows under their keys, the
// counter after the highest key it gave, the backup kept as a schema of its own.
void TestServer::checkKeepsKeysAndCounters()
{
    ProgramFolder folder;
    TDM::setExecutableFileTime(1);
    {
        TDM tdm;
        tdm.create();
        for (int i = 1; i <= 4; ++i)
            addInvoice(tdm, QStringLiteral("%1/POSL1/1 2026").arg(i));
        for (int i = 1; i <= 3; ++i)
            addCustomer(tdm, QStringLiteral("1000000000%1").arg(i), QStringLiteral("Kupac %1").arg(i));
    }
    QSqlDatabase server = serverConnection(QStringLiteral("check"));
    QSqlQuery q(server);
    QVERIFY(q.exec(QStringLiteral("DELETE FROM fiskal WHERE autokey = 4")));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM kupci WHERE por_broj = '10000000001'")));
    // An older build's tables: a column fewer in each.
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE fiskal DROP COLUMN obavljen")));
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE kupci DROP COLUMN pdv")));
    const QList<qint64> customers = keys(server, QStringLiteral("SELECT rowid FROM KUPCI ORDER BY rowid"));

    TDM::setExecutableFileTime(2); // a new build: the check runs
    TDM tdm;
    tdm.create();
    QVERIFY2(tdm.lastCheck().ok(), qPrintable(tdm.lastCheck().message()));
    QVERIFY(tdm.lastCheck().rebuilt.contains(QStringLiteral("FISKAL")));
    QVERIFY(tdm.lastCheck().rebuilt.contains(QStringLiteral("KUPCI")));
    QVERIFY(tdm.lastCheck().unchanged.contains(QStringLiteral("PROMETNA")));
    QCOMPARE(keys(server, QStringLiteral("SELECT AUTOKEY FROM FISKAL ORDER BY AUTOKEY")),
             (QList<qint64>{1, 2, 3}));
    QCOMPARE(keys(server, QStringLiteral("SELECT rowid FROM KUPCI ORDER BY rowid")), customers);
    QCOMPARE(keys(server, QStringLiteral("SELECT count(*) FROM tarvel_backup.fiskal")), QList<qint64>{3});
    addInvoice(tdm, QStringLiteral("5/POSL1/1 2026"));
    QCOMPARE(tdm.FiskalTable->value(QStringLiteral("AUTOKEY")).toLongLong(), 5LL);
    // The number index came back with the table.
    QVERIFY_THROWS_EXCEPTION(TarvelError, addInvoice(tdm, QStringLiteral("5/POSL1/1 2026")));
    tdm.FiskalTable->cancel();
    // The menu's compaction is the server's VACUUM (ANALYZE).
    QVERIFY(tdm.compactAndRepair());
    server.close();
    TDM::setExecutableFileTime(std::nullopt);
}

// The outermost unit holds the server's write lock; another workstation waits for it and, past the
// busy time-out, is told the data is busy. A number stored twice is a refused value.
void TestServer::writeLockAndNumbers()
{
    ProgramFolder folder;
    TDM::setExecutableFileTime(1);
    TDM::setBusyTimeout(300);
    TDM one;
    one.create();
    TDM other;
    other.create();
    {
        Transaction unit(one.connection());
        QVERIFY(inTransaction(one.connection()));
        try {
            Transaction second(other.connection());
            QFAIL("the second workstation got the write lock while the first held it");
        } catch (const TarvelError& e) {
            QCOMPARE(e.kind(), ErrorKind::TableBusy);
        }
        QVERIFY(!inTransaction(other.connection()));
        unit.commit();
    }
    {
        Transaction second(other.connection()); // free again
        second.commit();
    }
    addInvoice(one, QStringLiteral("1/POSL1/1 2026"));
    try {
        addInvoice(other, QStringLiteral("1/POSL1/1 2026"));
        QFAIL("a number was stored twice");
    } catch (const TarvelError& e) {
        QCOMPARE(e.kind(), ErrorKind::InvalidField);
    }
    other.FiskalTable->cancel();
    // Another workstation's rows appear on a refresh.
    other.FiskalTable->refresh();
    QCOMPARE(other.FiskalTable->recordCount(), 1);
    TDM::setBusyTimeout(2000);
    TDM::setExecutableFileTime(std::nullopt);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
