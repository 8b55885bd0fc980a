// The payment e-report of 10,000 payments: the 100 documents built and signed in memory (target under
// 1 s), and the whole month's writing from a ledger of 10,000 e-invoice payments (read, register rows,
// 100 files renamed into place, one commit). The 2048-bit key is made with the openssl command line at
// start; the raw RSA-2048 signing time of `openssl speed` is printed beside the figures (a document
// needs one signature). Exits with 1 when the median in memory is not under 1 s.
#include "core/clock.h"
#include "core/oib.h"
#include "core/paths.h"
#include "data/ledger.h"
#include "data/store.h"
#include "data/tdm.h"
#include "eracun/eizvjestaj.h"
#include "eracun/naplate.h"
#include "opensslcli.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace tarvel;
using namespace tarvel::eracun;

namespace {

constexpr int Placanja = 10000;
constexpr double TargetMs = 1000.0;
const QString Password = QStringLiteral("bench-lozinka");

using tarvel::bench::openssl;

// Runs openssl's RSA-2048 benchmark for two seconds and reads the seconds per signature from its
// "rsa 2048 bits …s" line, converted to milliseconds. Gives -1 when openssl fails or the line is
// not found.
double opensslSignMs(const QString& dir)
{
    QByteArray out;
    if (!openssl(dir, {"speed", "-seconds", "2", "rsa2048"}, &out))
        return -1;
    static const QRegularExpression re(QStringLiteral("rsa\\s+2048 bits\\s+([0-9.]+)s"));
    const auto m = re.match(QString::fromLatin1(out));
    return m.hasMatch() ? m.captured(1).toDouble() * 1000.0 : -1;
}

// Appends the control digit to the ten given digits, making an 11-digit OIB.
QString oib(const QString& firstTen)
{
    return firstTen + QString::number(oibControlDigit(firstTen));
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Takes v by value because it sorts it. With an even count it gives the upper middle; with 7 runs,
// index 3. v must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Makes a key and a 30-day self-signed certificate, then packs both into b.p12 under Password.
    // Either failure exits with 2.
    if (!openssl(dir.path(), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "k.pem", "-out",
                              "c.pem", "-days", "30", "-subj", "/CN=Bench"}) ||
        !openssl(dir.path(), {"pkcs12", "-export", "-inkey", "k.pem", "-in", "c.pem", "-out", "b.p12",
                              "-passout", "pass:" + Password}))
        return 2;
    const Potpisnik potpisnik{dir.filePath(QStringLiteral("b.p12")), Password};
    const QString tvrtka = oib(QStringLiteral("1234567890"));
    const QString kupac = oib(QStringLiteral("9876543210"));

    QVector<Naplata> naplate;
    for (int i = 0; i < Placanja; ++i) {
        Naplata n;
        // Keys run from 1 to 10,000. Issue dates cycle through January and payment dates through
        // February by i % 28. Amounts are 100 + 37·i cents, so i = 9,999 gives 370,063. The method
        // cycles T, O, Z.
        n.kljuc = i + 1;
        n.brojDokumenta = QStringLiteral("%1/POSL1/1").arg(i + 1);
        n.datumIzdavanja = QDate(2026, 1, 1).addDays(i % 31);
        n.oibIzdavatelja = tvrtka;
        n.oibPrimatelja = kupac;
        n.datumNaplate = QDate(2026, 2, 1).addDays(i % 28);
        n.iznosCenti = 100 + i * 37;
        n.nacin = QStringList{"T", "O", "Z"}[i % 3];
        naplate << n;
    }
    const QDateTime vrijeme(QDate(2026, 3, 2), QTime(8, 0));
    // In memory: 100 documents of 100 payments, built and signed.
    std::vector<double> runs, cpu;
    qint64 bytes = 0;
    // The median of seven runs is compared with the target. bytes is reset at each run, so the
    // printed size is that of the last run.
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        bytes = 0;
        // Each document gets the next NaplataPoDokumentu payments as a span, with no copy.
        // Document names run from naplate-2026-02-001 upward.
        for (int d = 0; d < Placanja / NaplataPoDokumentu; ++d)
            bytes += dokumentNaplata(QStringLiteral("naplate-2026-02-%1").arg(d + 1, 3, 10, QLatin1Char('0')),
                                     vrijeme,
                                     std::span<const Naplata>(naplate.constData() + d * NaplataPoDokumentu,
                                                              size_t(NaplataPoDokumentu)),
                                     potpisnik)
                         .size();
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - c0);
    }
    const double inMemory = median(runs);
    std::printf("10,000 payments, 100 documents built and signed in memory: median %.1f ms, min %.1f ms "
                "of %zu runs by wall clock; median %.1f ms of CPU (%.1f MB of XML)\n",
                inMemory, *std::min_element(runs.begin(), runs.end()), runs.size(), median(cpu),
                double(bytes) / 1e6);

    // From the ledger to the folder: a database with 10,000 e-invoices and a payment on each.
    Paths::setProgramFolder(dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("baze")));
    data::TDM::setExecutableFileTime(1);
    data::TDM tdm;
    tdm.create();
    {
        data::Transaction unit(tdm.connection());
        // Each invoice gets a FISKAL row keyed i+1 with ERACUN 'Z', a charge of 100 keyed to it,
        // and a payment of 1+i on a February day. All of this goes into one transaction.
        for (int i = 0; i < Placanja; ++i) {
            const QString br = QStringLiteral("%1/POSL1/1 2026").arg(i + 1);
            data::execSql(
                tdm.connection(),
                QStringLiteral("INSERT INTO FISKAL (AUTOKEY, BR_RAC, DATUM, OIB_KUP, ERACUN) VALUES (?, ?, "
                               "'2026-01-15', ?, 'Z')"),
                {i + 1, br, kupac})
                .finish();
            data::appendLedgerEntry(tdm.connection(), {{"POR_BROJ", kupac},
                                                       {"VK", "Z"},
                                                       {"DAT_DOKUM", QDate(2026, 1, 15)},
                                                       {"BROJ_DOK", br},
                                                       {"POTRAZUJE", 100.0},
                                                       {"KEYFISKAL", double(i + 1)}});
            data::appendLedgerEntry(tdm.connection(), {{"POR_BROJ", kupac},
                                                       {"VK", "N"},
                                                       {"DAT_DOKUM", QDate(2026, 2, 1).addDays(i % 28)},
                                                       {"BROJ_DOK", br},
                                                       {"DUGUJE", 1.0 + i},
                                                       {"NAC_NAPL", "T"}});
        }
        unit.commit();
    }
    // Fixes the clock at vrijeme, the same moment used for the in-memory documents.
    Clock::setFixed(vrijeme);
    const QString mapa = dir.filePath(QStringLiteral("izvjesca"));
    QElapsedTimer t;
    t.start();
    // The month's list is timed apart from the writing that follows.
    const PregledNaplata pregled = pregledNaplata(tdm.connection(), QDate(2026, 2, 1), tvrtka);
    const double pregledMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const IshodPisanja ishod = zapisiIzvjesca(tdm.connection(), QDate(2026, 2, 1), {mapa, tvrtka, potpisnik});
    const double pisanjeMs = double(t.nsecsElapsed()) / 1e6;
    std::printf(
        "From the ledger: the month's list of %d payments %.1f ms; writing %d payments into %lld files "
        "with the register %.1f ms\n",
        int(pregled.stavke.size()), pregledMs, ishod.naplata, static_cast<long long>(ishod.datoteke.size()),
        pisanjeMs);
    std::printf("openssl speed rsa2048 sign: %.3f ms per signature (100 documents: %.0f ms of signing)\n",
                opensslSignMs(dir.path()), opensslSignMs(dir.path()) * 100);
    std::printf("Target: in memory under %.0f ms: %s\n", TargetMs, inMemory < TargetMs ? "met" : "MISSED");
    // The exit code depends only on the in-memory median; the ledger figures are printed without a
    // target.
    return inMemory < TargetMs ? 0 : 1;
}
