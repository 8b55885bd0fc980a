// The program's own work for one fiscalized invoice, without the network: build the request and
// write it, read it back, parse it, compute the protective code, sign and serialise (with the
// buffer.txt and xml_out copies). A 2048-bit key is made with the openssl command line at start; the
// raw RSA-2048 signing time of `openssl speed` on the same machine is printed beside the figures.
// Exits with 1 when the median is not under 10 ms.
#include "core/paths.h"
#include "fiscal/fiskalizacija.h"
#include "fiscal/fiskalnostanje.h"
#include "fiscal/potpis.h"
#include "fiscal/zahtjev.h"
#include "fiscal/zastitnikod.h"
#include "opensslcli.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tarvel;
using namespace tarvel::fiscal;

namespace {

// Limit for the median of the per-invoice total wall-clock time.
constexpr double TargetMs = 10.0;
// Protects the PKCS#12 export, and is used again to open it in otvoriFiskalizaciju.
const QString Password = QStringLiteral("bench-lozinka");

using tarvel::bench::openssl;

// Seconds per RSA-2048 signature as `openssl speed` reports it, or a negative value.
double opensslSignSeconds(const QString& dir)
{
    // Any failure of the command line returns -1, which main prints as "no figure".
    QByteArray out;
    if (!openssl(dir,
                 {QStringLiteral("speed"), QStringLiteral("-seconds"), QStringLiteral("2"),
                  QStringLiteral("rsa2048")},
                 &out))
        return -1;
    // Captures the seconds-per-signature column from the line for 2048-bit RSA. If nothing
    // matches, the result is -1.
    static const QRegularExpression re(QStringLiteral("rsa\\s+2048 bits\\s+([0-9.]+)s"));
    const auto m = re.match(QString::fromLatin1(out));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// Varies the invoice by index: the number is i + 1, the base cycles through 97 values, and the
// payment kind alternates. For i = 4 the base is 153.48 with VAT 38.37. Because 4 % 3 is nonzero,
// the 13% slot adds 40 + 5.2, so the total is 237.05.
RacunPodaci racun(int i)
{
    RacunPodaci r;
    r.oibOperatera = QStringLiteral("98765432106");
    r.datVr = QStringLiteral("05.03.2013T14:22:07");
    r.slijed = QStringLiteral("N");
    r.brRac = QStringLiteral("%1/POS1/1").arg(i + 1);
    const double osnovica = 100 + (i % 97) * 13.37;
    r.stPdv = {25, 13, 5, 0, 0};
    r.ukOsnov = {osnovica, i % 3 ? 40.0 : 0.0, 0, 0, 0};
    r.ukPdv = {osnovica * 0.25, i % 3 ? 5.2 : 0.0, 0, 0, 0};
    // Only the first two rate slots are summed, because the other three are always zero here.
    r.ukIznos = r.ukOsnov[0] + r.ukPdv[0] + r.ukOsnov[1] + r.ukPdv[1];
    r.nacPlac = i % 2 ? QStringLiteral("K - Kartice") : QStringLiteral("G - Novčanice i kovanice");
    r.nakDost = QStringLiteral("Ne");
    return r;
}

// CPU time of this thread: the program's own work, whatever else the machine is running.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Nearest rank with rounding: the index is round(p/100 × (n−1)), clamped to the last element. With
// n = 500, p = 90 gives 449.6 truncated to 449, and p = 100 gives the max. The vector must be
// non-empty.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi returns 0 for text, and max raises that to 1, so every sample vector gets at least one
    // value.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int warmup = 20;

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const QString dir = tmp.path();
    // The request folders exist before setProgramFolder points the program at the temporary
    // directory.
    for (const char* sub : {"xml", "xml_in", "xml_out"})
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    Paths::setProgramFolder(dir);

    // First a self-signed 2048-bit key and certificate are made, then both are packed into a
    // PKCS#12 file with Password. Either step failing ends the run with exit code 2.
    if (!openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "potpis.key", "-out",
                       "potpis.pem", "-days", "30", "-subj", "/CN=Tarvel Bench"}) ||
        !openssl(dir, {"pkcs12", "-export", "-inkey", "potpis.key", "-in", "potpis.pem", "-out", "potpis.p12",
                       "-passout", "pass:" + Password}))
        return 2;
    const QString cert = dir + QStringLiteral("/potpis.p12");
    // Loads the key into the shared state returned by stanje(). The check below catches a file
    // that did not open.
    otvoriFiskalizaciju(cert, Password);
    FiskalnoStanje& s = stanje();
    if (!s.KljucZKI) {
        std::fprintf(stderr, "the key did not load\n");
        return 2;
    }
    const TvrtkaPodaci tvrtka{QStringLiteral("12345678901"), QStringLiteral("Da"), QStringLiteral("POS1"),
                              QStringLiteral("1"), cert};

    // Stages is last, so it counts the stages and sizes the arrays and the names table.
    enum Stage { Build, Read, Parse, Zki, Sign, Stages };
    const char* names[Stages] = {"build + write zahtjev.xml", "read back", "parse", "protective code",
                                 "sign + serialise + copies"};
    std::array<std::vector<double>, Stages> stage, stageCpu;
    std::vector<double> total, totalCpu;
    QElapsedTimer t;
    for (int i = 0; i < warmup + count; ++i) {
        std::array<double, Stages> ms{}, cpu{};
        // lap() stores the wall time since the last start or restart and the CPU time since the
        // previous lap, then resets both. Each stage therefore measures only its own span.
        double cpu0 = cpuMs();
        auto lap = [&](Stage st) {
            ms[st] = double(t.nsecsElapsed()) / 1e6;
            const double c = cpuMs();
            cpu[st] = c - cpu0;
            cpu0 = c;
            t.restart();
        };
        t.start();
        // The invoice number goes into the shared state before the request is built.
        s.brojRacuna = racun(i).brRac;
        Popunixmlracun(racun(i), tvrtka);
        lap(Build);
        // UcitajZahtjev, ParsirajZahtjev, KreirajPotpisniKontekst and PotpisiZahtjev take no
        // arguments and work on the shared state, so they are called in this order with a lap
        // after each stage.
        UcitajZahtjev();
        lap(Read);
        ParsirajZahtjev();
        lap(Parse);
        DodajZastitniKod(s.dokument, s.KljucZKI);
        lap(Zki);
        KreirajPotpisniKontekst();
        PotpisiZahtjev();
        lap(Sign);
        // A protective code of any length other than 32, or no request lines, means the round did
        // not sign. The run then stops with exit code 2.
        if (s.ZastitniKod.size() != 32 || s.linijeZahtjeva.isEmpty()) {
            std::fprintf(stderr, "invoice %d was not signed\n", i);
            return 2;
        }
        // Released before the warm-up skip, so every round, warm-up included, frees its request.
        OslobodiZahtjev();
        if (i < warmup)
            continue;
        // The total is the sum of the stage times, so it excludes the check and the release.
        double sum = 0, sumCpu = 0;
        for (int k = 0; k < Stages; ++k) {
            stage[k].push_back(ms[k]);
            stageCpu[k].push_back(cpu[k]);
            sum += ms[k];
            sumCpu += cpu[k];
        }
        total.push_back(sum);
        totalCpu.push_back(sumCpu);
    }
    zatvoriFiskalizaciju();

    std::printf("Fiscal request per invoice, %d invoices (after %d warm-up), RSA-2048 key, no network\n",
                count, warmup);
    // For each stage prints the median, p90, p99 and max (the 100th percentile), then the same for
    // the totals.
    auto table = [&](const char* what, const std::array<std::vector<double>, Stages>& st,
                     const std::vector<double>& tot) {
        std::printf("%-28s %9s %9s %9s %9s\n", what, "median", "p90", "p99", "max");
        for (int k = 0; k < Stages; ++k)
            std::printf("%-28s %9.3f %9.3f %9.3f %9.3f\n", names[k], percentile(st[k], 50),
                        percentile(st[k], 90), percentile(st[k], 99), percentile(st[k], 100));
        std::printf("%-28s %9.3f %9.3f %9.3f %9.3f\n", "total", percentile(tot, 50), percentile(tot, 90),
                    percentile(tot, 99), percentile(tot, 100));
    };
    table("wall clock (ms)", stage, total);
    table("CPU time of the thread (ms)", stageCpu, totalCpu);
    const double median = percentile(total, 50);
    // The openssl speed run comes after all measurements, so its load never overlaps them.
    const double sign = opensslSignSeconds(dir);
    if (sign > 0)
        std::printf("openssl speed -seconds 2 rsa2048: %.3f ms per signature (the request takes two: "
                    "protective code and XML signature)\n",
                    sign * 1000);
    else
        std::printf("openssl speed -seconds 2 rsa2048: no figure\n");
    // Only the wall-clock median decides the exit code. The CPU table is printed for information.
    const bool ok = median < TargetMs;
    std::printf("median %.3f ms, target < %.0f ms: %s\n", median, TargetMs, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
