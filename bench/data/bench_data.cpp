// The data layer on a database of realistic size: 100,000 invoices, 20,000 customers, 500,000 ledger
// entries. Prints each figure beside its target and exits with 1 when one is missed.
#include "benchdb.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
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

using tarvel::bench::benchOib;
using tarvel::bench::Customers;
using tarvel::bench::Entries;
using tarvel::bench::Invoices;

struct Snapshot
{
    QMap<QString, qint64> counts;
    QMap<QString, QByteArray> keys; // SHA-1 over every AUTOKEY (or ID) in order
    bool operator==(const Snapshot& o) const { return counts == o.counts && keys == o.keys; }
};

Snapshot snapshot(QSqlDatabase& db)
{
    Snapshot s;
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
        while (q.next())
            h.addData(QByteArray::number(q.value(0).toLongLong()) + ',');
        s.keys[table] = h.result().toHex();
    }
    return s;
}

bool report(const char* what, double value, double limit, const char* unit)
{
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
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
#else
    return 0;
#endif
}

long peakMegabytes()
{
#ifdef Q_OS_UNIX
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024; // kilobytes on Linux
#else
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    bool ok = true;
    try {
        if (!tarvel::bench::ensureBenchDatabase(folder))
            std::printf("using the existing database in %s\n", qPrintable(folder));

        TDM tdm;
        tdm.create(); // same build: no check
        QElapsedTimer t;
        t.start();
        const double cpuOpen = threadCpuMs();
        TableObject* f = tdm.FiskalTable;
        f->setSort(QStringLiteral("AUTOKEY"));
        f->open();
        const double openOnly = t.nsecsElapsed() / 1e6;
        f->last();
        const QString last =
            f->asString(QStringLiteral("BR_RAC")) + f->displayText(QStringLiteral("UKIZNOS"));
        const double openMs = t.nsecsElapsed() / 1e6;
        const double cpuMsOpen = threadCpuMs() - cpuOpen;
        if (f->recordCount() != Invoices || last.isEmpty())
            ok = false;
        ok &= report("FISKAL opened sorted by AUTOKEY, moved to the last row", openMs, 100, "ms");
        std::printf("    of which opening (100,000 row keys) %.2f ms, the last row's values %.2f ms\n",
                    openOnly, openMs - openOnly);
        std::printf("    processor time %.2f ms\n", cpuMsOpen);

        TableObject* k = tdm.KupciTable;
        k->open();
        QRandomGenerator rnd(7);
        constexpr int Lookups = 200;
        QVector<double> times, cpu;
        for (int i = 0; i < Lookups; ++i) {
            const QString wanted = benchOib(int(rnd.bounded(Customers)));
            const double c0 = threadCpuMs();
            t.restart();
            const bool found = k->locate(QStringLiteral("POR_BROJ"), wanted);
            const QString name = k->asString(QStringLiteral("NAZIV_KOM"));
            times << t.nsecsElapsed() / 1e6;
            cpu << threadCpuMs() - c0;
            if (!found || k->asString(QStringLiteral("POR_BROJ")) != wanted || name.isEmpty())
                ok = false;
        }
        const double firstMs = times.first();
        std::sort(times.begin(), times.end());
        std::printf("%-58s first %.2f ms, median %.2f ms, 95%% %.2f ms\n",
                    "locate customer by POR_BROJ and read its name, 200 times:", firstMs, times[Lookups / 2],
                    times[Lookups * 95 / 100]);
        ok &= report("    slowest of the 200", times.last(), 10, "ms");
        std::sort(cpu.begin(), cpu.end());
        std::printf("    processor time of one locate: median %.2f ms, slowest %.2f ms\n", cpu[Lookups / 2],
                    cpu.last());

        TableObject* p = tdm.PrometnaTable;
        t.restart();
        p->open();
        p->last();
        const QString name = p->asString(QStringLiteral("NAZIV_KUP"));
        std::printf("%-58s %10.2f ms\n", "PROMETNA (500,000) opened, last row with its lookup",
                    t.nsecsElapsed() / 1e6);
        if (name.isEmpty())
            ok = false;
        k->close();
        p->close();

        const Snapshot before = snapshot(tdm.connection());
        t.restart();
        const CheckResult r = tdm.checkDatabase();
        const double checkS = t.elapsed() / 1000.0;
        const Snapshot after = snapshot(tdm.connection());
        ok &= report("structure check of the whole database", checkS, 20, "s");
        const bool same = before == after && r.ok();
        std::printf("%-58s %s\n", "row counts and every AUTOKEY/ID after the check",
                    same ? "unchanged  ok" : "CHANGED  MISSED");
        for (auto it = after.counts.cbegin(); it != after.counts.cend(); ++it)
            std::printf("    %-10s %8lld rows\n", qPrintable(it.key()), it.value());
        ok &= same;

        t.restart();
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
    ok &= report("peak memory (max resident set)", double(peakMegabytes()), 200, "MB");
    return ok ? 0 : 1;
}
