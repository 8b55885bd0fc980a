/*
 * Widget tests that drive the company-data screen, the price list with its entry dialog, and the
 * postal-code screens through simulated keys and mouse clicks, then check what reached the
 * database fixture and the shared data module. Every test gets a fresh fixture, message script and
 * service replacement from init, and cleanup removes them. Modal dialogs are handled by callbacks
 * registered with onModal before the key or click that opens them, so each callback runs while its
 * dialog is on screen. Small helpers find named controls, activate windows on the offscreen
 * platform, and read back list rows and OPCI columns. Each data-driven test has a _data slot that
 * fills the rows and a body that fetches them with QFETCH.
 */
#include "../common/idleminute.h"
#include "app/datoteka.h"
#include "app/grid.h"
#include "app/idlewatcher.h"
#include "core/cipher.h"
#include "data/opci.h"
#include "fixture.h"
#include "master/cjenikeditforma.h"
#include "master/cjenikforma.h"
#include "master/companyservices.h"
#include "master/master.h"
#include "master/opcaforma.h"
#include "master/opcamemoforma.h"
#include "master/postaforma.h"
#include "reports/preview.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

using namespace tarvel;
using namespace tarvel::master;
using app::Poruka;

namespace {

// Looks up a named child control of the wanted type. A missing or differently typed control stops
// the whole run with qFatal instead of failing one test, because the caller would otherwise go on
// through a null pointer.
template <class T> T* field(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Back from a modal screen: the offscreen platform does not give the focus back by itself.
void back(QWidget* w)
{
    QApplication::setActiveWindow(w);
    // QVERIFY returns only from this helper, so a failed activation is recorded but the calling
    // test keeps running.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Shows the window, activates it and waits until it is active. It returns the result of the wait
// instead of verifying it, so callers wrap it in QVERIFY and a failure stops the test itself.
bool shown(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// The descriptions the price list shows, top to bottom.
QStringList articleNames(const TCjenikForma& f)
{
    // Column 1 is the description column ("Opis" in the header titles that contextMenu checks).
    // The rows are read through the form's model, so they reflect whatever search the form
    // currently applies.
    QStringList out;
    for (int r = 0; r < f.model()->rowCount(); ++r)
        out << f.model()->index(r, 1).data().toString();
    return out;
}

QString opci(MasterFixture& fx, const char* column)
{
    // The column name is pasted into the query text and the first value returned is read. The
    // tests rely on OPCI holding a single row, which freshDatabaseGetsMakersOib confirms the
    // company screen keeps.
    return fx.scalar(QStringLiteral("SELECT %1 FROM OPCI").arg(QLatin1String(column))).toString();
}

} // namespace

// Each private slot is one test case. QtTest calls init before every case and cleanup after it, so
// no case sees rows or hooks left by another.
class TstMasterScreens : public QObject
{
    Q_OBJECT
    std::unique_ptr<MasterFixture> fx;
    // Records every message the code under test shows, as texts() and kinds(). It also answers the
    // code's yes/no questions in the order given to addAnswers.
    std::unique_ptr<Poruka::Script> script;
    std::unique_ptr<CompanyServices::Replace> services; // the printer list, the operator register

private Q_SLOTS:
    void init()
    {
        // The fixture is created before the hooks, and cleanup resets it after them, so the data
        // module outlives both hooks.
        fx = std::make_unique<MasterFixture>();
        script = std::make_unique<Poruka::Script>();
        services = std::make_unique<CompanyServices::Replace>();
        (*services)->printers = [] {
            // The printer list the company screen receives: two names plus the default.
            // saveThroughScreen expects the combo to hold exactly two entries and picks the
            // second.
            return Printeri{{QStringLiteral("HP LaserJet"), QStringLiteral("Epson TM-U220")},
                            QStringLiteral("HP LaserJet")};
        };
    }
    void cleanup()
    {
        // The hooks are released first and the fixture last, the reverse of their creation in
        // init.
        script.reset();
        services.reset();
        fx.reset();
    }

    // ---- Opći podaci ----

    void freshDatabaseGetsMakersOib()
    {
        // A fresh database has no company row; only constructing the screen adds one, as the count
        // after construction shows.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM OPCI")).toInt(), 0);
        // The spy is attached before the screen is constructed, so a change signal raised while
        // the first row is created is counted.
        QSignalSpy shared(fx->dm.get(), &data::TDM::sharedValuesChanged);
        TOpcaForma f;
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM OPCI")).toInt(), 1);
        // The row created for a fresh database carries this OIB, and the OIB field shows the same
        // value.
        QCOMPARE(opci(*fx, "OIB"), QStringLiteral("61873204959"));
        QCOMPARE(field<QLineEdit>(&f, "OIB")->text(), QStringLiteral("61873204959"));
        // The main window's service label reads "DEMO CIS PU aktivan" while this flag is on.
        QVERIFY(fx->dm->testniCIS);
        // Only "at least once" is required for construction; the save further down must raise the
        // signal exactly once.
        QVERIFY(shared.count() >= 1);
        QCOMPARE(f.windowTitle(), QStringLiteral("Opći podaci"));
        QCOMPARE(f.size(), QSize(834, 624));
        // The defaults of a row that has none of its own.
        QCOMPARE(field<QComboBox>(&f, "U_PDV")->currentText(), QStringLiteral("Da"));
        QCOMPARE(field<QComboBox>(&f, "VR_OBVEZ")->currentText(), QStringLiteral("R1"));
        QCOMPARE(field<QComboBox>(&f, "ISPIS")->currentText(), QStringLiteral("A4"));
        QCOMPARE(field<QLineEdit>(&f, "NAPLUR")->text(), QStringLiteral("3"));
        // Both buttons start disabled on a fresh row. The footer button follows the print size:
        // footerEditor shows it enabled for "40" and disabled for "A5", and the default here is
        // "A4".
        QVERIFY(!f.registrirajButton()->isEnabled());
        QVERIFY(!f.podnozjeButton()->isEnabled());
        QVERIFY(shown(&f));

        // Saving a real OIB switches the test service off; the maker's OIB switches it on again.
        QSignalSpy afterSave(fx->dm.get(), &data::TDM::sharedValuesChanged);
        // This OIB has a correct control digit (the "company, control digit 3" row of
        // oibCheckOnLeaving) and differs from the default one.
        field<QLineEdit>(&f, "OIB")->setText(QStringLiteral("12345678903"));
        // F9 saves and closes the dialog as accepted.
        press(Qt::Key_F9);
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QVERIFY(!fx->dm->testniCIS);
        // The save raises the shared-values signal exactly once, unlike construction.
        QCOMPARE(afterSave.count(), 1);
        // Once the dialog is closed, the data module's company table is left closed.
        QVERIFY(!fx->dm->OpcaTable->active());
        // A second screen reads the saved row instead of adding another, so the row count stays 1.
        TOpcaForma g;
        QCOMPARE(field<QLineEdit>(&g, "OIB")->text(), QStringLiteral("12345678903"));
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM OPCI")).toInt(), 1);
    }

    // Each row gives an OPCI column, the most characters its edit accepts, and whether only digits
    // may be typed.
    void fieldLengths_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("digits");
        const std::tuple<const char*, int, bool> rows[] = {
            {"OIB_OP", 11, true},     {"OIB", 11, true},        {"NAZIV", 60, false},
            {"ODG_IME", 60, false},   {"ODG_PREZ", 60, false},  {"TEL", 60, false},
            {"FAX", 60, false},       {"EMAIL", 60, false},     {"POSL_GOD", 4, false},
            {"NAPLUR", 15, true},     {"SKLAD", 8, false},      {"ULICA", 50, false},
            {"K_BR", 3, false},       {"K_BR_D", 3, false},     {"PTT", 5, false},
            {"MJESTO", 50, false},    {"OPCINA", 50, false},    {"RAD_VR", 100, false},
            {"PASS_CERT", 30, false}, {"eHOST", 50, false},     {"ePORT", 4, false},
            {"eUSERNAME", 50, false}, {"ePASSWORD", 30, false}, {"PDV_RAZLOG", 100, false}};
        // Rows are named after their column, so a failure names the field.
        for (const auto& [c, l, d] : rows)
            QTest::newRow(c) << QString::fromLatin1(c) << l << d;
    }
    void fieldLengths()
    {
        QFETCH(QString, column);
        QFETCH(int, length);
        QFETCH(bool, digits);
        TOpcaForma f;
        // polje looks a field up by its column name. The cast yields null for anything but a line
        // edit, which the QVERIFY below catches.
        auto* e = qobject_cast<QLineEdit*>(f.polje(column));
        QVERIFY(e);
        // Enabled first because some fields start locked (PASS_CERT, see lockedFieldsToggle), and
        // a disabled edit takes no keys.
        e->setEnabled(true);
        QVERIFY(shown(&f));
        e->setFocus();
        e->clear();
        // Five characters too many are typed. For OIB, with a length of 11, sixteen sevens go in
        // and the text stops at eleven. Sevens are digits, so digit-only fields accept them up to
        // the limit.
        QTest::keyClicks(e, QString(length + 5, QLatin1Char('7')));
        QCOMPARE(e->text().size(), length);
        e->clear();
        // In a digit-only field the letter is dropped and "1a2" becomes "12"; every other field
        // keeps all three characters.
        QTest::keyClicks(e, QStringLiteral("1a2"));
        QCOMPARE(e->text(), digits ? QStringLiteral("12") : QStringLiteral("1a2"));
    }

    void ibanCheck_data()
    {
        QTest::addColumn<QString>("iban");
        QTest::addColumn<QString>("cause"); // empty: no message
        // The same number as the first row written in groups of four is also accepted without a
        // note.
        QTest::newRow("valid") << "HR1210010051863000160" << QString();
        QTest::newRow("valid with blanks") << "HR12 1001 0051 8630 0016 0" << QString();
        // An empty IBAN is not checked, so no note appears.
        QTest::newRow("none") << QString() << QString();
        // Differs from the valid row only in its last digit, which the expected cause attributes
        // to the check digits.
        QTest::newRow("check digits wrong") << "HR1210010051863000161"
                                            << "kontrolni broj ne odgovara";
        // Fourteen characters, too few for the country's form, give a different cause from the one
        // for wrong check digits.
        QTest::newRow("too short") << "HR121001005186"
                                   << "očekuje se oznaka države";
    }
    // The company's IBAN takes the payments of the HUB-3 slip; the screen says at once why a wrong one
    // cannot, and the IBAN is stored with the other company data.
    void ibanCheck()
    {
        QFETCH(QString, iban);
        QFETCH(QString, cause);
        TOpcaForma f;
        QVERIFY(shown(&f));
        // ZIRO is the column and field that hold the company's IBAN.
        auto* e = qobject_cast<QLineEdit*>(f.polje(QStringLiteral("ZIRO")));
        QVERIFY(e);
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, iban);
        // The note is read without leaving the field, so it must follow the text as it is typed.
        const QString note = f.findChild<QLabel*>(QStringLiteral("ibanPoruka"))->text();
        if (cause.isEmpty()) {
            QCOMPARE(note, QString());
        } else {
            QVERIFY2(note.startsWith(QStringLiteral("Neispravan IBAN: ") + cause), qPrintable(note));
            QVERIFY(note.contains(QStringLiteral("bez HUB-3 koda za plaćanje")));
        }
        // A wrong IBAN does not stop the save: the stored value is exactly what was typed, blanks
        // included.
        press(Qt::Key_F9);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT ZIRO FROM OPCI")).toString(), iban);
    }

    // A company outside the VAT system writes on its e-invoices why it charges none; the screen keeps
    // that reason, and takes it only while the company is outside the system.
    void reasonOutsideVat()
    {
        TOpcaForma f;
        QVERIFY(shown(&f));
        auto* u = field<QComboBox>(&f, "U_PDV");
        auto* razlog = field<QLineEdit>(&f, "PDV_RAZLOG");
        QCOMPARE(u->currentText(), QStringLiteral("Da"));
        // While the company is in the VAT system ("Da"), the reason field cannot be edited.
        QVERIFY(!razlog->isEnabled());
        u->setFocus();
        // Down in the combo moves from "Da" to "Ne", which enables the reason field at once.
        QTest::keyClick(u, Qt::Key_Down);
        QCOMPARE(u->currentText(), QStringLiteral("Ne"));
        QVERIFY(razlog->isEnabled());
        razlog->setFocus();
        type(QStringLiteral("Oslobođeno PDV-a prema čl. 90. st. 1. Zakona o PDV-u"));
        press(Qt::Key_F9);
        QCOMPARE(f.result(), int(QDialog::Accepted));
        // Read back through the data layer's own reader instead of raw SQL, so the fields the
        // invoice code gets are checked.
        const data::OpciPodaci p = data::procitajOpci(*fx->dm);
        QCOMPARE(p.uPdv, QStringLiteral("Ne"));
        QCOMPARE(p.pdvRazlog, QStringLiteral("Oslobođeno PDV-a prema čl. 90. st. 1. Zakona o PDV-u"));
        TOpcaForma g;
        QCOMPARE(field<QLineEdit>(&g, "PDV_RAZLOG")->text(), p.pdvRazlog);
        // On a fresh screen the field is enabled because the stored U_PDV is now "Ne".
        QVERIFY(field<QLineEdit>(&g, "PDV_RAZLOG")->isEnabled());
    }

    void oibCheckOnLeaving_data()
    {
        // Each row gives the field to leave with Tab, the company and operator OIBs to set
        // beforehand, whether a message is expected, and the field that should then hold the
        // focus.
        QTest::addColumn<QString>("column"); // typed into, then left with Tab
        QTest::addColumn<QString>("oib");
        QTest::addColumn<QString>("operatorOib");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("focused");
        QTest::newRow("company, control digit 3") << "OIB"
                                                  << "12345678903"
                                                  << "" << false << "";
        // Same ten leading digits as the accepted row, with a control digit the check refuses.
        QTest::newRow("company, wrong control digit") << "OIB"
                                                      << "12345678900"
                                                      << "" << true << "OIB";
        // A ten-digit OIB is refused in the same way as a wrong control digit.
        QTest::newRow("company, ten digits") << "OIB"
                                             << "1234567890"
                                             << "" << true << "OIB";
        // An empty company OIB is not checked on leaving.
        QTest::newRow("company, empty") << "OIB"
                                        << ""
                                        << "" << false << "";
        // Leaving the operator field checks only the operator OIB; the company OIB is empty here.
        QTest::newRow("operator, wrong") << "OIB_OP"
                                         << ""
                                         << "12345678900" << true << "OIB_OP";
        QTest::newRow("operator, right") << "OIB_OP"
                                         << ""
                                         << "12345678903" << false << "";
        // Leaving the payment device checks the operator OIB, not the company's.
        QTest::newRow("payment device checks operator") << "NAPLUR"
                                                        << "12345678900"
                                                        << "1234" << true << "OIB_OP";
        // With a correct operator OIB no message appears, although the company OIB is wrong,
        // because leaving NAPLUR checks only the operator's.
        QTest::newRow("payment device, operator right") << "NAPLUR"
                                                        << "12345678900"
                                                        << "12345678903" << false << "";
    }
    void oibCheckOnLeaving()
    {
        QFETCH(QString, column);
        QFETCH(QString, oib);
        QFETCH(QString, operatorOib);
        QFETCH(bool, refused);
        QFETCH(QString, focused);
        TOpcaForma f;
        field<QLineEdit>(&f, "OIB")->clear();
        QVERIFY(shown(&f));
        f.polje(column)->setFocus();
        // The test waits until the focus has really arrived and lets queued focus events pass, so
        // that the only leaving that gets checked is the Tab below.
        QTRY_COMPARE(QApplication::focusWidget(), f.polje(column));
        QTest::qWait(20);
        // The values are set without typing, so no check runs until the field is left.
        field<QLineEdit>(&f, "OIB")->setText(oib);
        field<QLineEdit>(&f, "OIB_OP")->setText(operatorOib);
        // Messages from earlier steps are dropped, so only the Tab's reaction is compared.
        script->clear();
        press(Qt::Key_Tab);
        QTest::qWait(20);
        if (refused) {
            // Polled with QTRY because the message may be shown after the key event has returned.
            QTRY_COMPARE(script->texts(), QStringList{QStringLiteral("Neispravan OIB. Upišite ponovno!")});
            QCOMPARE(script->kinds(), QList<Poruka::Kind>{Poruka::Kind::Notice});
            // The focus goes back to the field named by the row. For NAPLUR rows that is OIB_OP,
            // not the field that was left.
            QCOMPARE(QApplication::focusWidget(), f.polje(focused));
        } else {
            QCOMPARE(script->texts(), QStringList{});
            // An accepted value lets the focus move on from the field that was left.
            QVERIFY(QApplication::focusWidget() != f.polje(column));
        }
        // Saving is not blocked by it.
        press(Qt::Key_F9);
        // A refused OIB does not block F9: the dialog is accepted and the OIB is stored as set.
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(opci(*fx, "OIB"), oib);
    }

    // Both OIBs wrong: each leaving gives one message, and the focus does not bounce between them.
    void twoWrongOibsDoNotChase()
    {
        TOpcaForma f;
        QVERIFY(shown(&f));
        field<QLineEdit>(&f, "OIB")->setText(QStringLiteral("12345678900"));
        // The test treats this operator OIB as invalid too.
        field<QLineEdit>(&f, "OIB_OP")->setText(QStringLiteral("11111111112"));
        // The screen is expected to open with the focus in OIB_OP, which comes before OIB in the
        // Enter order shown in saveThroughScreen.
        QTRY_COMPARE(QApplication::focusWidget(), f.polje(QStringLiteral("OIB_OP")));
        press(Qt::Key_Tab);
        QTRY_COMPARE(script->texts(), QStringList{QStringLiteral("Neispravan OIB. Upišite ponovno!")});
        // A pause after the first message shows that no second message follows from the field the
        // Tab would otherwise reach.
        QTest::qWait(50);
        QCOMPARE(script->texts().size(), 1);
        QCOMPARE(QApplication::focusWidget(), f.polje(QStringLiteral("OIB_OP")));
        press(Qt::Key_Tab);
        // Each Tab adds exactly one message, and the focus stays in OIB_OP each time.
        QTRY_COMPARE(script->texts().size(), 2);
        QTest::qWait(50);
        QCOMPARE(script->texts().size(), 2);
        QCOMPARE(QApplication::focusWidget(), f.polje(QStringLiteral("OIB_OP")));
    }

    // Ctrl+Alt+F5 never reaches the program under X11's standard keymap; Ctrl+Shift+F5 always does.
    void lockedFieldsToggle_data()
    {
        // The modifiers are kept as an int in the data table and cast back to
        // Qt::KeyboardModifiers when pressed.
        QTest::addColumn<int>("mods");
        QTest::newRow("Ctrl+Alt+F5") << int(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("Ctrl+Shift+F5") << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    void lockedFieldsToggle()
    {
        QFETCH(int, mods);
        TOpcaForma f;
        QVERIFY(shown(&f));
        // The five controls this shortcut unlocks: certificate password, certificate name,
        // companion-database path and the two file buttons.
        const QList<QWidget*> locked{f.polje(QStringLiteral("PASS_CERT")),
                                     f.polje(QStringLiteral("IME_CERT")), f.polje(QStringLiteral("PATH_MJE")),
                                     field<QToolButton>(&f, "certButton"),
                                     field<QToolButton>(&f, "mdbButton")};
        auto enabled = [&] {
            QList<bool> out;
            for (QWidget* w : locked)
                out << w->isEnabled();
            return out;
        };
        QCOMPARE(enabled(), QList<bool>(5, false));
        // One press of the row's combination enables all five controls and a second press disables
        // them again.
        press(Qt::Key_F5, Qt::KeyboardModifiers(mods));
        QCOMPARE(enabled(), QList<bool>(5, true));
        press(Qt::Key_F5, Qt::KeyboardModifiers(mods));
        QCOMPARE(enabled(), QList<bool>(5, false));
        QVERIFY(f.isVisible()); // F5 alone belongs to nobody here
        // The tooltip sits on the group widget that holds the certificate password, and it names
        // the combination that reaches the program under X11.
        auto* group = qobject_cast<QWidget*>(f.polje(QStringLiteral("PASS_CERT"))->parent());
        QVERIFY(group->toolTip().contains(QStringLiteral("Ctrl+Shift+F5")));
    }

    void fileChoosers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        // The filter is given in "description|pattern" form, as passed to the file service.
        QTest::newRow("certificate") << "certButton"
                                     << "IME_CERT"
                                     << "Izaberite datoteku s certifikatom"
                                     << "PFX files (*.pfx)|*.pfx";
        QTest::newRow("companion database") << "mdbButton"
                                            << "PATH_MJE"
                                            << "Izaberite bazu mjenjačnice"
                                            << "MDB files (*.mdb)|*.mdb";
    }
    void fileChoosers()
    {
        QFETCH(QString, button);
        QFETCH(QString, column);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        // The answer is a path inside the fixture's directory; the file need not exist for the
        // field to take it.
        const QString answer = fx->dir.filePath(QStringLiteral("odabrano"));
        app::Datoteka::Script files({answer, QString()}); // chosen, then given up
        TOpcaForma f;
        QVERIFY(shown(&f));
        // The controls are unlocked first, because a disabled button ignores clicks.
        press(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
        auto* b = f.findChild<QToolButton*>(button);
        QTest::mouseClick(b, Qt::LeftButton);
        // Each click makes one open-file request, whose title and filter are taken from the row.
        QCOMPARE(files.asked().size(), 1);
        QCOMPARE(files.asked()[0].kind, app::Datoteka::Kind::Open);
        QCOMPARE(files.asked()[0].title, title);
        QCOMPARE(files.asked()[0].filter, filter);
        QCOMPARE(qobject_cast<QLineEdit*>(f.polje(column))->text(), answer);
        // Giving up leaves the field as it was; the dialog opened at the file chosen before.
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(files.asked().size(), 2);
        // The second request proposes the file chosen by the first.
        QCOMPARE(files.asked()[1].proposed, answer);
        // The empty second answer leaves the field holding the first choice.
        QCOMPARE(qobject_cast<QLineEdit*>(f.polje(column))->text(), answer);
    }

    void saveThroughScreen()
    {
        // Creates an empty file at the path the mdb button will be answered with; storing that
        // path later turns companion mode on.
        const QString mdb = fx->dir.filePath(QStringLiteral("tarvelwin.mdb"));
        QFile file(mdb);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A party whose tax number equals the operator OIB typed below; the operator label is
        // built from this row's name.
        fx->sql(
            QStringLiteral("INSERT INTO KOMINT (NAZIV_KOM, POR_BROJ) VALUES ('Marko Marić', '12345678903')"));
        // A company row with print size "40", a stored change date and an invoice counter, so the
        // screen starts filled instead of on defaults.
        fx->sql(QStringLiteral("INSERT INTO OPCI (OIB, GLAVNI_PRINTER, PROM, BR_RAC, ISPIS) VALUES "
                               "('61873204959', 'Star 40', '2024-05-06', 42, '40')"));
        app::Datoteka::Script files({mdb});
        // The receipt printer is noted before the screen is built, to show that construction alone
        // leaves it unchanged.
        const QString printerBefore = fx->dm->receiptPrinter;

        TOpcaForma f;
        auto* printer = field<QComboBox>(&f, "GLAVNI_PRINTER");
        QCOMPARE(printer->count(), 2);
        QCOMPARE(printer->currentText(), QStringLiteral("Star 40"));
        // The stored ISO date is shown as dd.MM.yyyy in a read-only field and is saved back
        // unchanged.
        QCOMPARE(field<QLineEdit>(&f, "PROM")->text(), QStringLiteral("06.05.2024"));
        QVERIFY(field<QLineEdit>(&f, "PROM")->isReadOnly());
        QCOMPARE(field<QLineEdit>(&f, "BR_RAC")->text(), QStringLiteral("42"));
        // Enabled because the stored print size is "40".
        QVERIFY(f.podnozjeButton()->isEnabled());
        // Only showing the screen does not move the receipts to another printer.
        QCOMPARE(fx->dm->receiptPrinter, printerBefore);
        QVERIFY(shown(&f));

        field<QLineEdit>(&f, "OIB_OP")->setFocus();
        type(QStringLiteral("12345678903"));
        press(Qt::Key_Return); // Enter moves on
        // Enter moves from OIB_OP to OIB, and then from OIB to NAZIV.
        QCOMPARE(QApplication::focusWidget(), f.polje(QStringLiteral("OIB")));
        field<QLineEdit>(&f, "OIB")->clear();
        type(QStringLiteral("69435151530"));
        press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.polje(QStringLiteral("NAZIV")));
        type(QStringLiteral("Obrt Šestica"));
        // Unlocks the mdb button, which the file script then answers with the empty file's path.
        press(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
        QTest::mouseClick(field<QToolButton>(&f, "mdbButton"), Qt::LeftButton);
        field<QLineEdit>(&f, "PASS_CERT")->setText(QStringLiteral("tajna-šifra"));
        field<QComboBox>(&f, "U_PDV")->setCurrentText(QStringLiteral("Ne"));
        // Index 1 is the second name of the printer list set up in init.
        printer->setCurrentIndex(1);
        // The spy starts after all edits, so it counts only what the save raises.
        QSignalSpy shared(fx->dm.get(), &data::TDM::sharedValuesChanged);
        f.polje(QStringLiteral("ISPIS"))->setFocus();
        press(Qt::Key_Return); // Enter in the print size saves

        QCOMPARE(f.result(), int(QDialog::Accepted));
        QVERIFY(!f.isVisible());
        QCOMPARE(opci(*fx, "NAZIV"), QStringLiteral("Obrt Šestica"));
        QCOMPARE(opci(*fx, "OIB"), QStringLiteral("69435151530"));
        QCOMPARE(opci(*fx, "U_PDV"), QStringLiteral("Ne"));
        QCOMPARE(opci(*fx, "PATH_MJE"), mdb);
        QCOMPARE(opci(*fx, "GLAVNI_PRINTER"), QStringLiteral("Epson TM-U220"));
        QCOMPARE(opci(*fx, "PROM"), QStringLiteral("2024-05-06"));
        // The footer was never set, and an empty footer is stored as "-" (see the "empty, F9" row
        // of footerEditor).
        QCOMPARE(opci(*fx, "FOOTER"), QStringLiteral("-"));
        // The certificate password is not stored as typed; decipherPassword turns the stored value
        // back into the typed text.
        QVERIFY(opci(*fx, "PASS_CERT") != QStringLiteral("tajna-šifra"));
        QCOMPARE(decipherPassword(opci(*fx, "PASS_CERT")), QStringLiteral("tajna-šifra"));
        QCOMPARE(shared.count(), 1);
        // Saving publishes the operator OIB and a label built from the KOMINT row whose POR_BROJ
        // matches it.
        QCOMPARE(fx->dm->operatorOib, QStringLiteral("12345678903"));
        QCOMPARE(fx->dm->operatorLabelText, QStringLiteral("Operater: Marko Marić"));
        // The receipt printer changes only on save, to the printer chosen in the combo.
        QCOMPARE(fx->dm->receiptPrinter, QStringLiteral("Epson TM-U220"));
        // Companion mode is on because PATH_MJE now names the chosen database file.
        QVERIFY(fx->dm->companionMode);
        // A real company OIB switches the test fiscal service off.
        QVERIFY(!fx->dm->testniCIS);
        QVERIFY(!fx->dm->OpcaTable->active());

        // Shown again: the password comes back deciphered into its masked field.
        TOpcaForma g;
        QCOMPARE(field<QLineEdit>(&g, "PASS_CERT")->text(), QStringLiteral("tajna-šifra"));
        QCOMPARE(field<QLineEdit>(&g, "PASS_CERT")->echoMode(), QLineEdit::Password);
    }

    void escapeSavesNothing()
    {
        TOpcaForma f;
        QVERIFY(shown(&f));
        // The idle watcher runs while the screen is open.
        QVERIFY(app::IdleWatcher::instance()->isRunning());
        // The spy shows what the watcher announces when the screen is left with Escape.
        QSignalSpy idleLabel(app::IdleWatcher::instance(), &app::IdleWatcher::labelChanged);
        field<QLineEdit>(&f, "NAZIV")->setFocus();
        type(QStringLiteral("Ne sprema se"));
        press(Qt::Key_Escape);
        // Escape stops the watcher, and its last label is empty.
        QVERIFY(!app::IdleWatcher::instance()->isRunning());
        QVERIFY(!idleLabel.isEmpty());
        QCOMPARE(idleLabel.last().first().toString(), QString());
        QCOMPARE(f.result(), int(QDialog::Rejected));
        QVERIFY(!f.isVisible());
        // The typed name is discarded; NAZIV stays as empty as the fresh row created it.
        QCOMPARE(opci(*fx, "NAZIV"), QString());
        QVERIFY(!fx->dm->OpcaTable->active());
    }

    void operatorQuestionMark()
    {
        // Captured by reference, so clearing it later changes what the second click returns.
        QString chosen = QStringLiteral("12345678903");
        QWidget* owner = nullptr;
        (*services)->operatorRegister = [&](QWidget* w) {
            // The parent is recorded to show the register opens over this screen.
            owner = w;
            return chosen;
        };
        TOpcaForma f;
        QVERIFY(shown(&f));
        QVERIFY(f.operaterButton()->isEnabled());
        QTest::mouseClick(f.operaterButton(), Qt::LeftButton);
        QCOMPARE(owner, &f);
        // The register opens over its own table object: the data module's party tables stay as they are.
        QCOMPARE(fx->dm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));
        QCOMPARE(fx->dm->KupciTable->tableName(), QStringLiteral("KUPCI"));
        QCOMPARE(field<QLineEdit>(&f, "OIB_OP")->text(), chosen);
        QCOMPARE(QApplication::focusWidget(), f.polje(QStringLiteral("OIB_OP")));
        // An empty answer from the register is applied and clears the field; it is not ignored.
        chosen.clear();
        QTest::mouseClick(f.operaterButton(), Qt::LeftButton);
        QCOMPARE(field<QLineEdit>(&f, "OIB_OP")->text(), QString());
    }

    void footerEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("stored");
        // A footer saved empty is stored as "-", the same value saveThroughScreen finds for a row
        // without one.
        QTest::newRow("empty, F9") << "" << int(Qt::Key_F9) << "-";
        QTest::newRow("text, F9") << "Hvala na povjerenju" << int(Qt::Key_F9) << "Hvala na povjerenju";
        // Escape leaves the old footer "staro" from the inserted row.
        QTest::newRow("text, Esc") << "Hvala" << int(Qt::Key_Escape) << "staro";
    }
    void footerEditor()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, stored);
        // A company row with print size "40", so the footer button is enabled, and an existing
        // footer to replace.
        fx->sql(
            QStringLiteral("INSERT INTO OPCI (OIB, FOOTER, ISPIS) VALUES ('61873204959', 'staro', '40')"));
        TOpcaForma f;
        QVERIFY(shown(&f));
        auto* ispis = field<QComboBox>(&f, "ISPIS");
        QVERIFY(f.podnozjeButton()->isEnabled());
        // "A5" disables the footer button and "40" enables it again, both at once.
        ispis->setCurrentText(QStringLiteral("A5"));
        QVERIFY(!f.podnozjeButton()->isEnabled());
        ispis->setCurrentText(QStringLiteral("40"));
        QVERIFY(f.podnozjeButton()->isEnabled());

        bool seen = false;
        // Armed before the click, so it runs while the memo dialog is modal.
        onModal<TOpcaMemoForma>([&](TOpcaMemoForma* m) {
            seen = true;
            QCOMPARE(m->windowTitle(), QStringLiteral("Upis podnožja računa"));
            QVERIFY(m->width() >= 851 && m->height() >= 292);
            QCOMPARE(m->tekst()->toPlainText(), QStringLiteral("staro"));
            // While the memo is open, the data module's company table is in Edit state.
            QCOMPARE(fx->dm->OpcaTable->state(), data::TableObject::State::Edit);
            m->tekst()->setFocus();
            // Select-all plus Delete removes the old footer before the row's text is typed.
            m->tekst()->selectAll();
            QTest::keyClick(m->tekst(), Qt::Key_Delete);
            QTest::keyClicks(m->tekst(), typed);
            // The row's key, kept as an int, is cast back to Qt::Key: F9 saves and Escape cancels.
            QTest::keyClick(m->tekst(), Qt::Key(key));
        });
        QTest::mouseClick(f.podnozjeButton(), Qt::LeftButton);
        QVERIFY(seen);
        // Saved on its own, before and without the company screen's save.
        QCOMPARE(opci(*fx, "FOOTER"), stored);
        // After the memo closes the table is back in Browse, whichever key closed it.
        QCOMPARE(fx->dm->OpcaTable->state(), data::TableObject::State::Browse);
        // Escape on the company screen does not undo the footer that was already saved.
        press(Qt::Key_Escape);
        QCOMPARE(opci(*fx, "FOOTER"), stored);
    }

    void invoiceWritingNeedsCompanyData_data()
    {
        QTest::addColumn<QString>("naziv");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("fresh database") << "" << false;
        // The placeholder text counts as an unfilled company name.
        QTest::newRow("placeholder") << "Upišite naziv firme" << false;
        QTest::newRow("filled") << "Obrt Šestica" << true;
    }
    void invoiceWritingNeedsCompanyData()
    {
        QFETCH(QString, naziv);
        QFETCH(bool, allowed);
        // The "fresh database" row inserts nothing, so OPCI stays empty.
        if (!naziv.isEmpty())
            fx->sql(QStringLiteral("INSERT INTO OPCI (OIB, NAZIV) VALUES ('61873204959', ?)"), {naziv});
        bool companyScreen = false;
        // Only a refused case opens the company screen; the callback closes it at once with izlaz.
        if (!allowed)
            onModal<TOpcaForma>([&](TOpcaForma* f) {
                companyScreen = true;
                f->izlaz();
            });
        // Called without a parent window; when refused it shows the message and opens the company
        // screen.
        QCOMPARE(izradaRacunaDopustena(nullptr), allowed);
        QCOMPARE(companyScreen, !allowed);
        if (allowed)
            QCOMPARE(script->texts(), QStringList{});
        else
            QCOMPARE(script->texts(), QStringList{QStringLiteral(
                                          "Prije početka izrade računa morate prvo popuniti opće podatke.")});
    }

    // ---- Cijenik ----

    void priceWithVatInEditScreen_data()
    {
        QTest::addColumn<QString>("cijena");
        QTest::addColumn<QString>("stopa");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        // 100 × 1,25 = 125, shown with two decimals.
        QTest::newRow("100 at 25 %") << "100"
                                     << "25"
                                     << "125,00" << 125.0;
        // 10,01 × 1,13 = 11,3113, shown and stored rounded to 11,31.
        QTest::newRow("10,01 at 13 %") << "10,01"
                                       << "13"
                                       << "11,31" << 11.31;
        // 1.000,50 uses a dot for thousands and a comma for decimals; 1000,50 × 1,25 = 1250,625,
        // which rounds to 1.250,63.
        QTest::newRow("thousands") << "1.000,50"
                                   << "25"
                                   << "1.250,63" << 1250.63;
    }
    void priceWithVatInEditScreen()
    {
        QFETCH(QString, cijena);
        QFETCH(QString, stopa);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        TCjenikForma list;
        // The leading :: picks the helper function, because the QFETCH variable "shown" hides it
        // in this scope.
        QVERIFY(::shown(&list));
        bool seen = false;
        onModal<TCjenikEditForma>([&](TCjenikEditForma* e) {
            seen = true;
            QCOMPARE(e->windowTitle(), QStringLiteral("Unos novog podatka"));
            // prices are today's: in euro
            QStringList units;
            // Collects the labels that read either currency name; two "EUR" and no "Kn" are
            // expected.
            for (const QLabel* l : e->findChildren<QLabel*>())
                if (l->text() == QLatin1String("EUR") || l->text() == QLatin1String("Kn"))
                    units << l->text();
            QCOMPARE(units, QStringList({"EUR", "EUR"}));
            // The entry dialog opens with the focus in NAZIV.
            QTRY_COMPARE(QApplication::focusWidget(), e->polje(QStringLiteral("NAZIV")));
            type(QStringLiteral("Usluga"));
            press(Qt::Key_Return);
            type(QStringLiteral("sat"));
            // Down moves from the unit into the price just as Enter does.
            press(Qt::Key_Down);
            type(cijena);
            press(Qt::Key_Return);
            type(stopa);
            press(Qt::Key_Return); // into "Cijena sa PDV-om": computed on entry
            QCOMPARE(QApplication::focusWidget(), e->polje(QStringLiteral("CIJENA_SA")));
            QCOMPARE(e->polje(QStringLiteral("CIJENA_SA"))->text(), shown);
            press(Qt::Key_Return); // Enter there saves
        });
        // F3 on the list opens the new-entry dialog that onModal is waiting for.
        press(Qt::Key_F3);
        QVERIFY(seen);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM CJENIK")).toInt(), 1);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT CIJENA_SA FROM CJENIK")).toDouble(), stored);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT NAZIV || '/' || JMJ FROM CJENIK")).toString(),
                 QStringLiteral("Usluga/sat"));
        // Column 5 is "Cijena sa PDV-om", shown in the same format as in the dialog.
        QCOMPARE(list.model()->index(0, 5).data().toString(), shown);
        // The offscreen platform does not give the focus back after the modal closes, so the list
        // is activated before its grid's focus is checked.
        back(&list);
        QCOMPARE(QApplication::focusWidget(), list.grid());
    }

    // A number field left with a bad value: the message, then the focus is back in that field, so
    // the next typing corrects it instead of going into the next box.
    void badNumberKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("leaveWith");
        // The same bad price is left with Enter and with Tab.
        QTest::newRow("price, Enter") << "CIJENA" << int(Qt::Key_Return);
        QTest::newRow("price, Tab") << "CIJENA" << int(Qt::Key_Tab);
        // Leaving the rate with Enter goes into the price with VAT, which is computed from the
        // rate; a bad rate must still be held.
        QTest::newRow("rate, Enter into the price with VAT") << "STOPA" << int(Qt::Key_Return);
    }
    void badNumberKeepsTheFocus()
    {
        QFETCH(QString, column);
        QFETCH(int, leaveWith);
        TCjenikForma list;
        QVERIFY(shown(&list));
        bool seen = false;
        onModal<TCjenikEditForma>([&](TCjenikEditForma* e) {
            seen = true;
            QLineEdit* bad = e->polje(column);
            bad->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), bad);
            // "12x" is not a number.
            type(QStringLiteral("12x"));
            // Cleared after typing, so only messages raised by leaving the field are compared.
            script->clear();
            press(leaveWith);
            QTRY_COMPARE(QApplication::focusWidget(), bad);
            QCOMPARE(script->texts(),
                     QStringList{QStringLiteral("Neispravno upisan podatak. Molim ispravite unos")});
            // The bad text must be selected or cleared when the focus returns: typing "10" leaves
            // exactly "10", not "12x10".
            type(QStringLiteral("10"));
            QCOMPARE(bad->text(), QStringLiteral("10"));
            press(Qt::Key_Escape);
        });
        press(Qt::Key_F3);
        QVERIFY(seen);
    }

    // The KPD code of an article: stored tidied when it is on the shipped list, refused with a message
    // (and nothing stored) when it is not; shown in the list; the 0 % category in capitals.
    void kpdOnArticle_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty stored value with a non-empty typed value means the code is refused.
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("on the list") << "62.10.11"
                                     << "62.10.11";
        QTest::newRow("blanks around it") << " 62.10.11 "
                                          << "62.10.11";
        // No code at all is accepted and stores an empty KPD.
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("not on the list") << "62.10.99"
                                         << "";
    }
    void kpdOnArticle()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Refused only when something was typed and nothing is expected to be stored.
        const bool refused = !typed.isEmpty() && stored.isEmpty();
        TCjenikForma list;
        QVERIFY(shown(&list));
        bool seen = false;
        onModal<TCjenikEditForma>([&](TCjenikEditForma* e) {
            seen = true;
            QTRY_COMPARE(QApplication::focusWidget(), e->polje(QStringLiteral("NAZIV")));
            type(QStringLiteral("Usluga"));
            // The rate is replaced with 0, the case in which the VAT category below applies.
            e->polje(QStringLiteral("STOPA"))->selectAll();
            e->polje(QStringLiteral("STOPA"))->setFocus();
            type(QStringLiteral("0"));
            e->polje(QStringLiteral("KPD"))->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), e->polje(QStringLiteral("KPD")));
            type(typed);
            press(Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), e->polje(QStringLiteral("PDV_KAT")));
            // Lower-case input in the category is shown in capitals: "ae" becomes "AE".
            type(QStringLiteral("ae"));
            QCOMPARE(e->polje(QStringLiteral("PDV_KAT"))->text(), QStringLiteral("AE"));
            press(Qt::Key_Down);
            // Down moves on from the category, and the reason is typed into the next field.
            type(QStringLiteral("Prijenos porezne obveze"));
            script->clear();
            press(Qt::Key_F9);
            if (refused) {
                QTRY_COMPARE(script->texts().size(), 1);
                // The message names the code as it was typed.
                QVERIFY2(
                    script->texts().value(0).contains(QStringLiteral("KPD šifra 62.10.99 nije na popisu")),
                    qPrintable(script->texts().value(0)));
                QVERIFY(e->isVisible());
                // After a refusal the dialog stays open and the focus goes to KPD.
                QCOMPARE(QApplication::focusWidget(), e->polje(QStringLiteral("KPD")));
                press(Qt::Key_Escape);
            }
        });
        press(Qt::Key_F3);
        QVERIFY(seen);
        // A refused code saves no row at all.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM CJENIK")).toInt(), refused ? 0 : 1);
        if (refused)
            return;
        // coalesce turns a missing KPD into an empty string, so the "none" row compares as
        // "/AE/...".
        QCOMPARE(fx->scalar(QStringLiteral("SELECT coalesce(KPD, '') || '/' || PDV_KAT || '/' || PDV_RAZLOG "
                                           "FROM CJENIK"))
                     .toString(),
                 stored + QStringLiteral("/AE/Prijenos porezne obveze"));
        // Column 6 is the KPD column, the last of the seven listed in contextMenu.
        QCOMPARE(list.model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("KPD"));
        QCOMPARE(list.model()->index(0, 6).data().toString(), stored);
    }

    void editScreenChangeOverwriteAndEscape()
    {
        // The arguments are description, unit, price, rate and price with VAT: 8 at 25 % with 10
        // already computed.
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 8, 25, 10);
        TCjenikForma list;
        QVERIFY(shown(&list));
        // With the grid focused, Enter opens the change dialog for the current row.
        list.grid()->setFocus();
        // The price with VAT may be overwritten after it was computed.
        onModal<TCjenikEditForma>([&](TCjenikEditForma* e) {
            QCOMPARE(e->windowTitle(), QStringLiteral("Izmjena podataka"));
            QCOMPARE(e->polje(QStringLiteral("ID"))->text(), QStringLiteral("1"));
            QVERIFY(e->polje(QStringLiteral("ID"))->isReadOnly());
            QCOMPARE(e->polje(QStringLiteral("CIJENA"))->text(), QStringLiteral("8,00"));
            // The computed 10,00 is replaced by 9,99, which is stored as typed and not recomputed
            // from 8 × 1,25.
            e->polje(QStringLiteral("CIJENA_SA"))->setFocus();
            QCOMPARE(e->polje(QStringLiteral("CIJENA_SA"))->text(), QStringLiteral("10,00"));
            e->polje(QStringLiteral("CIJENA_SA"))->selectAll();
            type(QStringLiteral("9,99"));
            press(Qt::Key_F9);
        });
        press(Qt::Key_Return);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT CIJENA_SA FROM CJENIK")).toDouble(), 9.99);
        // Each step below must run on the form its own keys opened, never on a later one.
        bool escaped = false, refused = false;
        // Armed only now, so it handles only the dialog the double click opens.
        onModal<TCjenikEditForma>([&](TCjenikEditForma* e) {
            escaped = true;
            e->polje(QStringLiteral("NAZIV"))->selectAll();
            type(QStringLiteral("Čaj"));
            press(Qt::Key_Escape);
        });
        // A double click as a mouse makes it: a click, then the second press.
        const QPoint firstRow = list.grid()->visualRect(list.model()->index(0, 1)).center();
        // The first click selects the row; the double click that follows opens the dialog.
        QTest::mouseClick(list.grid()->viewport(), Qt::LeftButton, {}, firstRow);
        QTest::mouseDClick(list.grid()->viewport(), Qt::LeftButton, {}, firstRow);
        QVERIFY(escaped);
        // Escape discards the renaming, and the list's table returns to Browse.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT NAZIV FROM CJENIK")).toString(), QStringLiteral("Kava"));
        QCOMPARE(list.table()->state(), data::TableObject::State::Browse);
        // A price that is not a number is refused with the fixed message, and the screen stays.
        onModal<TCjenikEditForma>([&](TCjenikEditForma* e) {
            refused = true;
            e->polje(QStringLiteral("CIJENA"))->setFocus();
            e->polje(QStringLiteral("CIJENA"))->selectAll();
            type(QStringLiteral("abc"));
            script->clear();
            // F9 with "abc" in the price shows the fixed message and leaves the dialog open;
            // Escape then closes it.
            press(Qt::Key_F9);
            QVERIFY(e->isVisible());
            QVERIFY(
                script->texts().contains(QStringLiteral("Neispravno upisan podatak. Molim ispravite unos")));
            press(Qt::Key_Escape);
        });
        // The grid is focused again after the mouse steps, so that Enter opens the change dialog.
        list.grid()->setFocus();
        press(Qt::Key_Return);
        QVERIFY(refused);
        // The price stays at 8, as added, after both the Escape and the refusal.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT CIJENA FROM CJENIK")).toDouble(), 8.0);
    }

    void selectionMode()
    {
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 8, 25, 10);
        fx->addArticle(QStringLiteral("Sok"), QStringLiteral("l"), 10.01, 13, 11.31);
        reports::TPregledForma::Script prints;
        // Opened in choosing mode: Enter chooses a row instead of editing it.
        TCjenikForma f(nullptr, TCjenikForma::Nacin::Izbor);
        QCOMPARE(f.izmjenaButton()->text(), QStringLiteral("Izbor - Ent"));
        // The delete and print buttons are disabled in this mode, yet their keys still work, as
        // shown below.
        QVERIFY(!f.brisanjeButton()->isEnabled());
        QVERIFY(!f.tiskanjeButton()->isEnabled());
        QVERIFY(f.noviButton()->isEnabled());
        QVERIFY(shown(&f));
        // The form opens with the focus in its search field.
        QCOMPARE(QApplication::focusWidget(), f.trazi());
        // Del with the grid focused still asks, F5 still prints.
        f.grid()->setFocus();
        // The question is answered "no", so nothing is deleted.
        script->addAnswers({false});
        press(Qt::Key_Delete);
        QCOMPARE(script->texts(), QStringList{QStringLiteral("Dali stvarno brišete ovu cijenu - Kava ?")});
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM CJENIK")).toInt(), 2);
        press(Qt::Key_F5);
        // F5 produced one report although the print button is disabled.
        QCOMPARE(prints.reports().size(), size_t(1));
        // Choosing with Enter on the grid.
        press(Qt::Key_Down);
        // Down goes to the second row, "Sok", and Enter chooses it and closes the dialog as
        // accepted.
        press(Qt::Key_Return);
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(f.odabrani().naziv, QStringLiteral("Sok"));
        QCOMPARE(f.odabrani().jmj, QStringLiteral("l"));
        // The chosen values are the ones addArticle stored for "Sok".
        QCOMPARE(f.odabrani().cijena, 10.01);
        QCOMPARE(f.odabrani().cijenaSa, 11.31);
        QCOMPARE(f.odabrani().stopa, 13.0);
        QVERIFY(!f.table()->active());
        // Both the form's own table and the data module's price table are closed after the choice.
        QVERIFY(!fx->dm->CjenikTable->active());
    }

    void selectionModeLeftWithEscape()
    {
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 8, 5, 8.4);
        // izaberiArtikl opens the list modally; this callback leaves it with Escape from the grid.
        onModal<TCjenikForma>([](TCjenikForma* f) {
            f->grid()->setFocus();
            press(Qt::Key_Escape);
        });
        const OdabraniArtikl a = izaberiArtikl(nullptr);
        QVERIFY(!a.odabran());
        QCOMPARE(a.naziv, QString());
        QCOMPARE(a.cijenaSa, 0.0);
        // With nothing chosen, the rate is 25, not the only article's 5, while the name and price
        // with VAT are empty.
        QCOMPARE(a.stopa, 25.0);
    }

    void searchByPrefix()
    {
        // The names mix case and include a word starting with Č, to test prefix matching across
        // case.
        for (const char* n : {"Kava", "Mlijeko", "kakao", "Čaj", "Čokolada"})
            fx->addArticle(QString::fromUtf8(n), QStringLiteral("kom"), 1, 25, 1.25);
        TCjenikForma f;
        // Checks that the model stays consistent while the search filters its rows.
        QAbstractItemModelTester tester(f.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(shown(&f));
        QCOMPARE(f.trazi()->maxLength(), 50);
        auto names = [&] { return articleNames(f); };
        type(QStringLiteral("ka"));
        // "ka" matches "Kava" and "kakao" regardless of case, and nothing else.
        QCOMPARE(names(), (QStringList{"Kava", "kakao"}));
        // Up and Down in the search field walk the grid.
        QCOMPARE(f.table()->recNo(), 0);
        press(Qt::Key_Down);
        QCOMPARE(f.table()->recNo(), 1);
        QCOMPARE(f.grid()->currentIndex().row(), 1);
        press(Qt::Key_Up);
        QCOMPARE(f.grid()->currentIndex().row(), 0);
        // Up and Down move the grid row while the focus stays in the search field.
        QCOMPARE(QApplication::focusWidget(), f.trazi());
        f.trazi()->clear();
        QCOMPARE(names().size(), 5);
        // "čo" matches "Čokolada", so case is ignored for Č as well.
        type(QString::fromUtf8("čo"));
        QCOMPARE(names(), QStringList{QString::fromUtf8("Čokolada")});
        press(Qt::Key_Escape);
        QVERIFY(!f.table()->active());
        QVERIFY(!fx->dm->CjenikTable->active());
        // Escape leaves no search filter on the data module's price table.
        QVERIFY(fx->dm->CjenikTable->filter().isEmpty());
    }

    // Opened to choose an article, the list searches its own rows: another reader of the price list keeps
    // all of them and its row; a minute without input shows an article another workstation added.
    void priceListSearchesItsOwnRows()
    {
        for (const char* n : {"Kava", "Sok", "kakao"})
            fx->addArticle(QString::fromUtf8(n), QStringLiteral("kom"), 1, 25, 1.25);
        // Another reader of the price list: the module's shared table, open and positioned on
        // "Sok".
        data::TableObject* other = fx->dm->CjenikTable;
        other->open();
        QVERIFY(other->locate(QStringLiteral("NAZIV"), QStringLiteral("Sok")));
        TCjenikForma f(nullptr, TCjenikForma::Nacin::Izbor);
        // The choosing form works on its own table object, not on the shared one.
        QVERIFY(f.table() != other);
        QVERIFY(shown(&f));
        auto names = [&] { return articleNames(f); };
        type(QStringLiteral("ka"));
        // After the search, Down moves to the second match, "kakao".
        press(Qt::Key_Down);
        QCOMPARE(names(), (QStringList{"Kava", "kakao"}));
        QCOMPARE(f.table()->asString(QStringLiteral("NAZIV")), QStringLiteral("kakao"));
        // The other reader still sees all three rows, has no filter and is still on "Sok".
        QCOMPARE(other->recordCount(), 3);
        QVERIFY(other->filter().isEmpty());
        QCOMPARE(other->asString(QStringLiteral("NAZIV")), QStringLiteral("Sok"));

        // Added straight to the database, as another workstation would add it.
        fx->addArticle(QString::fromUtf8("Kapučino"), QStringLiteral("kom"), 2, 25, 2.5);
        // A minute without input refreshes the list: "Kapučino" also starts with "ka", so it joins
        // the filtered rows while the current row stays on "kakao" at index 1.
        idleMinute();
        QCOMPARE(names(), (QStringList{"Kava", "kakao", QString::fromUtf8("Kapučino")}));
        QCOMPARE(f.table()->asString(QStringLiteral("NAZIV")), QStringLiteral("kakao"));
        QCOMPARE(f.grid()->currentIndex().row(), 1);

        f.grid()->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(f.odabrani().naziv, QStringLiteral("kakao"));
        QVERIFY(!f.table()->active());
        // After the choice only the form's own table is closed; the other reader is untouched.
        QVERIFY(other->active());
        QVERIFY(other->filter().isEmpty());
        QCOMPARE(other->asString(QStringLiteral("NAZIV")), QStringLiteral("Sok"));
        other->close();
    }

    // An article being entered in the list holds its row in the list's own object: the minute's refresh
    // must not reconnect the store under it (a temporary table of the connection shows a reconnect).
    void idleRefreshKeepsArticleBeingEntered()
    {
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 8, 25, 10);
        fx->dm->FiskalTable->open(); // the book is open: the refresh may reconnect
        // A temporary table lives only in this connection, so a failing query on it shows that the
        // store was reconnected.
        fx->sql(QStringLiteral("CREATE TEMPORARY TABLE VEZA (X INTEGER)"));
        auto sameConnection = [&] {
            return QSqlQuery(fx->dm->connection()).exec(QStringLiteral("SELECT X FROM VEZA"));
        };
        TCjenikForma list;
        QVERIFY(shown(&list));
        bool seen = false;
        onModal<TCjenikEditForma>([&](TCjenikEditForma* e) {
            seen = true;
            QTRY_COMPARE(QApplication::focusWidget(), e->polje(QStringLiteral("NAZIV")));
            type(QStringLiteral("Čaj"));
            // The idle refresh runs while a new article is still being entered.
            idleMinute();
            // The list's table stays in Insert state and keeps the same connection during the
            // refresh.
            QCOMPARE(list.table()->state(), data::TableObject::State::Insert);
            QVERIFY(sameConnection());
            QVERIFY(e->isVisible());
            press(Qt::Key_F9);
        });
        press(Qt::Key_F3);
        QVERIFY(seen);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM CJENIK WHERE NAZIV = ?"),
                            {QString::fromUtf8("Čaj")})
                     .toInt(),
                 1);
        QCOMPARE(list.table()->state(), data::TableObject::State::Browse);
        // The current row's key, to check that the list stays on it after the reconnect.
        const qint64 key = list.table()->currentKey();
        // With nothing being entered the refresh reconnects, and the list stays on its row.
        idleMinute();
        // With nothing being entered, the refresh does reconnect (the temporary table is gone),
        // and the list keeps both rows and its row.
        QVERIFY(!sameConnection());
        QCOMPARE(list.model()->rowCount(), 2);
        QCOMPARE(list.table()->currentKey(), key);
        fx->dm->FiskalTable->close();
    }

    void deletionQuestion()
    {
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 8, 25, 10);
        fx->addArticle(QStringLiteral("Sok"), QStringLiteral("l"), 4, 25, 5);
        TCjenikForma f;
        QVERIFY(shown(&f));
        QCOMPARE(f.brisanjeButton()->text(), QStringLiteral("Brisanje - Del"));
        // Del in the search field is the search field's.
        type(QStringLiteral("S"));
        press(Qt::Key_Left);
        press(Qt::Key_Delete);
        QCOMPARE(script->texts(), QStringList{});
        f.trazi()->clear();
        f.grid()->setFocus();
        press(Qt::Key_Down);
        // The first question is answered "no" and the second "yes".
        script->addAnswers({false, true});
        press(Qt::Key_Delete); // "Ne - Esc"
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM CJENIK")).toInt(), 2);
        QCOMPARE(QApplication::focusWidget(), f.grid());
        QTest::mouseClick(f.brisanjeButton(), Qt::LeftButton); // "Da - F9"
        // Down moved to the second row, so both questions name "Sok".
        QCOMPARE(script->texts(), (QStringList{QStringLiteral("Dali stvarno brišete ovu cijenu - Sok ?"),
                                               QStringLiteral("Dali stvarno brišete ovu cijenu - Sok ?")}));
        QCOMPARE(fx->joined(QStringLiteral("SELECT NAZIV FROM CJENIK ORDER BY NAZIV")),
                 QStringLiteral("Kava"));
        // The deletion is also shown in the list, and the focus returns to the grid after the
        // button click.
        QCOMPARE(f.model()->rowCount(), 1);
        QCOMPARE(QApplication::focusWidget(), f.grid());
    }

    void contextMenu()
    {
        TCjenikForma f;
        QStringList texts;
        // The context menu's actions in order, with their & accelerators.
        for (QAction* a : f.kontekstniIzbornik()->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"&Novi", "&Izmjena", "&Brisanje", "&Zatvori"}));
        QCOMPARE(f.windowTitle(), QStringLiteral("Cijenik"));
        QStringList titles;
        // Seven columns; tests elsewhere rely on 1 for the description, 5 for the price with VAT
        // and 6 for KPD.
        for (int c = 0; c < f.model()->columnCount(); ++c)
            titles << f.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"ID", "Opis", "JMJ", "Cijena bez PDVa", "Stopa PDV-a",
                                      "Cijena sa PDV-om", "KPD"}));
    }

    void printFromList()
    {
        // Company row supplying the heading data the printed list shows.
        fx->sql(QStringLiteral(
            "INSERT INTO OPCI (OIB, NAZIV, MJESTO) VALUES ('12345678903', 'Obrt Šestica', 'Split')"));
        reports::TPregledForma::Script prints;
        // Closed first, to show that printing leaves the company table closed as it found it.
        fx->dm->OpcaTable->close();
        TCjenikForma f;
        QVERIFY(shown(&f));
        press(Qt::Key_F5); // an empty list prints nothing
        QCOMPARE(prints.reports().size(), size_t(0));
        QVERIFY(!fx->dm->OpcaTable->active());
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 100, 25, 125);
        fx->addArticle(QStringLiteral("Sok"), QStringLiteral("l"), 10.01, 13, 11.31);
        // The rows were added behind the open table, so it is refreshed before printing.
        f.table()->refresh();
        // The search "so" narrows the list to "Sok", so the report has one NAZIV item.
        type(QStringLiteral("so"));
        QTest::mouseClick(f.tiskanjeButton(), Qt::LeftButton);
        QCOMPARE(prints.reports().size(), size_t(1));
        const reports::PreparedReport& r = prints.reports()[0];
        QCOMPARE(r.pageCount(), 1);
        QVERIFY(r.pages[0].containsText(QStringLiteral("Obrt Šestica")));
        QVERIFY(r.pages[0].containsText(QStringLiteral("OIB: 12345678903")));
        QVERIFY(r.pages[0].containsText(QStringLiteral("CJENIK")));
        QCOMPARE(r.findAll(QStringLiteral("NAZIV")).size(), size_t(1));
        // Prices are printed with a comma and "EUR", and the rate without decimals.
        QCOMPARE(r.findAll(QStringLiteral("CIJENA"))[0]->text, QStringLiteral("10,01 EUR"));
        QCOMPARE(r.findAll(QStringLiteral("CIJENA_SA"))[0]->text, QStringLiteral("11,31 EUR"));
        QCOMPARE(r.findAll(QStringLiteral("STOPA"))[0]->text, QStringLiteral("13"));
        QVERIFY(!fx->dm->OpcaTable->active());
        // No override cursor is left set after printing.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // ---- Poštanski brojevi ----

    void postalOrdersAndSearch()
    {
        // "zabok" is the only lower-case name, to show that the place search does not ignore case.
        for (auto [b, n] : {std::pair{"ZAGREB", "10000"},
                            {"ZADAR", "23000"},
                            {"zabok", "49210"},
                            {"SPLIT", "21000"},
                            {"OSIJEK", "31000"},
                            {"VELIKA GORICA", "10410"}})
            fx->addPlace(QString::fromUtf8(b), QString::fromUtf8(n));
        TPostaForma f;
        QCOMPARE(f.windowTitle(), QStringLiteral("Pregled poštanskih brojeva"));
        QCOMPARE(f.geometry().size(), QSize(418, 400));
        QAbstractItemModelTester tester(f.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(shown(&f));
        // Name order puts OSIJEK first of these places.
        QCOMPARE(f.model()->index(0, 0).data().toString(), QStringLiteral("OSIJEK"));
        // The postal-code column is centred.
        QVERIFY(f.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter);
        QCOMPARE(QApplication::focusWidget(), f.trazi());
        // In name order the search field takes up to 25 characters.
        QCOMPARE(f.trazi()->maxLength(), 25);
        auto place = [&] { return f.table()->asString(QStringLiteral("BNAZ")); };

        type(QStringLiteral("za"));
        // Typed letters are turned into capitals.
        QCOMPARE(f.trazi()->text(), QStringLiteral("ZA"));
        // ZADAR is the first name beginning with "ZA", and the grid shows the same row.
        QCOMPARE(place(), QStringLiteral("ZADAR"));
        QCOMPARE(f.model()->index(f.grid()->currentIndex().row(), 0).data().toString(),
                 QStringLiteral("ZADAR"));
        type(QStringLiteral("b")); // "ZAB": only the lower-case "zabok" begins so; the row stays
        QCOMPARE(place(), QStringLiteral("ZADAR"));
        // Down moves to the next name, ZAGREB.
        press(Qt::Key_Down);
        QCOMPARE(place(), QStringLiteral("ZAGREB"));
        press(Qt::Key_Tab); // leaving the search field clears it
        QCOMPARE(f.trazi()->text(), QString());

        // Index 1 orders by postal code; 10000 then comes first.
        f.redoslijedBox()->setCurrentIndex(1);
        QCOMPARE(f.redoslijedBox()->currentText(), QStringLiteral("Poštanskom broju"));
        QCOMPARE(f.model()->index(0, 1).data().toString(), QStringLiteral("10000"));
        f.trazi()->setFocus();
        // In code order the search field takes five characters.
        QCOMPARE(f.trazi()->maxLength(), 5);
        // Letters are refused in the code search.
        type(QStringLiteral("ab"));
        QCOMPARE(f.trazi()->text(), QString());
        // "104" locates 10410, VELIKA GORICA.
        type(QStringLiteral("104"));
        QCOMPARE(place(), QStringLiteral("VELIKA GORICA"));
        f.trazi()->clear();
        type(QStringLiteral("10"));
        // "10" locates the first code beginning so, 10000, ZAGREB.
        QCOMPARE(place(), QStringLiteral("ZAGREB"));
        type(QStringLiteral("123456"));
        // "10" followed by "123456" is cut at five characters: "10123".
        QCOMPARE(f.trazi()->text(), QStringLiteral("10123"));
        press(Qt::Key_Escape);
        QVERIFY(!f.table()->active());
        // Escape closes both the form's table and the data module's postal table.
        QVERIFY(!fx->dm->PostaTable->active());
    }

    // The places screen orders and searches its own rows: another reader of the postal codes keeps its
    // order and row; a minute without input shows a place another workstation added.
    void postalOrderIsItsOwn()
    {
        fx->addPlace(QStringLiteral("ZAGREB"), QStringLiteral("10000"));
        fx->addPlace(QStringLiteral("SPLIT"), QStringLiteral("21000"));
        fx->addPlace(QStringLiteral("OSIJEK"), QStringLiteral("31000"));
        data::TableObject* other = fx->dm->PostaTable;
        // The other reader is sorted by postal code and positioned on SPLIT.
        other->setSort(QStringLiteral("NOVIBR"));
        other->open();
        QVERIFY(other->locate(QStringLiteral("BNAZ"), QStringLiteral("SPLIT")));
        TPostaForma f(nullptr, TPostaForma::Nacin::Izbor);
        QVERIFY(f.table() != other);
        QVERIFY(shown(&f));
        // The form still starts in name order with OSIJEK, whatever the other reader's sort.
        QCOMPARE(f.model()->index(0, 0).data().toString(), QStringLiteral("OSIJEK"));
        type(QStringLiteral("sp"));
        QCOMPARE(f.table()->asString(QStringLiteral("BNAZ")), QStringLiteral("SPLIT"));
        f.redoslijedBox()->setCurrentIndex(1);
        QCOMPARE(f.model()->index(0, 1).data().toString(), QStringLiteral("10000"));
        // Reordering the form does not change the other reader's sort or its row.
        QCOMPARE(other->sort(), QStringLiteral("NOVIBR"));
        QCOMPARE(other->asString(QStringLiteral("BNAZ")), QStringLiteral("SPLIT"));

        f.redoslijedBox()->setCurrentIndex(0);
        // Back in name order, positioned on ZAGREB before the idle refresh.
        QVERIFY(f.table()->locate(QStringLiteral("BNAZ"), QStringLiteral("ZAGREB")));
        fx->addPlace(QStringLiteral("RIJEKA"), QStringLiteral("51000"));
        idleMinute();
        QCOMPARE(f.model()->rowCount(), 4);
        // RIJEKA, added by "another workstation", is second in name order after the refresh, and
        // the form stays on ZAGREB.
        QCOMPARE(f.model()->index(1, 0).data().toString(), QStringLiteral("RIJEKA"));
        QCOMPARE(f.table()->asString(QStringLiteral("BNAZ")), QStringLiteral("ZAGREB"));
        f.grid()->setFocus();
        press(Qt::Key_Return);
        // The chosen place is given as code, a blank, then name.
        QCOMPARE(f.odabrano(), QStringLiteral("10000 ZAGREB"));
        QVERIFY(!f.table()->active());
        QVERIFY(other->active());
        QCOMPARE(other->sort(), QStringLiteral("NOVIBR"));
        QCOMPARE(other->asString(QStringLiteral("BNAZ")), QStringLiteral("SPLIT"));
        other->close();
    }

    void postalPicker()
    {
        fx->addPlace(QStringLiteral("ZAGREB"), QStringLiteral("10000"));
        fx->addPlace(QStringLiteral("SPLIT"), QStringLiteral("21000"));
        {
            // Scoped, so this form is destroyed before izaberiPostu opens its own.
            TPostaForma f(nullptr, TPostaForma::Nacin::Izbor);
            QCOMPARE(f.izmjenaButton()->text(), QStringLiteral("Izbor-Enter"));
            QVERIFY(shown(&f));
            // In choosing mode the new and delete buttons are hidden.
            QVERIFY(f.noviButton()->isHidden());
            QVERIFY(f.brisanjeButton()->isHidden());
            QVERIFY(f.izmjenaButton()->isVisible());
            // Del does nothing in the picker; F3 still opens the new entry.
            f.grid()->setFocus();
            press(Qt::Key_Delete);
            QCOMPARE(script->texts(), QStringList{});
            bool entry = false;
            onModal<TUpisEditPostaForma>([&](TUpisEditPostaForma* e) {
                entry = true;
                QCOMPARE(e->windowTitle(), QStringLiteral("Upis novog PTT broja"));
                // The entry dialog is closed without saving.
                e->reject();
            });
            press(Qt::Key_F3);
            QVERIFY(entry);
        }
        onModal<TPostaForma>([](TPostaForma*) {
            // "SP" locates SPLIT, and Enter chooses it.
            type(QStringLiteral("SP"));
            press(Qt::Key_Return);
        });
        QCOMPARE(izaberiPostu(nullptr), std::optional<QString>(QStringLiteral("21000 SPLIT")));
        onModal<TPostaForma>([](TPostaForma*) { press(Qt::Key_Escape); });
        // Escape returns no value at all, not an empty string.
        QCOMPARE(izaberiPostu(nullptr), std::nullopt);
    }

    void postalDeletion()
    {
        fx->addPlace(QStringLiteral("SPLIT"), QStringLiteral("21000"));
        fx->addPlace(QStringLiteral("ZAGREB"), QStringLiteral("10000"));
        TPostaForma f;
        QVERIFY(shown(&f));
        // Del belongs to the grid only.
        press(Qt::Key_Delete);
        QCOMPARE(script->texts(), QStringList{});
        f.grid()->setFocus();
        // The first question is answered "no" and the second "yes".
        script->addAnswers({false, true});
        press(Qt::Key_Delete); // "Ne - Esc"
        // The question names SPLIT, the first row in name order.
        QCOMPARE(script->texts(), QStringList{QStringLiteral(
                                      "Stvarno želite obrisati mjesto: SPLIT s poštanskim brojem: 21000")});
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM POSTA")).toInt(), 2);
        press(Qt::Key_Delete); // "Da - F9"
        QCOMPARE(fx->joined(QStringLiteral("SELECT BNAZ FROM POSTA ORDER BY BNAZ")),
                 QStringLiteral("ZAGREB"));
    }

    void postalEditScreen()
    {
        fx->addPlace(QStringLiteral("SPLIT"), QStringLiteral("21000"));
        TPostaForma f;
        QVERIFY(shown(&f));
        onModal<TUpisEditPostaForma>([](TUpisEditPostaForma* e) {
            QCOMPARE(e->windowTitle(), QStringLiteral("Upis novog PTT broja"));
            QCOMPARE(e->mjesto()->text(), QString());
            // The blanks around the name are dropped: RIJEKA is stored.
            type(QStringLiteral("  RIJEKA "));
            press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), e->broj());
            // Only digits are kept: "5x1 000" becomes "51000".
            type(QStringLiteral("5x1 000"));
            QCOMPARE(e->broj()->text(), QStringLiteral("51000"));
            press(Qt::Key_Return); // Enter in "Broj:" saves
        });
        press(Qt::Key_F3);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT BNAZ || '|' || NOVIBR FROM POSTA WHERE NOVIBR = '51000'"))
                     .toString(),
                 QStringLiteral("RIJEKA|51000"));
        f.grid()->setFocus();
        // The new row is located, so Enter opens it for change.
        QVERIFY(f.table()->locate(QStringLiteral("NOVIBR"), QStringLiteral("51000")));
        onModal<TUpisEditPostaForma>([](TUpisEditPostaForma* e) {
            QCOMPARE(e->windowTitle(), QStringLiteral("Ažuriranje PTT broja"));
            // wide enough for its caption in a bold title bar, and for a whole place name
            QFont bold = e->font();
            bold.setBold(true);
            // At least the width of the caption in bold plus 120 pixels.
            QVERIFY(e->width() >= QFontMetrics(bold).horizontalAdvance(e->windowTitle()) + 120);
            // The name field fits 25 capital A's, its maximum length.
            QVERIFY(e->mjesto()->width() >=
                    QFontMetrics(e->mjesto()->font()).horizontalAdvance(QString(25, 'A')));
            QCOMPARE(e->mjesto()->text(), QStringLiteral("RIJEKA"));
            QCOMPARE(e->broj()->text(), QStringLiteral("51000"));
            QCOMPARE(e->mjesto()->maxLength(), 25);
            e->mjesto()->selectAll();
            type(QStringLiteral("SUŠAK"));
            press(Qt::Key_Escape); // nothing saved
        });
        // Enter on the grid opens the change dialog that the callback above handles.
        press(Qt::Key_Return);
        onModal<TUpisEditPostaForma>([](TUpisEditPostaForma* e) {
            e->mjesto()->selectAll();
            type(QStringLiteral("SUŠAK"));
            // The button saves just as Enter does.
            QTest::mouseClick(e->kreniButton(), Qt::LeftButton);
        });
        press(Qt::Key_Return);
        // RIJEKA was renamed, so the names are SPLIT and SUŠAK.
        QCOMPARE(fx->joined(QStringLiteral("SELECT BNAZ FROM POSTA ORDER BY BNAZ")),
                 QStringLiteral("SPLIT,SUŠAK"));
    }

    // Under a real display (xvfb-run) with TARVEL_SCREENSHOTS set: pictures of the screens to look at.
    void screenshots()
    {
        // The directory for the pictures comes from the environment; without it the case is
        // skipped.
        const QString dir = qEnvironmentVariable("TARVEL_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("TARVEL_SCREENSHOTS not set");
        // Data so that each screen is pictured filled rather than empty.
        fx->sql(QStringLiteral("INSERT INTO OPCI (OIB, NAZIV, MJESTO, ISPIS) VALUES ('12345678903', 'Obrt "
                               "Šestica', 'Split', '40')"));
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 100, 25, 125);
        fx->addArticle(QStringLiteral("Sok"), QStringLiteral("l"), 10.01, 13, 11.31);
        fx->addPlace(QStringLiteral("SPLIT"), QStringLiteral("21000"));
        fx->addPlace(QStringLiteral("ZAGREB"), QStringLiteral("10000"));
        {
            TOpcaForma f;
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f)); // no window manager under xvfb to activate it
            // A short wait lets the window finish painting before it is grabbed.
            QTest::qWait(200);
            // The picture is saved as PNG into the chosen directory, and a failed save fails the
            // case.
            QVERIFY(f.grab().save(dir + QStringLiteral("/opcaforma.png")));
        }
        {
            TCjenikForma f;
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f)); // no window manager under xvfb to activate it
            QTest::qWait(200);
            QVERIFY(f.grab().save(dir + QStringLiteral("/cjenikforma.png")));
        }
        {
            TPostaForma f;
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f)); // no window manager under xvfb to activate it
            QTest::qWait(200);
            QVERIFY(f.grab().save(dir + QStringLiteral("/postaforma.png")));
        }
    }
};

// Creates the application object and runs every private slot of the class as a test case.
QTEST_MAIN(TstMasterScreens)
#include "tst_master_screens.moc"
