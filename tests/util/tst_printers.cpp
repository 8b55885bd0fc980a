/*
 * Checks that PrinterSelect switches between two queues and records the choice as the CUPS
 * default, using a private cupsd on a loopback port. initTestCase builds that daemon's
 * configuration, spool and client folders inside a temporary directory and starts it in the
 * foreground. It then points CUPS_SERVER, CUPS_SERVERROOT and HOME at it and adds both queues with
 * lpadmin. The tests read the result back in two ways: through currentPrinterName, and through
 * lpstat -d or the lpoptions file in the private home. cleanupTestCase stops the daemon.
 */
#include "util/printers.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvel::util;

// PrinterSelect against a real cupsd on 127.0.0.1 with two raw queues, started and stopped here.
class TstPrinters : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Child cupsd process for the whole test case; cleanupTestCase stops it.
    QProcess cupsd;
    QString server;

    // Every configuration file, spool folder and the test HOME sit under the temporary directory.
    QString path(const QString& p) const { return dir.path() + QLatin1Char('/') + p; }

    // Fails both when the file cannot be opened and when nothing is written, so empty text also
    // counts as failure.
    static bool write(const QString& file, const QString& text)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
    }

    // Returns the trimmed output of lpstat -d. The tests check only its ": name" ending, so the
    // wording before the name does not matter. The 10 s wait is not checked; the output is
    // whatever arrived by then.
    QString lpstatDefault()
    {
        QProcess p;
        p.start(QStringLiteral("lpstat"), {QStringLiteral("-d")});
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon =
            QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/bin"});
        // Without the daemon or lpadmin the whole case is skipped rather than failed.
        if (daemon.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin"}).isEmpty())
            QSKIP("cupsd and lpadmin are needed");
        // Binding port 0 makes the system choose a free port. The probe closes at the end of the
        // block, so cupsd can then Listen on that port.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        server = QStringLiteral("127.0.0.1:%1").arg(port);
        // "client" is an empty client configuration folder and "home" holds lpoptions, which
        // unknownNameKeepsCurrent inspects.
        for (const char* d : {"etc", "spool", "tmp", "cache", "state", "log", "client", "home"})
            QVERIFY(QDir().mkpath(path(QLatin1String(d))));
        // Every location and policy allows everyone without authentication, so lpadmin can create
        // queues with no login.
        QVERIFY(write(
            path("etc/cupsd.conf"),
            QStringLiteral("Listen %1\nServerName 127.0.0.1\nLogLevel warn\nBrowsing Off\n"
                           "DefaultAuthType None\n<Location />\n Order allow,deny\n Allow all\n"
                           "</Location>\n<Location /admin>\n Order allow,deny\n Allow all\n</Location>\n"
                           "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n </Limit>\n"
                           "</Policy>\n")
                .arg(server)));
        // Keeps all daemon state inside the temporary directory. FileDevice Yes allows the file:
        // device URI the queues use.
        QVERIFY(write(
            path("etc/cups-files.conf"),
            QStringLiteral("ServerRoot %1\nRequestRoot %2\nTempDir %3\nCacheDir %4\nStateDir %5\n"
                           "ErrorLog %6/error_log\nAccessLog %6/access_log\nPageLog %6/page_log\n"
                           "FileDevice Yes\nSandboxing Relaxed\nSystemGroup root\n")
                .arg(path("etc"), path("spool"), path("tmp"), path("cache"), path("state"), path("log"))));
        // -f keeps cupsd in the foreground as a child that QProcess can stop; -c and -s name the
        // two files written above.
        cupsd.start(daemon, {QStringLiteral("-f"), QStringLiteral("-c"), path("etc/cupsd.conf"),
                             QStringLiteral("-s"), path("etc/cups-files.conf")});
        QVERIFY(cupsd.waitForStarted());
        // The client side: this server, and a private home for the user's lpoptions.
        qputenv("CUPS_SERVER", server.toUtf8());
        // Set before any test runs, so QPrinterInfo and PrinterSelect talk to this daemon and not
        // the machine's own.
        qputenv("CUPS_SERVERROOT", path("client").toUtf8());
        qputenv("HOME", path("home").toUtf8());
        for (const QString& queue : {QStringLiteral("Racuni"), QStringLiteral("Kuhinja")}) {
            bool added = false;
            // cupsd may not accept connections yet right after it starts. lpadmin is therefore
            // retried up to 50 times with 100 ms pauses between tries.
            for (int i = 0; i < 50 && !added; ++i) {
                QProcess lpadmin;
                lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-h"), server, QStringLiteral("-p"),
                                                          queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                                          QStringLiteral("file:///dev/null")});
                lpadmin.waitForFinished(10000);
                added = lpadmin.exitCode() == 0;
                if (!added)
                    QTest::qWait(100);
            }
            // The failure message names the queue that could not be added.
            QVERIFY2(added, qPrintable(queue));
        }
    }
    void cleanupTestCase()
    {
        // Asks for a clean exit first and kills the daemon only if it is still running after 5 s.
        if (cupsd.state() != QProcess::NotRunning) {
            cupsd.terminate();
            if (!cupsd.waitForFinished(5000))
                cupsd.kill();
        }
    }

    // Kuhinja is chosen first and Racuni second, so the second lpstat check proves that the
    // default really moved.
    void choosesAndSetsDefault()
    {
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("Kuhinja")));
        QVERIFY(PrinterSelect(QStringLiteral("Kuhinja")));
        QCOMPARE(currentPrinterName(), QStringLiteral("Kuhinja"));
        QVERIFY(lpstatDefault().endsWith(QStringLiteral(": Kuhinja")));

        QVERIFY(PrinterSelect(QStringLiteral("Racuni")));
        QCOMPARE(currentPrinterName(), QStringLiteral("Racuni"));
        QVERIFY(lpstatDefault().endsWith(QStringLiteral(": Racuni")));
    }

    // A name that is not installed keeps the current printer and still writes it as the default.
    void unknownNameKeepsCurrent()
    {
        QVERIFY(PrinterSelect(QStringLiteral("Kuhinja")));
        // Removing lpoptions first means the existence check below proves that the call with an
        // unknown name wrote it again.
        QFile::remove(path("home/.cups/lpoptions"));
        QVERIFY(PrinterSelect(QStringLiteral("Nepostojeći")));
        QCOMPARE(currentPrinterName(), QStringLiteral("Kuhinja"));
        QVERIFY(QFile::exists(path("home/.cups/lpoptions")));
        QVERIFY(lpstatDefault().endsWith(QStringLiteral(": Kuhinja")));
    }
};

QTEST_MAIN(TstPrinters)
#include "tst_printers.moc"
