/*
 * Tests the file-dialog wrapper Datoteka in two ways. With the real QFileDialog, whenModal catches
 * the dialog, records what it shows, then types a name and presses Return or cancels. With a
 * Datoteka::Script, answers come from a queue and every question is logged. The fixture's
 * temporary folder supplies the directories and the file the dialogs point at.
 */
#include "app/datoteka.h"
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

using namespace tarvel::app;

class TstDatoteka : public QObject
{
    Q_OBJECT
    AppFixture fx;

    // What the dialog showed, copied out before it is answered.
    struct Seen
    {
        QString title;
        QStringList filters;
        QString suffix;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        QString directory;
        QStringList selected;
    };

    // Runs `dialog` while the real file dialog comes up; records it, then accepts it with `name` typed in
    // (empty: cancels it).
    Seen drive(const std::function<QString()>& dialog, const QString& name, QString* answer)
    {
        Seen seen;
        // Scheduled before dialog() runs, so the poll finds the dialog once its exec() is running.
        // Any other modal widget is closed so it cannot hold the test.
        whenModal([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) {
                w->close();
                return;
            }
            seen = {d->windowTitle(),  d->nameFilters(), d->defaultSuffix(),
                    d->acceptMode(),   d->fileMode(),    d->directory().absolutePath(),
                    d->selectedFiles()};
            if (name.isEmpty()) {
                d->reject();
                return;
            }
            // As the user does: the name typed into the dialog's name field, then Enter.
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(name);
            // Return accepts the dialog as a user's Enter would, so the default suffix is applied.
            QTest::keyClick(edit, Qt::Key_Return);
        });
        *answer = dialog();
        return seen;
    }

private Q_SLOTS:
    // The folder must exist for the save dialog to open there and for seen.directory to match.
    void initTestCase() { QDir().mkpath(fx.dir.filePath(QStringLiteral("xml"))); }

    // The program's older "Description|*.ext" filters reach the dialog as Qt's; a save dialog proposes
    // the file and adds the filter's extension to a name typed without one.
    void saveDialog_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("Qt form") << "XML (*.xml)" << QStringList{"XML (*.xml)"} << "xml";
        QTest::newRow("older form") << "XML|*.xml" << QStringList{"XML (*.xml)"} << "xml";
        // A description that already shows its pattern does not get it added a second time.
        QTest::newRow("older form with description")
            << "Excel radna knjiga (*.xlsx)|*.xlsx" << QStringList{"Excel radna knjiga (*.xlsx)"} << "xlsx";
    }
    void saveDialog()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QString, suffix);
        const QString folder = fx.dir.filePath(QStringLiteral("xml"));
        QString answer;
        const Seen seen = drive(
            [&] {
                return Datoteka::save(nullptr, QStringLiteral("Spremanje"),
                                      QDir(folder).filePath(QStringLiteral("OPZ-1.xml")), filter);
            },
            QStringLiteral("drugo"), &answer);
        QCOMPARE(seen.title, QStringLiteral("Spremanje"));
        QCOMPARE(seen.mode, QFileDialog::AcceptSave);
        QCOMPARE(seen.filters, shown);
        QCOMPARE(seen.suffix, suffix);
        QCOMPARE(seen.directory, QDir(folder).absolutePath());
        QCOMPARE(seen.selected, QStringList{QDir(folder).filePath(QStringLiteral("OPZ-1.xml"))});
        // "drugo", typed without an extension, comes back as "drugo.xml" or "drugo.xlsx" in the
        // proposed file's folder.
        QCOMPARE(answer, QDir(folder).filePath(QStringLiteral("drugo.") + suffix));
    }

    // An open dialog asks for an existing file and starts at the one given; cancelled, it answers empty.
    void openDialog()
    {
        // An empty file, so the ExistingFile dialog can preselect it.
        const QString existing = fx.dir.filePath(QStringLiteral("xml/certifikat.pfx"));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Preset to "-" so the empty result is shown to come from the cancel.
        QString answer = QStringLiteral("-");
        const Seen seen = drive(
            [&] {
                return Datoteka::open(nullptr, QStringLiteral("Izaberite datoteku s certifikatom"),
                                      QStringLiteral("PFX files (*.pfx)|*.pfx"), existing);
            },
            QString(), &answer);
        QCOMPARE(seen.title, QStringLiteral("Izaberite datoteku s certifikatom"));
        QCOMPARE(seen.mode, QFileDialog::AcceptOpen);
        QCOMPARE(seen.fileMode, QFileDialog::ExistingFile);
        QCOMPARE(seen.filters, QStringList{"PFX files (*.pfx)"});
        QCOMPARE(seen.selected, QStringList{existing});
        QVERIFY(answer.isEmpty());
    }

    // A script answers in order, records every dialog and cancels once it has no answer left.
    void script()
    {
        // While files exists, the calls below are answered from its queue; the empty second answer
        // acts as a cancel.
        Datoteka::Script files({QStringLiteral("/a.mdb"), QString()});
        QCOMPARE(Datoteka::open(nullptr, QStringLiteral("Prvi"), QStringLiteral("MDB files (*.mdb)|*.mdb"),
                                QStringLiteral("/baze")),
                 QStringLiteral("/a.mdb"));
        QCOMPARE(Datoteka::save(nullptr, QStringLiteral("Drugi"), QStringLiteral("/xml/x.xml"),
                                QStringLiteral("XML (*.xml)")),
                 QString());
        QCOMPARE(files.remaining(), 0);
        // The third call finds the queue empty: it logs a warning, returns empty, and is still
        // recorded.
        QTest::ignoreMessage(QtWarningMsg, "Datoteka: no scripted answer for \"Treći\"");
        QCOMPARE(Datoteka::save(nullptr, QStringLiteral("Treći"), QString(), QString()), QString());
        const QList<Datoteka::Question> asked = files.asked();
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0].kind, Datoteka::Kind::Open);
        QCOMPARE(asked[0].title, QStringLiteral("Prvi"));
        QCOMPARE(asked[0].proposed, QStringLiteral("/baze"));
        QCOMPARE(asked[0].filter, QStringLiteral("MDB files (*.mdb)|*.mdb"));
        QCOMPARE(asked[1].kind, Datoteka::Kind::Save);
        QCOMPARE(asked[1].proposed, QStringLiteral("/xml/x.xml"));
        // clear() empties the record; addAnswers refills the queue.
        files.clear();
        QVERIFY(files.asked().isEmpty());
        files.addAnswers({QStringLiteral("/b.xml")});
        QCOMPARE(files.remaining(), 1);
    }
};

TARVEL_TEST_MAIN(TstDatoteka)
#include "tst_datoteka.moc"
