// The benchmark database on a PostgreSQL server beside the same database in the file: the move to
// the server (every row count and every row key compared), then the data layer's work of the book,
// the customer register, the customer card, the journal, the open items and OPZ-STAT-1 on both stores
// side by side, with the ratio server / file; then the writing of the ledger's batch posting and of
// OPZ-STAT-1's report rows. Run through scripts/with-postgres.sh (see README):
//   scripts/with-postgres.sh build/bin/bench_server FOLDER [INVOICES [LEDGER_ENTRIES]]
#include "benchdb.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/journal.h"
#include "data/ledger.h"
#include "data/prijenos.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"
#include "opz/popuni.h"
#include "receivables/prometna.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tarvel;
using namespace tarvel::data;

namespace {

// Reads TARVEL_TEST_PG as four colon-separated parts: host, port, database and user. Any other
// count gives no settings, and an unset variable splits into one empty part, so it gives none too.
// A port that is not a number becomes 0 through toInt.
std::optional<StoreSettings> server()
{
    const QStringList p = qEnvironmentVariable("TARVEL_TEST_PG").split(QLatin1Char(':'));
    if (p.size() != 4)
        return std::nullopt;
    StoreSettings s;
    s.engine = Engine::PostgreSQL;
    s.host = p[0];
    s.port = p[1].toInt();
    s.database = p[2];
    s.user = p[3];
    return s;
}

// The median of three runs, in ms.
double median(const std::function<void()>& work)
{
    // The three times are sorted and the middle one is taken, so one slow run does not move the
    // result. nsecsElapsed / 1e6 keeps fractions of a millisecond, so 2,500,000 ns gives 2.5.
    QVector<double> ms;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

// Every row key of every table, in order, as the store keeps them.
QVector<qint64> allKeys(QSqlDatabase& db, const TableDef& t)
{
    // On PostgreSQL the dialect names the row-key column, and on the file SQLite's rowid is read.
    // ORDER BY 1 sorts by that one selected column, so the file's list and the server's list can
    // be compared element by element.
    const Dialect& d = Dialect::of(db);
    const QString key = d.postgres() ? d.rowKey(&t) : QStringLiteral("rowid");
    return readIntegers(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(key, quoteIdentifier(t.name)));
}

// The work takes the TDM to run against, so the same code is timed on the file and on the server.
struct Step
{
    const char* name;
    std::function<void(TDM&)> work;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto target = server();
    // Exit code 2 marks a missing server, apart from the 1 of a failed move or a difference.
    if (!target) {
        std::fprintf(stderr, "run it through scripts/with-postgres.sh (TARVEL_TEST_PG names the server)\n");
        return 2;
    }
    const QString fileFolder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/tarvel-bench";
    const bench::Sizes sizes = bench::sizesFromArgs(argc, argv);
    bench::ensureBenchDatabase(fileFolder, sizes);
    const QString file = Paths::databaseFile();

    // The move, timed, then every count and every key compared.
    QElapsedTimer timer;
    timer.start();
    const QString serverFolder = fileFolder + QStringLiteral("-server");
    QDir().mkpath(serverFolder + QStringLiteral("/baze"));
    const TransferResult moved = prenesiNaPosluzitelj(file, *target, std::nullopt);
    // elapsed() gives whole milliseconds.
    const double moveMs = timer.elapsed();
    StoreSettings().write(); // the transfer switched this folder's [BAZA]; the file's runs stay on the file
    if (!moved.ok) {
        std::printf("%s\n", qPrintable(moved.report()));
        return 1;
    }
    qint64 rows = 0;
    // The row total counts each table's source rows. The rate divides it by seconds, so 120,000
    // rows in 4,000 ms print as 30,000 rows/s.
    for (const TransferResult::Count& c : moved.counts)
        rows += c.source;
    std::printf("move to the server: %lld rows in %.1f s (%.0f rows/s)\n", rows, moveMs / 1000.0,
                rows / (moveMs / 1000.0));

    // Order matters here. The server's settings are written in the server folder before its TDM is
    // created, then the folder is switched back so the second TDM opens the file.
    Paths::setProgramFolder(serverFolder);
    target->write();
    TDM onServer;
    onServer.create();
    Paths::setProgramFolder(fileFolder);
    TDM onFile;
    onFile.create();

    // Goes false when any table's keys differ or any step throws, and it decides the exit code.
    bool same = true;
    // Comparing whole key vectors also compares row counts, since vectors of different sizes are
    // unequal. The printed count is the file's.
    for (const TableDef& t : schema()) {
        const QVector<qint64> a = allKeys(onFile.connection(), t);
        const QVector<qint64> b = allKeys(onServer.connection(), t);
        std::printf("  %-9s %8lld rows  keys %s\n", qPrintable(t.name), qlonglong(a.size()),
                    a == b ? "equal" : "DIFFERENT");
        same = same && a == b;
    }

    const QString customer = bench::benchOib(7);
    // A fixed reference date, so every run on both stores uses the same bounds.
    const QDate today(2026, 12, 11);
    const QList<Step> steps{
        {"book: FISKAL by AUTOKEY, last row",
         [](TDM& dm) {
             // Closing and clearing the filter before opening makes last() read to the end of the
             // whole table.
             dm.FiskalTable->close();
             dm.FiskalTable->setFilter({});
             dm.FiskalTable->open();
             dm.FiskalTable->last();
         }},
        // what opening the book asks of the store, one by one
        {"  book's parts: FISKAL's columns",
         [](TDM& dm) { Dialect::of(dm.connection()).columns(dm.connection(), QStringLiteral("FISKAL")); }},
        {"  book's parts: count of FISKAL",
         [](TDM& dm) { scalar(dm.connection(), QStringLiteral("SELECT count(*) FROM FISKAL")); }},
        {"  book's parts: the last 512 keys",
         [](TDM& dm) {
             readIntegers(
                 dm.connection(),
                 QStringLiteral("SELECT AUTOKEY FROM FISKAL ORDER BY AUTOKEY DESC LIMIT 512 OFFSET 0"));
         }},
        {"book: name begins with \"čak\"",
         [](TDM& dm) {
             dm.FiskalTable->setFilter(Filter().add(
                 {QStringLiteral("NAZIV"), Condition::Op::BeginsWith, QStringLiteral("čak"), true}));
             // The filter is cleared afterwards so the later steps see every row again.
             dm.FiskalTable->last();
             dm.FiskalTable->setFilter({});
         }},
        {"register: customer by OIB",
         [&customer](TDM& dm) {
             dm.KupciTable->open();
             dm.KupciTable->locate(QStringLiteral("POR_BROJ"), customer);
         }},
        {"register: by name (Croatian order)",
         [](TDM& dm) {
             // The sort is changed only while the table is closed, and it is reset to none so the
             // later steps keep the default order.
             dm.KupciTable->close();
             dm.KupciTable->setSort(QStringLiteral("NAZIV_KOM"));
             dm.KupciTable->open();
             dm.KupciTable->last();
             dm.KupciTable->close();
             dm.KupciTable->setSort(QString());
         }},
        {"card: one customer's documents",
         [&](TDM& dm) {
             LedgerBounds b;
             b.customer = customer;
             b.referenceDate = today;
             documentSums(dm.connection(), b);
         }},
        {"journal: every entry with its name",
         [](TDM& dm) {
             // The counter only consumes each row that forEachTurnoverRow hands to the callback.
             qint64 n = 0;
             forEachTurnoverRow(dm.connection(), {}, [&n](const QVector<QVariant>&) { ++n; });
         }},
        {"open items: documents due by today",
         [&](TDM& dm) {
             // Only the due bound is set, so every customer's documents are summed.
             LedgerBounds b;
             b.dueTo = today;
             b.referenceDate = today;
             documentSums(dm.connection(), b);
         }},
        {"OPZ-STAT-1: charges and payments of a year",
         [&](TDM& dm) {
             LedgerBounds b;
             b.documentFrom = QDate(2025, 1, 1);
             b.documentTo = QDate(2025, 12, 31);
             b.referenceDate = today;
             b.kind = QStringLiteral("Z");
             // The second call keeps documentFrom and moves documentTo out to today.
             documentSums(dm.connection(), b);
             b.kind = QStringLiteral("N");
             b.documentTo = today;
             documentSums(dm.connection(), b);
         }},
        {"ledger: posting a batch of 1,000 payment lines",
         [&](TDM& dm) {
             QSqlDatabase& db = dm.connection();
             QVector<QVariantMap> lines;
             for (int i = 0; i < 1000; ++i)
                 lines.append({{QStringLiteral("POR_BROJ"), customer},
                               {QStringLiteral("VK"), QStringLiteral("N")},
                               {QStringLiteral("DAT_DOKUM"), QDate(2026, 12, 1)},
                               {QStringLiteral("BROJ_DOK"), QStringLiteral("B%1").arg(i)},
                               {QStringLiteral("DUGUJE"), 10.0 + i},
                               {QStringLiteral("NALOG"), QStringLiteral("1234567")}});
             // Any count other than 1,000 throws. The loop below catches that, prints the step as
             // failed and sets the exit code to 1.
             const QVector<qint64> keys = appendBatchLines(db, lines);
             if (receivables::knjiziStavke(db, keys, today) != 1000)
                 throw TarvelError(ErrorKind::Other, QStringLiteral("not every line was posted"));
             // The posted lines are deleted by their B prefix and order number. That lets each of
             // the three runs, and the other store, start from the same rows.
             execSql(db,
                     QStringLiteral("DELETE FROM PROMETNA WHERE BROJ_DOK LIKE 'B%' AND NALOG = '1234567'"))
                 .finish();
         }},
        {"OPZ-STAT-1: PopuniOPZStat, one month",
         [](TDM& dm) {
             // The two dates bound one month of the report.
             opz::PopuniOPZStat(dm, {QDate(2023, 3, 31), QDate(2023, 4, 30)});
         }},
    };
    std::printf("\n%-44s %10s %12s %7s\n", "step (median of 3)", "SQLite ms", "PostgreSQL ms", "ratio");
    for (const Step& s : steps) {
        try {
            // The file is timed first, then the server. The ratio is server over file, so 4.0 ms
            // against 10.0 ms prints 2.50, and a zero file time prints 0.
            const double a = median([&] { s.work(onFile); });
            const double b = median([&] { s.work(onServer); });
            std::printf("%-44s %10.1f %12.1f %7.2f\n", s.name, a, b, a > 0 ? b / a : 0.0);
        } catch (const TarvelError& e) {
            std::printf("%-44s failed: %s\n", s.name, qPrintable(e.message()));
            same = false;
        }
    }
    return same ? 0 : 1;
}
