/*
 * Tests the data module TDM against real database files: creating the file on first start, the
 * schema check that runs once per build and rebuilds tables, compaction, company settings read at
 * start, transactions and busy handling. Most tests make a ProgramFolder, seed the file through
 * RawDb, run TDM::create() inside a scope so the module closes, then open a fresh RawDb to inspect
 * rows, keys, indexes and the version text in Postavke.ini. init pins the executable time to
 * Build1 and cleanup releases it. A check that succeeds stores Build1, and tests switch to Build2
 * to act as a newer program.
 */
#include "core/errors.h"
#include "core/paths.h"
#include "data/checkbaze.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"
#include "fixture.h"

#include <QSettings>
#include <QSqlRecord>
#include <QTest>

using namespace tarvel;
using namespace tarvel::data;

namespace {

// Two distinct build stamps. The tests rely only on their being different and on their decimal
// text in the settings file.
constexpr quint32 Build1 = 0x5A2B1234;
constexpr quint32 Build2 = 0x5A2C4321;

// Reads the raw text under POSTAVKE/VERZIJA, bypassing TDM, so a test sees exactly what was
// written, e.g. "777" after a stopped check.
QString storedVersionText()
{
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("POSTAVKE/VERZIJA")).toString();
}

// An older database: every table as the literal lists give it, OPCI without the e-mail columns and
// the IBAN.
void makeOlderDatabase(const QString& file)
{
    // Tables are built with createLiteral, so AUTOKEY and ID are autoincrement keys as in a real
    // older file.
    RawDb raw(file);
    for (const auto& t : expectedTables()) {
        // OPCI is built without the four e-mail columns and ZIRO; the check must add them.
        if (t.first == QLatin1String("OPCI"))
            raw.createLiteral(t.first,
                              {QStringLiteral("eHOST"), QStringLiteral("eUSERNAME"),
                               QStringLiteral("ePASSWORD"), QStringLiteral("ePORT"), QStringLiteral("ZIRO")});
        else
            raw.createLiteral(t.first);
    }
    // One OPCI row whose fields must survive the rebuild; olderOpciGainsMailColumnsEmpty compares
    // each of them.
    raw.exec(
        QStringLiteral("INSERT INTO OPCI (NAZIV, OIB, OIB_OP, SKLAD, BR_RAC, PROM, FOOTER, GLAVNI_PRINTER) "
                       "VALUES ('Tarvel d.o.o.', '12345678903', '11111111119', 'PP1', 42, '2023-07-01', "
                       "'Hvala na povjerenju', 'EPSON')"));
    // This KOMINT row's OIB equals OPCI's OIB_OP, so the operator label resolves to its name.
    raw.exec(QStringLiteral("INSERT INTO KOMINT (NAZIV_KOM, POR_BROJ) VALUES ('Ana Anić', '11111111119')"));
    raw.exec(
        QStringLiteral("INSERT INTO KUPCI (NAZIV_KOM, POR_BROJ) VALUES ('ČAČAK d.o.o.', '22222222228')"));
    // Invoices with gaps in their keys, as deletions leave them, and ledger entries pointing at them.
    for (int key : {3, 7, 8, 15}) {
        // For key 3 this gives BR_RAC "3/PP1/1" and UKIZNOS 31.5, plus PROMETNA row 103 with
        // KEYFISKAL 3 pointing back at the invoice.
        raw.exec(QStringLiteral("INSERT INTO FISKAL (AUTOKEY, BR_RAC, UKIZNOS, OIB_KUP) VALUES (?, ?, ?, ?)"),
                 {key, QStringLiteral("%1/PP1/1").arg(key), key * 10.5, QStringLiteral("22222222228")});
        raw.exec(
            QStringLiteral("INSERT INTO PROMETNA (AUTOKEY, POR_BROJ, VK, BROJ_DOK, POTRAZUJE, KEYFISKAL) "
                           "VALUES (?, '22222222228', 'Z', ?, ?, ?)"),
            {100 + key, QStringLiteral("%1/PP1/1").arg(key), key * 10.5, key});
    }
    // The last invoices were deleted; their ledger entry stayed behind.
    raw.exec(QStringLiteral("INSERT INTO FISKAL (AUTOKEY, BR_RAC) VALUES (20, '20/PP1/1')"));
    // Inserting and deleting key 20 leaves FISKAL's counter at 20, so the next invoice gets 21
    // rather than 16.
    raw.exec(QStringLiteral("DELETE FROM FISKAL WHERE AUTOKEY = 20"));
    raw.exec(QStringLiteral("INSERT INTO PRIVR (AUTOKEY) VALUES (50)"));
    // Likewise PRIVR's counter stays at 50 while the table is empty, so its next key is 51.
    raw.exec(QStringLiteral("DELETE FROM PRIVR"));
    // Price list IDs 4 and 9, with a gap, must keep their values through the rebuild.
    raw.exec(QStringLiteral("INSERT INTO CJENIK (ID, NAZIV, CIJENA) VALUES (4, 'Usluga', 100)"));
    raw.exec(QStringLiteral("INSERT INTO CJENIK (ID, NAZIV, CIJENA) VALUES (9, 'Roba', 20)"));
}

// Every row of the table with its store key, as text.
QStringList rowsWithKeys(const RawDb& raw, const QString& table)
{
    QStringList out;
    QSqlQuery q(raw.db());
    // rowid is selected first, so even tables without a key column show their store key. It is the
    // part before the first '|'.
    if (!q.exec(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(table)))
        qWarning("%s", qPrintable(q.lastError().text()));
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

QStringList indexesOf(const RawDb& raw, const QString& table)
{
    QStringList out;
    QSqlQuery q(raw.db());
    // The "sql IS NOT NULL" filter excludes automatic indexes, which have no SQL text, leaving
    // only explicitly created ones.
    q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS "
                             "NOT NULL ORDER BY name"));
    q.addBindValue(table);
    q.exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// One count per listed table. A missing table makes scalar return an invalid value, which counts
// as 0, e.g. KOMINT after it is dropped.
QMap<QString, int> rowCounts(const RawDb& raw)
{
    QMap<QString, int> counts;
    for (const auto& t : expectedTables())
        counts[t.first] = raw.scalar(QStringLiteral("SELECT count(*) FROM ") + t.first).toInt();
    return counts;
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Every test starts out as Build1 with a 200 ms busy timeout for the module's own
        // connection.
        TDM::setExecutableFileTime(Build1);
        TDM::setBusyTimeout(200);
    }
    // nullopt hands the stamp back to the real executable time, so later tests are not affected.
    void cleanup() { TDM::setExecutableFileTime(std::nullopt); }

    void createdSchemaMatchesTheTableLists_data();
    void createdSchemaMatchesTheTableLists();
    void firstStartCreatesFileAndTables();
    void olderOpciGainsMailColumnsEmpty();
    void invoiceKeysAndLedgerLinksSurvive();
    void missingTableIsCreated();
    void failingCreateStopsWithoutVersionOrLoss();
    void busyFileStopsCheckWithoutLoss();
    void rowsThatCannotBeCopiedKeepTheOldTable();
    void failedBackupStopsBeforeAnyTable();
    void checkRunsOncePerBuild();
    void unchangedTablesAreOnlyCounted_data();
    void unchangedTablesAreOnlyCounted();
    void olderDatabaseGainsTheIndexes();
    void dosDateTime_data();
    void dosDateTime();
    void unopenableFileIsNeverOverwritten_data();
    void unopenableFileIsNeverOverwritten();
    void compaction_data();
    void compaction();
    void compactionThroughDataModuleReopens();
    void compactionWithAnotherConnection();
    void operatorLabel_data();
    void operatorLabel();
    void testniCis_data();
    void testniCis();
    void companionMode_data();
    void companionMode();
    void transactionCommitsAndRollsBack();
    void nestedTransactionsAreSavepoints();
    void busyDatabaseRaisesTableBusy();
};

void TestDatabase::createdSchemaMatchesTheTableLists_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<int>("count");
    // Column counts kept apart from the lists as a second, independent check; e.g. POSTA has 2 and
    // FISKAL 99.
    const QMap<QString, int> counts{{"CJENIK", 9}, {"PDV", 4},      {"POSTA", 2},     {"FISKAL", 99},
                                    {"OPCI", 37},  {"KUPCI", 30},   {"KOMINT", 30},   {"PROMETNA", 16},
                                    {"PRIVR", 15}, {"OPZSTAT", 13}, {"OTVORENE", 13}, {"ZATTAB", 6},
                                    {"EIZVJ", 15}};
    for (const auto& t : expectedTables())
        QTest::newRow(qPrintable(t.first)) << t.first << t.second << counts.value(t.first);
}

void TestDatabase::createdSchemaMatchesTheTableLists()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(int, count);
    // Each data row gets its own fresh folder and a newly created database.
    ProgramFolder folder;
    {
        // TDM is closed at the end of this scope, before RawDb reads the file.
        TDM tdm;
        tdm.create();
    }
    RawDb raw(folder.db());
    QSqlQuery q(raw.db());
    QVERIFY(q.exec(QStringLiteral("SELECT name, type, pk FROM pragma_table_info('%1')").arg(table)));
    QStringList actual;
    QStringList keys;
    while (q.next()) {
        actual << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        // A nonzero pk marks a primary key column.
        if (q.value(2).toInt())
            keys << q.value(0).toString();
    }
    QCOMPARE(actual.join(QLatin1Char(',')), columns);
    QCOMPARE(actual.size(), count);

    const QString sql =
        raw.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table}).toString();
    // FISKAL has AUTOKEY in the middle of its list, hence the second test; the space after the
    // name restricts the match to that exact column name.
    if (columns.startsWith(QLatin1String("AUTOKEY")) || columns.contains(QLatin1String(",AUTOKEY "))) {
        QCOMPARE(keys, QStringList{QStringLiteral("AUTOKEY")});
        // The stored CREATE text must carry the quoted name with a named constraint and
        // AUTOINCREMENT, not just a key.
        QVERIFY2(sql.contains(
                     QLatin1String("\"AUTOKEY\" INTEGER CONSTRAINT \"AUTOKEY\" PRIMARY KEY AUTOINCREMENT")),
                 qPrintable(sql));
    } else if (columns.startsWith(QLatin1String("ID "))) {
        QCOMPARE(keys, QStringList{QStringLiteral("ID")});
        QVERIFY(sql.contains(QLatin1String("AUTOINCREMENT")));
    } else {
        QVERIFY(keys.isEmpty());
    }
}

void TestDatabase::firstStartCreatesFileAndTables()
{
    ProgramFolder folder;
    // With baze gone, the database file still has to exist afterwards, so create() must make the
    // folder itself.
    QDir(folder.dir.path()).rmdir(QStringLiteral("baze"));
    QList<std::tuple<int, int, QString>> steps;
    {
        TDM tdm;
        // Records every status as (position, maximum, text).
        tdm.progress = [&](int p, int m, const QString& s) { steps.append({p, m, s}); };
        tdm.create();
        QVERIFY(tdm.isOpen());
        QVERIFY(tdm.checkRanAtCreate());
        QVERIFY(tdm.lastCheck().ok());
        // After create(), the OPCI table object is left open.
        QVERIFY(tdm.OpcaTable->active()); // step 6 leaves OPCI open
    }
    QVERIFY(QFileInfo::exists(folder.db()));
    QVERIFY(QFileInfo::exists(Paths::backupFile()));
    QCOMPARE(storedVersionText(), QString::number(Build1));
    RawDb raw(folder.db());
    // 13 tables; sqlite_sequence is left out because the file creates it for the AUTOINCREMENT
    // counters.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name <> "
                                       "'sqlite_sequence'"))
                 .toInt(),
             13);
    // Progress: maximum 10, one status per table in the processing order, then the closing text.
    QVERIFY(!steps.isEmpty());
    QCOMPARE(steps.first(), std::make_tuple(0, 10, QStringLiteral("Pričekajte....provjera baze: CJENIK")));
    QStringList tables;
    for (const auto& [p, m, s] : steps) {
        // The closing status has maximum 0 and is left out of the range check.
        if (m != 0) {
            QCOMPARE(m, 10);
            QVERIFY(p >= 0 && p <= 10);
        }
        // mid(29) cuts off the 29-character prefix "Pričekajte....provjera baze: ". A table may
        // report more than one status, so duplicates are skipped to keep the order list.
        if (s.startsWith(QStringLiteral("Pričekajte....provjera baze: ")) && !tables.contains(s.mid(29)))
            tables << s.mid(29);
    }
    QCOMPARE(tables, (QStringList{"CJENIK", "PDV", "POSTA", "FISKAL", "OPCI", "KUPCI", "KOMINT", "PROMETNA",
                                  "PRIVR", "OPZSTAT", "OTVORENE", "ZATTAB", "EIZVJ"}));
    QCOMPARE(std::get<2>(steps.last()), QStringLiteral("Provjera baza završena"));
    QCOMPARE(std::get<1>(steps.last()), 0);
}

void TestDatabase::olderOpciGainsMailColumnsEmpty()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    {
        TDM tdm;
        tdm.create();
        QVERIFY(tdm.checkRanAtCreate());
        // The label comes from the KOMINT row whose OIB matches OPCI's OIB_OP.
        QCOMPARE(tdm.operatorLabelText, QStringLiteral("Operater: Ana Anić"));
    }
    RawDb raw(folder.db());
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM OPCI")).toInt(), 1);
    QSqlQuery q(raw.db());
    QVERIFY(q.exec(QStringLiteral("SELECT NAZIV, OIB, OIB_OP, SKLAD, BR_RAC, PROM, FOOTER, GLAVNI_PRINTER, "
                                  "eHOST, eUSERNAME, ePASSWORD, ePORT, ZIRO FROM OPCI")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Tarvel d.o.o."));
    QCOMPARE(q.value(1).toString(), QStringLiteral("12345678903"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("11111111119"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("PP1"));
    QCOMPARE(q.value(4).toDouble(), 42.0);
    QCOMPARE(q.value(5).toString(), QStringLiteral("2023-07-01"));
    QCOMPARE(q.value(6).toString(), QStringLiteral("Hvala na povjerenju"));
    QCOMPARE(q.value(7).toString(), QStringLiteral("EPSON"));
    // Columns 8 to 12 are the five added columns, which start NULL in the old row.
    for (int i = 8; i < 13; ++i)
        QVERIFY2(q.value(i).isNull(), qPrintable(QString::number(i)));
}

void TestDatabase::invoiceKeysAndLedgerLinksSurvive()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    {
        TDM tdm;
        tdm.create();
        // A new invoice continues after the highest key ever given, not after the highest kept one.
        tdm.FiskalTable->open();
        // Posting a new row makes the store assign AUTOKEY from the table's counter.
        tdm.FiskalTable->append();
        tdm.FiskalTable->setValue(QStringLiteral("BR_RAC"), QStringLiteral("16/PP1/1"));
        tdm.FiskalTable->post();
        QCOMPARE(tdm.FiskalTable->value(QStringLiteral("AUTOKEY")).toLongLong(), 21LL);
        tdm.PrivrTable->open();
        tdm.PrivrTable->append();
        tdm.PrivrTable->post();
        QCOMPARE(tdm.PrivrTable->value(QStringLiteral("AUTOKEY")).toLongLong(), 51LL);
    }
    RawDb raw(folder.db());
    // Old keys survive the rebuild unchanged, and the join shows every ledger entry still reaching
    // its own invoice.
    QCOMPARE(raw.column(QStringLiteral("SELECT AUTOKEY FROM FISKAL WHERE AUTOKEY <= 15 ORDER BY AUTOKEY")),
             (QStringList{"3", "7", "8", "15"}));
    QCOMPARE(raw.column(QStringLiteral("SELECT F.BR_RAC || '=' || P.BROJ_DOK FROM PROMETNA P JOIN FISKAL F "
                                       "ON F.AUTOKEY = P.KEYFISKAL ORDER BY P.AUTOKEY")),
             (QStringList{"3/PP1/1=3/PP1/1", "7/PP1/1=7/PP1/1", "8/PP1/1=8/PP1/1", "15/PP1/1=15/PP1/1"}));
    QCOMPARE(raw.column(QStringLiteral("SELECT AUTOKEY FROM PROMETNA ORDER BY AUTOKEY")),
             (QStringList{"103", "107", "108", "115"}));
    QCOMPARE(raw.column(QStringLiteral("SELECT ID || NAZIV FROM CJENIK ORDER BY ID")),
             (QStringList{"4Usluga", "9Roba"}));
}

void TestDatabase::missingTableIsCreated()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    {
        RawDb raw(folder.db());
        QVERIFY(raw.exec(QStringLiteral("DROP TABLE ZATTAB")));
    }
    // Even when Postavke.ini already carries this build's stamp, a missing table brings the check on.
    TDM::writeStoredVersion(Build1);
    {
        TDM tdm;
        tdm.create();
        QVERIFY(tdm.checkRanAtCreate());
        QVERIFY(tdm.lastCheck().ok());
    }
    RawDb raw(folder.db());
    // The new ZATTAB is empty and its columns come in the listed order.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM ZATTAB")).toInt(), 0);
    QCOMPARE(
        raw.column(QStringLiteral("SELECT name FROM pragma_table_info('ZATTAB')")).join(QLatin1Char(',')),
        QStringLiteral("AUTOKEY,DAT_DOKUM,BROJ_DOK,DAT_DOSP,DUGOVANJE,ZATVARANJE"));
}

void TestDatabase::failingCreateStopsWithoutVersionOrLoss()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    QMap<QString, int> before;
    {
        RawDb raw(folder.db());
        // KOMINT's name taken by an index: its CREATE fails after six tables are rebuilt.
        QVERIFY(raw.exec(QStringLiteral("DROP TABLE KOMINT")));
        // Taking KOMINT's name with an index makes its CREATE fail after the six tables that come
        // before it.
        QVERIFY(raw.exec(QStringLiteral("CREATE INDEX KOMINT ON OTVORENE(VK)")));
        before = rowCounts(raw);
    }
    // 777 matches no build, so the check is forced to run.
    TDM::writeStoredVersion(777);
    {
        TDM tdm;
        try {
            tdm.create();
            QFAIL("the check should have stopped");
        } catch (const TarvelError& e) {
            QVERIFY2(e.message().contains(QLatin1String("KOMINT")), qPrintable(e.message()));
        }
        // stoppedAt names the table at which the check stopped, and rebuilt lists in processing
        // order the tables done before it.
        QCOMPARE(tdm.lastCheck().stoppedAt, QStringLiteral("KOMINT"));
        QCOMPARE(tdm.lastCheck().rebuilt, (QStringList{"CJENIK", "PDV", "POSTA", "FISKAL", "OPCI", "KUPCI"}));
        QVERIFY(!tdm.lastCheck().ok());
        // The database stays open after a failed check.
        QVERIFY(tdm.isOpen());
    }
    // The version is left as it was, so the next start runs the check again.
    QCOMPARE(storedVersionText(), QStringLiteral("777"));
    RawDb raw(folder.db());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // KOMINT was dropped on purpose, so its count is not compared.
        if (it.key() == QLatin1String("KOMINT"))
            continue;
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM ") + it.key()).toInt(), it.value());
    }
    // Before the stop: rebuilt (OPCI has its new columns); after it: untouched.
    QVERIFY(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('OPCI')")).contains("ePORT"));
    QCOMPARE(raw.column(QStringLiteral("SELECT AUTOKEY FROM PROMETNA ORDER BY AUTOKEY")),
             (QStringList{"103", "107", "108", "115"}));
    // PROMETNA comes after the stop, so it has not gained its index.
    QVERIFY(raw.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='PROMETNA_KEYFISKAL'"))
                .toInt() == 0);

    // Once the obstacle is gone the next start finishes the work.
    QVERIFY(raw.exec(QStringLiteral("DROP INDEX KOMINT")));
    TDM tdm;
    tdm.create();
    QVERIFY(tdm.checkRanAtCreate());
    QVERIFY(tdm.lastCheck().ok());
    QCOMPARE(storedVersionText(), QString::number(Build1));
}

void TestDatabase::busyFileStopsCheckWithoutLoss()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    RawDb other(folder.db());
    const QMap<QString, int> before = rowCounts(other);
    // Another workstation in the middle of reading: no table can be replaced.
    QVERIFY(other.exec(QStringLiteral("BEGIN")));
    QVERIFY(other.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt() == 4);
    // 5 matches no build, so the check runs and meets the lock.
    TDM::writeStoredVersion(5);
    {
        TDM tdm;
        QVERIFY_THROWS_EXCEPTION(TarvelError, tdm.create());
        // The check stops at the first table, CJENIK, with nothing rebuilt.
        QCOMPARE(tdm.lastCheck().stoppedAt, QStringLiteral("CJENIK"));
        QVERIFY(tdm.lastCheck().rebuilt.isEmpty());
    }
    // After COMMIT releases the lock, every count is unchanged and OPCI is still in its old
    // layout.
    QVERIFY(other.exec(QStringLiteral("COMMIT")));
    QCOMPARE(storedVersionText(), QStringLiteral("5"));
    QCOMPARE(rowCounts(other), before);
    QVERIFY(!other.column(QStringLiteral("SELECT name FROM pragma_table_info('OPCI')")).contains("ePORT"));
}

void TestDatabase::rowsThatCannotBeCopiedKeepTheOldTable()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    {
        RawDb raw(folder.db());
        // A column the definitions no longer have: copying by name cannot place its values.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE KUPCI ADD COLUMN STARI_KONTO TEXT(10)")));
        QVERIFY(raw.exec(QStringLiteral("UPDATE KUPCI SET STARI_KONTO = '1200'")));
        // And keys the new table cannot hold.
        QVERIFY(raw.exec(QStringLiteral("DROP TABLE ZATTAB")));
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE ZATTAB (AUTOKEY TEXT(10), BROJ_DOK TEXT(30))")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO ZATTAB VALUES ('A1', '1/PP1/1')")));
    }
    TDM::writeStoredVersion(9);
    {
        TDM tdm;
        // create() still throws because the check is not ok, but stoppedAt stays empty: kept
        // tables do not stop the remaining work.
        QVERIFY_THROWS_EXCEPTION(TarvelError, tdm.create());
        const CheckResult& r = tdm.lastCheck();
        QVERIFY(r.stoppedAt.isEmpty());
        // keptOld lists the tables left in their old form, in processing order, while later tables
        // such as KOMINT and OTVORENE are rebuilt.
        QCOMPARE(r.keptOld, (QStringList{"KUPCI", "ZATTAB"}));
        QVERIFY(r.rebuilt.contains(QStringLiteral("KOMINT")));
        QVERIFY(r.rebuilt.contains(QStringLiteral("OTVORENE")));
        // The message has to name the column that blocked the copy and its table.
        QVERIFY2(r.message().contains(QLatin1String("STARI_KONTO")), qPrintable(r.message()));
        QVERIFY(r.message().contains(QLatin1String("KUPCI")));
    }
    // With tables kept in old form, the version is not stored, so the check runs again on the next
    // start.
    QCOMPARE(storedVersionText(), QStringLiteral("9"));
    RawDb raw(folder.db());
    // The kept KUPCI still holds its extra column and value.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT NAZIV_KOM || '/' || STARI_KONTO FROM KUPCI")).toString(),
             QStringLiteral("ČAČAK d.o.o./1200"));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT AUTOKEY FROM ZATTAB")).toString(), QStringLiteral("A1"));
    QVERIFY(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('OPCI')")).contains("ePORT"));
}

void TestDatabase::failedBackupStopsBeforeAnyTable()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    // The backup's place is taken by a folder with content, so no copy can be made there.
    QVERIFY(QDir().mkpath(Paths::backupFile() + QStringLiteral("/zauzeto")));
    TDM::writeStoredVersion(3);
    {
        TDM tdm;
        QVERIFY_THROWS_EXCEPTION(TarvelError, tdm.create());
        // The backup comes before any table work: no backup means nothing is rebuilt.
        QVERIFY(!tdm.lastCheck().backupMade);
        QVERIFY(tdm.lastCheck().rebuilt.isEmpty());
    }
    QCOMPARE(storedVersionText(), QStringLiteral("3"));
    RawDb raw(folder.db());
    QVERIFY(!raw.column(QStringLiteral("SELECT name FROM pragma_table_info('OPCI')")).contains("ePORT"));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt(), 4);
}

void TestDatabase::checkRunsOncePerBuild()
{
    ProgramFolder folder;
    int statuses = 0;
    // Each call opens a module in its own scope and reports whether the check ran.
    auto start = [&] {
        TDM tdm;
        tdm.progress = [&](int, int, const QString&) { ++statuses; };
        tdm.create();
        return tdm.checkRanAtCreate();
    };
    QVERIFY(start()); // new file
    QCOMPARE(storedVersionText(), QString::number(Build1));
    statuses = 0;
    QVERIFY(!start()); // same build
    // A skipped check reports no statuses at all.
    QCOMPARE(statuses, 0);
    TDM::setExecutableFileTime(Build2);
    QVERIFY(start()); // new build
    QVERIFY(statuses > 0);
    QCOMPARE(storedVersionText(), QString::number(Build2));
    QVERIFY(!start());

    // A missing Postavke.ini is created with 0, which no build matches.
    QVERIFY(QFile::remove(Paths::settingsFile()));
    QCOMPARE(TDM::storedVersion(), 0.0);
    QVERIFY(QFileInfo::exists(Paths::settingsFile()));
    QVERIFY(start());
}

void TestDatabase::dosDateTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<quint32>("packed");
    // Expected values follow DOS packing: date word (year-1980)<<9 | month<<5 | day, time word
    // hour<<11 | minute<<5 | seconds/2. For 2024-03-15 10:20:30: 44<<9|3<<5|15 = 0x586F and
    // 10<<11|20<<5|15 = 0x528F.
    QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)) << quint32(0x586F528F);
    QTest::newRow("odd seconds drop to even")
        << QDateTime(QDate(2024, 3, 15), QTime(10, 20, 31)) << quint32(0x586F528F);
    // 1980-01-01 00:00 gives date 0<<9|1<<5|1 = 0x0021 and time 0.
    QTest::newRow("first DOS day") << QDateTime(QDate(1980, 1, 1), QTime(0, 0)) << quint32(0x00210000);
    // A time before 1980 cannot be packed, so the result is 0.
    QTest::newRow("before DOS time") << QDateTime(QDate(1979, 12, 31), QTime(23, 59)) << quint32(0);
}

void TestDatabase::dosDateTime()
{
    QFETCH(QDateTime, time);
    QFETCH(quint32, packed);
    QCOMPARE(TDM::dosDateTime(time), packed);
}

void TestDatabase::unopenableFileIsNeverOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("directory");
    // The first content is not an SQLite file. The second has the SQLite magic followed by 4080
    // 0xFF bytes, 4096 bytes in all, so the header fields are invalid.
    QTest::newRow("not a database") << QByteArray("Standard Jet DB\0\0\0 stari Access podaci", 36) << false;
    QTest::newRow("damaged header") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff')
                                    << false;
    QTest::newRow("a folder") << QByteArray() << true;
}

void TestDatabase::unopenableFileIsNeverOverwritten()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, directory);
    ProgramFolder folder;
    if (directory) {
        // A folder sits where the database file should be.
        QVERIFY(QDir().mkpath(folder.db()));
    } else {
        QFile f(folder.db());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TDM::writeStoredVersion(1);
    TDM tdm;
    bool raised = false;
    try {
        tdm.create();
    } catch (const TarvelError& e) {
        raised = true;
        // The error message must name the database file.
        QVERIFY2(e.message().contains(QLatin1String("fiskal.db")), qPrintable(e.message()));
    }
    QVERIFY(raised);
    QVERIFY(!tdm.isOpen());
    // A file is compared byte for byte; a folder has no content to compare.
    if (!directory)
        QCOMPARE(fileBytes(folder.db()), content);
    // No backup is made and the version is not stored when the file cannot be opened.
    QVERIFY(!QFileInfo::exists(Paths::backupFile()));
    QCOMPARE(storedVersionText(), QStringLiteral("1"));
}

void TestDatabase::compaction_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");
    QTest::newRow("database") << "database" << true;
    QTest::newRow("leftover x file") << "leftover" << true;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("not a database") << "garbage" << false;
    QTest::newRow("x name taken by a folder") << "blocked" << false;
}

void TestDatabase::compaction()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);
    ProgramFolder folder;
    const QString file = folder.db();
    if (kind == QLatin1String("garbage")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    } else if (kind != QLatin1String("missing")) {
        // Keys 1 to 300 are inserted. Deleting every key not divisible by 3 leaves 100 rows (3, 6
        // … 300) and frees pages, so compaction can shrink the file.
        RawDb raw(file);
        raw.createLiteral(QStringLiteral("FISKAL"));
        for (int i = 0; i < 300; ++i)
            raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC, OPIS) VALUES (?, ?)"),
                     {QString::number(i), QString(90, QLatin1Char('a'))});
        raw.exec(QStringLiteral("DELETE FROM FISKAL WHERE AUTOKEY % 3 <> 0"));
    }
    if (kind == QLatin1String("leftover")) {
        // A stale file at the name+"x" work name, which a successful compaction replaces and
        // removes.
        QFile f(file + QLatin1Char('x'));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("stari ostatak");
    }
    if (kind == QLatin1String("blocked"))
        QVERIFY(QDir().mkpath(file + QStringLiteral("x/zauzeto")));
    const QByteArray before = fileBytes(file);

    QCOMPARE(CompactAndRepair(file), expected);

    if (expected) {
        QVERIFY(!QFileInfo::exists(file + QLatin1Char('x')));
        // The file is smaller, and the keys kept are exactly 3 to 300, none renumbered.
        QVERIFY(fileBytes(file).size() < before.size());
        RawDb raw(file);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt(), 100);
        QCOMPARE(
            raw.scalar(QStringLiteral("SELECT min(AUTOKEY) || '-' || max(AUTOKEY) FROM FISKAL")).toString(),
            QStringLiteral("3-300"));
    } else {
        // Every failure leaves the original bytes as they were. No work file is left behind,
        // except in the blocked case, where the folder stays.
        QCOMPARE(fileBytes(file), before);
        if (kind != QLatin1String("blocked"))
            QVERIFY(!QFileInfo::exists(file + QLatin1Char('x')));
    }
}

void TestDatabase::compactionThroughDataModuleReopens()
{
    ProgramFolder folder;
    TDM tdm;
    tdm.create();
    tdm.FiskalTable->open();
    tdm.FiskalTable->append();
    tdm.FiskalTable->setValue(QStringLiteral("BR_RAC"), QStringLiteral("1/PP1/1"));
    tdm.FiskalTable->post();
    // Compaction through the module closes and reopens its connection and tables, so the open
    // FISKAL table and its row are back afterwards.
    QVERIFY(tdm.compactAndRepair());
    QVERIFY(tdm.isOpen());
    QVERIFY(tdm.FiskalTable->active());
    QCOMPARE(tdm.FiskalTable->recordCount(), 1);
    QCOMPARE(tdm.FiskalTable->asString(QStringLiteral("BR_RAC")), QStringLiteral("1/PP1/1"));
    // The data module's check from the menu: tables reopened, rows kept.
    QVERIFY(tdm.checkDatabase().ok());
    QVERIFY(tdm.FiskalTable->active());
    QCOMPARE(tdm.FiskalTable->recordCount(), 1);
}

void TestDatabase::compactionWithAnotherConnection()
{
    ProgramFolder folder;
    const QString file = folder.db();
    {
        RawDb raw(file);
        raw.createLiteral(QStringLiteral("PROMETNA"));
        for (int i = 0; i < 500; ++i)
            raw.exec(QStringLiteral("INSERT INTO PROMETNA (BROJ_DOK, OPIS) VALUES (?, ?)"),
                     {QString::number(i), QString(40, QLatin1Char('o'))});
        // Keys 1 to 10 remain; the 490 deleted rows leave free pages.
        raw.exec(QStringLiteral("DELETE FROM PROMETNA WHERE AUTOKEY > 10"));
    }
    RawDb other(file);
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM PROMETNA")).toInt(), 10);

    // Reading at the moment of the compaction: it fails and changes nothing.
    QVERIFY(other.exec(QStringLiteral("BEGIN")));
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM PROMETNA")).toInt(), 10);
    const QByteArray before = fileBytes(file);
    QVERIFY(!CompactAndRepair(file));
    QCOMPARE(fileBytes(file), before);
    QVERIFY(!QFileInfo::exists(file + QLatin1Char('x')));
    QVERIFY(other.exec(QStringLiteral("COMMIT")));

    // Merely open elsewhere: compacted, and what that connection writes afterwards lands in the file.
    QVERIFY(CompactAndRepair(file));
    QVERIFY(fileBytes(file).size() < before.size());
    QVERIFY(other.exec(QStringLiteral("INSERT INTO PROMETNA (BROJ_DOK) VALUES ('poslije')")));
    RawDb fresh(file);
    QCOMPARE(fresh.scalar(QStringLiteral("SELECT count(*) FROM PROMETNA")).toInt(), 11);
    QCOMPARE(fresh.scalar(QStringLiteral("SELECT max(AUTOKEY) FROM PROMETNA")).toInt(), 501);
}

namespace {

// Edits the existing OPCI row, or appends one on an empty file, then adds a KOMINT party with OIB
// 11111111119. The module closes on return, so the test's own TDM reads these values at its
// create().
void prepareCompany(const QString& oib, const QString& operatorOib, const QString& pathMje)
{
    TDM tdm;
    tdm.create();
    TableObject* o = tdm.OpcaTable;
    if (o->isEmpty())
        o->append();
    else
        o->edit();
    o->setValue(QStringLiteral("OIB"), oib);
    o->setValue(QStringLiteral("OIB_OP"), operatorOib);
    o->setValue(QStringLiteral("PATH_MJE"), pathMje);
    o->setValue(QStringLiteral("GLAVNI_PRINTER"), QStringLiteral("POS-58"));
    o->post();
    // A separate table object on the module's connection, used to add one party.
    TableObject k(&tdm.connection(), QStringLiteral("KOMINT"));
    k.open();
    k.append();
    k.setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Marko Marić"));
    k.setValue(QStringLiteral("POR_BROJ"), QStringLiteral("11111111119"));
    k.post();
}

} // namespace

void TestDatabase::operatorLabel_data()
{
    QTest::addColumn<QString>("operatorOib");
    QTest::addColumn<QString>("label");
    QTest::newRow("known operator") << "11111111119"
                                    << "Operater: Marko Marić";
    // An OIB not found in KOMINT and an empty OIB both produce the sign-in prompt.
    QTest::newRow("operator no longer in KOMINT") << "99999999994"
                                                  << "Operater: Molim prijavite operatera !";
    QTest::newRow("nobody signed in") << ""
                                      << "Operater: Molim prijavite operatera !";
}

void TestDatabase::operatorLabel()
{
    QFETCH(QString, operatorOib);
    QFETCH(QString, label);
    ProgramFolder folder;
    prepareCompany(QStringLiteral("12345678903"), operatorOib, QString());
    TDM tdm;
    tdm.create();
    QCOMPARE(tdm.operatorLabelText, label);
    QCOMPARE(tdm.operatorOib, operatorOib);
    QCOMPARE(tdm.receiptPrinter, QStringLiteral("POS-58"));
}

void TestDatabase::testniCis_data()
{
    QTest::addColumn<QString>("oib");
    QTest::addColumn<bool>("testni");
    // Only this one OIB turns testniCIS on; another OIB and an empty one leave it off.
    QTest::newRow("maker's OIB") << "61873204959" << true;
    QTest::newRow("another company") << "12345678903" << false;
    QTest::newRow("no OIB") << "" << false;
}

void TestDatabase::testniCis()
{
    QFETCH(QString, oib);
    QFETCH(bool, testni);
    ProgramFolder folder;
    prepareCompany(oib, QString(), QString());
    TDM tdm;
    tdm.create();
    QCOMPARE(tdm.testniCIS, testni);
}

void TestDatabase::companionMode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("companion");
    // '@' and '#' are replaced in the test by the companion file and the folder, since temporary
    // paths are not known when the rows are built.
    QTest::newRow("existing file") << "@" << true;
    QTest::newRow("existing file with blanks around") << "  @  " << true;
    QTest::newRow("missing file") << "@.nema" << false;
    QTest::newRow("a folder") << "#" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
}

void TestDatabase::companionMode()
{
    QFETCH(QString, path);
    QFETCH(bool, companion);
    ProgramFolder folder;
    const QString companionFile = folder.dir.path() + QStringLiteral("/mjenjacnica.mdb");
    QFile f(companionFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("jet");
    f.close();
    path.replace(QLatin1Char('@'), companionFile);
    path.replace(QLatin1Char('#'), folder.dir.path());
    prepareCompany(QStringLiteral("12345678903"), QString(), path);
    TDM tdm;
    tdm.create();
    QCOMPARE(tdm.companionMode, companion);
    // The path is stored trimmed. companionMode is on only when it names an existing file, not a
    // folder, a missing file or blanks.
    QCOMPARE(tdm.companionDatabase, path.trimmed());
}

void TestDatabase::transactionCommitsAndRollsBack()
{
    ProgramFolder folder;
    TDM tdm;
    tdm.create();
    TableObject* p = tdm.PrometnaTable;
    p->open();
    {
        // The first transaction is committed. The second is left without commit and rolls back
        // when destroyed, so only "kept" remains.
        Transaction t(tdm.connection());
        p->append();
        p->setValue(QStringLiteral("BROJ_DOK"), QStringLiteral("kept"));
        p->post();
        t.commit();
    }
    {
        Transaction t(tdm.connection());
        p->append();
        p->setValue(QStringLiteral("BROJ_DOK"), QStringLiteral("undone"));
        p->post();
    }
    // refresh rereads the table, so the count shows what the file really holds.
    p->refresh();
    QCOMPARE(p->recordCount(), 1);
    QCOMPARE(p->asString(QStringLiteral("BROJ_DOK")), QStringLiteral("kept"));
    // Left by an exception: rolled back.
    try {
        Transaction t(tdm.connection());
        p->append();
        p->setValue(QStringLiteral("BROJ_DOK"), QStringLiteral("exception"));
        p->post();
        // Unwinding destroys t before the catch block runs, which rolls back the third insert.
        throw TarvelError(ErrorKind::Other, QStringLiteral("prekid"));
    } catch (const TarvelError&) {
    }
    p->refresh();
    QCOMPARE(p->recordCount(), 1);
}

void TestDatabase::nestedTransactionsAreSavepoints()
{
    ProgramFolder folder;
    TDM tdm;
    tdm.create();
    RawDb other(folder.db());
    // The count is read on a separate connection, so it sees only committed rows.
    auto count = [&] { return other.scalar(QStringLiteral("SELECT count(*) FROM PRIVR")).toInt(); };
    auto insert = [&](const QString& v) {
        // finish releases the statement so it does not hold the connection.
        execSql(tdm.connection(), QStringLiteral("INSERT INTO PRIVR (BROJ_DOK) VALUES (?)"), {v}).finish();
    };
    {
        Transaction outer(tdm.connection());
        insert(QStringLiteral("a"));
        {
            // A Transaction inside another becomes a savepoint. Leaving this one without commit
            // undoes only "b".
            Transaction inner(tdm.connection());
            insert(QStringLiteral("b"));
        } // left without commit: only b is undone
        {
            Transaction inner(tdm.connection());
            insert(QStringLiteral("c"));
            inner.commit();
        }
        // The other connection sees nothing while the outer transaction is open.
        QCOMPARE(count(), 0); // nothing visible before the outer commit
        outer.commit();
    }
    QCOMPARE(other.column(QStringLiteral("SELECT BROJ_DOK FROM PRIVR ORDER BY AUTOKEY")),
             (QStringList{"a", "c"}));
}

void TestDatabase::busyDatabaseRaisesTableBusy()
{
    ProgramFolder folder;
    TDM tdm;
    tdm.create();
    TableObject* k = tdm.KupciTable;
    k->open();
    k->append();
    k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Prvi"));
    k->post();

    RawDb other(folder.db());
    // BEGIN IMMEDIATE takes the write lock at once, so the module cannot write until COMMIT.
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(other.exec(QStringLiteral("INSERT INTO KUPCI (NAZIV_KOM) VALUES ('Drugi')")));
    k->append();
    k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Treći"));
    try {
        k->post();
        QFAIL("post should fail while another connection writes");
    } catch (const TarvelError& e) {
        // Once the busy timeout runs out, the failure is reported as ErrorKind::TableBusy.
        QCOMPARE(e.kind(), ErrorKind::TableBusy);
    }
    QCOMPARE(k->state(), TableObject::State::Insert); // the typed values stay for another try
    k->edit();
    // Direct statements on the connection also throw while the lock is held.
    QVERIFY_THROWS_EXCEPTION(TarvelError, execSql(tdm.connection(), QStringLiteral("DELETE FROM KUPCI")));
    QVERIFY(other.exec(QStringLiteral("COMMIT")));
    // After the other connection commits, the same post succeeds: "Prvi", "Drugi" and "Treći" make
    // three rows.
    k->post();
    k->refresh();
    QCOMPARE(k->recordCount(), 3);
}

void TestDatabase::unchangedTablesAreOnlyCounted_data()
{
    QTest::addColumn<QString>("change"); // made to the file between the two builds
    QTest::addColumn<QStringList>("rebuilt");
    QTest::newRow("nothing changed") << QString() << QStringList();
    // A missing index, an extra index, or a table created with different SQL each cause a rebuild
    // of that table alone.
    QTest::newRow("an index missing") << "DROP INDEX FISKAL_OIB_KUP" << QStringList{"FISKAL"};
    QTest::newRow("an index not in the definitions")
        << "CREATE INDEX KUPCI_OPASKA ON KUPCI(OPASKA)" << QStringList{"KUPCI"};
    // The change text is split on ';' and run one statement at a time.
    QTest::newRow("a table of another build")
        << "ALTER TABLE PDV RENAME TO PDV_STARI; CREATE TABLE PDV (ID INTEGER PRIMARY KEY, STOPA DOUBLE, "
           "OSNOVICA DOUBLE, PDV DOUBLE); INSERT INTO PDV SELECT * FROM PDV_STARI; DROP TABLE PDV_STARI"
        << QStringList{"PDV"};
    // The build before computed the folded name on every reading instead of keeping it in the row.
    const TableDef& fiskal = *tableDef(QStringLiteral("FISKAL"));
    QStringList stored;
    for (const ColumnDef& c : fiskal.columns)
        if (!c.generated())
            stored << quoteIdentifier(c.name);
    QString computed = createStatement(fiskal);
    // createStatement ends in ") STORED)". Replacing 6 characters starting 7 from the end turns
    // that into ") VIRTUAL)", changing only how the generated column is kept.
    QVERIFY(computed.endsWith(QLatin1String(") STORED)")));
    computed.replace(computed.size() - 7, 6, QStringLiteral("VIRTUAL"));
    // The indexes are recreated too, so the only difference from the definitions is the kind of
    // generated column.
    QTest::newRow("the folded name computed on reading")
        << QStringLiteral("ALTER TABLE FISKAL RENAME TO FISKAL_STARI;") + computed +
               QStringLiteral(";INSERT INTO FISKAL (%1) SELECT %1 FROM FISKAL_STARI;DROP TABLE FISKAL_STARI;")
                   .arg(stored.join(QLatin1Char(','))) +
               indexStatements(fiskal).join(QLatin1Char(';'))
        << QStringList{"FISKAL"};
}

void TestDatabase::unchangedTablesAreOnlyCounted()
{
    QFETCH(QString, change);
    QFETCH(QStringList, rebuilt);
    ProgramFolder folder;
    {
        TDM tdm;
        tdm.create();
    }
    QMap<QString, QStringList> before;
    {
        RawDb raw(folder.db());
        // Rows with gaps in their keys, in tables with a counter and in those without one.
        for (int i = 1; i <= 4; ++i) {
            raw.exec(QStringLiteral("INSERT INTO POSTA (BNAZ, NOVIBR) VALUES (?, ?)"),
                     {QStringLiteral("Mjesto %1").arg(i), QStringLiteral("1000%1").arg(i)});
            raw.exec(QStringLiteral("INSERT INTO KUPCI (NAZIV_KOM, POR_BROJ) VALUES (?, ?)"),
                     {QStringLiteral("Kupac %1 Č").arg(i), QStringLiteral("1111111111%1").arg(i)});
            raw.exec(QStringLiteral("INSERT INTO FISKAL (NAZIV, OIB_KUP, BR_RAC) VALUES (?, ?, ?)"),
                     {QStringLiteral("Šibenik %1").arg(i), QStringLiteral("1111111111%1").arg(i),
                      QStringLiteral("%1/PP1/1").arg(i)});
            raw.exec(QStringLiteral("INSERT INTO PROMETNA (POR_BROJ, KEYFISKAL) VALUES (?, ?)"),
                     {QStringLiteral("1111111111%1").arg(i), i});
            raw.exec(QStringLiteral("INSERT INTO PDV (STOPA) VALUES (?)"), {i * 5});
        }
        for (const char* t : {"POSTA", "KUPCI", "FISKAL", "PROMETNA", "PDV"})
            raw.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = 2").arg(QLatin1String(t)));
        for (const TableDef& t : schema())
            before[t.name] = rowsWithKeys(raw, t.name);
        for (const QString& sql : change.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QVERIFY(raw.exec(sql));
    }
    // Build2 differs from the stamp stored by the first create, so the check runs.
    TDM::setExecutableFileTime(Build2);
    {
        TDM tdm;
        tdm.create();
        QVERIFY(tdm.checkRanAtCreate());
        QVERIFY2(tdm.lastCheck().ok(), qPrintable(tdm.lastCheck().message()));
        QCOMPARE(tdm.lastCheck().rebuilt, rebuilt);
        QStringList unchanged;
        for (const TableDef& t : schema())
            if (!rebuilt.contains(t.name))
                unchanged << t.name;
        // unchanged lists every table not rebuilt, in schema order.
        QCOMPARE(tdm.lastCheck().unchanged, unchanged);
    }
    QCOMPARE(storedVersionText(), QString::number(Build2));
    RawDb raw(folder.db());
    // Strips the leading rowid, since a rebuild may renumber the store keys of tables without a
    // key column, such as POSTA.
    auto withoutStoreKey = [](QStringList rows) {
        for (QString& r : rows)
            r = r.section(QLatin1Char('|'), 1);
        return rows;
    };
    for (const TableDef& t : schema()) {
        // A table left as it was keeps every row and every store key, in the tables without a counter
        // too; a rebuilt one keeps its rows and its counter.
        if (rebuilt.contains(t.name))
            QCOMPARE(withoutStoreKey(rowsWithKeys(raw, t.name)), withoutStoreKey(before[t.name]));
        else
            QCOMPARE(rowsWithKeys(raw, t.name), before[t.name]);
        // The index SQL built from the definitions must equal, after sorting, the SQL the file
        // stores.
        QStringList wanted;
        for (const IndexDef& i : t.indexes)
            wanted << indexStatement(t, i, false);
        wanted.sort();
        QStringList stored = indexesOf(raw, t.name);
        stored.sort();
        QCOMPARE(stored, wanted);
    }
}

void TestDatabase::olderDatabaseGainsTheIndexes()
{
    ProgramFolder folder;
    makeOlderDatabase(folder.db());
    {
        RawDb raw(folder.db());
        // Uppercase Croatian letters in NAZIV and an empty JIR on invoice 7 test the folded name
        // and the partial index.
        QVERIFY(
            raw.exec(QStringLiteral("UPDATE FISKAL SET NAZIV = 'ČAČAK d.o.o.', JIR = '' WHERE AUTOKEY = 7")));
        // The older file starts with no explicit FISKAL indexes.
        QVERIFY(indexesOf(raw, QStringLiteral("FISKAL")).isEmpty());
    }
    {
        TDM tdm;
        tdm.create();
        QVERIFY(tdm.lastCheck().ok());
        QVERIFY(tdm.lastCheck().rebuilt.contains(QStringLiteral("FISKAL")));
        // The book's name search reads the new index and finds the old invoice, in either case.
        TableObject* f = tdm.FiskalTable;
        f->open();
        // The lowercase prefix "čač" must still find "ČAČAK d.o.o.".
        f->setFilter(
            Filter().add({QStringLiteral("NAZIV"), Condition::Op::BeginsWith, QStringLiteral("čač"), true}));
        QCOMPARE(f->recordCount(), 1);
        QCOMPARE(f->value(QStringLiteral("AUTOKEY")).toLongLong(), 7LL);
        // The query plan has to use the NAZIV_F index, not a full scan.
        QVERIFY2(f->queryPlan().contains(QLatin1String("FISKAL_NAZIV_F"), Qt::CaseInsensitive),
                 qPrintable(f->queryPlan()));
    }
    {
        RawDb raw(folder.db());
        for (const TableDef& t : schema()) {
            QStringList wanted;
            for (const IndexDef& i : t.indexes)
                wanted << indexStatement(t, i, false);
            wanted.sort();
            QStringList stored = indexesOf(raw, t.name);
            stored.sort();
            QCOMPARE(stored, wanted);
        }
        QCOMPARE(raw.column(QStringLiteral("SELECT AUTOKEY FROM FISKAL ORDER BY AUTOKEY")),
                 (QStringList{"3", "7", "8", "15"}));
        // The folded copy and the partial indexes are SQL every reader of the file understands.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT NAZIV_F FROM FISKAL WHERE AUTOKEY = 7")).toString(),
                 QStringLiteral("čačak d.o.o."));
        // INDEXED BY forces the partial index. Invoices 3, 8 and 15 have NULL JIR and 7 has '',
        // and COALESCE treats both as empty, so all four are found.
        QCOMPARE(
            raw.column(QStringLiteral("SELECT AUTOKEY FROM FISKAL INDEXED BY FISKAL_NEFISKALIZIRANO WHERE "
                                      "COALESCE(JIR,'') = '' ORDER BY AUTOKEY")),
            (QStringList{"3", "7", "8", "15"}));
        // The opening notice of the book reads only the invoices still to be fiscalized.
        QSqlQuery plan(raw.db());
        QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT 1 FROM FISKAL WHERE ") +
                          invoiceToFiscalizeCondition() + QStringLiteral(" LIMIT 1")));
        QVERIFY(plan.next());
        // Column 3 of EXPLAIN QUERY PLAN is the detail text, which names the index used.
        QVERIFY2(plan.value(3).toString().contains(QLatin1String("FISKAL_ZA_FISKALIZACIJU")),
                 qPrintable(plan.value(3).toString()));
    }
    // The next build finds FISKAL in its structure and leaves it.
    TDM::setExecutableFileTime(Build2);
    TDM tdm;
    tdm.create();
    // FISKAL now matches the definitions, so the next build only counts it.
    QVERIFY(tdm.lastCheck().unchanged.contains(QStringLiteral("FISKAL")));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
