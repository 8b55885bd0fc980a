/*
 * Exercises the database integrity check, its recovery and the file permissions it sets, each test
 * in its own throwaway program folder. The helpers fill FISKAL with invoices whose numbers follow
 * from their key. They can also damage a SQLite file in place by lowering the cell count of a
 * table's first leaf page, so the file still opens but a table scan loses rows. Each test builds a
 * TDM, calls create(), checkDatabase(), recoverDatabase() or compactAndRepair(), and then compares
 * the database, its backup and the stored version byte for byte or row by row. init() pins the
 * executable file time before every test and cleanup() clears it afterwards.
 */
#include "core/errors.h"
#include "core/paths.h"
#include "data/tdm.h"
#include "fixture.h"

#include <QtEndian>

using namespace tarvel;
using namespace tarvel::data;

namespace {

// Fixed value handed to TDM in init(), so every test runs against the same build time whatever the
// test binary's own file time is.
constexpr quint32 Build = 5150;

QFile::Permissions mode(const QString& path)
{
    // Keeps only the owner, group and other bits and drops Qt's current-user bits, so a file that
    // only its owner can read and write compares equal to Private.
    return QFileInfo(path).permissions() &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}
// Read and write for the owner only, the mode expected for the database, backup and settings
// files; PrivateFolder adds the owner's execute bit for the folder.
const QFile::Permissions Private = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions PrivateFolder = Private | QFile::ExeOwner;

// Lowers the cell count of the first leaf page of `table` by `hidden`: SQLite still reads the page,
// the rows behind the count are simply no longer there for a reader, and the check must notice.
// Returns the page number.
int hideCellsOfFirstLeaf(const QString& file, const QString& table, int hidden)
{
    // The connection lives in its own scope so it is closed before the raw bytes are rewritten
    // underneath it.
    int root = 0;
    {
        RawDb raw(file);
        root =
            raw.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table}).toInt();
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return 0;
    QByteArray bytes = f.readAll();
    const auto u8 = [&](qint64 at) { return quint8(bytes.at(at)); };
    const auto u16 = [&](qint64 at) { return quint16(u8(at) << 8 | u8(at + 1)); };
    const auto u32 = [&](qint64 at) { return quint32(u16(at)) << 16 | u16(at + 2); };
    // Page size is the big-endian u16 at offset 16 of the SQLite header, where 1 stands for 65536.
    // Page n starts at (n-1)*pageSize, so page 3 of a 4096-byte file starts at 8192.
    const qint64 pageSize = u16(16) == 1 ? 65536 : u16(16);
    int page = root;
    while (u8((page - 1) * pageSize) == 0x05) { // interior table page: follow its first child
        const qint64 base = (page - 1) * pageSize;
        // Offset 12 of an interior page holds its first cell pointer. That cell begins with the
        // 4-byte left child page number, so the loop walks down to the leftmost leaf.
        page = int(u32(base + u16(base + 12)));
    }
    const qint64 base = (page - 1) * pageSize;
    // 0x0D marks a leaf table page; any other type returns 0, which the caller treats as failure.
    if (u8(base) != 0x0D)
        return 0;
    // The cell count is the big-endian u16 at offset 3 of the page header, and it is written back
    // in the same order.
    const quint16 cells = u16(base + 3);
    const quint16 lowered = quint16(cells - hidden);
    bytes[base + 3] = char(lowered >> 8);
    bytes[base + 4] = char(lowered & 0xff);
    // The whole file is written back from the start with the same length, and only the two count
    // bytes differ from what was read.
    f.seek(0);
    f.write(bytes);
    return page;
}

// Inserts count invoices in one transaction. Invoice i gets number 'i/POSL1/3 2026' and amount
// i*1.25, so i = 3 gives '3/POSL1/3 2026' and 3.75, which lets a later query tie each number to
// its row's key.
void addInvoices(const QString& file, int count)
{
    RawDb raw(file);
    // A failing QVERIFY returns from this helper only, not from the calling test.
    QVERIFY(raw.exec(QStringLiteral("BEGIN")));
    for (int i = 1; i <= count; ++i)
        QVERIFY(
            raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC, NAZIV, OPIS, UKIZNOS) VALUES (?, ?, ?, ?)"),
                     {QStringLiteral("%1/POSL1/3 2026").arg(i), QStringLiteral("Kupac %1").arg(i),
                      QStringLiteral("Usluga broj %1 prema ugovoru").arg(i), i * 1.25}));
    QVERIFY(raw.exec(QStringLiteral("COMMIT")));
}

} // namespace

class TestIntegrity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test: it pins the build time and sets a short busy timeout, so a check that
    // meets another connection's lock gives up instead of waiting long.
    void init()
    {
        TDM::setExecutableFileTime(Build);
        TDM::setBusyTimeout(200);
    }
    // Undoes the pinned file time after each test.
    void cleanup() { TDM::setExecutableFileTime(std::nullopt); }

    void damagedPageIsRefusedAndRecovered();
    void rowKeysOfKeylessTablesSurvive();
    void duplicateNumbersAreReportedAndKeepWorking();
    void uniqueNumberIsEnforced();
    void firstStartMakesPrivateFiles();
    void backupOfLastGoodCheckIsKept();
};

void TestIntegrity::damagedPageIsRefusedAndRecovered()
{
    ProgramFolder folder;
    // Enough rows to fill many pages, so hiding five cells of one leaf leaves most invoices
    // readable.
    const int invoices = 4000;
    {
        TDM tdm;
        tdm.create();
    }
    addInvoices(folder.db(), invoices);
    {
        TDM tdm;
        tdm.checkDatabase(); // a good check: its backup must survive what follows
    }
    const QByteArray goodBackup = fileBytes(Paths::backupFile());
    QVERIFY(!goodBackup.isEmpty());

    // Five rows of the leftmost leaf become invisible to a table scan, while the FISKAL_AUTOKEY
    // index still points at them.
    QVERIFY(hideCellsOfFirstLeaf(folder.db(), QStringLiteral("FISKAL"), 5) > 0);
    const QByteArray damaged = fileBytes(folder.db());
    TDM::writeStoredVersion(1); // a new build: the start-up check runs
    {
        TDM tdm;
        try {
            tdm.create();
            QFAIL("a damaged file must stop the start-up check");
        } catch (const TarvelError& e) {
            // The message must name the file in the platform's separators and say it is damaged
            // ('oštećena').
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(folder.db())), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("oštećena")));
        }
        // The check flags the damage but rebuilds nothing.
        QVERIFY(tdm.lastCheck().damaged);
        QVERIFY(tdm.lastCheck().rebuilt.isEmpty());
    }
    // Nothing was rebuilt: the file is byte for byte as it was, every invoice still in it (its index
    // still counts them all), the last good backup untouched and VERZIJA not written.
    QCOMPARE(fileBytes(folder.db()), damaged);
    QCOMPARE(fileBytes(Paths::backupFile()), goodBackup);
    QCOMPARE(TDM::storedVersion(), 1.0);
    {
        RawDb raw(folder.db());
        // Forcing the index shows that all 4000 entries remain, where a table scan would miss the
        // hidden rows.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL INDEXED BY FISKAL_AUTOKEY")).toInt(),
                 invoices);
    }

    // The menu: the full check refuses as well, and the recovery writes a new file with its report.
    TDM tdm;
    // The start-up check throws again; the error is swallowed here so the menu actions can be
    // tried on the same TDM.
    try {
        tdm.create();
    } catch (const TarvelError&) {
    }
    const CheckResult menu = tdm.checkDatabase();
    QVERIFY(menu.damaged);
    QCOMPARE(fileBytes(folder.db()), damaged);
    // Recovery keeps the damaged file as damagedCopy next to the database and reports each table's
    // row count before and after.
    const RecoveryResult r = tdm.recoverDatabase();
    QVERIFY2(r.ok, qPrintable(r.report()));
    qInfo("%s", qPrintable(r.report()));
    QVERIFY(QFileInfo::exists(r.damagedCopy));
    QCOMPARE(fileBytes(r.damagedCopy), damaged);
    QCOMPARE(QFileInfo(r.damagedCopy).absolutePath(), QFileInfo(folder.db()).absolutePath());
    const auto fiskal = std::find_if(r.counts.cbegin(), r.counts.cend(), [](const RecoveryResult::Count& c) {
        return c.table == QLatin1String("FISKAL");
    });
    QVERIFY(fiskal != r.counts.cend());
    QCOMPARE(fiskal->before, qint64(invoices));
    // Some hidden rows may be lost, so after only has to fall in a range.
    QVERIFY(fiskal->after > 0 && fiskal->after <= invoices);
    // With 4000 before and, say, 3995 after, the report must contain 'FISKAL: 4000 / 3995'.
    QVERIFY(r.report().contains(QStringLiteral("FISKAL: %1 / %2").arg(invoices).arg(fiskal->after)));
    QVERIFY(tdm.lastCheck().ok());
    QCOMPARE(mode(folder.db()), Private);
    RawDb raw(folder.db());
    QCOMPARE(raw.column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toLongLong(), fiskal->after);
    // Every recovered invoice is the one it was, under its own key.
    QCOMPARE(
        raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL WHERE BR_RAC <> AUTOKEY || '/POSL1/3 2026'"))
            .toInt(),
        0);
}

void TestIntegrity::rowKeysOfKeylessTablesSurvive()
{
    ProgramFolder folder;
    {
        TDM tdm;
        tdm.create();
    }
    // Each table gets 12 rows, then rowids 1, 4, 5 and 9 are deleted, so the 8 rows left have gaps
    // that a renumbering rebuild would close.
    const QStringList keyless{"OPCI", "KUPCI", "KOMINT", "POSTA"};
    QMap<QString, QMap<qint64, QString>> before;
    {
        RawDb raw(folder.db());
        for (int i = 1; i <= 12; ++i) {
            const QString n = QString::number(i);
            QVERIFY(
                raw.exec(QStringLiteral("INSERT INTO OPCI (NAZIV, OIB) VALUES (?, ?)"), {"Tvrtka " + n, n}));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO KUPCI (NAZIV_KOM, POR_BROJ) VALUES (?, ?)"),
                             {"Kupac " + n, "1000000000" + n}));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO KOMINT (NAZIV_KOM, POR_BROJ) VALUES (?, ?)"),
                             {"Operater " + n, "2000000000" + n}));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO POSTA (BNAZ, NOVIBR) VALUES (?, ?)"),
                             {"Mjesto " + n, QString::number(10000 + i)}));
        }
        for (const QString& t : keyless) {
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (1, 4, 5, 9)").arg(t)));
            QMap<qint64, QString> rows;
            // Each row comes back as 'rowid=quoted name' and is split at the first '=' into key
            // and value; quote() keeps NULL apart from text.
            for (const QString& r : raw.column(QStringLiteral("SELECT rowid || '=' || quote(%1) FROM %2")
                                                   .arg(t == "OPCI"    ? "NAZIV"
                                                        : t == "POSTA" ? "BNAZ"
                                                                       : "NAZIV_KOM",
                                                        t)))
                rows.insert(r.section(QLatin1Char('='), 0, 0).toLongLong(), r.section(QLatin1Char('='), 1));
            QCOMPARE(rows.size(), 8);
            before.insert(t, rows);
        }
    }
    // Rereads every table and requires the same rowid-to-name map as before; after names the step
    // in the failure message.
    auto verify = [&](const char* after) {
        RawDb raw(folder.db());
        for (const QString& t : keyless) {
            QMap<qint64, QString> rows;
            for (const QString& r : raw.column(QStringLiteral("SELECT rowid || '=' || quote(%1) FROM %2")
                                                   .arg(t == "OPCI"    ? "NAZIV"
                                                        : t == "POSTA" ? "BNAZ"
                                                                       : "NAZIV_KOM",
                                                        t)))
                rows.insert(r.section(QLatin1Char('='), 0, 0).toLongLong(), r.section(QLatin1Char('='), 1));
            QVERIFY2(rows == before.value(t),
                     qPrintable(t + QStringLiteral(" after ") + QLatin1String(after)));
        }
    };
    {
        TDM tdm;
        QVERIFY(tdm.checkDatabase().ok());
    }
    verify("the check");
    {
        TDM tdm;
        tdm.create();
        QVERIFY(tdm.compactAndRepair());
    }
    verify("the compaction");
}

void TestIntegrity::duplicateNumbersAreReportedAndKeepWorking()
{
    ProgramFolder folder;
    {
        RawDb raw(folder.db());
        // FISKAL is created so that the inserts below can repeat numbers, like a file imported
        // from older data.
        QVERIFY(raw.createLiteral(QStringLiteral("FISKAL")));
        // An imported file: numbers issued twice by the old program.
        for (const char* n :
             {"7/P1/1 2019", "8/P1/1 2019", "7/P1/1 2019", "9/P1/1 2019", "8/P1/1 2019", "", ""})
            QVERIFY(
                raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC) VALUES (?)"), {QString::fromLatin1(n)}));
    }
    TDM tdm;
    tdm.create();
    // Duplicates do not fail the check; they only appear in the notice with their count, and 9,
    // which occurs once, is not listed.
    QVERIFY(tdm.lastCheck().ok());
    const QString notice = tdm.lastCheck().notice();
    QVERIFY2(notice.contains(QStringLiteral("7/P1/1 2019 (2 puta)")), qPrintable(notice));
    QVERIFY(notice.contains(QStringLiteral("8/P1/1 2019 (2 puta)")));
    QVERIFY(!notice.contains(QStringLiteral("9/P1/1")));
    RawDb raw(folder.db());
    // All seven rows stay, duplicates included, and new numbers can still be inserted.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt(), 7);
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC) VALUES ('10/P1/1 2019')")));
}

void TestIntegrity::uniqueNumberIsEnforced()
{
    ProgramFolder folder;
    TDM tdm;
    tdm.create();
    // A fresh file has no duplicates, so the notice is empty.
    QVERIFY(tdm.lastCheck().notice().isEmpty());
    RawDb raw(folder.db());
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC) VALUES ('1/P1/1 2026')")));
    // The second insert of the same number must fail.
    QVERIFY(!raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC) VALUES ('1/P1/1 2026')")));
    // Rows without a number (a half-filled row of an old file) are no duplicates.
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC) VALUES ('')")));
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC) VALUES ('')")));
    // A row with no number given is accepted as well, which makes four rows in all.
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO FISKAL (OPIS) VALUES ('x')")));
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM FISKAL")).toInt(), 4);
}

void TestIntegrity::firstStartMakesPrivateFiles()
{
    QTemporaryDir dir;
    Paths::setProgramFolder(dir.path()); // no "baze" yet: the first start makes it
    {
        TDM tdm;
        tdm.create();
        QVERIFY(tdm.checkDatabase().ok());
    }
    // The folder must be rwx for its owner only, and every file the first start writes must be rw
    // for its owner only.
    QCOMPARE(mode(dir.path() + QStringLiteral("/baze")), PrivateFolder);
    QCOMPARE(mode(Paths::databaseFile()), Private);
    QCOMPARE(mode(Paths::backupFile()), Private);
    QCOMPARE(mode(Paths::settingsFile()), Private);
}

void TestIntegrity::backupOfLastGoodCheckIsKept()
{
    ProgramFolder folder;
    {
        TDM tdm;
        tdm.create();
    }
    addInvoices(folder.db(), 3);
    {
        TDM tdm;
        QVERIFY(tdm.checkDatabase().ok());
    }
    // Snapshot of the backup made by the good check.
    const QByteArray good = fileBytes(Paths::backupFile());
    {
        // Another workstation is writing: the check makes its copy, cannot rebuild a table and stops;
        // its copy is thrown away and the good backup stays.
        TDM tdm;
        tdm.create();
        // A second connection stands in for the other workstation.
        RawDb other(folder.db());
        // An index this build does not know makes the check rebuild CJENIK (an unchanged table is
        // only counted, which the other workstation's lock would not stop).
        QVERIFY(other.exec(QStringLiteral("CREATE INDEX CJENIK_STRANI ON CJENIK(NAZIV)")));
        // BEGIN IMMEDIATE takes the write lock at once, so the check cannot write while rebuilding
        // CJENIK.
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const CheckResult r = tdm.checkDatabase();
        QVERIFY(!r.ok());
        // stoppedAt names the table where the check gave up.
        QCOMPARE(r.stoppedAt, QStringLiteral("CJENIK"));
        // The index was created before BEGIN, so rolling back only releases the lock.
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    }
    QCOMPARE(fileBytes(Paths::backupFile()), good);
    // The check's new copy, named like the backup with '.nova' appended, must be gone too.
    QVERIFY(!QFileInfo::exists(Paths::backupFile() + QStringLiteral(".nova")));
}

// Runs the tests without creating a GUI application; the moc include is needed because
// TestIntegrity is declared with Q_OBJECT in this .cpp.
QTEST_GUILESS_MAIN(TestIntegrity)
#include "tst_integrity.moc"
