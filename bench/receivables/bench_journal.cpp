// The ledger journal on the benchmark database (500,000 entries): the journal opening on its newest
// entry and each filter change, the open items of all customers beside one equivalent SQL aggregate run
// by the sqlite3 command line on the same file, and the spreadsheet export of the whole ledger beside a
// minimal libxlsxwriter program writing the same values from memory, with its memory as the rows grow.
// Prints each figure beside its target and exits with 1 when one is missed.
#include "benchdb.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/checkbaze.h"
#include "data/journal.h"
#include "data/tdm.h"
#include "receivables/dnevnik.h"
#include "receivables/dnevnikforma.h"
#include "receivables/otvorene.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <xlsxwriter.h>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace tarvel;
using namespace tarvel::receivables;

namespace {

bool report(const char* what, double value, double limit, const char* unit)
{
    // Strictly below the limit counts as met. The value and the limit are printed in the same
    // unit.
    const bool ok = value < limit;
    std::printf("%-60s %10.2f %s   (target < %g %s)  %s\n", what, value, unit, limit, unit,
                ok ? "ok" : "MISSED");
    return ok;
}

long peakMegabytes()
{
#ifdef Q_OS_UNIX
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is the process's highest resident size so far, in kilobytes on Linux, so dividing
    // by 1024 gives megabytes. It only rises, so the reading depends on what ran before it.
    return u.ru_maxrss / 1024;
#else
    return 0;
#endif
}

// The same cells as the export, held in memory the way a program that has them at hand would.
struct Cell
{
    // Each kind matches one cell format in minimalWrite. Empty stays unwritten.
    enum Kind { Empty, Text, Number, Whole, Date } kind = Empty;
    std::string text;
    double number = 0;
    lxw_datetime date{};
};

// Reads every ledger row with no bounds and converts each column by its name. AUTOKEY and
// KEYFISKAL become whole numbers, DAT_ columns become dates, the four amount columns become money,
// and everything else becomes text. Null values stay Empty.
std::vector<std::vector<Cell>> loadRows(QSqlDatabase& db)
{
    std::vector<std::vector<Cell>> rows;
    rows.reserve(bench::Entries);
    const QStringList names = data::turnoverColumns();
    data::forEachTurnoverRow(db, {}, [&](const QVector<QVariant>& r) {
        std::vector<Cell> row(r.size());
        for (int c = 0; c < r.size(); ++c) {
            const QVariant& v = r[c];
            if (v.isNull())
                continue;
            const QString& n = names[c];
            Cell& cell = row[c];
            if (n == QLatin1String("AUTOKEY") || n == QLatin1String("KEYFISKAL")) {
                cell.kind = Cell::Whole;
                cell.number = v.toDouble();
            } else if (n.startsWith(QLatin1String("DAT_"))) {
                // Only the first ten characters are parsed as an ISO date, so any time part is
                // dropped.
                const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
                cell.kind = Cell::Date;
                cell.date = {d.year(), uint8_t(d.month()), uint8_t(d.day()), 0, 0, 0};
            } else if (n == QLatin1String("DUGUJE") || n == QLatin1String("POTRAZUJE") ||
                       n == QLatin1String("IZNOS") || n == QLatin1String("PDV")) {
                cell.kind = Cell::Number;
                cell.number = v.toDouble();
            } else {
                cell.kind = Cell::Text;
                cell.text = v.toString().toStdString();
            }
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

// The baseline: constant-memory mode, a header row, the cells with the export's formats.
void minimalWrite(const char* file, const std::vector<std::vector<Cell>>& rows, const QStringList& names)
{
    // With constant memory, libxlsxwriter flushes each row once a later row is started. Rows
    // therefore have to be written in ascending order, as this loop does.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(file, &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Vezbar");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* whole = workbook_add_format(wb);
    format_set_num_format(whole, "0");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    // The column names go into row 0, and the data starts at row 1.
    for (int c = 0; c < names.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), names[c].toUtf8().constData(), nullptr);
    lxw_row_t r = 1;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            const Cell& cell = row[c];
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Text:
                // Empty strings are skipped and leave the cell blank.
                if (!cell.text.empty())
                    worksheet_write_string(ws, r, lxw_col_t(c), cell.text.c_str(), nullptr);
                break;
            case Cell::Number:
                worksheet_write_number(ws, r, lxw_col_t(c), cell.number, money);
                break;
            case Cell::Whole:
                worksheet_write_number(ws, r, lxw_col_t(c), cell.number, whole);
                break;
            case Cell::Date:
                // The pointer is cast to non-const because worksheet_write_datetime takes a
                // non-const pointer.
                worksheet_write_datetime(ws, r, lxw_col_t(c), const_cast<lxw_datetime*>(&cell.date), date);
                break;
            }
        }
        ++r;
    }
    // Closing writes the file out and frees the workbook.
    workbook_close(wb);
}

// The journal's window until its newest entry is the grid's current, painted row.
double openJournal()
{
    // The span runs from constructing the form to processing the pending events. If the grid's
    // current row is not the last record, it returns 1e9, so the worst-of-3 report fails.
    QElapsedTimer t;
    t.start();
    TDnevnikForma f;
    f.show();
    QApplication::processEvents();
    auto* grid = f.findChild<QTableView*>(QStringLiteral("grid"));
    const bool onLast = grid->currentIndex().row() == f.table()->recordCount() - 1;
    const double ms = t.nsecsElapsed() / 1e6;
    return onLast ? ms : 1e9;
}

// The same question as the open items, answered by the store alone: every charge with a due date less
// the payments of its document, by customer and due date.
const char* AggregateSql =
    "SELECT c.POR_BROJ, c.BROJ_DOK, c.DAT_DOKUM, c.DAT_DOSP, c.POTRAZUJE - COALESCE(p.D, 0) "
    "FROM PROMETNA c LEFT JOIN (SELECT POR_BROJ, BROJ_DOK, SUM(DUGUJE) AS D FROM PROMETNA WHERE VK = 'N' "
    "GROUP BY POR_BROJ, BROJ_DOK) p ON p.POR_BROJ = c.POR_BROJ AND p.BROJ_DOK = c.BROJ_DOK "
    "WHERE c.VK = 'Z' AND c.DAT_DOSP IS NOT NULL ORDER BY c.POR_BROJ, c.DAT_DOSP;";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temp, settings;
    // Points user settings at a temporary folder, so the forms read and write no real user's
    // settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Without an argument the database goes into a temporary folder that is removed on exit.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    bool ok = true;
    try {
        if (!bench::ensureBenchDatabase(folder))
            std::printf("using the existing database in %s\n", qPrintable(folder));
        data::TDM tdm;
        tdm.create();
        {
            // As the program's start does: a file of an older build gains this build's indexes.
            QElapsedTimer c;
            c.start();
            // A failed check is thrown as TarvelError, and the catch below turns it into exit code
            // 2.
            const data::CheckResult check = tdm.checkDatabase(data::CheckDepth::Quick);
            std::printf("start-up check: %.0f ms, rebuilt: %s\n", c.nsecsElapsed() / 1e6,
                        qPrintable(check.rebuilt.join(QStringLiteral(", "))));
            if (!check.ok())
                throw TarvelError(ErrorKind::Other, check.message());
        }
        QSqlDatabase& db = tdm.connection();
        QTemporaryDir out;
        QElapsedTimer t;

        double worstOpen = 0;
        // Three fresh windows are opened and only the slowest one is reported.
        for (int i = 0; i < 3; ++i)
            worstOpen = std::max(worstOpen, openJournal());
        ok &= report("journal opened on its newest entry (worst of 3)", worstOpen, 300, "ms");
        {
            TDnevnikForma f;
            f.show();
            QApplication::processEvents();
            // The inputs are found by object name. The changes below build on each other in order,
            // and the last two return to the whole ledger.
            auto* oib = f.findChild<QLineEdit*>(QStringLiteral("oib"));
            auto* vk = f.findChild<QComboBox*>(QStringLiteral("vk"));
            auto* dokumOd = f.findChild<QLineEdit*>(QStringLiteral("dokumOd"));
            auto* dospDo = f.findChild<QLineEdit*>(QStringLiteral("dospDo"));
            const std::pair<const char*, std::function<void()>> changes[] = {
                {"filter: OIB prefix \"1000001\"", [&] { oib->setText(QStringLiteral("1000001")); }},
                {"filter: kind N", [&] { vk->setCurrentText(QStringLiteral("N")); }},
                {"filter: document date from 01.06.2021",
                 [&] { dokumOd->setText(QStringLiteral("01.06.2021")); }},
                {"filter: due date to 31.12.2021", [&] { dospDo->setText(QStringLiteral("31.12.2021")); }},
                {"filter: OIB box emptied", [&] { oib->clear(); }},
                {"filter: all kinds again", [&] { vk->setCurrentText(QStringLiteral("Sve")); }},
                {"filter: dates emptied (whole ledger)",
                 [&] {
                     dokumOd->clear();
                     dospDo->clear();
                 }},
            };
            auto* grid = f.findChild<QTableView*>(QStringLiteral("grid"));
            // Each change is timed until its events are processed and the grid is repainted. The
            // sqlite3 run of the table's key query comes after the timer is read, so it is not
            // counted.
            for (const auto& [what, change] : changes) {
                t.restart();
                change();
                QApplication::processEvents();
                grid->repaint();
                const double ms = t.nsecsElapsed() / 1e6;
                const auto [sql, binds] = f.table()->keyQuery();
                const double cliMs =
                    bench::sqliteCliMs(Paths::databaseFile(), bench::withLiterals(sql, binds));
                std::printf(
                    "    %-48s %8d rows; sqlite3 alone %.0f ms; %s\n", what, f.table()->recordCount(), cliMs,
                    qPrintable(f.table()->queryPlan().replace(QLatin1Char('\n'), QStringLiteral("; "))));
                // Each filter change is reported on its own against 200 ms.
                ok &= report("      shown in", ms, 200, "ms");
            }
        }

        // Side by side: the two runs alternate, three times each, and the medians are compared, so a
        // change in the machine's load meets both.
        std::vector<double> ours, theirs;
        qsizetype openRows = 0, aggregateRows = 0;
        // Three alternating rounds. Once sorted, index 1 is the median of three.
        for (int round = 0; round < 3; ++round) {
            t.restart();
            openRows = PopuniOtvorene(db, graniceOtvorenih({}, Clock::today())).size();
            ours.push_back(t.nsecsElapsed() / 1e6);
            QProcess sqlite;
            t.restart();
            // waitForFinished(-1) waits without a time limit.
            sqlite.start(QStringLiteral("sqlite3"),
                         {Paths::databaseFile(), QString::fromLatin1(AggregateSql)});
            sqlite.waitForFinished(-1);
            theirs.push_back(t.nsecsElapsed() / 1e6);
            // The aggregate's rows are counted as newline characters in the command line's output.
            aggregateRows = sqlite.readAllStandardOutput().count('\n');
            ok &= sqlite.exitCode() == 0;
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        const double openItemsMs = ours[1], aggregateMs = theirs[1];
        std::printf("open items of all customers into OTVORENE: %.0f ms median of 3 (%.0f-%.0f; %lld open of "
                    "%lld charges)\n",
                    openItemsMs, ours.front(), ours.back(), qlonglong(openRows), qlonglong(aggregateRows));
        std::printf(
            "one equivalent SQL aggregate by the sqlite3 command line: %.0f ms median of 3 (%.0f-%.0f)\n",
            aggregateMs, theirs.front(), theirs.back());
        // Open items must take under three times as long as the aggregate.
        ok &= report("open items / SQL aggregate", openItemsMs / aggregateMs, 3, "x");

        // Memory as the rows grow: a fifth of the ledger, then all of it; the peak must not follow.
        DnevnikGranice fifth;
        // Bounds the export to document dates before 2019-01-01 plus Invoices / 60 / 5 days.
        fifth.dokumDo = QDate(2019, 1, 1).addDays(bench::Invoices / 60 / 5);
        t.start();
        // The smaller export runs first, because the peak only rises. The two readings then show
        // how much the whole ledger adds over the fifth.
        const qint64 fewRows = IzveziPromet(db, fifth, out.filePath(QStringLiteral("Petina.xlsx")));
        const double fewMs = t.nsecsElapsed() / 1e6;
        const long peakFew = peakMegabytes();

        t.restart();
        const qint64 allRows = IzveziPromet(db, {}, out.filePath(QStringLiteral("Vezbar.xlsx")));
        const double exportMs = t.nsecsElapsed() / 1e6;
        const long peakAll = peakMegabytes();
        const double size = QFileInfo(out.filePath(QStringLiteral("Vezbar.xlsx"))).size() / 1048576.0;

        // The rows are loaded into memory only after both exports, so they do not raise the export
        // peaks.
        const auto rows = loadRows(db);
        t.restart();
        minimalWrite(QFile::encodeName(out.filePath(QStringLiteral("Minimal.xlsx"))).constData(), rows,
                     data::turnoverColumns());
        const double minimalMs = t.nsecsElapsed() / 1e6;

        std::printf("export of %lld rows: %.0f ms (%.0f rows/s)\n", fewRows, fewMs, fewRows / fewMs * 1000);
        std::printf("export of %lld rows: %.0f ms (%.0f rows/s), %.1f MB file\n", allRows, exportMs,
                    allRows / exportMs * 1000, size);
        std::printf("minimal libxlsxwriter program, same %zu rows from memory: %.0f ms (%.0f rows/s)\n",
                    rows.size(), minimalMs, rows.size() / minimalMs * 1000);
        // The full export must write exactly one row per benchmark entry.
        ok &= allRows == bench::Entries;
        // The export may take up to 1.5 times as long as the minimal program.
        ok &= report("export time / minimal program's time", exportMs / minimalMs, 1.5, "x");
        std::printf("peak memory after %lld rows: %ld MB, after %lld rows: %ld MB\n", fewRows, peakFew,
                    allRows, peakAll);
        // Peak growth from the fifth to the whole ledger must stay under 20 MB.
        ok &= report("peak memory growth from a fifth to the whole ledger", double(peakAll - peakFew), 20,
                     "MB");
        ok &= report("peak memory of the export", double(peakAll), 200, "MB");
    } catch (const TarvelError& e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 2;
    }
    return ok ? 0 : 1;
}
