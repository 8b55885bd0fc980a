// The invoice book on generated invoices (100,000 unless given): opening it until the last invoice is
// shown (target < 500 ms), changes of the search panel's filter (each < 200 ms) and the opening
// notice's look for an invoice to fiscalize (< 100 ms). Prints each figure beside its target and beside
// the same query run by the sqlite3 command line on the same file; exits with 1 when one is missed.
#include "benchdb.h"
#include "core/paths.h"
#include "data/checkbaze.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"
#include "invoicing/entryservices.h"
#include "invoicing/formaracuna.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

using namespace tarvel;
using namespace tarvel::data;

namespace {

// Prints one aligned line with the label, the measured time, the target and the sqlite3
// command-line time of the same query. A negative cli, which is the default -1, prints a dash
// instead. A line at or over its target is marked MISSED. Returns true only when ms is strictly
// below target, so a time equal to the target fails.
bool report(const char* what, double ms, double target, double cli = -1)
{
    std::printf("%-46s %8.1f ms   (target < %3.0f ms)   sqlite3 alone %s%s\n", what, ms, target,
                cli < 0 ? "     -   " : qPrintable(QStringLiteral("%1 ms").arg(cli, 6, 'f', 1)),
                ms < target ? "" : "   MISSED");
    return ms < target;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the widgets run without a display. It is set only when the
    // caller gave no QT_QPA_PLATFORM, so a run that names a platform, to watch the window, keeps
    // that platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    // A folder given on the command line keeps the database between runs, so later runs reuse it.
    // Without one, the database goes into tmp, which is removed when main returns.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const bench::Sizes sizes = bench::sizesFromArgs(argc, argv, {100000, 100000, 2000});
    // The database file lives under baze in the program folder, so that folder must exist before
    // the data module creates the file.
    QDir().mkpath(folder + QStringLiteral("/baze"));
    Paths::setProgramFolder(folder);
    // Sets the build stamp to a fixed value, so repeated runs on the same folder count as the same
    // build.
    TDM::setExecutableFileTime(4242);
    TDM dm;
    dm.create();
    // Generates data only when the file lacks the requested counts. Otherwise the existing rows
    // are reused, and generation time stays out of every figure.
    if (!bench::hasBenchSizes(dm.connection(), sizes))
        bench::generateBenchDatabase(dm.connection(), sizes);
    else
        std::printf("using the %d invoices in %s\n", sizes.invoices, qPrintable(Paths::databaseFile()));
    {
        // As the program's start does: a file of an older build gains this build's indexes first.
        QElapsedTimer c;
        c.start();
        // A failed check ends the run with exit code 2, which keeps it apart from code 1 for a
        // missed target.
        const CheckResult check = dm.checkDatabase(CheckDepth::Quick);
        std::printf("start-up check: %.1f s, rebuilt: %s\n", c.nsecsElapsed() / 1e9,
                    qPrintable(check.rebuilt.join(QStringLiteral(", "))));
        if (!check.ok()) {
            std::printf("%s\n", qPrintable(check.message()));
            return 2;
        }
    }
    dm.readSharedValues();
    dm.OpcaTable->close();
    invoicing::EntryServices::current().idleWatcher = [](bool) {};
    const QString file = Paths::databaseFile();
    // Times, in the sqlite3 command line, the table's current key query with its bound values
    // written in as literals. It reads the query at call time, so after each filter change it
    // compares against the query that change produced.
    auto cli = [&](TableObject* t) {
        const auto [sql, binds] = t->keyQuery();
        return bench::sqliteCliMs(file, bench::withLiterals(sql, binds));
    };

    bool ok = true;
    double worstOpen = 0;
    // Each of the three passes builds a fresh form. The worst of the three, not the mean, is held
    // to 500 ms, so a slow first opening still counts.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        invoicing::TFormaRacuna book;
        book.show();
        // processEvents runs the form's queued work, and repaint draws the visible rows at once,
        // so the timer covers what the user actually sees.
        QCoreApplication::processEvents();
        book.list()->repaint();
        // The last invoice must be current: with 100,000 invoices that is row 99,999. Any other
        // row ends the run at once with code 1, because a fast opening on the wrong row proves
        // nothing.
        const bool last = book.list()->currentIndex().row() == sizes.invoices - 1;
        const double ms = t.nsecsElapsed() / 1e6;
        worstOpen = std::max(worstOpen, ms);
        if (!last) {
            std::printf("the last invoice is not the current row\n");
            return 1;
        }
        // Filter changes are measured only on the third pass, against the book left open after
        // that opening.
        if (run == 2) {
            ok &=
                report("open the book, last invoice shown (worst of 3)", worstOpen, 500, cli(dm.FiskalTable));
            // Each change applies its step, lets events run and repaints, then reports against 200
            // ms. It also prints FISKAL's row count and its query plan, with the plan's newlines
            // turned into semicolons so it fits on one line.
            auto change = [&](const char* what, const std::function<void()>& fn) {
                QElapsedTimer c;
                c.start();
                fn();
                QCoreApplication::processEvents();
                book.list()->repaint();
                const double ms = c.nsecsElapsed() / 1e6;
                ok &= report(what, ms, 200, cli(dm.FiskalTable));
                std::printf(
                    "    %d rows; %s\n", dm.FiskalTable->recordCount(),
                    qPrintable(dm.FiskalTable->queryPlan().replace(QLatin1Char('\n'), QStringLiteral("; "))));
            };
            // The indexes of the show choice as the labels name them: 1 is unfiscalized, 0 is
            // fiscalized and 2 is all.
            change("Prikaži: Nefiskalizirano", [&] { book.showChoice()->setCurrentIndex(1); });
            change("Prikaži: Fiskalizirano", [&] { book.showChoice()->setCurrentIndex(0); });
            change("Prikaži: Sve", [&] { book.showChoice()->setCurrentIndex(2); });
            // Name prefixes go from broad to narrow. The lower-case "kupac" tests case folding
            // against names beginning "Kupac". The letters č, Š and đ test prefixes outside ASCII.
            change("name begins with \"k\"", [&] { book.nameBox()->setText(QStringLiteral("k")); });
            change("name begins with \"kupac 1\" (fold case)",
                   [&] { book.nameBox()->setText(QStringLiteral("kupac 1")); });
            change("name begins with \"kupac 12\"",
                   [&] { book.nameBox()->setText(QStringLiteral("kupac 12")); });
            change("name begins with \"č\"", [&] { book.nameBox()->setText(QStringLiteral("č")); });
            change("name begins with \"ŠUMARIJA\"",
                   [&] { book.nameBox()->setText(QStringLiteral("ŠUMARIJA")); });
            // Both conditions are set inside one timed step, so the figure covers their combined
            // requery.
            change("name begins with \"đ\", Nefiskalizirano", [&] {
                book.nameBox()->setText(QStringLiteral("đ"));
                book.showChoice()->setCurrentIndex(1);
            });
            // Clearing the name and choosing all in one step lets the OIB steps start from the
            // whole list.
            change("name emptied, Sve", [&] {
                book.nameBox()->clear();
                book.showChoice()->setCurrentIndex(2);
            });
            // Generated OIBs are 10000000000 + 7·i. So "1000000" covers values up to 10000009999,
            // which is customers 0 to 1,428. "100001" covers 10000100000 to 10000199999, which is
            // customers 14,286 to 19,999 of 20,000.
            change("OIB begins with \"1000000\"", [&] { book.oibBox()->setText(QStringLiteral("1000000")); });
            change("OIB begins with \"100001\"", [&] { book.oibBox()->setText(QStringLiteral("100001")); });
            change("OIB emptied", [&] { book.oibBox()->clear(); });
        }
        // Closes the dialog before the next pass. The form itself is destroyed when the pass's
        // scope ends.
        book.reject();
    }
    // The notice's condition as a single SELECT that stops at the first match, used only for the
    // sqlite3 comparison.
    const QString notice = QStringLiteral("SELECT 1 FROM FISKAL WHERE ") + invoiceToFiscalizeCondition() +
                           QStringLiteral(" LIMIT 1");
    {
        QElapsedTimer c;
        c.start();
        const bool any = invoicing::imaNefiskaliziranih(dm);
        // This figure passes only when it is in time and the notice also finds an invoice.
        ok &= report("opening notice, invoices left to fiscalize", c.nsecsElapsed() / 1e6, 100,
                     bench::sqliteCliMs(file, notice)) &&
              any;
    }
    {
        // Worst when none is left: every invoice fiscalized for the measurement, then put back.
        Transaction t(dm.connection());
        // Gives every blank or missing JIR a value. t is never committed, so leaving the block
        // undoes the update.
        execSql(dm.connection(),
                QStringLiteral("UPDATE FISKAL SET JIR = 'x' WHERE trim(coalesce(JIR, '')) = ''"))
            .finish();
        QElapsedTimer c;
        c.start();
        const bool any = invoicing::imaNefiskaliziranih(dm);
        // Here the notice must find nothing, and there is no sqlite3 comparison.
        ok &= report("opening notice, none left to fiscalize", c.nsecsElapsed() / 1e6, 100) && !any;
    }
    // Exits with 0 only when every reported figure met its target.
    return ok ? 0 : 1;
}
