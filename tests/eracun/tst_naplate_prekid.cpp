// Writing the month's report survives a kill at any moment: a child process writes the documents of
// 250 payments, the test kills it with SIGKILL at a random moment, and then the register holds either
// nothing or all of them, every document in the folder is whole, and the next run clears what the
// killed one left unregistered.
#include "../common/killedchild.h"
#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"
#include "eizvjestajutil.h"
#include "eracun/naplate.h"
#include "naplatefixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>
#include <cstdio>

using namespace tarvel;
using namespace naplatetest;

namespace {

constexpr int Naplata = 250;
const QDate Veljaca(2026, 2, 1);

QString mapaIzvjesca(const QString& folder)
{
    return folder + QStringLiteral("/izvjesca");
}

int childMain(const QString& folder, const QString& p12, const QString& lozinka)
{
    Paths::setProgramFolder(folder);
    data::TDM::setExecutableFileTime(1);
    data::TDM tdm;
    tdm.create();
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    eracun::zapisiIzvjesca(tdm.connection(), Veljaca, {mapaIzvjesca(folder), Tvrtka, {p12, lozinka}});
    std::printf("written %lld\n", static_cast<long long>(t.nsecsElapsed() / 1000));
    std::fflush(stdout);
    return 0;
}

// A whole document: well-formed to its end, one root, the payments and the signature inside.
bool cijeli(const QString& file, int* naplata)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader r(&f);
    int n = 0;
    bool potpis = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Naplata"))
            ++n;
        if (r.isStartElement() && r.name() == QLatin1String("SignatureValue"))
            potpis = true;
    }
    *naplata = n;
    return !r.hasError() && potpis && n > 0;
}

} // namespace

class TestNaplatePrekid : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    fiscaltest::Pki m_pki;
    std::unique_ptr<data::TDM> m_tdm;

    QVariant scalar(const QString& sql) { return data::scalar(m_tdm->connection(), sql); }

    void openDb()
    {
        Paths::setProgramFolder(m_dir.path());
        data::TDM::setExecutableFileTime(1);
        m_tdm = std::make_unique<data::TDM>();
        m_tdm->create();
    }

    qint64 runChild(qint64 killAfterMicros)
    {
        return runKilledChild(
            {QStringLiteral("--pisi"), m_dir.path(), m_pki.p12Moderni(), fiscaltest::Pki::lozinka()},
            killAfterMicros, "written");
    }

    // Nothing reported: no register rows, no files.
    void ocisti()
    {
        data::execSql(m_tdm->connection(), QStringLiteral("DELETE FROM EIZVJ")).finish();
        QDir mapa(mapaIzvjesca(m_dir.path()));
        for (const QString& f : mapa.entryList(QDir::Files))
            QVERIFY(mapa.remove(f));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_pki.napravi(m_dir.filePath(QStringLiteral("pki"))));
        QDir().mkpath(m_dir.path() + QStringLiteral("/baze"));
        Paths::setProgramFolder(m_dir.path());
        useTestServer(); // the killed writer names the same server in the folder's Postavke.ini
        openDb();
        data::Transaction unit(m_tdm->connection());
        for (int i = 0; i < Naplata; ++i) {
            const QString br = QStringLiteral("%1/POSL1/1 2026").arg(i + 1);
            data::execSql(
                m_tdm->connection(),
                QStringLiteral("INSERT INTO FISKAL (BR_RAC, DATUM, OIB_KUP, ERACUN) VALUES (?, ?, ?, 'Z')"),
                {br, QStringLiteral("2026-01-15"), Kupac})
                .finish();
            const qint64 key = scalar(QStringLiteral("SELECT max(AUTOKEY) FROM FISKAL")).toLongLong();
            data::appendLedgerEntry(m_tdm->connection(), {{"POR_BROJ", Kupac},
                                                          {"VK", "Z"},
                                                          {"DAT_DOKUM", QDate(2026, 1, 15)},
                                                          {"BROJ_DOK", br},
                                                          {"POTRAZUJE", 100.0},
                                                          {"KEYFISKAL", double(key)}});
            data::appendLedgerEntry(m_tdm->connection(), {{"POR_BROJ", Kupac},
                                                          {"VK", "N"},
                                                          {"DAT_DOKUM", Veljaca.addDays(i % 28)},
                                                          {"BROJ_DOK", br},
                                                          {"DUGUJE", 1.0 + i},
                                                          {"NAC_NAPL", "T"}});
        }
        unit.commit();
    }

    void killedWritingLeavesWholeDocumentsAndRegister()
    {
        // One run to the end: how long the writing takes on this machine, and what it writes.
        m_tdm.reset();
        const qint64 full = runChild(-1);
        QVERIFY(full > 0);
        openDb();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM EIZVJ")).toInt(), Naplata);
        const QStringList cijela = eizvjtest::xmlDatoteke(mapaIzvjesca(m_dir.path()));
        QCOMPARE(cijela.size(), 3);
        const fiscaltest::Rezultat v = eizvjtest::validiraj(cijela);
        QVERIFY2(v.code == 0, v.out.constData());
        for (const QString& f : cijela)
            QCOMPARE(eizvjtest::provjeriPotpis(f, m_pki.ca()).code, 0);

        QRandomGenerator rnd(23);
        const int rounds = 40;
        int registered = 0, none = 0, orphans = 0;
        for (int round = 0; round < rounds; ++round) {
            ocisti();
            m_tdm.reset();
            // Anywhere from before the unit of work begins to well after it ends.
            runChild(qint64(rnd.bounded(double(full) * 2.0)));
            openDb();
            if (onServer()) // the server keeps its files whole; the killed unit must not keep its lock
                data::Transaction(m_tdm->connection()).commit();
            else
                QCOMPARE(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            const int rows = scalar(QStringLiteral("SELECT count(*) FROM EIZVJ")).toInt();
            QVERIFY2(rows == 0 || rows == Naplata, qPrintable(QString::number(rows)));
            const QString mapa = mapaIzvjesca(m_dir.path());
            // Every document in the folder is whole, registered or not.
            QSet<QString> imena;
            for (const QString& f : eizvjtest::xmlDatoteke(mapa)) {
                int n = 0;
                QVERIFY2(cijeli(f, &n), qPrintable(f));
                imena.insert(QFileInfo(f).fileName());
                if (rows == Naplata)
                    QCOMPARE(data::scalar(m_tdm->connection(),
                                          QStringLiteral("SELECT count(*) FROM EIZVJ WHERE DATOTEKA = ?"),
                                          {QFileInfo(f).fileName()})
                                 .toInt(),
                             n);
            }
            if (rows == Naplata) {
                ++registered;
                QCOMPARE(imena, QSet<QString>({"naplate-2026-02-001.xml", "naplate-2026-02-002.xml",
                                               "naplate-2026-02-003.xml"}));
            } else {
                ++none;
                orphans += imena.isEmpty() ? 0 : 1;
                // The next run first removes what was never registered.
                eracun::opremiMapu(m_tdm->connection(), mapa);
                QVERIFY(eizvjtest::xmlDatoteke(mapa).isEmpty());
            }
        }
        qInfo("%d rounds killed at random: %d found all registered, %d found none (%d of them with "
              "unregistered documents); writing took %lld us",
              rounds, registered, none, orphans, static_cast<long long>(full));
        QVERIFY(registered > 0);
        QVERIFY(none > 0);
    }

    void cleanupTestCase() { m_tdm.reset(); }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--pisi") == 0)
        return childMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QString::fromLocal8Bit(argv[4]));
    TestNaplatePrekid t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_naplate_prekid.moc"
