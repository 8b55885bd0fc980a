#include "core/cipher.h"
#include "data/tajne.h"
#include "fixture.h"
#include "master/opci.h"

#include <QProcess>
#include <QStandardPaths>

using namespace tarvel;
using namespace tarvel::data;

// The passwords of the company data in a real Secret Service: a private D-Bus session started here,
// first without any secret store (the older forms stay), then with gnome-keyring-daemon on it. What
// the program stored is read back with secret-tool, which knows nothing of this program.
class TestTajne : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QStringList m_notices;

    static QString tool(const char* name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

    QString secretTool(const QStringList& args, const QByteArray& input = {}, int* exitCode = nullptr)
    {
        QProcess p;
        p.start(tool("secret-tool"), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(10000);
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // What the store holds for the entry the column names; empty when there is none.
    QString lookup(const QString& stored)
    {
        return secretTool({"lookup", "server", SecretService, "user", stored.section(QLatin1Char(':'), 1)});
    }
    QString opci(MasterFixture& fx, const char* column)
    {
        return fx.scalar(QStringLiteral("SELECT %1 FROM OPCI").arg(QLatin1String(column))).toString();
    }
    static master::OpciPodaci podaci(const QString& cert, const QString& mail)
    {
        master::OpciPodaci p;
        p.naziv = QStringLiteral("Tvrtka d.o.o.");
        p.passCert = cert;
        p.ePassword = mail;
        return p;
    }
    void save(MasterFixture& fx, const master::OpciPodaci& p)
    {
        master::osigurajOpciRed(*fx.dm);
        data::zapamtiOpci(*fx.dm, p);
    }
    master::OpciPodaci read(MasterFixture& fx)
    {
        master::osigurajOpciRed(*fx.dm);
        fx.dm->OpcaTable->refresh();
        fx.dm->OpcaTable->first();
        return data::procitajOpci(*fx.dm, data::Lozinke::S);
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char* t : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool"})
            if (tool(t).isEmpty())
                QSKIP("dbus-daemon, gnome-keyring-daemon and secret-tool are needed (scripts/packages.txt)");
        // A session bus of its own that starts no service by itself.
        const QString config = m_home.filePath(QStringLiteral("bus.conf"));
        QFile c(config);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</"
                "type>"
                "<listen>unix:dir=" +
                QFile::encodeName(m_home.path()) +
                "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        c.close();
        m_bus.start(tool("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForReadyRead(10000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path()));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        setSecretStoreNotice([this](const QString& text) { m_notices << text; });
    }
    void cleanupTestCase()
    {
        setSecretStoreNotice({});
        for (QProcess* p : {&m_keyring, &m_bus})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    // No secret store on the bus: the older forms stay, and the program says so once.
    void withoutSecretStoreTheOlderFormsStay()
    {
        MasterFixture fx;
        resetSecretStoreNotice();
        m_notices.clear();
        save(fx, podaci(QStringLiteral("Šifra-cert1"), QStringLiteral("mail-lozinka")));
        QCOMPARE(decipherPassword(opci(fx, "PASS_CERT")), QStringLiteral("Šifra-cert1"));
        QCOMPARE(opci(fx, "ePASSWORD"), QStringLiteral("mail-lozinka"));
        save(fx, podaci(QStringLiteral("Šifra-cert2"), QStringLiteral("mail-lozinka")));
        QCOMPARE(m_notices.size(), 1);
        QVERIFY2(m_notices.first().contains(QStringLiteral("Spremište tajni")),
                 qPrintable(m_notices.first()));
        const master::OpciPodaci back = read(fx);
        QCOMPARE(back.passCert, QStringLiteral("Šifra-cert2"));
        QCOMPARE(back.ePassword, QStringLiteral("mail-lozinka"));
    }

    void secretServiceStarts()
    {
        m_keyring.start(tool("gnome-keyring-daemon"), {"--foreground", "--components=secrets", "--unlock"});
        QVERIFY(m_keyring.waitForStarted());
        m_keyring.write("kljuc-testa");
        m_keyring.closeWriteChannel();
        int code = -1;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            secretTool({"store", "--label=proba", "proba", "1"}, "x", &code);
            if (code == 0)
                break;
            QTest::qWait(200);
        }
        QCOMPARE(code, 0);
    }

    // The company data keep only the names of the entries; the passwords are in the store.
    void passwordsGoToTheSecretStore()
    {
        MasterFixture fx;
        resetSecretStoreNotice();
        m_notices.clear();
        save(fx, podaci(QStringLiteral("Šifra-cert1"), QStringLiteral("mail-lozinka")));
        const QString cert = opci(fx, "PASS_CERT");
        const QString mail = opci(fx, "ePASSWORD");
        QVERIFY2(uSpremistuTajni(cert) && uSpremistuTajni(mail), qPrintable(cert + QLatin1Char(' ') + mail));
        QVERIFY(!cert.contains(QStringLiteral("Šifra")) && decipherPassword(cert).isEmpty());
        QCOMPARE(lookup(cert), QStringLiteral("Šifra-cert1"));
        QCOMPARE(lookup(mail), QStringLiteral("mail-lozinka"));
        master::OpciPodaci back = read(fx);
        QCOMPARE(back.passCert, QStringLiteral("Šifra-cert1"));
        QCOMPARE(back.ePassword, QStringLiteral("mail-lozinka"));

        // Saved unchanged: the same entries; changed: the same entry, the new password.
        save(fx, back);
        QCOMPARE(opci(fx, "PASS_CERT"), cert);
        save(fx, podaci(QStringLiteral("nova-cert"), QStringLiteral("mail-lozinka")));
        QCOMPARE(opci(fx, "PASS_CERT"), cert);
        QCOMPARE(lookup(cert), QStringLiteral("nova-cert"));
        // Cleared: the entry goes too.
        save(fx, podaci(QStringLiteral("nova-cert"), QString()));
        QCOMPARE(opci(fx, "ePASSWORD"), QString());
        QCOMPARE(lookup(mail), QString());
        QVERIFY(m_notices.isEmpty());
    }

    // A database of the older program: its enciphered password still reads, and the next save moves it
    // into the store.
    void olderDatabaseMovesIntoTheStore()
    {
        MasterFixture fx;
        master::osigurajOpciRed(*fx.dm);
        fx.sql(QStringLiteral("UPDATE OPCI SET PASS_CERT = ?, ePASSWORD = ?"),
               {encipherPassword(QStringLiteral("stara-lozinka")), QStringLiteral("stari-mail")});
        master::OpciPodaci p = read(fx);
        QCOMPARE(p.passCert, QStringLiteral("stara-lozinka"));
        QCOMPARE(p.ePassword, QStringLiteral("stari-mail"));
        save(fx, p);
        QVERIFY(uSpremistuTajni(opci(fx, "PASS_CERT")));
        QVERIFY(uSpremistuTajni(opci(fx, "ePASSWORD")));
        QCOMPARE(lookup(opci(fx, "PASS_CERT")), QStringLiteral("stara-lozinka"));
        QCOMPARE(read(fx).ePassword, QStringLiteral("stari-mail"));
    }

    // Another workstation's entry is not in this store: the password reads empty, the program says why,
    // and saving the company data here keeps the entry's name for the workstation that has it.
    void anotherWorkstationsEntry()
    {
        MasterFixture fx;
        master::osigurajOpciRed(*fx.dm);
        const QString foreign = QStringLiteral("@tajna:00000000-0000-4000-8000-000000000001");
        fx.sql(QStringLiteral("UPDATE OPCI SET PASS_CERT = ?"), {foreign});
        resetSecretStoreNotice();
        m_notices.clear();
        master::OpciPodaci p = read(fx);
        QCOMPARE(p.passCert, QString());
        QCOMPARE(m_notices.size(), 1);
        QVERIFY(m_notices.first().contains(QStringLiteral("Lozinka certifikata")));
        save(fx, p);
        QCOMPARE(opci(fx, "PASS_CERT"), foreign);
    }
};

QTEST_GUILESS_MAIN(TestTajne)
#include "tst_tajne.moc"
