// "Servis" -> "Prijenos baze na poslužitelj" driven as a user does: the window's fields typed in, the
// copy onto a server this test starts (scripts/with-postgres.sh), the report read.
#include "../app/fixture.h"
#include "../servers/postgresql.h"
#include "app/poruka.h"
#include "core/paths.h"
#include "data/dialect.h"
#include "data/store.h"
#include "data/tdm.h"
#include "shell/osnovnaforma.h"
#include "shell/prijenosforma.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::app;
using namespace tarvel::shell;

namespace {

// Finds a line edit by object name, selects its text and types over it, so the field ends up
// holding exactly text whatever it held before. QVERIFY in a void helper returns only from the
// helper, and the failure is still recorded.
void type(QWidget* dialog, const char* field, const QString& text)
{
    auto* e = dialog->findChild<QLineEdit*>(QString::fromLatin1(field));
    QVERIFY(e);
    e->selectAll();
    QTest::keyClicks(e, text);
}

} // namespace

class TestPrijenos : public QObject
{
    Q_OBJECT
    AppFixture fixture;

private Q_SLOTS:
    void init()
    {
        QDir(Paths::programFolder()).removeRecursively();
        QDir().mkpath(Paths::file(QStringLiteral("baze")));
        useTestServer();
        data::StoreSettings().write(); // the folder works on its file until the move
        data::TDM::setExecutableFileTime(1);
    }
    // std::nullopt clears the fixed file time set in init. Qt runs cleanup after every test
    // function, including one that failed.
    void cleanup() { data::TDM::setExecutableFileTime(std::nullopt); }

    void movesTheFileAndSwitches_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty database")
            << testServer()->database << true << QStringLiteral("prenesena na poslužitelj");
        QTest::newRow("no such database")
            << QStringLiteral("nepostojeca") << false << QStringLiteral("nije dostupan");
    }

    void movesTheFileAndSwitches()
    {
        QFETCH(QString, database);
        QFETCH(bool, moved);
        QFETCH(QString, said);
        data::TDM dm;
        dm.create();
        // One customer row is written to the file before the move, so the test can later check
        // that the same row is seen on whichever store is current.
        dm.KupciTable->open();
        dm.KupciTable->append();
        dm.KupciTable->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("12345678903"));
        dm.KupciTable->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Čačak d.o.o."));
        dm.KupciTable->post();

        TOsnovnaForma w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto server = *testServer();
        // The handler is registered before the menu action because the transfer dialog is modal
        // and trigger() does not return while it is open.
        whenModal([&](QWidget* d) {
            type(d, "posluzitelj", server.host);
            type(d, "port", QString::number(server.port));
            type(d, "naziv", database);
            type(d, "korisnik", server.user);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("prenesi")), Qt::LeftButton);
        });
        Poruka::Script script;
        w.menuAction(QStringLiteral("Prijenos baze na poslužitelj"))->trigger();
        // There is exactly one message, the report, whether the move succeeded or failed.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts().first().contains(said), qPrintable(script.texts().first()));
        // Both the stored setting and the live connection's dialect must match the outcome: server
        // and PostgreSQL when moved, the file otherwise.
        QCOMPARE(data::StoreSettings::read().server(), moved);
        QCOMPARE(data::Dialect::of(dm.connection()).postgres(), moved);
        // The program works on at once, on the server or still on its file, with the same rows.
        dm.KupciTable->open();
        // refresh re-reads the rows through the connection that is current now.
        dm.KupciTable->refresh();
        QCOMPARE(dm.KupciTable->recordCount(), 1);
        QCOMPARE(dm.KupciTable->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Čačak d.o.o."));
        // This supplies a true answer for a question raised while the window closes.
        Poruka::Script yes({true});
        w.close();
    }
};

TARVEL_TEST_MAIN(TestPrijenos)
#include "tst_prijenos.moc"
