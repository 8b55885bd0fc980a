// The e-invoice of a five-line invoice beside the PDF of the same invoice: both from the same rows,
// both written to a file, timed alternately. Run: bench_eracun [count]
#include "eracun/eracunizreda.h"
#include "eracun/izlaz.h"
#include "reports/layouts/invoicelayouts.h"
#include "util/reportexport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <ctime>

using namespace tarvel;

namespace {

QVariantMap racun()
{
    QVariantMap r{{"BR_RAC", "1742/POSL1/3 2026"},
                  {"DAT_VR", "16.03.2026T09:41:05"},
                  {"DATUM", QDate(2026, 3, 16)},
                  {"VALUTA", QDate(2026, 4, 15)},
                  {"NAC_PLAC", "T - Transakcijski račun - IBAN"},
                  {"OIB", "55555555551"},
                  {"OIB_OPER", "55555555551"},
                  {"OIB_KUP", "98765432106"},
                  {"NAZIV", "Kupac d.d."},
                  {"U_PDV", "Da"},
                  {"POSL_GOD", "2026"},
                  {"SKLAD", "POSL1"}};
    // The VAT rate of each line in percent, indexed by n - 1. The fifth line's 0 sends it down the
    // exemption branch below.
    const double rates[] = {25, 13, 5, 25, 0};
    double uk = 0, ukPdv = 0;
    for (int n = 1; n <= 5; ++n) {
        const QString s = n == 1 ? QString() : QString::number(n);
        const double base = 100.0 * n + 0.37 * n;
        const double pdv = std::round(base * rates[n - 1]) / 100;
        r.insert("OPIS" + s, QStringLiteral("Stavka %1 – čćžšđ").arg(n));
        r.insert("kolicina" + s, double(n));
        r.insert("cijena" + s, base / n);
        r.insert("JMJ" + s, "kom");
        r.insert("OSNOVICA" + s, base);
        r.insert("ST_PDV" + s, rates[n - 1]);
        r.insert("PDV" + s, pdv);
        r.insert("IZNOS" + s, base + pdv);
        r.insert("KPD" + s, "26.20.11");
        // Only the zero-rate line gets a VAT category and a reason. The other lines carry neither
        // key.
        if (rates[n - 1] == 0) {
            r.insert("PDV_KAT" + s, "E");
            r.insert("PDV_RAZLOG" + s, "Oslobođeno PDV-a");
        }
        // The totals add up the already rounded line VAT, so UKPDV equals the sum of the PDV
        // fields and UKIZNOS equals the sum of the IZNOS fields.
        uk += base;
        ukPdv += pdv;
    }
    r.insert("UKOSNOV", uk);
    r.insert("UKPDV", ukPdv);
    r.insert("UKIZNOS", uk + ukPdv);
    return r;
}

QVariantMap tvrtka()
{
    return {{"NAZIV", "Prodavatelj d.o.o."},
            {"OIB", "12345678903"},
            {"ULICA", "Ilica"},
            {"K_BR", "1"},
            {"PTT", "10000"},
            {"MJESTO", "Zagreb"},
            {"U_PDV", "Da"},
            {"ISPIS", "A4"},
            {"ZIRO", "HR1210010051863000160"},
            {"FOOTER", "_"}};
}

QVariantMap kupac()
{
    return {{"NAZIV_KOM", "Kupac d.d."},
            {"ULICA_KOM", "Korzo 2"},
            {"PTT_KOM", "51000 Rijeka"},
            {"POR_BROJ", "98765432106"}};
}

// CPU time of the calling thread in milliseconds. Time spent waiting for the disk is not counted,
// unlike the wall-clock QElapsedTimer figures.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Mjera
{
    double median = 0, p90 = 0, max = 0;
};

// Sorts its own copy. The median is taken at index size/2 and p90 at size*9/10, so 200 samples
// give indices 100, 180 and 199 for the max. The vector must not be empty.
Mjera mjera(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, so the PDF layout can render without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A non-numeric argument gives toInt() == 0, which leaves only the warm-up rounds.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTemporaryDir dir;
    // The same invoice data feeds both the e-invoice and the PDF, so the two outputs compare like
    // for like.
    const reports::RacunZaIspis podaci{racun(), tvrtka(), kupac(), QStringLiteral("Ana Anić"), true};

    std::vector<double> gola, dokument, eracun, eracunCpu, pdf, pdfCpu;
    QElapsedTimer t;
    qint64 bajtova = 0;
    // Rounds -10 to -1 are warm-up. They run every step, but the i >= 0 check below drops their
    // times.
    for (int i = -10; i < count; ++i) {
        // the document alone, in memory
        t.start();
        // The byte count of the serialised e-invoice sets the size of the baseline write and is
        // printed in the report.
        bajtova = eracun::napisiERacun(eracun::dokumentIzRedova(podaci.racun, podaci.tvrtka, *podaci.kupac,
                                                                podaci.operater, std::nullopt))
                      .size();
        const double samoDokument = t.nsecsElapsed() / 1e6;
        // what storing an invoice does: the document into the outbox (temporary file, renamed)
        double c = cpuMs();
        t.start();
        // The document is built again here, so this figure covers building plus the outbox write,
        // not the write alone.
        eracun::zapisiUIzlaz(eracun::dokumentIzRedova(podaci.racun, podaci.tvrtka, *podaci.kupac,
                                                      podaci.operater, std::nullopt),
                             dir.path());
        const double e = t.nsecsElapsed() / 1e6;
        const double eCpu = cpuMs() - c;
        // the baseline: the same bytes written the same way (temporary file, flushed to disk, renamed)
        t.start();
        {
            // QSaveFile writes to a temporary file and renames it onto gola.xml on commit(). The
            // file has the e-invoice's length filled with 'x', and each round overwrites the same
            // name.
            QSaveFile f(dir.filePath(QStringLiteral("gola.xml")));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(bajtova, 'x'));
            f.commit();
        }
        const double g = t.nsecsElapsed() / 1e6;
        c = cpuMs();
        t.start();
        // Building the layout and exporting it to RACUN.PDF both fall inside the timed span.
        reports::TFormaTiskanjeKarticeReport layout(podaci);
        util::ReportExport(layout, dir.filePath(QStringLiteral("RACUN.PDF")));
        const double p = t.nsecsElapsed() / 1e6;
        const double pCpu = cpuMs() - c;
        if (i >= 0) {
            gola.push_back(g);
            dokument.push_back(samoDokument);
            eracun.push_back(e);
            eracunCpu.push_back(eCpu);
            pdf.push_back(p);
            pdfCpu.push_back(pCpu);
        }
    }
    // These two are kept for the ratio and the own-work figure below.
    const Mjera e = mjera(eracun), p = mjera(pdf);
    QTextStream out(stdout);
    // Prints one row. The label is left-aligned in 44 columns (the negative width), and each
    // figure is 8 wide with 3 decimals.
    auto red = [&](const char* naziv, const Mjera& m) {
        out << QStringLiteral("  %1 median %2  p90 %3  max %4\n")
                   .arg(QString::fromUtf8(naziv), -44)
                   .arg(m.median, 8, 'f', 3)
                   .arg(m.p90, 8, 'f', 3)
                   .arg(m.max, 8, 'f', 3);
    };
    out << "five-line invoice, " << count << " times each, alternately (ms)\n";
    out << "  (the e-invoice has " << bajtova << " bytes)\n";
    red("e-invoice: rows -> document in memory (wall)", mjera(dokument));
    red("e-invoice: rows -> file in the outbox (wall)", e);
    red("e-invoice: rows -> file in the outbox (CPU)", mjera(eracunCpu));
    red("baseline: the same bytes, bare durable write", mjera(gola));
    red("PDF of the same invoice, A4 layout (wall)", p);
    red("PDF: thread CPU", mjera(pdfCpu));
    // This is the ratio of the two medians, not the median of per-round ratios. For example, 3.0
    // ms over 12.0 ms prints 0.250.
    out << QStringLiteral("  e-invoice / PDF (median): %1\n").arg(e.median / p.median, 0, 'f', 3);
    // The disk's flush is the same for any file that must survive a power cut; the program's own part
    // is the step beside the bare write of its bytes.
    const double vlastito = e.median - mjera(gola).median;
    out << QStringLiteral("  e-invoice step beside the bare write (median): %1 ms\n")
               .arg(vlastito, 0, 'f', 3);
    // Both the added step and the in-memory build must be under 5 ms. The result becomes the
    // process exit code.
    const bool ok = vlastito < 5 && mjera(dokument).median < 5;
    out << QStringLiteral("  target: the e-invoice's own work under 5 ms: %1\n")
               .arg(ok ? QStringLiteral("met") : QStringLiteral("MISSED"));
    return ok ? 0 : 1;
}
