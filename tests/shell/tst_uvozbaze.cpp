/*
 * Tests importing an older program's Jet database, both on first start through
 * uvoz::pokreniPriPrvomStartu and from the menu. Each test starts from an emptied program folder.
 * The fixture is a valid Jet file without the program's tables, so an import attempted with it
 * fails. Poruka::Script and Datoteka::Script supply the answers and record the messages and file
 * questions. The checks look at whether a database file appears and whether existing rows survive.
 */
#include "../app/fixture.h"
#include "app/datoteka.h"
#include "app/poruka.h"
#include "core/paths.h"
#include "data/tdm.h"
#include "shell/osnovnaforma.h"
#include "shell/uvozbaze.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSqlQuery>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::app;
using namespace tarvel::shell;

namespace {

// Hashes the whole file, giving an empty result when it cannot be opened. It is used to prove that
// the old file's bytes were not changed.
QByteArray sha256(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A real Jet file, but not one of the older program: it holds none of the program's tables.
const QString foreignJetFile = QStringLiteral(TARVEL_FIXTURES "/access/node-adodb.mdb");

} // namespace

class TestUvozBaze : public QObject
{
    Q_OBJECT
    AppFixture fixture;

private Q_SLOTS:
    void init()
    {
        QDir(Paths::programFolder()).removeRecursively();
        QDir().mkpath(Paths::file(QStringLiteral("baze")));
    }

    void firstStartWithoutOldFileDoesNothing()
    {
        Poruka::Script script;
        TOsnovnaForma window;
        uvoz::pokreniPriPrvomStartu(window);
        QVERIFY(script.texts().isEmpty());
        // Without an old file, no database is created either.
        QVERIFY(!QFileInfo::exists(Paths::databaseFile()));
    }

    void firstStartWithUnusableFileIsReportedAndLeavesNoDatabase()
    {
        const QString old = Paths::file(QStringLiteral("baze/FISKAL.MDB"));
        QVERIFY(QFile::copy(foreignJetFile, old));
        const QByteArray before = sha256(old);
        Poruka::Script script;
        TOsnovnaForma window;
        uvoz::pokreniPriPrvomStartu(window);
        // One message reports the failure, no database appears, and the old file keeps the same
        // bytes.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(!QFileInfo::exists(Paths::databaseFile()));
        QCOMPARE(sha256(old), before);
        QVERIFY(window.isVisible()); // the user saw the progress
        // The window was shown for the progress, and the progress bar is hidden again after the
        // failure.
        QVERIFY(!window.progressBar()->isVisible());
    }

    void firstStartWithExistingDatabaseImportsNothing()
    {
        QVERIFY(QFile::copy(foreignJetFile, Paths::file(QStringLiteral("baze/fiskal.mdb"))));
        {
            // The data module creates the database inside its own scope and is destroyed before
            // the import runs, so the database file already exists.
            data::TDM dm;
            dm.create();
        }
        Poruka::Script script;
        TOsnovnaForma window;
        uvoz::pokreniPriPrvomStartu(window);
        // An existing database is left alone with no message, even though an old file lies in the
        // baze folder.
        QVERIFY(script.texts().isEmpty());
    }

    void menuImport_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("messages");
        // An empty choice cancels the file question and nothing more is asked. Answering Ne to the
        // import question gives one message. Answering yes gives a second message, because the
        // file lacks the program's tables.
        QTest::newRow("file question cancelled") << QString() << QList<bool>{} << 0;
        QTest::newRow("import question answered Ne") << foreignJetFile << QList<bool>{false} << 1;
        QTest::newRow("file without the program's tables") << foreignJetFile << QList<bool>{true} << 2;
    }

    void menuImport()
    {
        QFETCH(QString, chosen);
        QFETCH(QList<bool>, answers);
        QFETCH(int, messages);
        data::TDM dm;
        dm.create();
        dm.KupciTable->open();
        dm.KupciTable->append();
        dm.KupciTable->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("12345678903"));
        dm.KupciTable->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Kupac d.o.o."));
        dm.KupciTable->post();

        TOsnovnaForma window;
        window.attachDataModule();
        Datoteka::Script files({chosen});
        Poruka::Script script(answers);
        window.menuAction(QStringLiteral("Uvoz stare baze podataka"))->trigger();
        // The file question is asked once, with the menu's title, and proposes the baze folder.
        QCOMPARE(files.asked().size(), 1);
        QCOMPARE(files.asked()[0].title, QStringLiteral("Uvoz baze podataka"));
        QCOMPARE(files.asked()[0].proposed, Paths::file(QStringLiteral("baze")));
        QCOMPARE(script.texts().size(), messages);
        // A remaining count of 0 means every prepared answer was consumed.
        QCOMPARE(script.remaining(), 0);

        // Querying the connection directly shows that the customer row written before is still
        // there and is the only one, in every row of the table.
        QSqlQuery q(dm.connection());
        QVERIFY(q.exec(QStringLiteral("SELECT NAZIV_KOM FROM KUPCI")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Kupac d.o.o."));
        QVERIFY(!q.next());
    }
};

TARVEL_TEST_MAIN(TestUvozBaze)
#include "tst_uvozbaze.moc"
