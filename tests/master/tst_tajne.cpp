#include "../servers/postgresql.h"
#include "app/lozinkaposluzitelja.h"
#include "core/cipher.h"
#include "data/store.h"
#include "data/tajne.h"
#include "fixture.h"
#include "master/opci.h"

#include <QInputDialog>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlField>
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

    // A server that wants a password (the test server asks one of tarvel_lozinka, see
    // scripts/with-postgres.sh): the program asks once in its password window, connects and keeps the
    // password in the secret store; the next start asks nothing. A password changed on the server is
    // asked again and replaces the kept one; one the server refuses is reported and never kept.
    void serverPasswordAskedOnceAndKept()
    {
        if (!onServer())
            QSKIP("the password of a database server needs the server");
        MasterFixture fx;
        fx.dm.reset();
        const QString role = QStringLiteral("tarvel_lozinka");
        // the server's administrator, whom the test server trusts
        const QString admin = QStringLiteral("administrator");
        QSqlDatabase adminDb = serverConnection(admin);
        auto adminSql = [&](const QString& sql) {
            QSqlQuery q(adminDb);
            QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
        };
        auto setPassword = [&](const QString& password) {
            QSqlField value(QStringLiteral("p"), QMetaType(QMetaType::QString));
            value.setValue(password);
            adminSql(QStringLiteral("ALTER ROLE tarvel_lozinka PASSWORD ") +
                     adminDb.driver()->formatValue(value));
        };
        adminSql(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                                "'tarvel_lozinka') THEN CREATE ROLE tarvel_lozinka LOGIN; END IF; END$$"));
        adminSql(QStringLiteral("GRANT %1 TO tarvel_lozinka").arg(testServer()->user));
        setPassword(QStringLiteral("Šifra baze 1"));
        StoreSettings settings = *testServer();
        settings.user = role;
        settings.write();

        int asked = 0;
        QString typed;
        QStringList seen;
        TDM::setServerPasswordPrompt([&](const QString& server, const QString& user) {
            ++asked;
            onModal<QInputDialog>([&](QInputDialog* d) {
                seen = {d->objectName(), d->labelText()};
                QCOMPARE(d->textEchoMode(), QLineEdit::Password);
                type(typed);
                press(Qt::Key_Return);
            });
            return app::serverPasswordPrompt(nullptr)(server, user);
        });
        auto start = [&] {
            data::TDM dm;
            dm.create();
            return data::scalar(dm.connection(), QStringLiteral("SELECT current_user")).toString();
        };
        auto keptPassword = [&] {
            return secretTool({"lookup", "server", SecretService, "user", settings.secretEntry()});
        };
        QVERIFY(keptPassword().isEmpty());

        typed = QStringLiteral("Šifra baze 1");
        QCOMPARE(start(), role);
        QCOMPARE(asked, 1);
        QCOMPARE(seen.value(0), QStringLiteral("lozinkaPosluzitelja"));
        QCOMPARE(seen.value(1), QStringLiteral("Lozinka korisnika tarvel_lozinka na poslužitelju %1:")
                                    .arg(settings.serverName()));
        QCOMPARE(keptPassword(), typed);
        QCOMPARE(start(), role); // the next start asks nothing
        QCOMPARE(asked, 1);

        setPassword(QStringLiteral("Nova šifra 2"));
        typed = QStringLiteral("Nova šifra 2");
        QCOMPARE(start(), role);
        QCOMPARE(asked, 2);
        QCOMPARE(keptPassword(), typed);

        setPassword(QStringLiteral("Treća šifra 3"));
        typed = QStringLiteral("kriva");
        try {
            start();
            QFAIL("a refused password opened the database");
        } catch (const TarvelError& e) {
            QVERIFY2(
                e.message().startsWith(
                    QStringLiteral("Poslužitelj baze podataka %1 nije dostupan").arg(settings.serverName())),
                qPrintable(e.message()));
        }
        QCOMPARE(asked, 3);
        QCOMPARE(keptPassword(), QStringLiteral("Nova šifra 2"));
        TDM::setServerPasswordPrompt({});
        adminDb.close();
        adminDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(admin);
    }
};

QTEST_MAIN(TestTajne)
#include "tst_tajne.moc"
