// The OPZ-STAT-1 screen and its row editing, driven by keys on a small ledger.
#include "../receivables/partyfixture.h"
#include "app/datoteka.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "data/opzstat.h"
#include "master/opci.h"
#include "opz/popuni.h"
#include "opz/topzeditforma.h"
#include "opz/topzforma.h"
#include "reports/preview.h"
#include "shell/osnovnaforma.h"
#include "shell/screens.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using namespace tarvel;
using app::Poruka;
using opz::TOPZEDitForma;
using opz::TOPZForma;

namespace {

// Parses the tests' dd.MM.yyyy literals. An invalid text gives a null QDate, which would then fail
// the comparisons that use it.
QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// Extends the party fixture with the company row, three parties and a ledger. The screen computes
// its report from these.
struct OpzDb : PartyDb
{
    OpzDb()
    {
        // Makes sure the single OPCI row exists before the UPDATE below. Without it the UPDATE
        // would change no row.
        master::osigurajOpciRed(*tdm);
        // Fills the company data that the XML and the printout show. OPZ_FAKT and OPZ_DOSP are set
        // to NULL so each test starts from this state.
        QSqlQuery q(tdm->connection());
        QVERIFY(q.exec(QStringLiteral(
            "UPDATE OPCI SET NAZIV = 'Obrt Šimić & sin', OIB = '12345678903', MJESTO = 'Čakovec', "
            "ULICA = 'Ulica kralja Tomislava', K_BR = '12', ODG_IME = 'Ivana', ODG_PREZ = 'Šimić', "
            "OIB_OP = '77777777778', OPZ_FAKT = NULL, OPZ_DOSP = NULL")));
        // The KUPCI party is given its name here because the grid, the editor and the printout
        // show that name.
        addParty(QStringLiteral("KUPCI"), QStringLiteral("55555555551"),
                 QStringLiteral("Kovač & Žužić j.d.o.o."));
        // A foreign tax number. The computation gives this customer VK 2, where the domestic one
        // gets 1.
        addParty(QStringLiteral("KUPCI"), QStringLiteral("DE123456789"), QStringLiteral("Müller GmbH"));
        // A KOMINT party whose number equals OIB_OP above. The printout is expected to show this
        // name, "Ana Anić".
        addParty(QStringLiteral("KOMINT"), QStringLiteral("77777777778"), QStringLiteral("Ana Anić"));
        // Two charges of one customer, the first paid before the report's date, the second not.
        charge("55555555551", "1/P1/1", d("05.11.2013"), d("05.12.2013"), 100, 25);
        // Pays 125, which is 100 + 25. This settles 1/P1/1 before 31.12.2013, so it gets no row
        // but still takes RBR 1.
        payment("55555555551", "1/P1/1", d("20.12.2013"), 125);
        // Unpaid at both dates: 250 is reported. It is 52 days overdue, from 10.12.2013 to
        // 31.01.2014 (21 days in December plus 31 in January).
        charge("55555555551", "2/P1/1", d("10.11.2013"), d("10.12.2013"), 200, 50);
        // Due 14.01.2014, which is 17 days before 31.01.2014.
        charge("DE123456789", "3/P1/1", d("15.12.2013"), d("14.01.2014"), 1000, 0);
        // Paid before 31.01.2014, so 400 is reported as paid and 1000 - 400 = 600 as unpaid.
        payment("DE123456789", "3/P1/1", d("10.01.2014"), 400);
    }
    // An invoice ("Z") row. POTRAZUJE holds the gross amount iznos + pdv, and DUGUJE is 0.
    void charge(const char* oib, const char* broj, QDate datum, QDate dosp, double iznos, double pdv)
    {
        addRow(QStringLiteral("PROMETNA"), {{"POR_BROJ", oib},
                                            {"VK", "Z"},
                                            {"BROJ_DOK", broj},
                                            {"DAT_DOKUM", datum},
                                            {"DAT_DOSP", dosp},
                                            {"IZNOS", iznos},
                                            {"PDV", pdv},
                                            {"POTRAZUJE", iznos + pdv},
                                            {"DUGUJE", 0}});
    }
    // A payment ("N") row against the invoice with the same BROJ_DOK. The amount goes into DUGUJE.
    void payment(const char* oib, const char* broj, QDate datum, double iznos)
    {
        addRow(QStringLiteral("PROMETNA"), {{"POR_BROJ", oib},
                                            {"VK", "N"},
                                            {"BROJ_DOK", broj},
                                            {"DAT_DOKUM", datum},
                                            {"DUGUJE", iznos},
                                            {"POTRAZUJE", 0}});
    }
};

// Looks a widget up by object name. It warns with that name when nothing matches, so a renamed
// widget shows in the log before the test fails on the null pointer.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

// Focuses the field and selects its day section, so the typed dd.MM.yyyy text replaces the date
// from its first section on.
void typeDate(QDateEdit* e, const QString& text)
{
    e->setFocus();
    e->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(e, text);
}

// An open screen in its report state (the ledger computed for 31.12.2013 / 31.01.2014).
std::unique_ptr<TOPZForma> otvoriIzracunato(OpzDb& db)
{
    // Computes and stores the report before the screen opens. The screen then finds a kept report
    // and starts in report state, not in date picking.
    opz::PopuniOPZStat(*db.tdm, {d("31.12.2013"), d("31.01.2014")});
    auto f = std::make_unique<TOPZForma>(nullptr);
    f->show();
    // Keys sent by QTest go to the focus widget of the active window, so the screen is activated.
    QApplication::setActiveWindow(f.get());
    return f;
}

} // namespace

class TestOpzForma : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes "now" at 15.01.2014 for each test. The screen derives its proposed dates from this.
    void init() { Clock::setFixed(QDateTime(d("15.01.2014"), QTime(9, 0))); }
    void cleanup()
    {
        // Closes any dialog still waiting from a failed test before the clock is reset, so the
        // next test doesn't block on it.
        cancelPendingModals();
        Clock::setFixed(QDateTime());
    }
    void izGlavnogProzora();
    void noviIzvjestajKrozPoljaDatuma();
    void godisnjiIzvjestajKrozPoljaDatuma();
    void noviOpzPitaIBiraDatume();
    void rucnaStavkaIIspravak();
    void nepoznatOibOtvaraListu();
    void brisanjeStavkeICijelogObrasca();
    void xmlKrozDijalog();
    void xmlOdbijenZaNegativanIznos();
    void tiskanje();
};

// The main window's button opens the screen as the program wires it; what it computes is kept.
void TestOpzForma::izGlavnogProzora()
{
    OpzDb db;
    // Builds the main window with the same screen wiring the program uses, so the button under
    // test is the real one.
    shell::TOsnovnaForma w;
    shell::installScreens(w);
    w.show();
    QToolButton* gumb = w.button(QStringLiteral("OPZ-STAT-1"));
    QVERIFY(gumb && gumb->isEnabled());
    bool otvoren = false;
    // Registers a handler that runs once the screen is shown modally. The click below returns only
    // after the handler closes the screen with Escape.
    onModal<TOPZForma>([&](TOPZForma* f) {
        otvoren = true;
        // With no kept report, the screen opens asking for dates and proposes 31.12.2013 and
        // 31.01.2014 for the fixed 15.01.2014.
        QVERIFY(f->biranjeDatuma());
        QCOMPARE(f->datumi().izdaniDo, d("31.12.2013"));
        QCOMPARE(f->datumi().nenaplaceniDo, d("31.01.2014"));
        auto* izdaniDo = child<QDateEdit>(f, "izdaniDo");
        auto* nenaplaceniDo = child<QDateEdit>(f, "nenaplaceniDo");
        QTRY_VERIFY(izdaniDo->hasFocus());
        // Return accepts the proposed date and moves the focus on. Return in the second field
        // computes the report.
        QTest::keyClick(izdaniDo, Qt::Key_Return);
        QTRY_VERIFY(nenaplaceniDo->hasFocus());
        QTest::keyClick(nenaplaceniDo, Qt::Key_Return);
        QTRY_VERIFY(!f->biranjeDatuma());
        auto* grid = child<QTableView>(f, "grid");
        // Two rows: 2/P1/1 and 3/P1/1. The paid 1/P1/1 has no row.
        QCOMPARE(grid->model()->rowCount(), 2);
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
    });
    QTest::mouseClick(gumb, Qt::LeftButton);
    QVERIFY(otvoren);
    // Checked after the screen closed: the rows and the report's dates stay stored.
    QCOMPARE(db.column("OPZSTAT", "BROJ_DOK"), (QStringList{"2/P1/1", "3/P1/1"}));
    QCOMPARE(data::procitajOpzDatume(db.tdm->connection()), std::pair(d("31.12.2013"), d("31.01.2014")));
    // Closing the screen also closes its table.
    QVERIFY(!db.tdm->OPZTable->active());
}

void TestOpzForma::noviIzvjestajKrozPoljaDatuma()
{
    OpzDb db;
    TOPZForma f(nullptr);
    f.show();
    QApplication::setActiveWindow(&f);
    // The screen starts in date picking. Every button that works on a report stays disabled until
    // one is computed.
    QVERIFY(f.biranjeDatuma());
    QCOMPARE(f.datumi().izdaniDo, d("31.12.2013"));
    QCOMPARE(f.datumi().nenaplaceniDo, d("31.01.2014"));
    for (const char* b : {"nova", "izmijeni", "brisi", "tiskaj", "noviOpz", "brisiOpz", "xml"})
        QVERIFY2(!child<QPushButton>(&f, b)->isEnabled(), b);
    auto* izdaniDo = child<QDateEdit>(&f, "izdaniDo");
    auto* nenaplaceniDo = child<QDateEdit>(&f, "nenaplaceniDo");
    QTRY_VERIFY(izdaniDo->hasFocus());

    // 15.12. is no quarter's end: Enter leaves the focus where it is.
    typeDate(izdaniDo, QStringLiteral("15.12.2013"));
    QCOMPARE(izdaniDo->date(), d("15.12.2013"));
    QTest::keyClick(izdaniDo, Qt::Key_Return);
    // The focus stays and the screen is still picking dates, so the report isn't computed from a
    // date that is no quarter's end.
    QTRY_VERIFY(izdaniDo->hasFocus());
    QVERIFY(f.biranjeDatuma());

    // 31.12. of last year fills 31.01. and moves on; Enter there computes the report.
    nenaplaceniDo->setDate(d("30.04.2013"));
    typeDate(izdaniDo, QStringLiteral("31.12.2013"));
    QTest::keyClick(izdaniDo, Qt::Key_Return);
    QTRY_VERIFY(nenaplaceniDo->hasFocus());
    QTRY_COMPARE(nenaplaceniDo->date(), d("31.01.2014"));
    QTest::keyClick(nenaplaceniDo, Qt::Key_Return);
    QTRY_VERIFY(!f.biranjeDatuma());
    // Once computed, both date fields are locked and every report button is enabled.
    QVERIFY(!izdaniDo->isEnabled() && !nenaplaceniDo->isEnabled());
    for (const char* b : {"nova", "izmijeni", "brisi", "tiskaj", "noviOpz", "brisiOpz", "xml"})
        QVERIFY2(child<QPushButton>(&f, b)->isEnabled(), b);
    // Focus goes to the grid, where the function keys of the later tests are sent.
    QVERIFY(child<QTableView>(&f, "grid")->hasFocus());

    // The paid charge is left out but counted (RBR 2); the German customer is kind 2, paid in part.
    QCOMPARE(db.column("OPZSTAT", "BROJ_DOK"), (QStringList{"2/P1/1", "3/P1/1"}));
    // RBR follows the ledger order, paid invoices included. 1/P1/1 took 1, 2/P1/1 takes 2, and
    // 3/P1/1 of the second customer restarts at 1.
    QCOMPARE(db.column("OPZSTAT", "RBR"), (QStringList{"2", "1"}));
    QCOMPARE(db.column("OPZSTAT", "VK"), (QStringList{"1", "2"}));
    QCOMPARE(db.column("OPZSTAT", "BRDANA"), (QStringList{"52", "17"}));
    // PLIZNOS is empty, not 0, when nothing was paid before the second date.
    QCOMPARE(db.column("OPZSTAT", "PLIZNOS"), (QStringList{"", "400"}));
    QCOMPARE(db.column("OPZSTAT", "NEPLIZNOS"), (QStringList{"250", "600"}));
    const auto [d1, d2] = data::procitajOpzDatume(db.tdm->connection());
    QCOMPARE(d1, d("31.12.2013"));
    QCOMPARE(d2, d("31.01.2014"));
    QCOMPARE(child<QTableView>(&f, "grid")->model()->rowCount(), 2);
    // Column 1 of the grid shows the customer's name taken from KUPCI, not the tax number.
    QCOMPARE(child<QTableView>(&f, "grid")->model()->index(0, 1).data().toString(),
             QStringLiteral("Kovač & Žužić j.d.o.o."));

    // Opened again, the kept report shows with its dates locked.
    f.close();
    // A new screen on the same database finds the stored rows and dates and opens in report state.
    TOPZForma g(nullptr);
    g.show();
    QVERIFY(!g.biranjeDatuma());
    QCOMPARE(g.datumi().izdaniDo, d("31.12.2013"));
    QCOMPARE(child<QTableView>(&g, "grid")->model()->rowCount(), 2);
}

// In January 2026 the annual report for 2025 is proposed, computed as of 31.12.2025 and filed with
// the whole year as its period; the title names the kind.
void TestOpzForma::godisnjiIzvjestajKrozPoljaDatuma()
{
    // Overrides the clock set in init() before the fixture is built. The clock is reset in
    // cleanup().
    Clock::setFixed(QDateTime(d("15.01.2026"), QTime(9, 0)));
    OpzDb db;
    // Due in 2025 and paid only on 02.01.2026: unpaid on the report's day. Due in 2026: not listed.
    db.charge("55555555551", "9/P1/1", d("10.11.2025"), d("10.12.2025"), 100, 25);
    db.payment("55555555551", "9/P1/1", d("02.01.2026"), 125);
    // Due 15.01.2026, after the second date, so it is not overdue and gets no row.
    db.charge("55555555551", "10/P1/1", d("01.12.2025"), d("15.01.2026"), 40, 10);
    TOPZForma f(nullptr);
    f.show();
    QApplication::setActiveWindow(&f);
    QVERIFY(f.biranjeDatuma());
    QCOMPARE(f.datumi().izdaniDo, d("31.12.2025"));
    // In January both proposed dates are 31.12.2025. Compare 15.01.2014 in init(), where the
    // second date was 31.01.2014.
    QCOMPARE(f.datumi().nenaplaceniDo, d("31.12.2025"));
    QCOMPARE(f.windowTitle(),
             QStringLiteral("OPZ-STAT-1 - pregled nenaplaćenih računa - godišnji izvještaj za 2025."));
    auto* izdaniDo = child<QDateEdit>(&f, "izdaniDo");
    auto* nenaplaceniDo = child<QDateEdit>(&f, "nenaplaceniDo");
    QTRY_VERIFY(izdaniDo->hasFocus());

    // A quarter's date typed shows the quarterly kind; 31.12.2025 again fills 31.12.2025.
    izdaniDo->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(izdaniDo, QStringLiteral("03"));
    QCOMPARE(izdaniDo->date(), d("31.03.2025"));
    QCOMPARE(f.windowTitle(),
             QStringLiteral("OPZ-STAT-1 - pregled nenaplaćenih računa - tromjesečni izvještaj "
                            "za 1. tromjesečje 2025."));
    // Set to a quarterly value first, so the fill to 31.12.2025 below is seen as the screen's
    // doing.
    nenaplaceniDo->setDate(d("30.04.2025"));
    izdaniDo->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(izdaniDo, QStringLiteral("12"));
    QCOMPARE(izdaniDo->date(), d("31.12.2025"));
    QTest::keyClick(izdaniDo, Qt::Key_Return);
    QTRY_VERIFY(nenaplaceniDo->hasFocus());
    QTRY_COMPARE(nenaplaceniDo->date(), d("31.12.2025"));
    QTest::keyClick(nenaplaceniDo, Qt::Key_Return);
    QTRY_VERIFY(!f.biranjeDatuma());
    // The 2013 ledger is still in the database. 2/P1/1 and 3/P1/1 stay unpaid at 31.12.2025 and
    // are listed with the 2025 invoice.
    QCOMPARE(db.column("OPZSTAT", "BROJ_DOK"), (QStringList{"2/P1/1", "9/P1/1", "3/P1/1"}));
    QCOMPARE(db.column("OPZSTAT", "PLIZNOS"), (QStringList{"", "", "53.09"})); // 400 kn in euro
    // Days from the due date to 31.12.2025. For 9/P1/1 that is 10.12.2025 to 31.12.2025, which is
    // 21. 3/P1/1 has 35 days fewer than 2/P1/1, since its due date is 35 days later.
    QCOMPARE(db.column("OPZSTAT", "BRDANA"), (QStringList{"4404", "21", "4369"}));

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("OPZ-1-31.12.2025.xml"));
    // Scripts the save dialog to answer with this path. The Poruka script answers each question
    // with "yes".
    app::Datoteka::Script datoteke({path});
    Poruka::Script s({true});
    QTest::keyClick(child<QTableView>(&f, "grid"), Qt::Key_F10);
    // Two messages: the confirmation question and the notice that the file was written.
    QCOMPARE(s.texts().size(), 2);
    QCOMPARE(datoteke.asked().size(), 1);
    QCOMPARE(QFileInfo(datoteke.asked()[0].proposed).fileName(), QStringLiteral("OPZ-1-31.12.2025.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray doc = file.readAll();
    // The annual report's period is the whole year, 01.01. to 31.12. The quarterly form below
    // gives the quarter instead. The document's lines end in CRLF.
    QVERIFY(doc.contains("<DatumOd>2025-01-01</DatumOd>\r\n<DatumDo>2025-12-31</DatumDo>"));
    QVERIFY(doc.contains("<NaDan>2025-12-31</NaDan>\r\n<NisuNaplaceniDo>2025-12-31</NisuNaplaceniDo>"));
}

void TestOpzForma::noviOpzPitaIBiraDatume()
{
    OpzDb db;
    auto f = otvoriIzracunato(db);
    QVERIFY(!f->biranjeDatuma());
    // Moves "now" to 10.10.2014, so a new report proposes the last quarter's end, 30.09.2014, and
    // one month after it.
    Clock::setFixed(QDateTime(d("10.10.2014"), QTime(9, 0)));
    {
        // Answering "no" leaves the rows, the dates and the report state as they were.
        Poruka::Script s({false});
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F9);
        QCOMPARE(s.texts(), QStringList{"Stvarno želite generirati novi OPZ-STAT-1 \robrazac? "});
        QVERIFY(!f->biranjeDatuma());
    }
    Poruka::Script s({true});
    QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F9);
    QVERIFY(f->biranjeDatuma());
    QCOMPARE(f->datumi().izdaniDo, d("30.09.2014"));
    QCOMPARE(f->datumi().nenaplaceniDo, d("31.10.2014"));
    // A confirmed new report deletes the kept rows and its stored dates before any new dates are
    // picked.
    QCOMPARE(db.column("OPZSTAT", "BROJ_DOK"), QStringList{});
    QVERIFY(!data::procitajOpzDatume(db.tdm->connection()).first.isValid());
}

void TestOpzForma::rucnaStavkaIIspravak()
{
    OpzDb db;
    auto f = otvoriIzracunato(db);
    auto* grid = child<QTableView>(f.get(), "grid");

    // A new row: VK 4 is refused, 3 is stored; the total and the unpaid part fill in on entering.
    bool shown = false;
    // F3 opens the editor for a new row. The handler fills it by keys while it is shown modally.
    onModal<TOPZEDitForma>([&](TOPZEDitForma* e) {
        shown = true;
        QCOMPARE(e->windowTitle(), QStringLiteral("Unos nove stavke"));
        auto* oib = child<QLineEdit>(e, "oib");
        QVERIFY(oib->hasFocus());
        QTest::keyClicks(oib, QStringLiteral("DE123456789"));
        // Return on a known tax number fills the name from the party list and moves on to VK.
        QTest::keyClick(oib, Qt::Key_Return);
        QTRY_VERIFY(child<QLineEdit>(e, "vk")->hasFocus());
        QTRY_COMPARE(child<QLineEdit>(e, "naziv")->text(), QStringLiteral("Müller GmbH"));
        QCOMPARE(child<QLineEdit>(e, "oib")->text(), QStringLiteral("DE123456789"));
        auto* vk = child<QLineEdit>(e, "vk");
        vk->selectAll();
        QTest::keyClicks(vk, QStringLiteral("4"));
        child<QLineEdit>(e, "brojDok")->setText(QStringLiteral("9/P1/1"));
        auto* iznos = child<QLineEdit>(e, "iznos");
        iznos->setFocus();
        iznos->selectAll();
        QTest::keyClicks(iznos, QStringLiteral("80,00"));
        auto* pdv = child<QLineEdit>(e, "pdv");
        pdv->setFocus();
        pdv->selectAll();
        QTest::keyClicks(pdv, QStringLiteral("20,00"));
        child<QLineEdit>(e, "ukIznos")->setFocus();
        // The total is filled when its field gets focus: 80,00 + 20,00 = 100,00, in the comma
        // format of the form.
        QCOMPARE(child<QLineEdit>(e, "ukIznos")->text(), QStringLiteral("100,00"));
        auto* pl = child<QLineEdit>(e, "plIznos");
        pl->setFocus();
        pl->selectAll();
        QTest::keyClicks(pl, QStringLiteral("30"));
        auto* nepl = child<QLineEdit>(e, "neplIznos");
        nepl->setFocus();
        // The unpaid part is derived on entering its field: 100,00 - 30 = 70,00.
        QCOMPARE(nepl->text(), QStringLiteral("70,00"));
        {
            Poruka::Script s;
            // F9 saves. It is refused while VK is 4: the message is shown and the editor stays
            // open.
            QTest::keyClick(nepl, Qt::Key_F9);
            QCOMPARE(s.texts(), QStringList{"Oznaka poreznog broja može biti samo 1, 2 ili 3."});
            QVERIFY(e->isVisible());
        }
        vk->setFocus();
        vk->selectAll();
        QTest::keyClicks(vk, QStringLiteral("3"));
        nepl->setFocus();
        // Return on the last field also saves, once VK is valid.
        QTest::keyClick(nepl, Qt::Key_Return);
        QVERIFY(!e->isVisible());
    });
    QTest::keyClick(grid, Qt::Key_F3);
    QVERIFY(shown);
    // The third argument limits the column to rows of that tax number. The new row comes after the
    // computed one.
    QCOMPARE(db.column("OPZSTAT", "VK", "DE123456789"), (QStringList{"2", "3"}));
    QCOMPARE(db.column("OPZSTAT", "NEPLIZNOS", "DE123456789"), (QStringList{"600", "70"}));
    QCOMPARE(db.column("OPZSTAT", "PLIZNOS", "DE123456789"), (QStringList{"400", "30"}));

    // Corrected: an amount that is no number is refused, a number is stored.
    QVERIFY(db.tdm->OPZTable->locate(QStringLiteral("BROJ_DOK"), QStringLiteral("9/P1/1")));
    shown = false;
    onModal<TOPZEDitForma>([&](TOPZEDitForma* e) {
        shown = true;
        QCOMPARE(e->windowTitle(), QStringLiteral("Izmjena stavke"));
        QCOMPARE(child<QLineEdit>(e, "naziv")->text(), QStringLiteral("Müller GmbH"));
        QCOMPARE(child<QLineEdit>(e, "vk")->text(), QStringLiteral("3"));
        auto* pl = child<QLineEdit>(e, "plIznos");
        pl->setFocus();
        pl->selectAll();
        // A non-numeric paid amount. Saving must name the field and leave focus in it.
        QTest::keyClicks(pl, QStringLiteral("trideset"));
        {
            Poruka::Script s;
            QTest::keyClick(pl, Qt::Key_F9);
            QCOMPARE(s.texts(), QStringList{"U polje \"Plaćeni iznos računa:\" upišite iznos."});
            QVERIFY(pl->hasFocus());
        }
        pl->selectAll();
        QTest::keyClicks(pl, QStringLiteral("100"));
        auto* nepl = child<QLineEdit>(e, "neplIznos");
        nepl->setFocus();
        // With 100 paid against a total of 100, the unpaid part derives to 0,00.
        QCOMPARE(nepl->text(), QStringLiteral("0,00"));
        QTest::keyClick(nepl, Qt::Key_F9);
        QVERIFY(!e->isVisible());
    });
    // Reactivates the screen after the first editor closed, so the grid can take focus and the
    // Return key.
    QApplication::setActiveWindow(f.get());
    QTRY_VERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(shown);
    QCOMPARE(db.column("OPZSTAT", "PLIZNOS", "DE123456789"), (QStringList{"400", "100"}));
    QCOMPARE(db.column("OPZSTAT", "NEPLIZNOS", "DE123456789"), (QStringList{"600", "0"}));
}

void TestOpzForma::nepoznatOibOtvaraListu()
{
    OpzDb db;
    auto f = otvoriIzracunato(db);
    bool shown = false;
    onModal<TOPZEDitForma>([&](TOPZEDitForma* e) {
        shown = true;
        auto* oib = child<QLineEdit>(e, "oib");
        QTest::keyClicks(oib, QStringLiteral("99999999999"));
        Poruka::Script s;
        bool listShown = false;
        // A nested handler for the party list that the editor opens. The comparison makes sure a
        // different dialog appeared, not the editor again.
        onModal<QDialog>([&](QDialog* list) {
            listShown = list != e;
            // Rejecting the list means no party was chosen. The editor then clears the tax number
            // and returns focus to it.
            list->reject();
        });
        QTest::keyClick(oib, Qt::Key_Return);
        QTRY_VERIFY(listShown);
        QCOMPARE(s.texts(),
                 QStringList{"Upisali ste OIB koji ne postoji u evidenciji. Otvorit ću listu kupaca pa "
                             "izaberite ispravan"});
        QTRY_COMPARE(e->focusWidget(), oib);
        QCOMPARE(oib->text(), QString()); // nothing chosen
    });
    QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F3);
    QVERIFY(shown);
}

void TestOpzForma::brisanjeStavkeICijelogObrasca()
{
    OpzDb db;
    auto f = otvoriIzracunato(db);
    auto* grid = child<QTableView>(f.get(), "grid");
    // Makes 2/P1/1 the current row, so Delete asks about that document.
    db.tdm->OPZTable->first();
    {
        Poruka::Script s({true});
        QTest::keyClick(grid, Qt::Key_Delete);
        // After "yes", only that row is removed. The report and its other rows stay.
        QCOMPARE(s.texts(), QStringList{"Stvarno želite obrisati dokument 2/P1/1 ?"});
    }
    QCOMPARE(db.column("OPZSTAT", "BROJ_DOK"), QStringList{"3/P1/1"});
    {
        // Answered "no", deleting the whole form leaves every row in place.
        Poruka::Script s({false});
        QTest::keyClick(grid, Qt::Key_F12);
        QCOMPARE(s.texts(), QStringList{"Stvarno želite obrisati ovaj cijeli OPZ-STAT-1 \robrazac ? "});
        QCOMPARE(db.column("OPZSTAT", "BROJ_DOK"), QStringList{"3/P1/1"});
    }
    Poruka::Script s({true});
    QTest::keyClick(grid, Qt::Key_F12);
    QCOMPARE(db.column("OPZSTAT", "BROJ_DOK"), QStringList{});
    QCOMPARE(grid->model()->rowCount(), 0);
    // An empty list: nothing to edit, print or file, and no question.
    QTest::keyClick(grid, Qt::Key_F10);
    QTest::keyClick(grid, Qt::Key_F12);
    QCOMPARE(s.texts().size(), 1);
}

void TestOpzForma::xmlKrozDijalog()
{
    OpzDb db;
    auto f = otvoriIzracunato(db);
    auto* grid = child<QTableView>(f.get(), "grid");
    QTemporaryDir out;
    // The first save dialog answers with an empty string, which the screen takes as cancelled.
    app::Datoteka::Script datoteke({QString()}); // cancelled first

    // Cancelled: nothing written, no notice.
    {
        Poruka::Script s({true});
        // Only the confirmation question is shown. A cancelled dialog gives no notice and writes
        // no file.
        QTest::keyClick(grid, Qt::Key_F10);
        QCOMPARE(s.texts(), QStringList{"Stvarno želite generirati novi XML OPZ-STAT-1 dokument ? "});
    }
    QCOMPARE(datoteke.asked().size(), 1);
    QCOMPARE(datoteke.asked()[0].kind, app::Datoteka::Kind::Save);
    const QFileInfo predlozak(datoteke.asked()[0].proposed);
    const QString name = predlozak.fileName();
    // The proposed name is built from the first date, 31.12.2013, in the xml folder under the
    // fixture's directory.
    QCOMPARE(name, QStringLiteral("OPZ-1-31.12.2013.xml"));
    QCOMPARE(QDir(predlozak.absolutePath()).absolutePath(),
             QDir(db.dir.filePath(QStringLiteral("xml"))).absolutePath());
    QCOMPARE(datoteke.asked()[0].filter, QStringLiteral("XML (*.xml)"));

    const QString chosen = out.filePath(name);
    // Queues the next answer. The scripted dialog returns answers in order.
    datoteke.addAnswers({chosen});
    Poruka::Script s({true});
    QTest::keyClick(grid, Qt::Key_F10);
    QCOMPARE(s.texts(),
             (QStringList{"Stvarno želite generirati novi XML OPZ-STAT-1 dokument ? ",
                          "XML obrazac OPZ-STAT-1 je kreiran. Predajte ga sada u sustav ePorezna "}));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray doc = file.readAll();
    // Non-ASCII letters are written as numeric character references and "&" as "&amp;", so the
    // document stays plain ASCII.
    QVERIFY(doc.contains("<K4>Kova&#269; &amp; &#381;u&#382;i&#263; j.d.o.o.</K4>"));
    QVERIFY(doc.contains("<NaDan>2013-12-31</NaDan>\r\n<NisuNaplaceniDo>2014-01-31</NisuNaplaceniDo>"));
    // R1 carries 2, matching the RBR of the first listed row, 2/P1/1.
    QVERIFY(doc.contains("<R1>2</R1>"));
    // After the dialogs, focus returns to the grid.
    QVERIFY(grid->hasFocus());
}

void TestOpzForma::xmlOdbijenZaNegativanIznos()
{
    OpzDb db;
    auto f = otvoriIzracunato(db);
    auto* grid = child<QTableView>(f.get(), "grid");
    data::TableObject* t = db.tdm->OPZTable;
    QVERIFY(t->locate(QStringLiteral("BROJ_DOK"), QStringLiteral("3/P1/1")));
    // Writes a negative unpaid amount directly into the stored row, so the check at generation
    // time can be exercised.
    t->edit();
    t->setValue(QStringLiteral("NEPLIZNOS"), -5.0);
    t->post();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("OPZ.xml"));
    app::Datoteka::Script datoteke({path});
    Poruka::Script s({true});
    QTest::keyClick(grid, Qt::Key_F10);
    QCOMPARE(s.texts().size(), 2);
    // The second message reports the refusal. It names the customer, the document and its RBR, and
    // shows the amount with two decimals.
    QVERIFY(s.texts()[1].startsWith(QStringLiteral("XML obrazac OPZ-STAT-1 nije kreiran")));
    QVERIFY2(s.texts()[1].contains(QStringLiteral(
                 "Kupac DE123456789, račun 3/P1/1 (R.B. 1): neplaćeni dio je negativan (-5.00)")),
             qPrintable(s.texts()[1]));
    // A refused document leaves no file behind at the chosen path.
    QVERIFY(!QFile::exists(path));
}

void TestOpzForma::tiskanje()
{
    OpzDb db;
    auto f = otvoriIzracunato(db);
    // Captures prepared reports instead of showing a preview.
    reports::TPregledForma::Script prints;
    QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F5);
    QCOMPARE(prints.reports().size(), size_t(1));
    const reports::PreparedReport& printed = prints.reports()[0];
    QCOMPARE(printed.pageCount(), 1);
    const QString text = printed.text();
    for (const char* s :
         {"STATISTIČKO IZVJEŠĆE", "NA DAN 31.12.2013 KOJI NISU NAPLAĆENI DO 31.01.2014", "Obrt Šimić & sin",
          "Kovač & Žužić j.d.o.o.", "Müller GmbH", "2/P1/1", "3/P1/1", "850,00", "Ana Anić"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
}

PARTY_TEST_MAIN(TestOpzForma)
#include "tst_opzforma.moc"
