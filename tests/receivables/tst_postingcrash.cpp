// Posting the batch survives a kill at any moment: a child process posts, the test kills it with
// SIGKILL at a random moment, and every line is then in the ledger exactly once or still in the batch.
#include "../common/killedchild.h"
#include "core/paths.h"
#include "data/ledger.h"
#include "data/store.h"
#include "data/tdm.h"
#include "receivables/prometna.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace tarvel;

namespace {

constexpr int Lines = 1500;

int childMain(const QString& folder)
{
    Paths::setProgramFolder(folder);
    data::TDM::setExecutableFileTime(1);
    data::TDM tdm;
    tdm.create();
    const QVector<qint64> keys =
        data::readIntegers(tdm.connection(), QStringLiteral("SELECT AUTOKEY FROM PRIVR ORDER BY AUTOKEY"));
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    receivables::knjiziStavke(tdm.connection(), keys, QDate(2026, 12, 12));
    std::printf("posted %lld\n", static_cast<long long>(t.nsecsElapsed() / 1000));
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestPostingCrash : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<data::TDM> tdm;

    QVariant scalar(const QString& sql) { return data::scalar(tdm->connection(), sql); }

    void openDb()
    {
        Paths::setProgramFolder(dir.path());
        data::TDM::setExecutableFileTime(1);
        tdm = std::make_unique<data::TDM>();
        tdm->create();
    }

    // Starts the child; returns the microseconds its posting took, or -1 when it was killed first.
    qint64 runChild(qint64 killAfterMicros)
    {
        return runKilledChild({QStringLiteral("--post"), dir.path()}, killAfterMicros, "posted");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        openDb();
        QVector<QVariantMap> lines;
        for (int i = 0; i < Lines; ++i)
            lines.append({{"POR_BROJ", QStringLiteral("12345678903")},
                          {"VK", "N"},
                          {"DAT_DOKUM", QDate(2026, 12, 1)},
                          {"BROJ_DOK", QStringLiteral("D%1").arg(i)},
                          {"DUGUJE", 1.0 + i},
                          {"NALOG", "7"},
                          {"OPIS", QStringLiteral("Uplata %1").arg(i)}});
        data::appendBatchLines(tdm->connection(), lines);
        tdm.reset();
    }

    void killedPostingLosesAndDoublesNothing()
    {
        // One round to the end: how long the posting takes on this machine.
        const qint64 full = runChild(-1);
        QVERIFY(full > 0);
        openDb();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM PROMETNA")).toInt(), Lines);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM PRIVR")).toInt(), 0);

        QRandomGenerator rnd(16);
        const int rounds = 100;
        int posted = 0, kept = 0;
        for (int round = 0; round < rounds; ++round) {
            // Back into the batch, as lines that were never posted.
            {
                data::Transaction unit(tdm->connection());
                data::execSql(
                    tdm->connection(),
                    QStringLiteral(
                        "INSERT INTO PRIVR (POR_BROJ, VK, DAT_DOKUM, BROJ_DOK, DUGUJE, NALOG, OPIS) "
                        "SELECT POR_BROJ, VK, DAT_DOKUM, BROJ_DOK, DUGUJE, NALOG, OPIS FROM "
                        "PROMETNA ORDER BY AUTOKEY"))
                    .finish();
                data::execSql(tdm->connection(), QStringLiteral("DELETE FROM PROMETNA")).finish();
                unit.commit();
            }
            tdm.reset();
            // Anywhere from before the unit of work begins to well after it ends.
            runChild(qint64(rnd.bounded(double(full) * 2.0)));
            openDb();
            QCOMPARE(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            const int inLedger = scalar(QStringLiteral("SELECT count(*) FROM PROMETNA")).toInt();
            const int inBatch = scalar(QStringLiteral("SELECT count(*) FROM PRIVR")).toInt();
            QCOMPARE(inLedger + inBatch, Lines);
            // Every document once, in one place or the other.
            QCOMPARE(
                scalar(QStringLiteral("SELECT count(*) FROM (SELECT BROJ_DOK FROM PROMETNA UNION ALL SELECT "
                                      "BROJ_DOK FROM PRIVR) GROUP BY BROJ_DOK HAVING count(*) <> 1"))
                    .toInt(),
                0);
            QCOMPARE(
                scalar(QStringLiteral("SELECT count(DISTINCT BROJ_DOK) FROM (SELECT BROJ_DOK FROM PROMETNA "
                                      "UNION ALL SELECT BROJ_DOK FROM PRIVR)"))
                    .toInt(),
                Lines);
            // The whole batch is one unit: all posted or none.
            QVERIFY(inLedger == 0 || inLedger == Lines);
            (inLedger == Lines ? posted : kept)++;
            if (inLedger == 0) {
                // Not posted yet: post it here, so the next round starts from the ledger again.
                const QVector<qint64> keys = data::readIntegers(
                    tdm->connection(), QStringLiteral("SELECT AUTOKEY FROM PRIVR ORDER BY AUTOKEY"));
                QCOMPARE(receivables::knjiziStavke(tdm->connection(), keys, QDate(2026, 12, 12)), Lines);
            }
        }
        qInfo("%d rounds killed at random: %d found the batch posted, %d found it whole in the batch "
              "(posting %lld us)",
              rounds, posted, kept, static_cast<long long>(full));
        // Both outcomes happened, so the kills did land before and after the commit.
        QVERIFY(posted > 0);
        QVERIFY(kept > 0);
    }

    void cleanupTestCase() { tdm.reset(); }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--post") == 0) {
        QCoreApplication app(argc, argv);
        return childMain(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestPostingCrash t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_postingcrash.moc"
