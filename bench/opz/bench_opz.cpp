// OPZ-STAT-1 on the benchmark database (500,000 ledger entries): PopuniOPZStat beside the same charge
// selection and payment sums run by the sqlite3 command line on the same file, in turns (target: the
// median of the five turns' ratios at most 3), and the e-filing document of 20,000 rows (target: under 1 s).
#include "benchdb.h"
#include "core/paths.h"
#include "data/opzstat.h"
#include "data/store.h"
#include "data/tdm.h"
#include "opz/opzxml.h"
#include "opz/popuni.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tarvel;

namespace {

// The number of turns for the sqlite3 comparison and for each XML timing.
constexpr int Runs = 5;

// Upper middle element; with Runs = 5 this is the third value.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs f Runs times and returns the median wall time in milliseconds.
template <class F> double timed(F&& f)
{
    QVector<double> ms;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

// The two statements the report runs, as the sqlite3 command line runs them on the same file.
QString sqliteCliSql(const QDate& d1, const QDate& d2)
{
    // %1 is the charges' document date limit. %2 is used both as the due-date limit and as the
    // payments' date limit. Both are passed as ISO date text.
    return QStringLiteral(
               "SELECT * FROM PROMETNA WHERE (DAT_DOKUM <= '%1' AND VK = 'Z' AND DAT_DOSP <= '%2') "
               "ORDER BY POR_BROJ, DAT_DOSP;\n"
               "SELECT POR_BROJ, BROJ_DOK, SUM(DUGUJE) AS DUGUJE, SUM(POTRAZUJE) AS POTRAZUJE FROM PROMETNA "
               "WHERE VK = 'N' AND DAT_DOKUM <= '%2' GROUP BY POR_BROJ, BROJ_DOK;\n")
        .arg(d1.toString(Qt::ISODate), d2.toString(Qt::ISODate));
}

// Times one call of f in milliseconds, with no repetition.
double elapsedMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tarvel-bench-opz");
    if (bench::ensureBenchDatabase(folder))
        std::printf("benchmark database generated in %s\n", qPrintable(folder));
    data::TDM tdm;
    tdm.create();
    QSqlDatabase& db = tdm.connection();
    // The same database file the program uses, handed to sqlite3 so both read identical data.
    const QString file = Paths::databaseFile();
    bool ok = true;

    std::printf("%-44s %10s %12s %12s %7s\n", "PopuniOPZStat (medians of 5 turns)", "rows", "program ms",
                "sqlite3 ms", "ratio");
    const std::pair<QDate, QDate> periods[] = {
        {QDate(2020, 12, 31), QDate(2021, 1, 31)},
        {QDate(2023, 3, 31), QDate(2023, 4, 30)}, // kuna entries shown in euro
    };
    for (const auto& [d1, d2] : periods) {
        // Program and command line in turns, so a change of the machine's load falls on both.
        const QString sql = sqliteCliSql(d1, d2);
        QVector<double> program, cli, ratios;
        // Program and command line alternate within each turn. The median of the per-turn ratios
        // is taken, not the ratio of medians.
        for (int i = 0; i < Runs; ++i) {
            program << elapsedMs([&] { opz::PopuniOPZStat(tdm, {d1, d2}); });
            cli << elapsedMs([&] {
                QProcess p;
                p.setStandardOutputFile(QProcess::nullDevice());
                // Opens read-only and discards the output, so only the query work is timed. The
                // wait is limited to 600,000 ms. A failure is reported, but its time is still
                // kept.
                p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, sql});
                if (!p.waitForFinished(600000) || p.exitCode() != 0)
                    std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            });
            ratios << program.last() / cli.last();
        }
        // Counts the rows the last PopuniOPZStat turn left in OPZSTAT.
        const int rows = data::scalar(db, QStringLiteral("SELECT COUNT(*) FROM OPZSTAT")).toInt();
        const double ratio = median(ratios);
        // Any period whose median ratio exceeds 3 fails the run.
        ok = ok && ratio <= 3.0;
        std::printf(
            "%-44s %10d %12.1f %12.1f %7.2f\n",
            qPrintable(
                QStringLiteral("D1 %1, D2 %2").arg(d1.toString(Qt::ISODate), d2.toString(Qt::ISODate))),
            rows, median(program), median(cli), ratio);
    }

    // 20,000 rows of 5,000 customers, every value within the form's rules.
    opz::OpzXmlUlaz u;
    u.tvrtka.oib = QStringLiteral("12345678903");
    u.tvrtka.naziv = QStringLiteral("Obrt Šimić & sin");
    u.tvrtka.mjesto = QStringLiteral("Čakovec");
    u.tvrtka.ulica = QStringLiteral("Ulica kralja Tomislava");
    u.tvrtka.kBr = QStringLiteral("12");
    u.tvrtka.odgIme = QStringLiteral("Ivana");
    u.tvrtka.odgPrez = QStringLiteral("Šimić");
    u.datumi = {QDate(2014, 3, 31), QDate(2014, 4, 30)};
    // i / 4 gives 5,000 customers with four rows each. rbr runs from 1 to 4 within each customer.
    for (int i = 0; i < 20000; ++i) {
        data::OpzStatRed r;
        r.porBroj = bench::benchOib(i / 4);
        r.vk = QStringLiteral("1");
        r.nazivKupca = QStringLiteral("Kupac %1 d.o.o. Čakovec").arg(i / 4);
        r.rbr = i % 4 + 1;
        r.brojDok = QStringLiteral("%1/PP1/1").arg(i + 1);
        // Document dates cycle through 80 days from 2014-01-01, and each is due 15 days later.
        // brDana counts the days from the due date to nenaplaceniDo.
        r.datDokum = QDate(2014, 1, 1).addDays(i % 80);
        r.datDosp = r.datDokum.addDays(15);
        r.brDana = r.datDosp.daysTo(u.datumi.nenaplaceniDo);
        // For i = 5: 105 plus 26.25 VAT makes 131.25. Since 5 % 3 is nonzero, a third (43.75) is
        // paid and 87.5 stays unpaid.
        r.iznos = 100 + i % 997;
        r.pdv = r.iznos * 0.25;
        r.ukIznos = r.iznos + r.pdv;
        // Rows with i % 3 == 0 have no paid amount. value_or(0) then makes the whole total unpaid.
        if (i % 3)
            r.plIznos = r.ukIznos / 3;
        r.neplIznos = r.ukIznos - r.plIznos.value_or(0);
        u.redovi << r;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("OPZ-1-31.03.2014.xml"));
    const double xml = timed([&] { opz::GenerirajOPZXml(path, u); });
    // Stores the rows in OPZSTAT, so the second timing reads them back on every turn before
    // writing.
    data::zamijeniOpzStat(db, u.redovi);
    const double xmlFromTable = timed([&] {
        // Works on a copy, so u keeps its rows for the printout below.
        opz::OpzXmlUlaz t = u;
        t.redovi = data::procitajOpzStat(db);
        opz::GenerirajOPZXml(path, std::move(t));
    });
    ok = ok && xml < 1000 && xmlFromTable < 1000;
    std::printf("%-44s %10d %12.1f   (target < 1000 ms, %lld bytes)\n", "XML from prepared rows",
                int(u.redovi.size()), xml, QFile(path).size());
    std::printf("%-44s %10d %12.1f   (target < 1000 ms)\n", "XML with OPZSTAT read", int(u.redovi.size()),
                xmlFromTable);
    // Clears the rows stored for the second timing.
    data::obrisiOpzStat(db);
    return ok ? 0 : 1;
}
