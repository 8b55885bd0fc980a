/*
 * Tests CreateExcel and excelSheetName. A workbook is written from a column list and a row source,
 * then read back with readXlsx as JSON: an array of sheets, each with a name and rows of cells
 * given as type, value and format. The row source is a callable that receives a writer. rowsOf
 * builds one from a fixed list, while a lambda that throws simulates a failure midway. The checks
 * cover cell types and formats, the sheet name taken from the file name, replacing an earlier
 * export, leaving nothing behind on failure, and the message for a folder that cannot be written.
 */
#include "core/errors.h"
#include "util/createexcel.h"
#include "xlsxread.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::util;
using tarvel::testutil::readXlsx;

namespace {

// Five columns, one of each type, in the order that every row in these tests follows.
const QList<ExcelColumn> Columns{{QStringLiteral("AUTOKEY"), ExcelType::Integer},
                                 {QStringLiteral("NAZIV_KOM"), ExcelType::Text},
                                 {QStringLiteral("DAT_DOKUM"), ExcelType::Date},
                                 {QStringLiteral("POTRAZUJE"), ExcelType::Number},
                                 {QStringLiteral("OPIS"), ExcelType::Text}};

// Captures the rows by value, so the returned source stays valid after the list passed in is gone.
auto rowsOf(const QList<ExcelRow>& rows)
{
    return [rows](const ExcelRowWriter& write) {
        for (const ExcelRow& r : rows)
            write(r);
    };
}

// Hidden files are included, so a leftover file of any name counts.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestCreateExcel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void workbookReadBack();
    void sheetName_data();
    void sheetName();
    void secondExportReplacesTheFirst();
    void failureLeavesTheChosenNameAlone_data();
    void failureLeavesTheChosenNameAlone();
    void readOnlyFolder();
};

void TestCreateExcel::workbookReadBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vezbar.xlsx"));
    const QList<ExcelRow> rows{
        {qlonglong(7), QStringLiteral("Čačić d.o.o. Đakovo, Šibenik Žminj ć"), QStringLiteral("2024-01-10"),
         1250.5, QStringLiteral("Račun izdan 10.01.2024 \"x\" 'y' <&>")},
        {qlonglong(8), QString(), QDate(2023, 12, 31), -0.1 - 0.2, QString()},
        {qlonglong(9), QStringLiteral("Kupac"), QStringLiteral("2024-02-29 13:05:09"), QVariant(),
         QStringLiteral("=SUM(A1:A2)")},
    };
    // The result is the number of data rows written, here 3, which does not count the header.
    QCOMPARE(CreateExcel(file, Columns, rowsOf(rows)), 3);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("Vezbar.xlsx")}); // no temporary left

    const QJsonArray book = readXlsx(file);
    QCOMPARE(book.size(), 1);
    const QJsonObject sheet = book[0].toObject();
    QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("Vezbar"));
    const QJsonArray r = sheet[QStringLiteral("rows")].toArray();
    // There are 4 rows: the header and the three data rows.
    QCOMPARE(r.size(), 4);
    QStringList header;
    for (const QJsonValue& c : r[0].toArray())
        header << c.toArray()[1].toString();
    QCOMPARE(header, (QStringList{"AUTOKEY", "NAZIV_KOM", "DAT_DOKUM", "POTRAZUJE", "OPIS"}));

    auto cell = [&](int row, int col) { return r[row].toArray()[col].toArray(); };
    // The type slot is n for a number, d for a date and s for text.
    QCOMPARE(cell(1, 0)[0].toString(), QStringLiteral("n"));
    QCOMPARE(cell(1, 0)[1].toDouble(), 7.0);
    QCOMPARE(cell(1, 1)[1].toString(), rows[0][1].toString());
    QCOMPARE(cell(1, 2)[0].toString(), QStringLiteral("d"));
    // A date-only text becomes a date at midnight.
    QCOMPARE(cell(1, 2)[1].toString(), QStringLiteral("2024-01-10T00:00:00"));
    QCOMPARE(cell(1, 3)[0].toString(), QStringLiteral("n"));
    QCOMPARE(cell(1, 3)[1].toDouble(), 1250.5);
    // Number columns carry the format #,##0.00.
    QCOMPARE(cell(1, 3)[2].toString(), QStringLiteral("#,##0.00"));
    QCOMPARE(cell(1, 4)[1].toString(), rows[0][4].toString());
    // Empty values stay empty cells; the number is stored as it is, the format shows two decimals.
    QVERIFY(r[2].toArray()[1].isNull());
    QCOMPARE(cell(2, 2)[1].toString(), QStringLiteral("2023-12-31T00:00:00"));
    // -0.1 - 0.2 is not exactly -0.3 in binary. Comparing against the same expression shows that
    // no rounding happened on the way.
    QCOMPARE(cell(2, 3)[1].toDouble(), -0.1 - 0.2);
    // The empty last text may be left out of the row or stored as a null cell; both are accepted.
    QVERIFY(r[2].toArray().size() < 5 || r[2].toArray()[4].isNull());
    QCOMPARE(cell(3, 2)[1].toString(), QStringLiteral("2024-02-29T13:05:09"));
    // An invalid QVariant in the number column gives an empty cell.
    QVERIFY(r[3].toArray()[3].isNull());
    // A text that looks like a formula stays text.
    QCOMPARE(cell(3, 4)[0].toString(), QStringLiteral("s"));
    QCOMPARE(cell(3, 4)[1].toString(), QStringLiteral("=SUM(A1:A2)"));
}

void TestCreateExcel::sheetName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("plain") << "/tmp/Vezbar.xlsx"
                           << "Vezbar";
    QTest::newRow("croatian") << "/tmp/Promet kupaca Čakovec.xlsx"
                              << "Promet kupaca Čakovec";
    // The characters [ ] * ? : are removed, so "a[1]*?:b" becomes "a1b".
    QTest::newRow("forbidden characters") << "/tmp/a[1]*?:b.xlsx"
                                          << "a1b";
    // The name is cut to 31 characters, so 34 digits keep their first 31.
    QTest::newRow("longer than 31") << "/tmp/0123456789012345678901234567890123.xlsx"
                                    << "0123456789012345678901234567890";
    // When nothing is left, the name falls back to "List1".
    QTest::newRow("only forbidden") << "/tmp/[].xlsx"
                                    << "List1";
    // Apostrophes at either end are dropped.
    QTest::newRow("apostrophes at the ends") << "/tmp/'a'.xlsx"
                                             << "a";
}

void TestCreateExcel::sheetName()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QCOMPARE(excelSheetName(file), sheet);
}

void TestCreateExcel::secondExportReplacesTheFirst()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vezbar.xlsx"));
    CreateExcel(file, Columns, rowsOf({{1, "a", "2024-01-01", 1.0, "x"}, {2, "b", "2024-01-02", 2.0, "y"}}));
    // The same file is written twice. The second export replaces the first rather than appending,
    // leaving the header and one data row.
    CreateExcel(file, Columns, rowsOf({{3, "c", "2024-01-03", 3.0, "z"}}));
    const QJsonArray book = readXlsx(file);
    QCOMPARE(book.size(), 1);
    const QJsonArray r = book[0].toObject()[QStringLiteral("rows")].toArray();
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[1].toArray()[0].toArray()[1].toDouble(), 3.0);
}

void TestCreateExcel::failureLeavesTheChosenNameAlone_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("over an earlier export") << true;
}

// A failure half-way (here the source raising after some rows) leaves no file under the chosen name,
// or the earlier file unchanged, and no temporary file.
void TestCreateExcel::failureLeavesTheChosenNameAlone()
{
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vezbar.xlsx"));
    if (existing)
        CreateExcel(file, Columns, rowsOf({{1, "a", "2024-01-01", 1.0, "x"}}));
    QByteArray before;
    if (existing) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    try {
        // 5000 rows are written before the throw, so the failure comes after real output has been
        // produced.
        CreateExcel(file, Columns, [](const ExcelRowWriter& write) {
            for (int i = 0; i < 5000; ++i)
                write({i, "b", "2024-01-02", 2.0, "y"});
            throw TarvelError(ErrorKind::Other, QStringLiteral("prekinuto"));
        });
        // This is reached only if CreateExcel did not let the exception through.
        QFAIL("the failure did not reach the caller");
    } catch (const TarvelError& e) {
        QCOMPARE(e.message(), QStringLiteral("prekinuto"));
    }
    // Only the earlier file remains, or nothing at all; no temporary file is left.
    QCOMPARE(entries(dir.path()), existing ? QStringList{QStringLiteral("Vezbar.xlsx")} : QStringList{});
    if (existing) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The earlier export is unchanged byte for byte.
        QCOMPARE(f.readAll(), before);
    }
}

void TestCreateExcel::readOnlyFolder()
{
    QTemporaryDir dir;
    // A folder that does not exist (a file stands in its place) fails the same way for any user.
    {
        QFile plain(dir.filePath(QStringLiteral("datoteka")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // The parent of this path is a plain file, so the folder can neither be created nor entered.
    const QString impossible = dir.filePath(QStringLiteral("datoteka/Vezbar.xlsx"));
    try {
        CreateExcel(impossible, Columns, rowsOf({{1, "a", "2024-01-01", 1.0, "x"}}));
        QFAIL("no error");
    } catch (const TarvelError& e) {
        // The message starts with a fixed wording and names the path with native separators.
        QVERIFY2(e.message().startsWith(QStringLiteral("Excel datoteku ")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QDir::toNativeSeparators(impossible)));
    }

    const QString locked = dir.filePath(QStringLiteral("zakljucano"));
    QVERIFY(QDir().mkdir(locked));
    // Owner and others may read and enter the folder but not write to it.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Others get execute on the test folder, so a non-root child can reach the locked folder.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther);
    const QString file = locked + QStringLiteral("/Vezbar.xlsx");
    // Returns the error message, or an empty string if the export succeeded.
    auto attempt = [&]() -> QString {
        try {
            CreateExcel(file, Columns, rowsOf({{1, "a", "2024-01-01", 1.0, "x"}}));
            return QString();
        } catch (const TarvelError& e) {
            return e.message();
        }
    };
    QString message;
    // Root ignores folder permissions, so only a non-root process sees the refusal.
    if (::geteuid() != 0) {
        message = attempt();
    } else {
        // Root writes into any folder: the export runs in a child that has given up root.
        int pipe[2];
        QVERIFY(::pipe(pipe) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(pipe[0]);
            // The group is changed before the user, because after setuid the process could no
            // longer change its group. Exits 3 and 4 make the parent see a nonzero status.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const QByteArray m = attempt().toUtf8();
            if (::write(pipe[1], m.constData(), size_t(m.size())) < 0)
                ::_exit(4);
            ::_exit(0);
        }
        ::close(pipe[1]);
        QByteArray m;
        char buffer[512];
        // Reads until the child's write end closes at _exit. The parent closed its own write end
        // first; otherwise read would never see end of file.
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            m.append(buffer, int(n));
        ::close(pipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        // A zero status means the child dropped root and sent its message.
        QCOMPARE(WEXITSTATUS(status), 0);
        message = QString::fromUtf8(m);
    }
    QVERIFY2(message.startsWith(QStringLiteral("Excel datoteku ") + QDir::toNativeSeparators(file)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("nije dopušteno pisati")), qPrintable(message));
    // Nothing was created in the locked folder.
    QVERIFY(entries(locked).isEmpty());
    // Owner write is given back so QTemporaryDir can delete the folder.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestCreateExcel)
#include "tst_createexcel.moc"
