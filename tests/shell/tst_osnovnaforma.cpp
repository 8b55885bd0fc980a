/*
 * Drives the main window TOsnovnaForma through Qt Test against a database built by TDM. One window
 * and one TDM are created in initTestCase and shared by every slot, which run in declaration
 * order. Message boxes are answered by Poruka::Script objects and real modal dialogs by whenModal
 * handlers queued before the click that opens them. The status timer's ticks are forced one at a
 * time through tick(). Slots clear the openers they set, stop the status timer and close the
 * tables they open, so the next slot starts from the same window state.
 */
#include "../app/fixture.h"
#include "app/idlewatcher.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"
#include "receivables/komitentiforma.h"
#include "shell/osnovnaforma.h"
#include "shell/screens.h"
#include "shell/startup.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::app;
using namespace tarvel::shell;
using data::TDM;

namespace {
// The exact question asked by every way of closing the main window: the close button, "Kraj rada"
// and the final close in cleanupTestCase. Keeping it in one place lets each check compare the
// recorded message texts against the same string.
const QString CloseQuestion = QStringLiteral("Dali stvarno izlazite iz programa ?");
}

// Test class whose private slots QtTest runs as test functions, in the order they are declared.
// Each slot reaches the main window and the data module through the two shared pointers set up in
// initTestCase.
class TstOsnovnaForma : public QObject
{
    Q_OBJECT
    AppFixture fx;
    TDM* dm = nullptr;
    TOsnovnaForma* w = nullptr;

    // Writes one column of OPCI through the shared table object rather than plain SQL, so the same
    // posting path is used as in the program itself.
    void setOpci(const QString& column, const QVariant& value)
    {
        data::TableObject* t = dm->OpcaTable;
        // The table's open state is remembered so a caller that already had OPCI open keeps it
        // open, and one that had it closed finds it closed again.
        const bool wasOpen = t->active();
        if (!wasOpen)
            t->open();
        // An empty OPCI gets its row appended; otherwise the existing row is put into edit, so
        // repeated calls change that row instead of adding more.
        if (t->isEmpty())
            t->append();
        else
            t->edit();
        t->setValue(column, value);
        t->post();
        if (!wasOpen)
            t->close();
    }

    QString opci(const QString& column)
    {
        // Reads the column straight from the database, so it reports what was actually posted, not
        // what a table object holds in memory. The column name is pasted into the SQL text, so
        // only fixed column names are passed in.
        return data::scalar(dm->connection(), QStringLiteral("SELECT %1 FROM OPCI").arg(column)).toString();
    }

    // One status tick, run at once; returns when the probe has answered.
    bool tick()
    {
        // The spy is created before the timer starts, so a tick that fires and answers quickly is
        // not missed. wait() returns false if no statusTicked arrives within 3000 ms.
        QSignalSpy spy(w, &TOsnovnaForma::statusTicked);
        // An interval of 0 makes the next status tick run as soon as the event loop turns, instead
        // of after the usual 6000 or 60000 ms.
        w->startStatusTimer(0);
        return spy.wait(3000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        dm = new TDM;
        dm->create();
        QSqlQuery q(dm->connection());
        // Two parties with tax numbers; operatorSignIn later finds them by POR_BROJ in the
        // register and signs them in as operators.
        QVERIFY(q.exec(
            QStringLiteral("INSERT INTO KOMINT (NAZIV_KOM, POR_BROJ) VALUES ('Ana Anić', '12345678903')")));
        QVERIFY(q.exec(
            QStringLiteral("INSERT INTO KOMINT (NAZIV_KOM, POR_BROJ) VALUES ('Ivo Ivić', '98765432106')")));
        // Gives the firm a real name, so the invoice button opens the invoice book and not the
        // general-data form.
        setOpci(QStringLiteral("NAZIV"), QStringLiteral("Firma d.o.o."));
        dm->readSharedValues();
        // readSharedValues leaves OPCI to the caller; closing it here lets operatorSignIn check
        // that sign-in leaves the table inactive.
        dm->OpcaTable->close();
        w = new TOsnovnaForma;
        // The shared values are applied before show, so the window is exposed with them already in
        // place.
        w->applySharedValues();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    void cleanupTestCase()
    {
        {
            // The window asks the close question; the scripted yes answers it, so close() goes
            // through. The script's scope ends before the window is deleted.
            Poruka::Script yes({true});
            w->close();
        }
        // The window is deleted before the data module it reads from.
        delete w;
        delete dm;
    }

    void fixedFormatsAndFolders()
    {
        // An English default is set first, so the comparisons below only pass if fixFormats
        // overrides the decimal and group separators. For example, 1234.5 with two decimals comes
        // out as "1.234,50".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fixFormats();
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        QCOMPARE(QLocale().groupSeparator(), QStringLiteral("."));
        QCOMPARE(QLocale().toString(1234.5, 'f', 2), QStringLiteral("1.234,50"));
        // The working folders are created under Paths, and each named subfolder must exist as a
        // directory afterwards.
        QVERIFY(createWorkingFolders());
        for (const char* name : {"xml", "xml_out", "xml_in", "tecaj"})
            QVERIFY(QFileInfo(Paths::file(QLatin1String(name))).isDir());
    }

    // Qt's own dialogs speak Croatian: the standard buttons of a dialog box, the file dialog.
    void qtDialogsInCroatian()
    {
        // Once the Qt translation is loaded, the Cancel button's text, with the mnemonic ampersand
        // removed, must read "Odustani". The file dialog label must differ from its English
        // source.
        QVERIFY(loadQtTranslation());
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Odustani"));
        QVERIFY(QCoreApplication::translate("QFileDialog", "File &name:") != QLatin1String("File &name:"));
    }

    void captions()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("Evidencija računa i naplate"));
        QCOMPARE(w->objectName(), QStringLiteral("OsnovnaForma"));
        QStringList shown;
        // Only buttons with text are collected, so icon-only tool buttons do not enter the
        // comparison.
        for (QToolButton* b : w->findChildren<QToolButton*>())
            if (!b->text().isEmpty())
                shown << b->text();
        // The texts are sorted by each button's x position, so the list compares the left-to-right
        // order on the toolbar and not the order of findChildren.
        std::sort(shown.begin(), shown.end(), [this](const QString& a, const QString& b) {
            return w->button(a)->x() < w->button(b)->x();
        });
        QCOMPARE(shown, (QStringList{"Izrada računa", "Zaduženja", "Naplata", "Pregledi", "OPZ-STAT-1",
                                     "Prijava operatera", "Kupci i kartice", "Kraj rada"}));
        // "Kraj rada" sits at the right edge.
        QVERIFY(w->button(QStringLiteral("Kraj rada"))->geometry().right() > w->width() - 40);
        // These are the states before the first status tick and before any operator has signed in.
        QCOMPARE(w->serviceLabel()->text(), QStringLiteral("Spajanje na CIS PU ....."));
        QVERIFY(!w->serviceLabel()->font().bold());
        QCOMPARE(w->operatorLabel()->toolTip(), QStringLiteral("Kliknite za promjenu operatera"));
        QCOMPARE(w->operatorLabel()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(w->rightPanel()->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!w->progressBar()->isVisible());
        QVERIFY(w->idleLabel()->text().isEmpty());
        QCOMPARE(w->operatorLabel()->text(), QStringLiteral("Operater: Molim prijavite operatera !"));
    }

    void menus()
    {
        QMenu* azuriranje = w->menu(QStringLiteral("Ažuriranje"));
        QMenu* servis = w->menu(QStringLiteral("Servis"));
        QVERIFY(azuriranje && servis);
        QStringList items;
        // Separators are recorded as "-" so the comparison also checks where the menu is divided.
        for (QAction* a : azuriranje->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items,
                 (QStringList{"Opći podaci", "-", "Cjenik", "-", "Poštanski brojevi", "-", "Operateri"}));
        items.clear();
        for (QAction* a : servis->actions())
            items << a->text();
        QCOMPARE(items,
                 (QStringList{"Provjera baze podataka", "Uvoz stare baze podataka",
                              "Prijenos baze na poslužitelj", "eIzvještavanje o naplati", "O programu"}));
        // Each menu is popped up and waited for, because actionGeometry only gives laid-out
        // heights once the menu has been shown.
        for (QMenu* m : {azuriranje, servis}) {
            m->popup(w->mapToGlobal(QPoint(10, 10)));
            QVERIFY(QTest::qWaitForWindowExposed(m));
            for (QAction* a : m->actions()) {
                if (a->isSeparator())
                    continue;
                // Every real item is 42 pixels high and has an icon; separators are skipped
                // because they have neither.
                QCOMPARE(m->actionGeometry(a).height(), 42);
                QVERIFY(!a->icon().isNull());
            }
            QCOMPARE(m->palette().color(QPalette::Window), QColor(242, 247, 215));
            m->hide();
        }
    }

    // Without the screens of later parts their controls are disabled; an opener enables its control.
    void openersEnable()
    {
        // With no opener set, the screen controls start disabled, while closing, the database
        // check and the about item work without any opener.
        QVERIFY(!w->button(QStringLiteral("Zaduženja"))->isEnabled());
        QVERIFY(!w->menuAction(QStringLiteral("Cjenik"))->isEnabled());
        QVERIFY(!w->button(QStringLiteral("Prijava operatera"))->isEnabled());
        QVERIFY(w->button(QStringLiteral("Kraj rada"))->isEnabled());
        QVERIFY(w->menuAction(QStringLiteral("Provjera baze podataka"))->isEnabled());
        QVERIFY(w->menuAction(QStringLiteral("O programu"))->isEnabled());

        QStringList opened;
        // The opener receives the main window as its parent; the list records the order in which
        // the openers ran.
        w->setOpener(Ekran::Zaduzenja, [&](QWidget* parent) {
            QCOMPARE(parent, w);
            opened << QStringLiteral("zaduženja");
        });
        w->setOpener(Ekran::Naplata, [&](QWidget*) { opened << QStringLiteral("naplata"); });
        w->setOpener(Ekran::Cjenik, [&](QWidget*) { opened << QStringLiteral("cjenik"); });
        QVERIFY(w->button(QStringLiteral("Zaduženja"))->isEnabled());
        QTest::mouseClick(w->button(QStringLiteral("Zaduženja")), Qt::LeftButton);
        QTest::mouseClick(w->button(QStringLiteral("Naplata")), Qt::LeftButton);
        w->menuAction(QStringLiteral("Cjenik"))->trigger();
        QCOMPARE(opened, (QStringList{"zaduženja", "naplata", "cjenik"}));
        // Passing an empty function removes the opener and disables its control again.
        w->setOpener(Ekran::Zaduzenja, {});
        w->setOpener(Ekran::Naplata, {});
        QVERIFY(!w->button(QStringLiteral("Zaduženja"))->isEnabled());
    }

    void closeConfirmation()
    {
        {
            // Answering no makes close() return false and keeps the window visible; the script
            // records the single question that was asked.
            Poruka::Script no({false});
            QVERIFY(!w->close());
            QVERIFY(w->isVisible());
            QCOMPARE(no.texts(), QStringList{CloseQuestion});
        }
        {
            // "Kraj rada" asks the same.
            Poruka::Script no({false});
            QTest::mouseClick(w->button(QStringLiteral("Kraj rada")), Qt::LeftButton);
            QVERIFY(w->isVisible());
            QCOMPARE(no.texts(), QStringList{CloseQuestion});
        }
        {
            // The real dialog: Esc keeps the program.
            whenModal([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
            // No script is active here, so the real message box appears, and the queued Escape
            // dismisses it as a refusal.
            QVERIFY(!w->close());
            QVERIFY(w->isVisible());
        }
        {
            // Only a yes lets the window close; closing is also what writes its placement to the
            // settings.
            Poruka::Script yes({true});
            QVERIFY(w->close());
            QVERIFY(!w->isVisible());
            QCOMPARE(yes.texts(), QStringList{CloseQuestion});
        }
        // Placement was stored under the window's name.
        QSettings s(QStringLiteral("Sevrit"), QStringLiteral("Kesvan"));
        // After a close, the geometry is stored under the window's object name, "OsnovnaForma".
        QVERIFY(!s.value(QStringLiteral("OsnovnaForma/geometry")).toByteArray().isEmpty());
        // The shared window is shown again because the later slots need it visible.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    void placement()
    {
        // The first window is given a distinct geometry and closed with a yes, so its placement is
        // stored under the shared object name.
        TOsnovnaForma first;
        first.setGeometry(60, 70, 1150, 700);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        {
            Poruka::Script yes({true});
            QVERIFY(first.close());
        }
        TOsnovnaForma second;
        // A new window with the same object name gets the stored geometry back, here 1150 by 700.
        QVERIFY(WindowPlacement::restore(&second));
        QCOMPARE(second.size(), QSize(1150, 700));
        QWidget unnamed;
        // A widget with no object name has no settings key, so restore reports false.
        QVERIFY(!WindowPlacement::restore(&unnamed));
    }

    void dayAndDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("Monday") << QDate(2024, 12, 9) << "Ponedjeljak, 09.12.2024";
        QTest::newRow("Tuesday") << QDate(2024, 12, 10) << "Utorak, 10.12.2024";
        QTest::newRow("Wednesday") << QDate(2024, 12, 11) << "Srijeda, 11.12.2024";
        // Each row pairs one weekday with the text dayAndDate must produce, weekday name first,
        // then the date as dd.MM.yyyy. The rows cover a whole week.
        QTest::newRow("Thursday") << QDate(2024, 12, 12) << QStringLiteral("Četvrtak, 12.12.2024");
        QTest::newRow("Friday") << QDate(2024, 12, 13) << "Petak, 13.12.2024";
        QTest::newRow("Saturday") << QDate(2024, 12, 14) << "Subota, 14.12.2024";
        QTest::newRow("Sunday") << QDate(2024, 12, 15) << "Nedjelja, 15.12.2024";
    }
    void dayAndDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(TOsnovnaForma::dayAndDate(date), text);
    }

    void rightPanelOnShow()
    {
        // With the clock fixed, showing a window fills the right panel with that day and date at
        // once, before any status tick.
        Clock::setFixed(QDateTime(QDate(2024, 12, 9), QTime(10, 0)));
        TOsnovnaForma other;
        other.show();
        QCOMPARE(other.rightPanel()->text(), QStringLiteral("Ponedjeljak, 09.12.2024"));
        // An empty QDateTime releases the fixed clock, so later slots read real time. The script
        // below answers the close question of this second window.
        Clock::setFixed(QDateTime());
        Poruka::Script yes({true});
        other.close();
    }

    // The probe against a local listener and against the same port closed.
    void statusProbe()
    {
        // Listening on port 0 lets the system choose a free local port, which the probe is then
        // aimed at.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        w->setProbeTarget(QStringLiteral("127.0.0.1"), port);
        dm->testniCIS = false;

        // A reachable target shows "CIS PU aktivan", marks the service as reachable and sets the
        // timer to 6000 ms.
        QVERIFY(tick());
        QCOMPARE(w->serviceLabel()->text(), QStringLiteral("CIS PU aktivan"));
        QVERIFY(w->serviceReachable());
        QVERIFY(w->statusTimer()->isActive());
        QCOMPARE(w->statusTimer()->interval(), 6000);

        // With the listener closed, the same probe fails and the timer backs off to 60000 ms.
        server.close();
        QVERIFY(tick());
        QCOMPARE(w->serviceLabel()->text(), QStringLiteral("CIS PU neaktivan"));
        QVERIFY(!w->serviceReachable());
        QCOMPARE(w->statusTimer()->interval(), 60000);

        // The listener is reopened on the same port. With testniCIS set, the reachable text gains
        // a "DEMO" prefix and the interval returns to 6000 ms.
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        dm->testniCIS = true;
        QVERIFY(tick());
        QCOMPARE(w->serviceLabel()->text(), QStringLiteral("DEMO CIS PU aktivan"));
        QCOMPARE(w->statusTimer()->interval(), 6000);
        dm->testniCIS = false;
        // The timer is stopped so it does not fire on its own during later slots.
        w->statusTimer()->stop();
    }

    void rotation()
    {
        // The probe is aimed at local port 1, so these ticks do not depend on statusProbe's
        // listener.
        w->setProbeTarget(QStringLiteral("127.0.0.1"), 1);
        const QStringList expected = {QStringLiteral("Evidencija računa i naplate"),
                                      QStringLiteral("Tarvelwin integrirani poslovni sustav"),
                                      TOsnovnaForma::MakerNotice};
        // Find where the rotation stands, then follow two whole turns.
        QVERIFY(tick());
        // The starting text is found first, because earlier ticks have already moved the rotation.
        int at = int(expected.indexOf(w->rightPanel()->text()));
        QVERIFY(at >= 0);
        // Six ticks are two full turns of the three texts. For example, starting at index 2, tick
        // 1 expects (2+1)%3 = 0 and tick 4 expects (2+4)%3 = 0 again.
        for (int i = 1; i <= 6; ++i) {
            // The idle label is filled before each tick so the check can see that every tick
            // clears it.
            w->idleLabel()->setText(QStringLiteral("Čekam 3 sek"));
            QVERIFY(tick());
            QCOMPARE(w->rightPanel()->text(), expected.at((at + i) % 3));
            QVERIFY(w->idleLabel()->text().isEmpty());
        }
        w->statusTimer()->stop();
    }

    void companionMode()
    {
        // Openers are set first, so the controls are disabled only because of companion mode,
        // which takes effect on the next tick.
        w->setOpener(Ekran::Kupci, [](QWidget*) {});
        w->setOpener(Ekran::Cjenik, [](QWidget*) {});
        w->setProbeTarget(QStringLiteral("127.0.0.1"), 1);
        dm->companionMode = true;
        QVERIFY(tick());
        QVERIFY(!w->button(QStringLiteral("Kupci i kartice"))->isVisible());
        QVERIFY(!w->button(QStringLiteral("Kupci i kartice"))->isEnabled());
        QVERIFY(!w->menuAction(QStringLiteral("Cjenik"))->isEnabled());
        dm->companionMode = false;
        QVERIFY(tick());
        QVERIFY(w->button(QStringLiteral("Kupci i kartice"))->isVisible());
        QVERIFY(w->button(QStringLiteral("Kupci i kartice"))->isEnabled());
        QVERIFY(w->menuAction(QStringLiteral("Cjenik"))->isEnabled());
        w->statusTimer()->stop();
        w->setOpener(Ekran::Kupci, {});
        w->setOpener(Ekran::Cjenik, {});
    }

    void izradaRacuna()
    {
        QStringList opened;
        w->setOpener(Ekran::KnjigaRacuna, [&](QWidget*) { opened << QStringLiteral("knjiga"); });
        w->setOpener(Ekran::OpciPodaci, [&](QWidget*) { opened << QStringLiteral("opći"); });
        // The placeholder name counts as unfilled: a notice appears and the general-data form
        // opens instead of the invoice book.
        setOpci(QStringLiteral("NAZIV"), QStringLiteral("Upišite naziv firme"));
        {
            Poruka::Script s;
            QTest::mouseClick(w->button(QStringLiteral("Izrada računa")), Qt::LeftButton);
            QCOMPARE(s.texts(), QStringList{QStringLiteral(
                                    "Prije početka izrade računa morate prvo popuniti opće podatke.")});
            QCOMPARE(s.kinds(), QList<Poruka::Kind>{Poruka::Kind::Notice});
        }
        QCOMPARE(opened, QStringList{QStringLiteral("opći")});
        opened.clear();
        // A prefix of the placeholder is a real name: no message appears and the invoice book
        // opens.
        setOpci(QStringLiteral("NAZIV"), QStringLiteral("Upišit"));
        {
            Poruka::Script s;
            QTest::mouseClick(w->button(QStringLiteral("Izrada računa")), Qt::LeftButton);
            QVERIFY(s.texts().isEmpty());
        }
        QCOMPARE(opened, QStringList{QStringLiteral("knjiga")});
        opened.clear();
        // A name of only spaces also counts as unfilled, so one message appears and the
        // general-data form opens.
        setOpci(QStringLiteral("NAZIV"), QStringLiteral("  "));
        {
            Poruka::Script s;
            QTest::mouseClick(w->button(QStringLiteral("Izrada računa")), Qt::LeftButton);
            QCOMPARE(s.texts().size(), 1);
        }
        QCOMPARE(opened, QStringList{QStringLiteral("opći")});
        setOpci(QStringLiteral("NAZIV"), QStringLiteral("Firma d.o.o."));
        w->setOpener(Ekran::KnjigaRacuna, {});
        w->setOpener(Ekran::OpciPodaci, {});
    }

    // The sign-in the program wires: the operator register over KOMINT, the choice stored in OPCI.
    void operatorSignIn()
    {
        QString answer;
        QString seenTable;
        int calls = 0;
        // The handler has to be queued before each click, because the register opens modally and
        // the click does not return until the register closes.
        auto answerRegister = [&] {
            whenModal([&](QWidget* m) {
                ++calls;
                auto* reg = qobject_cast<receivables::TKomitentiForma*>(m);
                QVERIFY(reg);
                seenTable = reg->table()->tableName();
                auto* grid = m->findChild<QTableView*>(QStringLiteral("grid"));
                QVERIFY(grid);
                // An empty answer leaves the register with Escape, without choosing anyone.
                if (answer.isEmpty()) {
                    QTest::keyClick(grid, Qt::Key_Escape);
                    return;
                }
                // The wanted party is found by tax number, and Return picks the current row.
                QVERIFY(reg->table()->locate(QStringLiteral("POR_BROJ"), answer));
                QTest::keyClick(grid, Qt::Key_Return);
            });
        };
        // Sign-in starts out unwired, so the button is disabled until installScreens wires it.
        w->setOperatorSignIn({});
        QVERIFY(!w->button(QStringLiteral("Prijava operatera"))->isEnabled());
        // installScreens wires the real screens and sign-in; the loop at the end of this slot
        // removes every opener it set.
        installScreens(*w);
        QVERIFY(w->button(QStringLiteral("Prijava operatera"))->isEnabled());

        answer = QStringLiteral("12345678903");
        answerRegister();
        QTest::mouseClick(w->button(QStringLiteral("Prijava operatera")), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QCOMPARE(seenTable, QStringLiteral("KOMINT"));
        QCOMPARE(opci(QStringLiteral("OIB_OP")), QStringLiteral("12345678903"));
        QCOMPARE(w->operatorLabel()->text(), QStringLiteral("Operater: Ana Anić"));
        QCOMPARE(dm->operatorOib, QStringLiteral("12345678903"));
        QVERIFY(!dm->OpcaTable->active());

        // Leaving the register without choosing changes nothing.
        answer.clear();
        answerRegister();
        // Clicking the operator label opens the same register as the button does.
        QTest::mouseClick(w->operatorLabel(), Qt::LeftButton); // the label signs in too
        QCOMPARE(calls, 2);
        QCOMPARE(opci(QStringLiteral("OIB_OP")), QStringLiteral("12345678903"));
        QCOMPARE(w->operatorLabel()->text(), QStringLiteral("Operater: Ana Anić"));
        QVERIFY(!dm->OpcaTable->active());

        // A later start reads the same operator.
        dm->readSharedValues();
        dm->OpcaTable->close();
        QCOMPARE(dm->operatorLabelText, QStringLiteral("Operater: Ana Anić"));

        // A write that fails is cancelled: the old operator stays, in the database and on the label.
        QSqlQuery q(dm->connection());
        // The SQLite trigger aborts every update of OPCI with the message "disk full", so storing
        // the chosen operator fails.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON OPCI "
                                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
        answer = QStringLiteral("98765432106");
        answerRegister();
        {
            Poruka::Script s;
            QTest::mouseClick(w->button(QStringLiteral("Prijava operatera")), Qt::LeftButton);
            // The failure shows exactly one message, and that message carries the database's error
            // text.
            QCOMPARE(s.texts().size(), 1);
            QVERIFY2(s.texts()[0].contains(QStringLiteral("disk full")), qPrintable(s.texts()[0]));
        }
        QCOMPARE(calls, 3);
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        QCOMPARE(opci(QStringLiteral("OIB_OP")), QStringLiteral("12345678903"));
        QCOMPARE(w->operatorLabel()->text(), QStringLiteral("Operater: Ana Anić"));
        QCOMPARE(dm->operatorOib, QStringLiteral("12345678903"));
        // After the failed write the table is closed again and nothing is left in edit.
        QVERIFY(!dm->OpcaTable->active()); // closed again, nothing left in edit
        w->setOperatorSignIn({});
        for (Ekran e :
             {Ekran::KnjigaRacuna, Ekran::Zaduzenja, Ekran::Naplata, Ekran::Izvjestaji, Ekran::Opz,
              Ekran::Kupci, Ekran::OpciPodaci, Ekran::Cjenik, Ekran::PostanskiBrojevi, Ekran::Operateri})
            w->setOpener(e, {});
    }

    // The registers are reached without pointing any shared table object elsewhere, also when a visit
    // ends in an error.
    void partyTablesStayPut()
    {
        QStringList seen;
        // The names of both shared party tables are recorded at the moment each opener runs.
        auto tables = [&] { seen << dm->KomitentiTable->tableName() << dm->KupciTable->tableName(); };
        w->setOpener(Ekran::Kupci, [&](QWidget*) {
            tables();
            dm->KupciTable->open();
            // The opener opens a table and then throws; the error's text is shown as the only
            // message, and the opened table is closed at the end of this slot.
            throw TarvelError(ErrorKind::Other, QStringLiteral("prekid"));
        });
        w->setOpener(Ekran::Operateri, [&](QWidget*) { tables(); });
        {
            Poruka::Script s;
            QTest::mouseClick(w->button(QStringLiteral("Kupci i kartice")), Qt::LeftButton);
            QCOMPARE(s.texts(), QStringList{QStringLiteral("prekid")});
        }
        // Even after the throw, both table objects still point at their own tables.
        QCOMPARE(dm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));
        QCOMPARE(dm->KupciTable->tableName(), QStringLiteral("KUPCI"));
        w->menuAction(QStringLiteral("Operateri"))->trigger();
        QCOMPARE(seen, (QStringList{"KOMINT", "KUPCI", "KOMINT", "KUPCI"}));
        dm->KupciTable->close();
        w->setOpener(Ekran::Kupci, {});
        w->setOpener(Ekran::Operateri, {});
    }

    // 60 seconds without input: the open tables are read again and keep their current rows.
    void idleRefresh()
    {
        QSqlQuery q(dm->connection());
        // Six invoices and two customers give the refresh rows to keep its place among.
        for (int i = 1; i <= 6; ++i)
            QVERIFY(
                q.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC, UKIZNOS) VALUES ('%1/1/1', %1)").arg(i)));
        for (const char* oib : {"11111111119", "22222222226"})
            QVERIFY(q.exec(QStringLiteral("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES ('%1', 'Kupac')")
                               .arg(QLatin1String(oib))));
        // finish() releases the insert query before the table objects read the same tables.
        q.finish();
        dm->FiskalTable->open();
        // The current row's key, number, party and customer are remembered here so each can be
        // compared after the refresh.
        dm->FiskalTable->moveTo(3);
        const qint64 key = dm->FiskalTable->currentKey();
        const QString number = dm->FiskalTable->asString(QStringLiteral("BR_RAC"));
        dm->KomitentiTable->open();
        dm->KomitentiTable->moveTo(1);
        const QString party = dm->KomitentiTable->asString(QStringLiteral("POR_BROJ"));
        dm->KupciTable->open();
        dm->KupciTable->last();
        const QString customer = dm->KupciTable->asString(QStringLiteral("POR_BROJ"));
        const int customers = dm->KupciTable->recordCount();

        // A row written meanwhile by another workstation shows after the refresh.
        {
            // A second connection to the same SQLite file stands in for another workstation. Its
            // row is not seen until the tables are read again.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(Paths::databaseFile());
            QVERIFY(other.open());
            QSqlQuery o(other);
            QVERIFY(o.exec(QStringLiteral("INSERT INTO FISKAL (BR_RAC) VALUES ('7/1/1')")));
            QVERIFY(o.exec(
                QStringLiteral("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES ('00000000001', 'Novi')")));
            o.finish();
            other.close();
        }
        // The connection is removed only after its QSqlDatabase and QSqlQuery have gone out of
        // scope, as Qt requires.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(dm->FiskalTable->recordCount(), 6);

        IdleWatcher* iw = IdleWatcher::instance();
        qint64 idleMs = 0;
        // The injected idle source lets the test set the idle time directly instead of waiting it
        // out.
        iw->setIdleSource([&idleMs] { return idleMs; });
        QSignalSpy refreshed(iw, &IdleWatcher::refreshed);

        iw->start();
        QVERIFY(iw->isRunning());
        idleMs = 59400;
        // 59400 ms is shown in whole seconds, 59, and is still below the 60-second threshold, so
        // no refresh happens.
        QTRY_COMPARE_WITH_TIMEOUT(w->idleLabel()->text(), QStringLiteral("Čekam 59 sek"), 2000);
        QCOMPARE(refreshed.count(), 0);

        // At 60000 ms one tick refreshes the tables: the new invoice shows (7 rows), while the
        // current key, the sort and the open tables' rows stay as they were.
        idleMs = 60000;
        iw->tick();
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(w->idleLabel()->text(), QStringLiteral("Spremam"));
        QCOMPARE(dm->FiskalTable->recordCount(), 7);
        QCOMPARE(dm->FiskalTable->currentKey(), key);
        QCOMPARE(dm->FiskalTable->asString(QStringLiteral("BR_RAC")), number);
        QCOMPARE(dm->FiskalTable->sort(), QStringLiteral("AUTOKEY"));
        QVERIFY(dm->KomitentiTable->active());
        QCOMPARE(dm->KomitentiTable->asString(QStringLiteral("POR_BROJ")), party);
        QVERIFY(dm->KupciTable->active());
        QCOMPARE(dm->KupciTable->recordCount(), customers + 1);
        QCOMPARE(dm->KupciTable->asString(QStringLiteral("POR_BROJ")), customer);
        QVERIFY(dm->isOpen());

        // The second tick of the same second does not read everything again.
        idleMs = 60500;
        iw->tick();
        QCOMPARE(refreshed.count(), 1);
        idleMs = 61000;
        iw->tick();
        QCOMPARE(w->idleLabel()->text(), QStringLiteral("Čekam 61 sek"));
        // Under one second of idle time the label is cleared.
        idleMs = 400;
        iw->tick();
        QVERIFY(w->idleLabel()->text().isEmpty());

        // A row being edited is kept as it is.
        dm->OpcaTable->open();
        // A row left in edit keeps its state and its unsaved value through a refresh.
        dm->OpcaTable->edit();
        dm->OpcaTable->setValue(QStringLiteral("MJESTO"), QStringLiteral("Zagreb"));
        idleMs = 60000;
        iw->tick();
        QCOMPARE(refreshed.count(), 2);
        QCOMPARE(dm->OpcaTable->state(), data::TableObject::State::Edit);
        QCOMPARE(dm->OpcaTable->asString(QStringLiteral("MJESTO")), QStringLiteral("Zagreb"));
        QCOMPARE(dm->FiskalTable->currentKey(), key);
        dm->OpcaTable->cancel();
        dm->OpcaTable->close();

        // An entry window stops the count while it is used; the label clears instead of freezing.
        idleMs = 3200;
        iw->tick();
        QCOMPARE(w->idleLabel()->text(), QStringLiteral("Čekam 3 sek"));
        iw->stop();
        QVERIFY(!iw->isRunning());
        QCOMPARE(w->idleLabel()->text(), QString());
        // The default idle source is restored so later code reads real input.
        iw->setIdleSource({});
        dm->FiskalTable->close();
        dm->KomitentiTable->close();
        dm->KupciTable->close();
    }

    void databaseCheck()
    {
        // The backup file is removed first, so its existence afterwards shows that the check wrote
        // it.
        QFile::remove(Paths::backupFile());
        {
            Poruka::Script no({false});
            w->menuAction(QStringLiteral("Provjera baze podataka"))->trigger();
            QCOMPARE(no.texts(),
                     QStringList{QStringLiteral(
                         "Dali stvarno želite pokrenuti servis i provjeru strukture baze podataka ?")});
        }
        // Declining the question leaves no backup behind.
        QVERIFY(!QFile::exists(Paths::backupFile()));

        int shownMaximum = -1;
        // The progress bar is hidden again by the time the check returns, so this filter records
        // its maximum at the moment it is shown.
        struct Watch : QObject
        {
            QProgressBar* bar;
            int* maximum;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Show)
                    *maximum = bar->maximum();
                return false;
            }
        } watch;
        watch.bar = w->progressBar();
        watch.maximum = &shownMaximum;
        w->progressBar()->installEventFilter(&watch);
        dm->FiskalTable->open();
        const int rows = dm->FiskalTable->recordCount();
        {
            Poruka::Script yes({true});
            w->menuAction(QStringLiteral("Provjera baze podataka"))->trigger();
            // Two messages are shown: the question and then the success message.
            QCOMPARE(yes.texts().size(), 2);
            QCOMPARE(yes.texts().last(), QStringLiteral("Servis baze podataka uspješno završen"));
        }
        w->progressBar()->removeEventFilter(&watch);
        QVERIFY(QFile::exists(Paths::backupFile()));
        // The bar was shown with a maximum of 10. Afterwards the database is open, FISKAL is still
        // open with the same row count, and no override cursor is left.
        QCOMPARE(shownMaximum, 10);
        QVERIFY(!w->progressBar()->isVisible());
        QCOMPARE(w->rightPanel()->text(), QStringLiteral("Provjera baza završena"));
        QVERIFY(dm->isOpen());
        QVERIFY(dm->FiskalTable->active());
        QCOMPARE(dm->FiskalTable->recordCount(), rows);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        dm->FiskalTable->close();
    }

    // Another workstation holds the file: the check stops, its message is shown, and the service
    // does not report success.
    void databaseCheckStops()
    {
        // The busy timeout is shortened so that waiting on the held lock gives up quickly.
        TDM::setBusyTimeout(100);
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            other.setDatabaseName(Paths::databaseFile());
            QVERIFY(other.open());
            QSqlQuery hold(other);
            // An exclusive transaction on another connection holds the file while the check runs.
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            Poruka::Script yes({true});
            w->menuAction(QStringLiteral("Provjera baze podataka"))->trigger();
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            hold.finish();
            other.close();
            // At least three messages appear: the question, a non-empty error text and the failure
            // message.
            QVERIFY2(yes.texts().size() >= 3, qPrintable(yes.texts().join(QLatin1Char('|'))));
            QVERIFY(!yes.texts().at(1).isEmpty());
            QCOMPARE(yes.texts().last(), QStringLiteral("Servis baze podataka nije uspješno završen.\n"
                                                        "Informirajte Tarvel d.o.o. o tom problemu."));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        // The normal busy timeout is restored for the slots that follow.
        TDM::setBusyTimeout(2000);
        QVERIFY(!w->progressBar()->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The compaction cannot write its copy: the failure message, and the database is open again.
    void databaseCheckCompactionFails()
    {
        // A directory, with content, is created at the database path plus "x", so the compaction
        // cannot write its copy there.
        const QString blocker = Paths::databaseFile() + QStringLiteral("x");
        QVERIFY(QDir().mkpath(blocker + QStringLiteral("/zauzeto")));
        {
            Poruka::Script yes({true});
            w->menuAction(QStringLiteral("Provjera baze podataka"))->trigger();
            QCOMPARE(yes.texts().size(), 2);
            QCOMPARE(yes.texts().last(), QStringLiteral("Servis baze podataka nije uspješno završen.\n"
                                                        "Informirajte Tarvel d.o.o. o tom problemu."));
        }
        // Even after the failure the database is open again; the blocking directory is then
        // removed.
        QVERIFY(dm->isOpen());
        QVERIFY(QDir(blocker).removeRecursively());
    }
};

TARVEL_TEST_MAIN(TstOsnovnaForma)
#include "tst_osnovnaforma.moc"
