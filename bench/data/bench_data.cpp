// The data layer on a generated database, by default of realistic size: 100,000 invoices, 20,000
// customers, 500,000 ledger entries (other counts on the command line). Prints each figure beside its
// target and exits with 1 when one is missed.
#include "benchdb.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace tarvel;
using namespace tarvel::data;

namespace {

// Two equal snapshots mean that no table gained or lost rows and no key was renumbered.
struct Snapshot
{
    QMap<QString, qint64> counts;
    QMap<QString, QByteArray> keys; // SHA-1 over every AUTOKEY (or ID) in order
    bool operator==(const Snapshot& o) const { return counts == o.counts && keys == o.keys; }
};

Snapshot snapshot(QSqlDatabase& db)
{
    Snapshot s;
    // All twelve tables are counted. POSTA, OPCI, KUPCI and KOMINT are only counted; CJENIK and
    // PDV are hashed over ID; the rest are hashed over AUTOKEY.
    for (const char* t : {"CJENIK", "PDV", "POSTA", "FISKAL", "OPCI", "KUPCI", "KOMINT", "PROMETNA", "PRIVR",
                          "OPZSTAT", "OTVORENE", "ZATTAB"}) {
        const QString table = QString::fromLatin1(t);
        s.counts[table] = scalar(db, QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
        const QString key = (table == QLatin1String("CJENIK") || table == QLatin1String("PDV"))
                                ? QStringLiteral("ID")
                            : (table == QLatin1String("POSTA") || table == QLatin1String("OPCI") ||
                               table == QLatin1String("KUPCI") || table == QLatin1String("KOMINT"))
                                ? QString()
                                : QStringLiteral("AUTOKEY");
        if (key.isEmpty())
            continue;
        QCryptographicHash h(QCryptographicHash::Sha1);
        QSqlQuery q = execSql(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(key, table));
        // Each key is written as decimal text followed by a comma. So the keys 12 and 3 ("12,3,")
        // hash differently from 1 and 23 ("1,23,").
        while (q.next())
            h.addData(QByteArray::number(q.value(0).toLongLong()) + ',');
        s.keys[table] = h.result().toHex();
    }
    return s;
}

bool report(const char* what, double value, double limit, const char* unit)
{
    // A value equal to the limit counts as missed.
    const bool ok = value < limit;
    std::printf("%-58s %10.2f %s   (target < %g %s)  %s\n", what, value, unit, limit, unit,
                ok ? "ok" : "MISSED");
    return ok;
}

// Processor time of this thread: on a machine busy with other work it shows what the wall-clock
// figure loses to waiting for the processor.
double threadCpuMs()
{
#ifdef Q_OS_UNIX
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds times 1000 plus nanoseconds divided by 1e6 gives milliseconds.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
#else
    // On other systems this returns 0, so the processor-time lines print zeros there.
    return 0;
#endif
}

long peakMegabytes()
{
#ifdef Q_OS_UNIX
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // This is the largest resident size reached so far in the run, not the current size.
    return u.ru_maxrss / 1024; // kilobytes on Linux
#else
    return 0;
#endif
}

// Wall-clock seconds of a command, or a negative number when it failed.
double commandSeconds(const QString& program, const QStringList& args)
{
    // The timer starts before the process does, so the figure includes starting the program.
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    // Waits with no time limit. A launch failure or a nonzero exit prints the program's error
    // output and returns -1.
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitCode() != 0) {
        std::printf("    %s: %s\n", qPrintable(program),
                    qPrintable(QString::fromUtf8(p.readAllStandardError())));
        return -1;
    }
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const bench::Sizes sizes = bench::sizesFromArgs(argc, argv, {});
    Paths::setProgramFolder(folder);
    QDir().mkpath(folder + QStringLiteral("/baze"));
    TDM::setExecutableFileTime(1);
    bool ok = true;
    try {
        {
            // The generating module lives in its own block and is gone before the measured one is
            // made.
            TDM tdm;
            tdm.create();
            if (!bench::hasBenchSizes(tdm.connection(), sizes)) {
                bench::generateBenchDatabase(tdm.connection(), sizes);
            } else {
                std::printf("using the existing database in %s\n", qPrintable(folder));
            }
        }
        const QString file = Paths::databaseFile();
        std::printf("database file: %.1f MB\n", QFileInfo(file).size() / 1e6);

        TDM tdm;
        tdm.create(); // same build: no check
        QElapsedTimer t;
        t.start();
        // Wall-clock time and thread processor time both start before setSort, so the sort setup
        // is counted.
        const double cpuOpen = threadCpuMs();
        TableObject* f = tdm.FiskalTable;
        f->setSort(QStringLiteral("AUTOKEY"));
        f->open();
        // openOnly covers only the opening. The rest of openMs is moving to the last row and
        // reading its two values.
        const double openOnly = t.nsecsElapsed() / 1e6;
        f->last();
        const QString last =
            f->asString(QStringLiteral("BR_RAC")) + f->displayText(QStringLiteral("UKIZNOS"));
        const double openMs = t.nsecsElapsed() / 1e6;
        const double cpuMsOpen = threadCpuMs() - cpuOpen;
        // Fails the run unless the row count equals the requested invoices and the last row gave
        // some text.
        if (f->recordCount() != sizes.invoices || last.isEmpty())
            ok = false;
        ok &= report("FISKAL opened sorted by AUTOKEY, moved to the last row", openMs, 100, "ms");
        std::printf("    of which opening (%d row keys) %.2f ms, the last row's values %.2f ms\n",
                    sizes.invoices, openOnly, openMs - openOnly);
        std::printf("    processor time %.2f ms\n", cpuMsOpen);

        TableObject* k = tdm.KupciTable;
        k->open();
        // Seed 7 picks the same 200 OIBs on every run. bounded gives 0 to customers − 1, so every
        // OIB exists.
        QRandomGenerator rnd(7);
        constexpr int Lookups = 200;
        QVector<double> times, cpu;
        for (int i = 0; i < Lookups; ++i) {
            const QString wanted = bench::benchOib(int(rnd.bounded(sizes.customers)));
            const double c0 = threadCpuMs();
            t.restart();
            const bool found = k->locate(QStringLiteral("POR_BROJ"), wanted);
            const QString name = k->asString(QStringLiteral("NAZIV_KOM"));
            times << t.nsecsElapsed() / 1e6;
            cpu << threadCpuMs() - c0;
            // Fails the run unless the cursor really sits on the wanted OIB and the name is not
            // empty.
            if (!found || k->asString(QStringLiteral("POR_BROJ")) != wanted || name.isEmpty())
                ok = false;
        }
        // Taken before sorting, so this is the first and coldest lookup.
        const double firstMs = times.first();
        std::sort(times.begin(), times.end());
        // On the sorted 200, the median is index 100 and the 95th percentile is index 190. The
        // target is held against the slowest lookup.
        std::printf("%-58s first %.2f ms, median %.2f ms, 95%% %.2f ms\n",
                    "locate customer by POR_BROJ and read its name, 200 times:", firstMs, times[Lookups / 2],
                    times[Lookups * 95 / 100]);
        ok &= report("    slowest of the 200", times.last(), 10, "ms");
        std::sort(cpu.begin(), cpu.end());
        std::printf("    processor time of one locate: median %.2f ms, slowest %.2f ms\n", cpu[Lookups / 2],
                    cpu.last());
        k->close();

        // The customer register in the Croatian alphabet: every name through the collation.
        t.restart();
        k->setSort(QStringLiteral("NAZIV_KOM"));
        k->open();
        k->last();
        std::printf(
            "%-58s %10.2f ms\n",
            qPrintable(QStringLiteral("KUPCI (%1) opened sorted by name (hr_HR)").arg(sizes.customers)),
            t.nsecsElapsed() / 1e6);
        k->close();

        TableObject* p = tdm.PrometnaTable;
        t.restart();
        p->open();
        p->last();
        // NAZIV_KUP comes through the row's lookup, as the label says. An empty value fails the
        // run.
        const QString name = p->asString(QStringLiteral("NAZIV_KUP"));
        std::printf(
            "%-58s %10.2f ms\n",
            qPrintable(QStringLiteral("PROMETNA (%1) opened, last row with its lookup").arg(sizes.entries)),
            t.nsecsElapsed() / 1e6);
        if (name.isEmpty())
            ok = false;
        p->close();

        // The check at the first start of a new build (quick_check), beside the plain copy of the file
        // it begins with.
        const QString copy = QFileInfo(file).absolutePath() + QStringLiteral("/copy.db");
        // The copy sits beside the database file and is removed both before and after the run.
        QFile::remove(copy);
        // sqlite3 runs as its own process, so this figure includes its start-up.
        const double vacuumS =
            commandSeconds(QStringLiteral("sqlite3"), {file, QStringLiteral("VACUUM INTO '%1'").arg(copy)});
        QFile::remove(copy);
        // The snapshot taken before the check is compared with the one taken after. Later steps
        // are compared against after.
        const Snapshot before = snapshot(tdm.connection());
        t.restart();
        const CheckResult r = tdm.checkDatabase(CheckDepth::Quick);
        const double checkS = t.elapsed() / 1000.0;
        const Snapshot after = snapshot(tdm.connection());
        std::printf("%-58s %10.2f s\n", "sqlite3 file \"VACUUM INTO 'copy.db'\"", vacuumS);
        // The target scales with this machine: three times the sqlite3 copy's seconds.
        ok &= report("start-up check of an unchanged database", checkS, 3 * vacuumS, "s");
        std::printf("    %.2f x the copy; tables left as they were: %s\n", checkS / vacuumS,
                    qPrintable(r.unchanged.join(QLatin1Char(' '))));
        // The menu's check ("Provjera baze podataka") compares every index with its table as well: it
        // runs on request, so it has no target here.
        t.restart();
        const CheckResult full = tdm.checkDatabase(CheckDepth::Full);
        const double fullS = t.elapsed() / 1000.0;
        std::printf("%-58s %10.2f s    (%.2f x the copy)\n",
                    "the menu's check (integrity_check), for comparison", fullS, fullS / vacuumS);
        // The full check has no time target, but it must pass and must leave every count and key
        // as after recorded them.
        ok &= full.ok() && snapshot(tdm.connection()) == after;
        t.restart();
        const QString quick = scalar(tdm.connection(), QStringLiteral("PRAGMA quick_check")).toString();
        std::printf("%-58s %10.2f s    (%s)\n", "PRAGMA quick_check, for comparison", t.elapsed() / 1000.0,
                    qPrintable(quick));
        // Passes only when the quick check changed nothing and reported success.
        const bool same = before == after && r.ok();
        std::printf("%-58s %s\n", "row counts and every AUTOKEY/ID after the check",
                    same ? "unchanged  ok" : "CHANGED  MISSED");
        for (auto it = after.counts.cbegin(); it != after.counts.cend(); ++it)
            std::printf("    %-10s %8lld rows\n", qPrintable(it.key()), it.value());
        ok &= same;

        {
            // The start-up check against the copy it makes first, side by side on the same file: the
            // start-up check must stay within three copies' time.
            const QString copy = Paths::file(QStringLiteral("baze/bench-vacuum.db"));
            QFile::remove(copy);
            t.restart();
            // VACUUM INTO runs on the program's own connection with a bound path, so no process
            // start is in this figure.
            execSql(tdm.connection(), QStringLiteral("VACUUM INTO ?"), {copy}).finish();
            const double vacuumS = t.elapsed() / 1000.0;
            QFile::remove(copy);
            t.restart();
            const CheckResult quick = tdm.checkDatabase(CheckDepth::Quick);
            const double quickS = t.elapsed() / 1000.0;
            std::printf("%-58s %10.2f s\n", "VACUUM INTO of the whole database", vacuumS);
            std::printf("%-58s %10.2f s\n", "start-up check (quick_check, copy, every table)", quickS);
            // Because of &&, a failed check skips report and prints no ratio line.
            ok &= quick.ok() && report("    start-up check / VACUUM INTO", quickS / vacuumS, 3, "x");
        }
        // A start of the same build and of a new one: the check is the difference.
        auto start = [&](quint32 build) {
            TDM::setExecutableFileTime(build);
            QElapsedTimer s;
            s.start();
            TDM other;
            other.create();
            return s.elapsed() / 1000.0;
        };
        // The bench's own module lets go of the file before the timed starts.
        tdm.closeConnection();
        // The first start with stamp 2 is a new build and runs the check. The second, with the
        // same stamp, measures a plain start. Stamp 3 then measures a new build again.
        start(2);
        const double plainS = start(2);
        const double newBuildS = start(3);
        std::printf("%-58s %10.2f s\n", "start of the same build (data module created)", plainS);
        std::printf("%-58s %10.2f s    (%.1f x a plain start)\n", "start of a new build (with the check)",
                    newBuildS, newBuildS / std::max(plainS, 1e-3));
        // Reopens with stamp 3, the stamp of the last start, so this creation counts as the same
        // build.
        TDM::setExecutableFileTime(3);
        tdm.create();

        // An older build's FISKAL (an index missing) is rebuilt: the one-time cost of the upgrade.
        execSql(tdm.connection(), QStringLiteral("DROP INDEX FISKAL_OIB_KUP")).finish();
        t.restart();
        const CheckResult upgraded = tdm.checkDatabase();
        std::printf("%-58s %10.2f s    (rebuilt: %s)\n", "structure check rebuilding FISKAL (first upgrade)",
                    t.elapsed() / 1000.0, qPrintable(upgraded.rebuilt.join(QLatin1Char(' '))));
        ok &= upgraded.ok() && snapshot(tdm.connection()) == after;

        t.restart();
        // Passes only when compaction reports success and every count and key still equals after.
        const bool compacted = tdm.compactAndRepair();
        const double compactS = t.elapsed() / 1000.0;
        const bool kept = compacted && snapshot(tdm.connection()) == after;
        std::printf("%-58s %10.2f s    %s\n", "compaction of the whole database (menu service)", compactS,
                    kept ? "rows and keys unchanged" : "FAILED");
        ok &= kept;
    } catch (const TarvelError& e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 2;
    }
    // On systems other than Unix, peakMegabytes gives 0, so this target is always met.
    ok &= report("peak memory (max resident set)", double(peakMegabytes()), 200, "MB");
    return ok ? 0 : 1;
}
