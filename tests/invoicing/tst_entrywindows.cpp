/*
 * Drives the invoice entry windows, TFormaRacunaUnos and TFormaRacunaUnosKup, through real key and
 * mouse events, and checks both what their fields show and what ends up in FISKAL, PROMETNA and
 * the OPCI counter. Each test builds its own EntryFixture, so the store, the fixed clock and the
 * service stubs start fresh every time. Many tests also hold a Poruka::Script, whose texts() list
 * the messages shown while it lives. Party and article choices normally come from the fixture's
 * stubs through nextParty and nextArticle. When a real modal window has to be driven, whenModal
 * must be armed before the click that opens it, because that click does not return until the modal
 * closes.
 */
#include "app/poruka.h"
#include "entryfixture.h"
#include "invoicing/formaracunaunos.h"
#include "master/cjenikforma.h"
#include "receivables/komitentieditforma.h"
#include "receivables/komitentiforma.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

using namespace tarvel;
using namespace tarvel::invoicing;
using tarvel::app::Poruka;

namespace {

// Ends the whole run with qFatal instead of returning null, so a renamed object name stops the
// test at once rather than crashing later on a null pointer.
template <class T> T* child(QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    if (!c)
        qFatal("no field %s", qPrintable(name));
    return c;
}

QLineEdit* edit(QWidget& w, const QString& name)
{
    return child<QLineEdit>(w, name);
}

// The application-wide focus widget, which can belong to a modal dialog rather than to the window
// under test.
QWidget* focused()
{
    return QApplication::focusWidget();
}

// Typed text, Croatian letters included (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        // Digits get their own key code; every other character is sent as Key_unknown carrying the
        // character as event text, which is what the field inserts.
        const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, field, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, key, QString(c), Qt::NoModifier);
    }
}

// A click into the field, all of its text selected and replaced by typing.
void typeInto(QWidget* field, const QString& text)
{
    // The click gives the field focus first, so the previously focused field's leave handling runs
    // before any typing. An empty text is made with Delete after Ctrl+A, since typing nothing
    // would keep the old text.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        typeText(field, text);
}

// The price list's article most tests take: 100 at 25 %, with its KPD code.
ChosenArticle airConditionerService()
{
    // The tests expect these to show as description, unit, price 100, gross 125, rate 25 and KPD
    // 33.12.11; the last two strings are left empty.
    return {QStringLiteral("Servis klima uređaja"),
            QStringLiteral("kom"),
            100.0,
            125.0,
            25.0,
            QStringLiteral("33.12.11"),
            QString(),
            QString()};
}

void tab()
{
    // Sent to whatever has focus, so that field's leave handling runs just as it would for a user.
    QTest::keyClick(focused(), Qt::Key_Tab);
}

// Acts on the next modal window of type T as soon as it runs its own loop.
template <class T> void whenModal(std::function<void(T*)> act)
{
    // Polls every 10 ms because the caller's next click enters the modal's own event loop and
    // blocks; the timer fires inside that loop. The timer stops and is scheduled for deletion
    // before act runs, so act runs once even when act itself opens a further modal and blocks. act
    // is held by value, but lambdas capturing the test's locals by reference are fine, since those
    // locals outlive the blocking click.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

bool showWindow(QDialog& w)
{
    w.show();
    // Focus and key events in the tests go to the focused widget, which needs the window to be
    // active first.
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

class TestEntryWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void yesterdaySetsLateDeliveryAndDatumIsToday();
    void copyOfFiscalizedInvoice();
    void failedFiscalizationIsEditableAndJirEmptied();
    void fiscalizedInvoiceIsViewOnly();
    void typedVatSnapsBack();
    void grossWithoutBaseDerivesTheBase();
    void escStoresNothing_data();
    void escStoresNothing();
    void unknownOibOpensTheRegister();
    void lateDeliveryMustBeDaOrNe();
    void realPartyRegister();
    void customerNewDefaults_data();
    void customerNewDefaults();
    void priceListItemOnLine2ThenQuantity3();
    void priceListClosedWithoutChoice();
    void realPriceList_data();
    void realPriceList();
    void dueDateOnlyForTransfer();
    void customerLineRules();
    void fiveEmptyLinesStore();
    void editingCustomerInvoiceRewritesItsLedgerEntry();
    void ledgerFailureLeavesNothingAndWindowStaysOpen();
    void bookOpensTheWindowOfTheRunMode_data();
    void bookOpensTheWindowOfTheRunMode();
    void largeAmountsStayWhole();
    void screenshot();

private:
    // Folder that XDG_CONFIG_HOME points to for the whole run; it lives as long as the test
    // object.
    QTemporaryDir m_config;
};

void TestEntryWindows::initTestCase()
{
    // Window placement goes to a settings file of its own, never to the user's.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

// A new companion-mode invoice dated one day back. Down in the date field steps from 11.12. to
// 10.12., and leaving the date then sets late delivery to Da. On storing, DATUM stays the clock's
// day while DAT_VR takes the chosen date with the clock's time.
void TestEntryWindows::yesterdaySetsLateDeliveryAndDatumIsToday()
{
    EntryFixture fx;
    Poruka::Script script;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    QCOMPARE(w.mode(), EntryMode::New);
    // Opening the window switched the idle watcher off once.
    QCOMPARE(fx.idleSwitches, QList<bool>{false});
    QCOMPARE(edit(w, "oib")->text().trimmed(), QString::fromLatin1(EntryFixture::OperatorOib));
    QCOMPARE(edit(w, "brRac")->text(), QStringLiteral("17/POSL1/3 2026"));
    QCOMPARE(child<QComboBox>(w, "nacPlac")->currentText(), QStringLiteral("G - Novčanice i kovanice"));
    QCOMPARE(edit(w, "naziv")->text(), QString()); // until the OIB field is left
    QCOMPARE(child<QLabel>(w, "nazivKom")->text(), QString::fromLatin1(EntryFixture::OperatorName));
    QCOMPARE(edit(w, "stopa3")->text(), QStringLiteral("0,00"));
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("0,00"));
    QCOMPARE(child<QLabel>(w, "ukupnoNaslov")->text(), QStringLiteral("UKUPNO EUR: "));

    QCOMPARE(focused(), edit(w, "oib"));
    QTest::keyClick(focused(), Qt::Key_Return); // Enter moves on, leaving the OIB field
    QCOMPARE(edit(w, "naziv")->text(), QString::fromLatin1(EntryFixture::OperatorName));
    auto* date = child<QDateEdit>(w, "datum");
    QCOMPARE(focused(), date);
    QTest::keyClick(date, Qt::Key_Down);
    QCOMPARE(date->date(), QDate(2026, 12, 10));
    date->setDate(QDate(2022, 12, 31)); // a kuna date, as a late entry of an old invoice would have
    QCOMPARE(child<QLabel>(w, "ukupnoNaslov")->text(), QStringLiteral("UKUPNO Kn: "));
    // The date goes back to 10.12.2026 before it is left, so the stored DAT_VR checked below
    // carries that day.
    date->setDate(QDate(2026, 12, 10));
    QCOMPARE(child<QComboBox>(w, "nakDost")->currentText(), QStringLiteral("Ne"));
    // Leaving the date field with a date before today turns late delivery from Ne to Da.
    tab();
    QCOMPARE(child<QComboBox>(w, "nakDost")->currentText(), QStringLiteral("Da"));

    typeInto(edit(w, "opis1"), QStringLiteral("Mjenjački posao"));
    typeInto(edit(w, "osnovica1"), QStringLiteral("80"));
    typeInto(edit(w, "stopa1"), QStringLiteral("25"));
    // A base of 80 at 25 % gives VAT 20 and a total of 100.
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("100,00"));
    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));

    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.scalar("SELECT DATUM FROM FISKAL").toString(), QStringLiteral("2026-12-11"));
    QCOMPARE(fx.scalar("SELECT DAT_VR FROM FISKAL").toString(), QStringLiteral("10.12.2026T10:00:00"));
    QCOMPARE(fx.scalar("SELECT NAK_DOST FROM FISKAL").toString(), QStringLiteral("Da"));
    QCOMPARE(fx.scalar("SELECT BR_RAC FROM FISKAL").toString(), QStringLiteral("17/POSL1/3 2026"));
    QCOMPARE(fx.scalar("SELECT OIB_OPER FROM FISKAL").toString(),
             QString::fromLatin1(EntryFixture::OperatorOib));
    QCOMPARE(fx.scalar("SELECT NAZIV FROM FISKAL").toString(),
             QString::fromLatin1(EntryFixture::OperatorName));
    QCOMPARE(fx.scalar("SELECT UKIZNOS FROM FISKAL").toDouble(), 100.0);
    QCOMPARE(fx.scalar("SELECT STPDV1 FROM FISKAL").toDouble(), 25.0);
    QVERIFY(fx.scalar("SELECT OIB_KUP FROM FISKAL").isNull());
    // One invoice stored, so the counter moves from 17 to 18.
    QCOMPARE(fx.counter(), 18.0);
    QCOMPARE(fx.count("PROMETNA"), 0); // no ledger in companion mode
    QVERIFY(marks.appendedMark);
    QVERIFY(marks.newMark);
    // Switched off on opening, and on again after closing.
    QCOMPARE(fx.idleSwitches, (QList<bool>{false, true}));
    // The windows leave OPCI closed, as the fixture left it.
    QVERIFY(!fx.dm->OpcaTable->active());
    QVERIFY(script.texts().isEmpty());
}

// A copy of a fiscalized invoice takes its lines and its date and time, but a new number from the
// counter. It is stored as a new row with JIR and ZAST_KOD empty and DATUM set to today, and the
// original keeps its JIR.
void TestEntryWindows::copyOfFiscalizedInvoice()
{
    EntryFixture fx;
    Poruka::Script script;
    const qint64 original = fx.addInvoice(EntryFixture::sampleInvoice(QStringLiteral("jir-0001")));
    EntryMarks marks = EntryMarks::forCopy();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    QCOMPARE(w.mode(), EntryMode::Copy);
    QVERIFY(w.saveButton()->isEnabled());
    QVERIFY(edit(w, "opis1")->isEnabled());
    QCOMPARE(edit(w, "brRac")->text(), QStringLiteral("17/POSL1/3 2026"));
    QCOMPARE(child<QDateEdit>(w, "datum")->date(), QDate(2026, 12, 1));
    QCOMPARE(child<QTimeEdit>(w, "vrijeme")->time(), QTime(10, 30, 0));
    QCOMPARE(edit(w, "opis1")->text(), QStringLiteral("Usluga"));
    // The sample's gross of 125 shown as the total.
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("125,00"));

    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.count("FISKAL"), 2);
    // After storing, the FISKAL table object is on the new row, so its AUTOKEY is the copy's.
    const qint64 copy = fx.dm->FiskalTable->value("AUTOKEY").toLongLong();
    QVERIFY(copy != original);
    QCOMPARE(fx.scalar("SELECT JIR FROM FISKAL WHERE AUTOKEY = ?", {copy}).toString(), QString());
    QCOMPARE(fx.scalar("SELECT ZAST_KOD FROM FISKAL WHERE AUTOKEY = ?", {copy}).toString(), QString());
    QCOMPARE(fx.scalar("SELECT BR_RAC FROM FISKAL WHERE AUTOKEY = ?", {copy}).toString(),
             QStringLiteral("17/POSL1/3 2026"));
    QCOMPARE(fx.scalar("SELECT DAT_VR FROM FISKAL WHERE AUTOKEY = ?", {copy}).toString(),
             QStringLiteral("01.12.2026T10:30:00"));
    QCOMPARE(fx.scalar("SELECT DATUM FROM FISKAL WHERE AUTOKEY = ?", {copy}).toString(),
             QStringLiteral("2026-12-11"));
    QCOMPARE(fx.scalar("SELECT UKIZNOS FROM FISKAL WHERE AUTOKEY = ?", {copy}).toDouble(), 125.0);
    QCOMPARE(fx.scalar("SELECT JIR FROM FISKAL WHERE AUTOKEY = ?", {original}).toString(),
             QStringLiteral("jir-0001"));
    QCOMPARE(fx.counter(), 18.0);
    QVERIFY(marks.appendedMark);
}

// A JIR that holds an error text opens the invoice in Edit rather than View. The invoice keeps its
// own number 5/POSL1/3 2026, storing empties JIR, and the counter stays at 17 because no new
// number is used.
void TestEntryWindows::failedFiscalizationIsEditableAndJirEmptied()
{
    EntryFixture fx;
    Poruka::Script script;
    QVariantMap invoice = EntryFixture::sampleInvoice(QStringLiteral("Greška: s004 Neispravan potpis"));
    invoice.insert("DATUM", QDate(2026, 12, 2)); // recorded a day after its invoice date
    const qint64 key = fx.addInvoice(invoice);
    EntryMarks marks = EntryMarks::forEdit();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    QCOMPARE(w.mode(), EntryMode::Edit);
    QVERIFY(w.saveButton()->isEnabled());
    QCOMPARE(edit(w, "brRac")->text(), QStringLiteral("5/POSL1/3 2026"));
    // the register opens on the invoice's operator
    fx.nextParty = {QString::fromLatin1(EntryFixture::OperatorOib),
                    QString::fromLatin1(EntryFixture::OperatorName)};
    QTest::mouseClick(edit(w, "oib"), Qt::LeftButton);
    QTest::keyClick(focused(), Qt::Key_F1);
    QCOMPARE(fx.partyPositions, QStringList{QString::fromLatin1(EntryFixture::OperatorOib)});
    typeInto(edit(w, "paragon"), QStringLiteral("P-7"));
    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.scalar("SELECT JIR FROM FISKAL WHERE AUTOKEY = ?", {key}).toString(), QString());
    QCOMPARE(fx.scalar("SELECT PARAGON FROM FISKAL").toString(), QStringLiteral("P-7"));
    QCOMPARE(fx.scalar("SELECT BR_RAC FROM FISKAL").toString(), QStringLiteral("5/POSL1/3 2026"));
    QCOMPARE(fx.scalar("SELECT DATUM FROM FISKAL").toString(), QStringLiteral("2026-12-02"));
    // The rewritten DAT_VR carries 02.12., the DATUM day, instead of the stored 01.12., and keeps
    // the time 10:30.
    QCOMPARE(fx.scalar("SELECT DAT_VR FROM FISKAL").toString(), QStringLiteral("02.12.2026T10:30:00"));
    QCOMPARE(fx.counter(), 17.0);
    QVERIFY(!marks.appendedMark);
}

// A real JIR opens the customer window in View mode: every input and chooser is disabled and only
// the exit button is live. F9 is ignored, and Esc closes without touching the row or writing a
// ledger entry.
void TestEntryWindows::fiscalizedInvoiceIsViewOnly()
{
    EntryFixture fx;
    Poruka::Script script;
    fx.addInvoice(EntryFixture::sampleInvoice(QStringLiteral("jir-0001")));
    EntryMarks marks = EntryMarks::forEdit();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    QCOMPARE(w.mode(), EntryMode::View);
    QVERIFY(!w.saveButton()->isEnabled());
    for (const char* name : {"oib", "opis1", "osnovica5", "kolicina2", "cijena3", "jmj4", "paragon"})
        QVERIFY2(!edit(w, name)->isEnabled(), name);
    for (const char* name : {"oibChoose", "cjenik1", "cjenik5"})
        QVERIFY2(!child<QToolButton>(w, name)->isEnabled(), name);
    QVERIFY(!child<QDateEdit>(w, "valuta")->isEnabled());
    QVERIFY(child<QPushButton>(w, "izlaz")->isEnabled());
    // Sent to the window itself, since no disabled field holds focus.
    QTest::keyClick(&w, Qt::Key_F9);
    QVERIFY(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.scalar("SELECT JIR FROM FISKAL").toString(), QStringLiteral("jir-0001"));
    QCOMPARE(fx.count("PROMETNA"), 0);
}

// VAT is derived, not typed: a base of 100 at 25 % gives 25,00, and typing 30 over it is undone,
// with gross and total staying 125,00.
void TestEntryWindows::typedVatSnapsBack()
{
    EntryFixture fx;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    typeInto(edit(w, "osnovica1"), QStringLiteral("100"));
    typeInto(edit(w, "stopa1"), QStringLiteral("25"));
    QCOMPARE(edit(w, "pdv1")->text(), QStringLiteral("25,00"));
    typeInto(edit(w, "pdv1"), QStringLiteral("30"));
    QCOMPARE(edit(w, "pdv1")->text(), QStringLiteral("25,00"));
    QCOMPARE(edit(w, "iznos1")->text(), QStringLiteral("125,00"));
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("125,00"));
}

// With no base, leaving a gross of 125 at 25 % gives a base of 125 / 1.25 = 100 and VAT 25, and
// only then the total.
void TestEntryWindows::grossWithoutBaseDerivesTheBase()
{
    EntryFixture fx;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    typeInto(edit(w, "stopa1"), QStringLiteral("25"));
    typeInto(edit(w, "iznos1"), QStringLiteral("125"));
    QCOMPARE(child<QLabel>(w, "ukupno")->text(),
             QStringLiteral("0,00")); // typing a gross amount does not total
    tab();
    QCOMPARE(edit(w, "osnovica1")->text(), QStringLiteral("100,00"));
    QCOMPARE(edit(w, "pdv1")->text(), QStringLiteral("25,00"));
    QCOMPARE(edit(w, "iznos1")->text(), QStringLiteral("125,00"));
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("125,00"));
    // with a base, a typed gross amount stays until the next recompute
    typeInto(edit(w, "iznos1"), QStringLiteral("130"));
    tab();
    // 130 stays as typed, unformatted, and the base stays 100,00.
    QCOMPARE(edit(w, "iznos1")->text(), QStringLiteral("130"));
    QCOMPARE(edit(w, "osnovica1")->text(), QStringLiteral("100,00"));
}

void TestEntryWindows::escStoresNothing_data()
{
    QTest::addColumn<bool>("customer");
    // Run once for each window kind.
    QTest::newRow("companion") << false;
    QTest::newRow("customer") << true;
}

// Esc rejects both windows: no invoice, no ledger entry, the counter at 17 and both marks unset.
// The idle watcher still goes off and back on, and OPCI is left closed.
void TestEntryWindows::escStoresNothing()
{
    QFETCH(bool, customer);
    EntryFixture fx;
    EntryMarks marks = EntryMarks::forNew();
    // Both kinds are held through the TFormaRacunaUnos pointer, since TFormaRacunaUnosKup derives
    // from it.
    std::unique_ptr<TFormaRacunaUnos> w(customer ? new TFormaRacunaUnosKup(marks)
                                                 : new TFormaRacunaUnos(marks));
    QVERIFY(showWindow(*w));
    typeInto(edit(*w, "opis1"), QStringLiteral("Nešto"));
    typeInto(edit(*w, "osnovica1"), QStringLiteral("10"));
    QTest::keyClick(focused(), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Rejected));
    QCOMPARE(fx.count("FISKAL"), 0);
    QCOMPARE(fx.count("PROMETNA"), 0);
    QCOMPARE(fx.counter(), 17.0);
    QVERIFY(!marks.newMark); // the book offers no fiscalization
    QVERIFY(!marks.appendedMark);
    QCOMPARE(fx.idleSwitches, (QList<bool>{false, true}));
    QVERIFY(!fx.dm->OpcaTable->active());
}

// An 11-digit OIB that is not in KOMINT brings a message and opens the chooser on KOMINT with no
// position. The chosen party then fills the OIB and the name, and focus returns to the OIB field.
void TestEntryWindows::unknownOibOpensTheRegister()
{
    EntryFixture fx;
    Poruka::Script script;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    fx.nextParty = {QString::fromLatin1(EntryFixture::OperatorOib),
                    QString::fromLatin1(EntryFixture::OperatorName)};
    typeInto(edit(w, "oib"), QStringLiteral("11111111111"));
    tab();
    // Waited for with QTRY_COMPARE, as the chooser may be called after tab() has returned.
    QTRY_COMPARE(fx.partyChoices, 1);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Upisali ste OIB koji ne postoji")});
    QCOMPARE(fx.partyTables, QStringList{QStringLiteral("KOMINT")});
    QCOMPARE(fx.partyPositions, QStringList{QString()}); // the book has no current invoice
    QCOMPARE(focused(), edit(w, "oib"));
    QCOMPARE(edit(w, "oib")->text().trimmed(), QString::fromLatin1(EntryFixture::OperatorOib));
    QCOMPARE(edit(w, "naziv")->text(), QString::fromLatin1(EntryFixture::OperatorName));

    // an OIB of another length is not looked up; F1 opens the register, nobody chosen empties both
    typeInto(edit(w, "oib"), QStringLiteral("123"));
    tab();
    // A short wait lets any deferred lookup run before asserting that none did.
    QTest::qWait(20);
    QCOMPARE(fx.partyChoices, 1);
    QCOMPARE(script.texts().size(), 1);
    // An empty ChosenParty stands for the register being closed without a choice.
    fx.nextParty = {};
    QTest::mouseClick(edit(w, "oib"), Qt::LeftButton);
    QTest::keyClick(focused(), Qt::Key_F1);
    QCOMPARE(fx.partyChoices, 2);
    QCOMPARE(edit(w, "oib")->text().trimmed(), QString());
    QCOMPARE(edit(w, "naziv")->text(), QString());
}

// The customer register itself in selection mode, opened with "?" and chosen from with Enter.
void TestEntryWindows::realPartyRegister()
{
    EntryFixture fx;
    Poruka::Script script;
    // Puts the program's own chooser back, so the real register window opens instead of the stub.
    EntryServices::current().chooseParty = EntryServices::defaults().chooseParty;
    fx.exec("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES ('00000000001', 'Aaa prvi kupac')");
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    QString title;
    QString table;
    // Armed before the click, which blocks in the register's event loop.
    whenModal<receivables::TKomitentiForma>([&](receivables::TKomitentiForma* reg) {
        title = reg->windowTitle();
        table = reg->table()->tableName();
        QTest::keyClick(reg, Qt::Key_Return); // "Izbor - Enter" on the first row by name
    });
    QTest::mouseClick(child<QToolButton>(w, "oibChoose"), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Kupci"));
    QCOMPARE(table, QStringLiteral("KUPCI"));
    QCOMPARE(edit(w, "oib")->text().trimmed(), QStringLiteral("00000000001"));
    QCOMPARE(edit(w, "naziv")->text(), QStringLiteral("Aaa prvi kupac"));
    QCOMPARE(child<QLabel>(w, "nazivKom")->text(), QStringLiteral("Aaa prvi kupac"));
    // The customer window keeps the store's KupciTable as its party table, while KOMINT stays a
    // separate table object.
    QCOMPARE(w.partyTable(), fx.dm->KupciTable);
    QCOMPARE(w.partyTable()->tableName(), QStringLiteral("KUPCI"));
    QCOMPARE(fx.dm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));

    // A customer added in the register ("Novi - F3") and chosen at once is found by the window too,
    // although its own table object read the customers before the register opened.
    bool added = false;
    // Two levels: the register is acted on, and inside it a second watcher waits for the edit form
    // that F3 opens. The F3 click blocks until that form is closed with F9.
    whenModal<receivables::TKomitentiForma>([&](receivables::TKomitentiForma* reg) {
        whenModal<receivables::TKomitentiEditForma>([&](receivables::TKomitentiEditForma* e) {
            auto* oib = e->findChild<QLineEdit*>(QStringLiteral("oib"));
            auto* naziv = e->findChild<QLineEdit*>(QStringLiteral("naziv"));
            // Plain digits, so keyClicks is enough here.
            QTest::keyClicks(oib, QStringLiteral("12345678903"));
            QTest::keyClick(oib, Qt::Key_Return);
            QTest::keyClicks(naziv, QStringLiteral("Zzz novi kupac"));
            QTest::keyClick(naziv, Qt::Key_F9);
            added = true;
        });
        QTest::keyClick(reg, Qt::Key_F3);
        // Moves the register to the new row, so Enter chooses it and not the first row by name.
        QVERIFY(reg->table()->locate(QStringLiteral("POR_BROJ"), QStringLiteral("12345678903")));
        QTest::keyClick(reg, Qt::Key_Return);
    });
    QTest::mouseClick(child<QToolButton>(w, "oibChoose"), Qt::LeftButton);
    QVERIFY(added);
    QCOMPARE(edit(w, "oib")->text().trimmed(), QStringLiteral("12345678903"));
    QCOMPARE(child<QLabel>(w, "nazivKom")->text(), QStringLiteral("Zzz novi kupac"));
    QCOMPARE(w.partyTable()->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Zzz novi kupac"));
    QVERIFY(script.texts().isEmpty());
}

// Any late-delivery text other than Da or Ne is refused when the field is left, with a message and
// the focus kept there. F9 repeats the message instead of storing. With Ne typed back, the invoice
// stores.
void TestEntryWindows::lateDeliveryMustBeDaOrNe()
{
    EntryFixture fx;
    Poruka::Script script;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    auto* late = child<QComboBox>(w, "nakDost");
    typeInto(late, QStringLiteral("Možda"));
    QCOMPARE(late->currentText(), QStringLiteral("Možda"));
    tab();
    // The first message, on leaving the field.
    QTRY_COMPARE(script.texts().size(), 1);
    QCOMPARE(script.texts().first(), QStringLiteral("Neispravan unos. Izaberite Da ili Ne."));
    QCOMPARE(focused(), late);
    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(w.isVisible());
    // F9 brings a second message, the window stays open and FISKAL stays empty.
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(fx.count("FISKAL"), 0);
    typeInto(late, QStringLiteral("Ne"));
    // Enter in the time field stores
    QTest::mouseClick(child<QTimeEdit>(w, "vrijeme"), Qt::LeftButton);
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.scalar("SELECT NAK_DOST FROM FISKAL").toString(), QStringLiteral("Ne"));
}

void TestEntryWindows::customerNewDefaults_data()
{
    // U_PDV Da gives a default rate of 25,00 on every line, Ne gives 0,00.
    QTest::addColumn<QString>("uPdv");
    QTest::addColumn<QString>("rate");
    QTest::newRow("in the VAT system") << "Da"
                                       << "25,00";
    QTest::newRow("outside the VAT system") << "Ne"
                                            << "0,00";
}

void TestEntryWindows::customerNewDefaults()
{
    QFETCH(QString, uPdv);
    QFETCH(QString, rate);
    EntryFixture fx;
    // The window picks this up even though readSharedValues already ran in the fixture.
    fx.exec("UPDATE OPCI SET U_PDV = ?", {uPdv});
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    for (int n = 1; n <= 5; ++n) {
        QCOMPARE(edit(w, QStringLiteral("stopa%1").arg(n))->text(), rate);
        QCOMPARE(edit(w, QStringLiteral("kolicina%1").arg(n))->text(), QStringLiteral("1,00"));
    }
    QCOMPARE(edit(w, "oib")->text().trimmed(), QString());
    QCOMPARE(edit(w, "naziv")->text(), QString());
    QCOMPARE(child<QComboBox>(w, "nacPlac")->currentText(), QStringLiteral("T - Transakcijski račun - IBAN"));
    // Bank transfer is preselected, yet the due date stays hidden until the payment field is left;
    // it already holds today.
    QVERIFY(!child<QDateEdit>(w, "valuta")->isVisible());
    QCOMPARE(child<QDateEdit>(w, "valuta")->date(), QDate(2026, 12, 11));
    QCOMPARE(w.partyTable(), fx.dm->KupciTable);
    QCOMPARE(w.partyTable()->tableName(), QStringLiteral("KUPCI"));
}

void TestEntryWindows::priceListItemOnLine2ThenQuantity3()
{
    EntryFixture fx;
    Poruka::Script script;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    typeInto(edit(w, "oib"), QString::fromLatin1(EntryFixture::CustomerOib));
    tab();
    QCOMPARE(edit(w, "naziv")->text(), QString::fromLatin1(EntryFixture::CustomerName));

    fx.nextArticle = airConditionerService();
    QTest::mouseClick(child<QToolButton>(w, "cjenik2"), Qt::LeftButton);
    QCOMPARE(fx.articleChoices, 1);
    QCOMPARE(edit(w, "opis2")->text(), QStringLiteral("Servis klima uređaja"));
    QCOMPARE(edit(w, "kpd2")->text(), QStringLiteral("33.12.11"));
    QCOMPARE(edit(w, "jmj2")->text(), QStringLiteral("kom"));
    QCOMPARE(edit(w, "cijena2")->text(), QStringLiteral("100,00"));
    QCOMPARE(edit(w, "stopa2")->text(), QStringLiteral("25,00"));
    QCOMPARE(edit(w, "iznos2")->text(), QStringLiteral("125,00"));
    QCOMPARE(edit(w, "osnovica2")->text(), QStringLiteral("100,00"));
    QCOMPARE(edit(w, "pdv2")->text(), QStringLiteral("25,00"));
    QCOMPARE(focused(), edit(w, "kolicina2"));

    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    typeText(focused(), QStringLiteral("3"));
    // Leaving the quantity recomputes the base: 3 × 100 = 300.
    tab();
    QCOMPARE(focused(), edit(w, "osnovica2"));
    QCOMPARE(edit(w, "osnovica2")->text(), QStringLiteral("300,00"));
    // Leaving the base recomputes 300 × 25 % = 75 VAT and a gross of 375.
    tab();
    QCOMPARE(edit(w, "pdv2")->text(), QStringLiteral("75,00"));
    QCOMPARE(edit(w, "iznos2")->text(), QStringLiteral("375,00"));
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("375,00"));

    // F1 in a description opens the price list for that line
    fx.nextArticle = {QStringLiteral("Dolazak"), QStringLiteral("h"), 0.0, 20.0, 25.0, {}, {}, {}};
    QTest::mouseClick(edit(w, "opis1"), Qt::LeftButton);
    QTest::keyClick(focused(), Qt::Key_F1);
    QCOMPARE(fx.articleChoices, 2);
    QCOMPARE(edit(w, "opis1")->text(), QStringLiteral("Dolazak"));
    QCOMPARE(edit(w, "osnovica1")->text(), QStringLiteral("16,00"));
    QCOMPARE(edit(w, "pdv1")->text(), QStringLiteral("4,00"));
    QCOMPARE(focused(), edit(w, "cijena1")); // a price of 0 is to be typed
    // the line's e-invoice fields are the user's to change
    typeInto(edit(w, "kpd1"), QStringLiteral("43.21.00"));
    typeInto(edit(w, "kat1"), QStringLiteral("ae"));
    // The category is upper-cased as it is typed.
    QCOMPARE(edit(w, "kat1")->text(), QStringLiteral("AE"));
    typeInto(edit(w, "razlog1"), QStringLiteral("Prijenos porezne obveze"));

    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.scalar("SELECT kolicina2 FROM FISKAL").toDouble(), 3.0);
    QCOMPARE(fx.scalar("SELECT cijena2 FROM FISKAL").toDouble(), 100.0);
    QCOMPARE(fx.scalar("SELECT JMJ2 FROM FISKAL").toString(), QStringLiteral("kom"));
    QCOMPARE(fx.scalar("SELECT KPD2 FROM FISKAL").toString(), QStringLiteral("33.12.11"));
    QCOMPARE(fx.scalar("SELECT KPD || '/' || PDV_KAT || '/' || PDV_RAZLOG FROM FISKAL").toString(),
             QStringLiteral("43.21.00/AE/Prijenos porezne obveze"));
    QCOMPARE(fx.scalar("SELECT OSNOVICA2 FROM FISKAL").toDouble(), 300.0);
    QCOMPARE(fx.scalar("SELECT UKIZNOS FROM FISKAL").toDouble(), 395.0);
    QCOMPARE(fx.scalar("SELECT OIB_KUP FROM FISKAL").toString(),
             QString::fromLatin1(EntryFixture::CustomerOib));
    QCOMPARE(fx.scalar("SELECT OIB FROM FISKAL").toString(), QString::fromLatin1(EntryFixture::OperatorOib));
    QCOMPARE(fx.scalar("SELECT POTRAZUJE FROM PROMETNA").toDouble(), 395.0);
    // The ledger entry points at its invoice through KEYFISKAL.
    QCOMPARE(fx.scalar("SELECT KEYFISKAL FROM PROMETNA").toLongLong(),
             fx.scalar("SELECT AUTOKEY FROM FISKAL").toLongLong());
    QVERIFY(script.texts().isEmpty());
}

// Closing the price list without a choice clears the line: description and unit empty, price and
// gross 0,00, and the typed rate 13 replaced by the default 25,00. Focus goes to the price.
void TestEntryWindows::priceListClosedWithoutChoice()
{
    EntryFixture fx;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    typeInto(edit(w, "opis3"), QStringLiteral("Staro"));
    typeInto(edit(w, "jmj3"), QStringLiteral("m2"));
    typeInto(edit(w, "stopa3"), QStringLiteral("13"));
    fx.nextArticle = {};
    QTest::mouseClick(child<QToolButton>(w, "cjenik3"), Qt::LeftButton);
    QCOMPARE(edit(w, "opis3")->text(), QString());
    QCOMPARE(edit(w, "jmj3")->text(), QString());
    QCOMPARE(edit(w, "cijena3")->text(), QStringLiteral("0,00"));
    QCOMPARE(edit(w, "iznos3")->text(), QStringLiteral("0,00"));
    QCOMPARE(edit(w, "stopa3")->text(), QStringLiteral("25,00"));
    QCOMPARE(focused(), edit(w, "cijena3"));
}

void TestEntryWindows::realPriceList_data()
{
    QTest::addColumn<bool>("choose");
    // Row names are the two ways to leave the list: its choose button, or Esc.
    QTest::newRow("Izbor - Ent") << true;
    QTest::newRow("Zatvori-Esc") << false;
}

// The price list screen itself in selection mode, chosen from with its own button or left with Esc.
void TestEntryWindows::realPriceList()
{
    QFETCH(bool, choose);
    EntryFixture fx;
    // Puts the program's own price list back in place of the stub.
    EntryServices::current().chooseArticle = EntryServices::defaults().chooseArticle;
    // The single row the real list offers.
    fx.exec(
        "INSERT INTO CJENIK (NAZIV, JMJ, CIJENA, STOPA, CIJENA_SA) VALUES ('Servis klima uređaja', 'kom', "
        "100, 25, 125)");
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    // Rate 13 is typed so that the reset to 25,00 below shows in both rows.
    typeInto(edit(w, "stopa2"), QStringLiteral("13"));
    QString button;
    whenModal<master::TCjenikForma>([&](master::TCjenikForma* list) {
        // In selection mode the list's izmjena button reads Izbor - Ent, and clicking it chooses
        // the current row.
        button = list->izmjenaButton()->text();
        if (choose)
            QTest::mouseClick(list->izmjenaButton(), Qt::LeftButton);
        else
            QTest::keyClick(list, Qt::Key_Escape);
    });
    QTest::mouseClick(child<QToolButton>(w, "cjenik2"), Qt::LeftButton);
    QCOMPARE(button, QStringLiteral("Izbor - Ent"));
    if (choose) {
        QCOMPARE(edit(w, "opis2")->text(), QStringLiteral("Servis klima uređaja"));
        QCOMPARE(edit(w, "jmj2")->text(), QStringLiteral("kom"));
        QCOMPARE(edit(w, "iznos2")->text(), QStringLiteral("125,00"));
        QCOMPARE(edit(w, "osnovica2")->text(), QStringLiteral("100,00"));
        QCOMPARE(w.focusWidget(), edit(w, "kolicina2")); // the window gets it back when it is active again
    } else {
        QCOMPARE(edit(w, "opis2")->text(), QString());
        QCOMPARE(edit(w, "iznos2")->text(), QStringLiteral("0,00"));
        QCOMPARE(w.focusWidget(), edit(w, "cijena2"));
    }
    QCOMPARE(edit(w, "stopa2")->text(), QStringLiteral("25,00"));
    // The price list's table object is closed again once the list closes.
    QVERIFY(!fx.dm->CjenikTable->active());
}

void TestEntryWindows::customerLineRules()
{
    EntryFixture fx;
    Poruka::Script script;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    // a 13-digit customer number is not looked up and is stored as typed
    typeInto(edit(w, "oib"), QStringLiteral("1234567890123"));
    tab();
    // A short wait lets any deferred lookup run before asserting that none did.
    QTest::qWait(20);
    QCOMPARE(fx.partyChoices, 0);
    QVERIFY(script.texts().isEmpty());

    // leaving a gross amount: base and VAT follow it, the gross amount stays
    typeInto(edit(w, "osnovica1"), QStringLiteral("50"));
    typeInto(edit(w, "iznos1"), QStringLiteral("100"));
    tab();
    // Gross 100 at the default 25 % gives a base of 100 / 1.25 = 80 and VAT 20, replacing the 50
    // typed before.
    QCOMPARE(edit(w, "osnovica1")->text(), QStringLiteral("80,00"));
    QCOMPARE(edit(w, "pdv1")->text(), QStringLiteral("20,00"));
    QCOMPARE(edit(w, "iznos1")->text(), QStringLiteral("100,00"));
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("100,00"));

    // line 5 takes price x quantity at once, whatever is typed into its base
    typeInto(edit(w, "cijena5"), QStringLiteral("10"));
    typeInto(edit(w, "kolicina5"), QStringLiteral("2,5"));
    QTest::mouseClick(edit(w, "osnovica5"), Qt::LeftButton);
    // 10 × 2,5 = 25,00 as soon as the base gets focus.
    QCOMPARE(edit(w, "osnovica5")->text(), QStringLiteral("25,00"));
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    typeText(focused(), QStringLiteral("7"));
    // Typing 7 leaves 25,00.
    QCOMPARE(edit(w, "osnovica5")->text(), QStringLiteral("25,00"));

    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.scalar("SELECT OIB_KUP FROM FISKAL").toString(), QStringLiteral("1234567890123"));
    QCOMPARE(fx.scalar("SELECT OSNOVICA5 FROM FISKAL").toDouble(), 25.0);
    // Stored gross 25 × 1.25 = 31.25, so the invoice total is 100 + 31.25 = 131.25.
    QCOMPARE(fx.scalar("SELECT IZNOS5 FROM FISKAL").toDouble(), 31.25);
    QCOMPARE(fx.scalar("SELECT kolicina5 FROM FISKAL").toDouble(), 2.5);
    QCOMPARE(fx.scalar("SELECT UKIZNOS FROM FISKAL").toDouble(), 131.25);
    // The ledger takes the number as typed, as POR_BROJ.
    QCOMPARE(fx.scalar("SELECT POR_BROJ FROM PROMETNA").toString(), QStringLiteral("1234567890123"));
}

// An invoice with no line filled still stores: total 0, the rate-1 columns written as 0 while rate
// 2 stays NULL, and SPECNAMJ, U_PDV, SLIJED and BR_OZN filled.
void TestEntryWindows::fiveEmptyLinesStore()
{
    EntryFixture fx;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnos w(marks);
    QVERIFY(showWindow(w));
    QCOMPARE(focused(), edit(w, "oib"));
    QTest::keyClick(focused(), Qt::Key_F9); // F9 in the OIB field still takes the operator's name
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.scalar("SELECT NAZIV FROM FISKAL").toString(),
             QString::fromLatin1(EntryFixture::OperatorName));
    QCOMPARE(fx.scalar("SELECT UKIZNOS FROM FISKAL").toDouble(), 0.0);
    QVERIFY(!fx.scalar("SELECT STPDV1 FROM FISKAL").isNull());
    QCOMPARE(fx.scalar("SELECT STPDV1 FROM FISKAL").toDouble(), 0.0);
    QCOMPARE(fx.scalar("SELECT UKOSNOV1 FROM FISKAL").toDouble(), 0.0);
    QVERIFY(fx.scalar("SELECT STPDV2 FROM FISKAL").isNull());
    QCOMPARE(fx.scalar("SELECT SPECNAMJ FROM FISKAL").toString(), QStringLiteral("61873204959"));
    QCOMPARE(fx.scalar("SELECT U_PDV FROM FISKAL").toString(), QStringLiteral("Da"));
    QCOMPARE(fx.scalar("SELECT SLIJED FROM FISKAL").toString(), QStringLiteral("N"));
    QCOMPARE(fx.scalar("SELECT BR_OZN FROM FISKAL").toString(), QStringLiteral("POSL1"));
}

void TestEntryWindows::dueDateOnlyForTransfer()
{
    EntryFixture fx;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    auto* payment = child<QComboBox>(w, "nacPlac");
    auto* due = child<QDateEdit>(w, "valuta");
    QTest::mouseClick(payment, Qt::LeftButton);
    tab(); // the initial bank transfer text, left: the due date shows
    QVERIFY(due->isVisible());
    due->setFocus();
    QTest::keyClick(due, Qt::Key_Up); // 12.12.2026
    // Switching to cash hides the due date but keeps its value; VALUTA and the ledger's DAT_DOSP
    // both store 12.12.
    typeInto(payment, QStringLiteral("G - Novčanice i kovanice"));
    tab();
    QVERIFY(!due->isVisible());
    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.scalar("SELECT NAC_PLAC FROM FISKAL").toString(), QStringLiteral("G - Novčanice i kovanice"));
    QCOMPARE(fx.scalar("SELECT VALUTA FROM FISKAL").toString(), QStringLiteral("2026-12-12"));
    QCOMPARE(fx.scalar("SELECT DAT_DOSP FROM PROMETNA").toString(), QStringLiteral("2026-12-12"));
}

// The first window stores a customer invoice of 100 plus 25 % with its ledger entry posted on
// 11.12. A day later, editing it to quantity 2 rewrites that same entry, with the same AUTOKEY and
// KEYFISKAL, to 250 with VAT 50 and base 200. The posting date moves to the new today while the
// document date stays 11.12., and the counter stays at 18.
void TestEntryWindows::editingCustomerInvoiceRewritesItsLedgerEntry()
{
    EntryFixture fx;
    Poruka::Script script;
    {
        EntryMarks marks = EntryMarks::forNew();
        TFormaRacunaUnosKup w(marks);
        QVERIFY(showWindow(w));
        typeInto(edit(w, "oib"), QString::fromLatin1(EntryFixture::CustomerOib));
        typeInto(edit(w, "opis1"), QStringLiteral("Najam"));
        typeInto(edit(w, "cijena1"), QStringLiteral("100"));
        tab(); // quantity 1
        tab(); // base = 100
        QCOMPARE(edit(w, "osnovica1")->text(), QStringLiteral("100,00"));
        QTest::keyClick(focused(), Qt::Key_F9);
        QVERIFY(!w.isVisible());
    }
    QCOMPARE(fx.count("PROMETNA"), 1);
    const qint64 invoice = fx.scalar("SELECT AUTOKEY FROM FISKAL").toLongLong();
    const qint64 entry = fx.scalar("SELECT AUTOKEY FROM PROMETNA").toLongLong();
    QCOMPARE(fx.scalar("SELECT POTRAZUJE FROM PROMETNA").toDouble(), 125.0);
    QCOMPARE(fx.scalar("SELECT DAT_KNJIZ FROM PROMETNA").toString(), QStringLiteral("2026-12-11"));

    // Moving the clock one day separates the ledger date that follows today from the one that
    // follows the invoice.
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0)));
    EntryMarks marks = EntryMarks::forEdit();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    QCOMPARE(w.mode(), EntryMode::Edit);
    QCOMPARE(edit(w, "oib")->text().trimmed(), QString::fromLatin1(EntryFixture::CustomerOib));
    QCOMPARE(edit(w, "naziv")->text(), QString::fromLatin1(EntryFixture::CustomerName));
    QCOMPARE(edit(w, "cijena1")->text(), QStringLiteral("100,00"));
    QCOMPARE(child<QDateEdit>(w, "datum")->date(), QDate(2026, 12, 11));
    QVERIFY(child<QDateEdit>(w, "valuta")->isVisibleTo(&w));
    typeInto(edit(w, "kolicina1"), QStringLiteral("2"));
    tab();
    QCOMPARE(edit(w, "osnovica1")->text(), QStringLiteral("200,00"));
    tab();
    QCOMPARE(child<QLabel>(w, "ukupno")->text(), QStringLiteral("250,00"));
    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());

    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.counter(), 18.0);
    QCOMPARE(fx.count("PROMETNA"), 1);
    QCOMPARE(fx.scalar("SELECT AUTOKEY FROM PROMETNA").toLongLong(), entry);
    QCOMPARE(fx.scalar("SELECT KEYFISKAL FROM PROMETNA").toLongLong(), invoice);
    QCOMPARE(fx.scalar("SELECT POTRAZUJE FROM PROMETNA").toDouble(), 250.0);
    QCOMPARE(fx.scalar("SELECT PDV FROM PROMETNA").toDouble(), 50.0);
    QCOMPARE(fx.scalar("SELECT IZNOS FROM PROMETNA").toDouble(), 200.0);
    QCOMPARE(fx.scalar("SELECT DAT_KNJIZ FROM PROMETNA").toString(), QStringLiteral("2026-12-12"));
    QCOMPARE(fx.scalar("SELECT DAT_DOKUM FROM PROMETNA").toString(), QStringLiteral("2026-12-11"));
    QVERIFY(!marks.appendedMark);
    QVERIFY(script.texts().isEmpty());
}

// With ledger inserts failing, F9 shows the store's error text and the window stays open. No
// FISKAL row, no ledger entry and no counter change remain, so the invoice, the ledger and the
// counter are written together or not at all. Once the trigger is removed, the same F9 stores all
// three.
void TestEntryWindows::ledgerFailureLeavesNothingAndWindowStaysOpen()
{
    EntryFixture fx;
    Poruka::Script script;
    fx.failWrites("PROMETNA", "INSERT");
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    typeInto(edit(w, "oib"), QString::fromLatin1(EntryFixture::CustomerOib));
    typeInto(edit(w, "osnovica1"), QStringLiteral("100"));
    tab();
    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(w.isVisible());
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts().first().contains(QStringLiteral("disk I/O error")),
             qPrintable(script.texts().first()));
    QCOMPARE(fx.count("FISKAL"), 0);
    QCOMPARE(fx.counter(), 17.0);
    QCOMPARE(fx.count("PROMETNA"), 0);
    // The FISKAL table object keeps no leftover appended row either.
    QCOMPARE(fx.dm->FiskalTable->recordCount(), 0);
    QVERIFY(!marks.appendedMark);

    fx.allowWrites("PROMETNA", "INSERT");
    QTest::keyClick(focused(), Qt::Key_F9);
    QVERIFY(!w.isVisible());
    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.counter(), 18.0);
    QCOMPARE(fx.count("PROMETNA"), 1);
    QCOMPARE(fx.scalar("SELECT BR_RAC FROM FISKAL").toString(), QStringLiteral("17/POSL1/3 2026"));
    QVERIFY(marks.appendedMark);
}

void TestEntryWindows::bookOpensTheWindowOfTheRunMode_data()
{
    // Run once with each value of companionMode.
    QTest::addColumn<bool>("companion");
    QTest::newRow("customer mode") << false;
    QTest::newRow("companion mode") << true;
}

// otvoriUnosRacuna picks the window from companionMode: TFormaRacunaUnos on KOMINT in companion
// mode, TFormaRacunaUnosKup on KUPCI otherwise. The customer window writes a ledger entry and the
// companion one none.
void TestEntryWindows::bookOpensTheWindowOfTheRunMode()
{
    QFETCH(bool, companion);
    EntryFixture fx;
    fx.dm->companionMode = companion;
    EntryMarks marks = EntryMarks::forNew();
    marks.appendedMark = true; // left over from an earlier entry
    QString shown;
    QString table;
    // Armed before otvoriUnosRacuna, which returns only after F9 has closed the window.
    whenModal<TFormaRacunaUnos>([&](TFormaRacunaUnos* w) {
        shown = QString::fromLatin1(w->metaObject()->className());
        QCOMPARE(w->partyTable(),
                 fx.dm->partyTable(companion ? QStringLiteral("KOMINT") : QStringLiteral("KUPCI")));
        table = w->partyTable()->tableName();
        QTest::keyClick(w->focusWidget(), Qt::Key_F9);
    });
    otvoriUnosRacuna(nullptr, marks);
    QCOMPARE(shown, companion ? QStringLiteral("tarvel::invoicing::TFormaRacunaUnos")
                              : QStringLiteral("tarvel::invoicing::TFormaRacunaUnosKup"));
    QCOMPARE(table, companion ? QStringLiteral("KOMINT") : QStringLiteral("KUPCI"));
    QVERIFY(marks.appendedMark);
    QCOMPARE(fx.count("FISKAL"), 1);
    QCOMPARE(fx.count("PROMETNA"), companion ? 0 : 1);
    // The FISKAL table object is left on the stored row.
    QCOMPARE(fx.dm->FiskalTable->value("AUTOKEY").toLongLong(),
             fx.scalar("SELECT AUTOKEY FROM FISKAL").toLongLong());
}

// Only on request (TARVEL_ENTRY_SCREENSHOT=folder): both windows as the screen shows them, for a look.
// Amounts of millions keep their leading digits in sight, and the fields beside the total do not
// narrow as it grows.
void TestEntryWindows::largeAmountsStayWhole()
{
    EntryFixture fx;
    Poruka::Script script;
    EntryMarks marks = EntryMarks::forNew();
    TFormaRacunaUnosKup w(marks);
    QVERIFY(showWindow(w));
    // The paragon field's width before any amount is typed, compared once the total has grown.
    const int paragon = edit(w, "paragon")->width();
    typeInto(edit(w, "cijena1"), QStringLiteral("12345,67"));
    typeInto(edit(w, "kolicina1"), QStringLiteral("1000"));
    QTest::mouseClick(edit(w, "osnovica1"), Qt::LeftButton);
    tab();
    // 12345,67 × 1000 = 12345670,00 as the base; adding 25 % VAT gives a gross of 15432087,50.
    QCOMPARE(edit(w, "osnovica1")->text(), QStringLiteral("12345670,00"));
    QCOMPARE(edit(w, "iznos1")->text(), QStringLiteral("15432087,50"));
    // Lets the layout settle before anything is measured.
    QTest::qWait(50);
    for (const char* name : {"cijena1", "kolicina1", "osnovica1", "pdv1", "iznos1"}) {
        QLineEdit* e = edit(w, QLatin1String(name));
        // The text's width plus 8 pixels must fit within the field.
        QVERIFY2(e->fontMetrics().horizontalAdvance(e->text()) + 8 <= e->width(), name);
    }
    QLabel* total = child<QLabel>(w, "ukupno");
    // The total label groups thousands with dots, unlike the line fields.
    QCOMPARE(total->text(), QStringLiteral("15.432.087,50"));
    QVERIFY(total->fontMetrics().horizontalAdvance(total->text()) <= total->width());
    QCOMPARE(edit(w, "paragon")->width(), paragon);
}

void TestEntryWindows::screenshot()
{
    // Skipped unless the variable names a folder. The test saves unos.png of the companion window
    // editing the sample invoice, and unos_kup.png of a new customer invoice with a price-list
    // line at quantity 3.
    const QString folder = qEnvironmentVariable("TARVEL_ENTRY_SCREENSHOT");
    if (folder.isEmpty())
        QSKIP("TARVEL_ENTRY_SCREENSHOT not set");
    EntryFixture fx;
    Poruka::Script script;
    fx.addInvoice(EntryFixture::sampleInvoice());
    for (bool customer : {false, true}) {
        // The companion window opens in Edit on the stored, unfiscalized sample; the customer
        // window opens as New.
        EntryMarks marks = customer ? EntryMarks::forNew() : EntryMarks::forEdit();
        std::unique_ptr<TFormaRacunaUnos> w(customer ? new TFormaRacunaUnosKup(marks)
                                                     : new TFormaRacunaUnos(marks));
        QVERIFY(showWindow(*w));
        if (customer) {
            typeInto(edit(*w, "oib"), QString::fromLatin1(EntryFixture::CustomerOib));
            tab();
            fx.nextArticle = airConditionerService();
            QTest::mouseClick(child<QToolButton>(*w, "cjenik2"), Qt::LeftButton);
            QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
            typeText(focused(), QStringLiteral("3"));
            tab();
            tab();
        }
        // Gives the window time to paint before it is grabbed.
        QTest::qWait(200);
        // Any message would spoil the picture, so its texts and the OIB field go into the failure
        // message.
        QVERIFY2(script.texts().isEmpty(),
                 qPrintable(script.texts().join('|') + " oib=" + edit(*w, "oib")->text()));
        const QPixmap shot = w->screen()->grabWindow(w->winId());
        QVERIFY(
            shot.save(folder + (customer ? QStringLiteral("/unos_kup.png") : QStringLiteral("/unos.png"))));
    }
}

// QTEST_MAIN creates the QApplication the widgets need and runs the private slots in the order
// they are declared.
QTEST_MAIN(TestEntryWindows)
#include "tst_entrywindows.moc"
