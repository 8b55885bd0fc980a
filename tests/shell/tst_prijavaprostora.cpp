/*
 * Tests the company screen's F12 registration key against a probe address read from settings.
 * setProbe writes MREZA/PROBA through QSettings, and ProbeTarget::fromSettings parses it into a
 * host and a port. The focus test points the probe at a local listening socket, so the
 * reachability pre-check passes and the field check decides the outcome. Each test starts from an
 * emptied program folder that holds only its baze subfolder.
 */
#include "../app/fixture.h"
#include "app/poruka.h"
#include "core/paths.h"
#include "data/tdm.h"
#include "master/opcaforma.h"
#include "shell/osnovnaforma.h"
#include "shell/probe.h"
#include "shell/screens.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::app;
using namespace tarvel::shell;

// The company screen's "Registriraj u PU - F12" as the program wires it.
class TestPrijavaProstora : public QObject
{
    Q_OBJECT
    AppFixture fixture;

    // Through QSettings, as the program reads it: a file written behind its back may be read from the
    // settings cache of this process.
    static void setProbe(const QString& value)
    {
        QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("MREZA/PROBA"), value);
        // sync writes the value out at once, so the next QSettings reader in this process sees it.
        ini.sync();
    }

private Q_SLOTS:
    void init()
    {
        // Removing the whole folder drops any database left by an earlier test before the baze
        // folder is made again.
        QDir(Paths::programFolder()).removeRecursively();
        QDir().mkpath(Paths::file(QStringLiteral("baze")));
    }

    void probeAddressIsOneSetting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port")
            << QStringLiteral("127.0.0.1:8123") << QStringLiteral("127.0.0.1") << 8123;
        // When there is no port, or the port is not a number, the port falls back to 80. For
        // example, "primjer.hr:x" keeps the host "primjer.hr" and gets port 80.
        QTest::newRow("host alone") << QStringLiteral("primjer.hr") << QStringLiteral("primjer.hr") << 80;
        QTest::newRow("bad port") << QStringLiteral("primjer.hr:x") << QStringLiteral("primjer.hr") << 80;
    }

    void probeAddressIsOneSetting()
    {
        QFETCH(QString, value);
        QFETCH(QString, host);
        QFETCH(int, port);
        setProbe(value);
        const ProbeTarget t = ProbeTarget::fromSettings();
        QCOMPARE(t.host, host);
        QCOMPARE(int(t.port), port);
    }

    void emptyRequiredFieldGetsTheFocus()
    {
        QTcpServer reachable; // the pre-check finds "the internet"
        // listen with no port picks a free one, which serverPort reads back for the probe address.
        QVERIFY(reachable.listen(QHostAddress::LocalHost));
        data::TDM dm;
        dm.create();
        setProbe(QStringLiteral("127.0.0.1:%1").arg(reachable.serverPort()));

        TOsnovnaForma window;
        installScreens(window);
        master::TOpcaForma f(&window);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto* oib = qobject_cast<QLineEdit*>(f.polje(QStringLiteral("OIB")));
        QVERIFY(oib);
        // Only OIB is filled in, so the check is expected to stop on the first empty required
        // field, here ULICA.
        oib->setText(QStringLiteral("12345678903"));

        // The script is created before the key press so that the message F12 shows is recorded in
        // script.texts().
        Poruka::Script script;
        oib->setFocus();
        QTest::keyClick(oib, Qt::Key_F12);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Polje je obavezan podatak. Molimo popunite.")});
        // QTRY_COMPARE polls, so a focus change that arrives through the event loop after the
        // message still counts.
        QTRY_COMPARE(QApplication::focusWidget(), f.polje(QStringLiteral("ULICA")));
        // The fields F12 stores were saved before the check, and TestniCIS follows the stored OIB.
        QVERIFY(!dm.testniCIS);
        // Reopening the table reads the row back from the database, which shows that the OIB
        // reached storage and not only the form.
        dm.OpcaTable->open();
        QCOMPARE(dm.OpcaTable->asString(QStringLiteral("OIB")), QStringLiteral("12345678903"));
    }
};

TARVEL_TEST_MAIN(TestPrijavaProstora)
#include "tst_prijavaprostora.moc"
