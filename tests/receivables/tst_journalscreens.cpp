// The ledger journal, the claims by customer and the invoicing charts, driven through their screens
// with keys and clicks, headless.
#include "../util/xlsxread.h"
#include "app/datoteka.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "data/ledger.h"
#include "data/tdm.h"
#include "partyfixture.h"
#include "receivables/chartforms.h"
#include "receivables/dnevnikforma.h"
#include "receivables/karticapotraziforma.h"
#include "receivables/stupcanigraf.h"
#include "receivables/upiseditstavakaforma.h"
#include "reports/preview.h"
#include "shell/osnovnaforma.h"
#include "shell/screens.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::receivables;
using app::Poruka;

namespace {

// One ledger entry as plain data, so the table below feeds both the fixture and the tests'
// expected sums.
struct Entry
{
    const char* oib;
    const char* vk;
    // A default QDate for dosp means no due date; the fixture stores a null DAT_DOSP for it.
    QDate dokum, dosp;
    const char* broj;
    double potrazuje, duguje;
    const char* opis;
};

// Ten entries; AUTOKEY 1 to 10 in this order.
const Entry Ledger[] = {
    {"12345678901", "Z", {2024, 1, 5}, {2024, 1, 20}, "1/P/1", 125, 0, "Račun izdan 1"},
    {"12345678901", "N", {2024, 1, 18}, {}, "1/P/1", 0, 50, "Uplata 1"},
    {"12399999999", "Z", {2024, 1, 25}, {2024, 2, 10}, "2/P/1", 250, 0, "Račun izdan 2"},
    {"98765432109", "Z", {2024, 2, 3}, {2024, 2, 18}, "3/P/1", 80, 0, "Račun izdan 3"},
    {"12399999999", "N", {2024, 2, 12}, {}, "2/P/1", 0, 100.5, "Uplata 2"},
    {"98765432109", "N", {2024, 2, 20}, {}, "3/P/1", 0, 80, "Uplata 3"},
    {"12345678901", "Z", {2024, 3, 1}, {2024, 3, 16}, "4/P/1", 60, 0, "Račun izdan 4"},
    {"12345678901", "N", {2024, 3, 2}, {}, "4/P/1", 0, 10, "Uplata 4"},
    {"98765432109", "Z", {2024, 3, 5}, {2024, 3, 20}, "5/P/1", 40, 0, "Račun izdan 5"},
    {"12399999999", "N", {2024, 3, 8}, {}, "9/P/1", 0, 5, "Uplata bez računa"},
};

// Adds three customers, puts the company's name and address in OpcaTable, and writes the ten
// Ledger rows with DAT_KNJIZ equal to the document date.
struct Fixture : PartyDb
{
    Fixture()
    {
        addParty(QStringLiteral("KUPCI"), QStringLiteral("12345678901"), QStringLiteral("Čačić d.o.o."));
        addParty(QStringLiteral("KUPCI"), QStringLiteral("12399999999"), QStringLiteral("Babić obrt"));
        addParty(QStringLiteral("KUPCI"), QStringLiteral("98765432109"), QStringLiteral("Žužić j.d.o.o."));
        data::TableObject* opci = tdm->OpcaTable;
        opci->open();
        // Edits the row already in OpcaTable if there is one, and appends one otherwise. Either
        // way, the first row ends up holding the test company.
        if (opci->isEmpty())
            opci->append();
        else
            opci->edit();
        opci->setValue(QStringLiteral("NAZIV"), QStringLiteral("Tvrtka d.o.o."));
        // The blanks around "Ilica" and the K_BR_D "a" let printTotals check that the print trims
        // the street and joins the parts into "Ilica 12 a".
        opci->setValue(QStringLiteral("ULICA"), QStringLiteral("  Ilica "));
        opci->setValue(QStringLiteral("K_BR"), QStringLiteral("12"));
        opci->setValue(QStringLiteral("K_BR_D"), QStringLiteral("a"));
        opci->post();
        opci->close();
        // The rows are written in Ledger order, which gives AUTOKEY 1 to 10. correction relies on
        // AUTOKEY 9 being "5/P/1".
        for (const Entry& e : Ledger)
            addRow(QStringLiteral("PROMETNA"),
                   {{QStringLiteral("POR_BROJ"), QString::fromLatin1(e.oib)},
                    {QStringLiteral("VK"), QString::fromLatin1(e.vk)},
                    {QStringLiteral("DAT_KNJIZ"), e.dokum},
                    {QStringLiteral("DAT_DOKUM"), e.dokum},
                    {QStringLiteral("DAT_DOSP"), e.dosp.isValid() ? QVariant(e.dosp) : QVariant()},
                    {QStringLiteral("BROJ_DOK"), QString::fromLatin1(e.broj)},
                    {QStringLiteral("POTRAZUJE"), e.potrazuje},
                    {QStringLiteral("DUGUJE"), e.duguje},
                    {QStringLiteral("IZNOS"), e.potrazuje * 0.8},
                    {QStringLiteral("PDV"), e.potrazuje * 0.2},
                    {QStringLiteral("OPIS"), QString::fromUtf8(e.opis)}});
    }
};

// Finds a named child widget. A missing name is logged before null is returned, so the failure
// that follows points at the name.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning() << "no child" << name;
    return c;
}

// The OPIS of every row the journal lists, in its order.
QStringList listed(TDnevnikForma& f)
{
    QStringList out;
    data::TableObject* t = f.table();
    for (int i = 0; i < t->recordCount(); ++i)
        out << t->valueAt(i, QStringLiteral("OPIS")).toString();
    return out;
}

// Focuses the box and puts the cursor at the start before typing, so the screen receives real key
// events from the first position on.
void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->setCursorPosition(0);
    QTest::keyClicks(box, text);
}

} // namespace

class TestJournalScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A fixed clock of 10 March 2024, 9:00. The claims screen's days past due and its open amounts
    // are counted from this time.
    void init() { Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(9, 0))); }
    void cleanup()
    {
        // Watchers left by onModal whose dialog never came are deleted before the next test, and
        // the clock is released.
        cancelPendingModals();
        Clock::setFixed({});
    }
    void mainWindowOpensTheJournal();
    void opensOnTheNewestEntry();
    void filters_data();
    void filters();
    void indicatorAndEscape();
    void impossibleDate();
    void deletion();
    void correction_data();
    void correction();
    void printTotals();
    void exportWorkbook();
    void opensTheThreeScreens();
    void claimsScreen();
    void chartsScreens();
};

// The watcher is set before the click because the journal's exec() blocks inside click() until Esc
// closes it. Title and row count are read inside the watcher and checked afterwards.
void TestJournalScreens::mainWindowOpensTheJournal()
{
    Fixture db;
    shell::TOsnovnaForma w;
    shell::installScreens(w);
    w.applySharedValues();
    w.show();
    QToolButton* pregledi = w.button(QStringLiteral("Pregledi"));
    QVERIFY(pregledi->isEnabled());
    QString title;
    int rows = 0;
    onModal<TDnevnikForma>([&](TDnevnikForma* f) {
        title = f->windowTitle();
        rows = f->table()->recordCount();
        QTest::keyClick(f, Qt::Key_Escape);
    });
    pregledi->click();
    QCOMPARE(title, QStringLiteral("Izvještaji"));
    QCOMPARE(rows, 10);
}

void TestJournalScreens::opensOnTheNewestEntry()
{
    Fixture db;
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.windowTitle(), QStringLiteral("Izvještaji"));
    QCOMPARE(f.table()->recordCount(), 10);
    // Ten rows, with the cursor on index 9: AUTOKEY 10, the newest entry.
    QCOMPARE(f.table()->recNo(), 9);
    auto* grid = child<QTableView>(&f, "grid");
    QCOMPARE(grid->currentIndex().row(), 9);
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Naziv kupca"));
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("Čačić d.o.o."));
    QCOMPARE(child<QPushButton>(&f, "indikator")->text(), QStringLiteral("Filter Off"));
    // Sorting by a column title, but not by the name.
    grid->horizontalHeader()->sectionClicked(1);
    // Clicking the customer name column leaves the sort on AUTOKEY.
    QCOMPARE(f.table()->sort(), QStringLiteral("AUTOKEY"));
    // Column 7 sorts ascending by POTRAZUJE and bolds its title; a second click turns the sort to
    // descending.
    grid->horizontalHeader()->sectionClicked(7); // "Fakturirano"
    QCOMPARE(f.table()->sort(), QStringLiteral("POTRAZUJE ASC"));
    QCOMPARE(grid->model()->headerData(7, Qt::Horizontal, Qt::FontRole).value<QFont>().bold(), true);
    grid->horizontalHeader()->sectionClicked(7);
    QCOMPARE(f.table()->sort(), QStringLiteral("POTRAZUJE DESC"));
}

void TestJournalScreens::filters_data()
{
    QTest::addColumn<QString>("oib");
    QTest::addColumn<QString>("vk");
    QTest::addColumn<QString>("dokumOd");
    QTest::addColumn<QString>("dokumDo");
    QTest::addColumn<QString>("dospOd");
    QTest::addColumn<QStringList>("entries");
    // Kind N in February gives the payments of 12 Feb and 20 Feb. "Uplata 1" (18 Jan) and the
    // March payments fall outside the range.
    QTest::newRow("kind N with a document date range") << ""
                                                       << "N"
                                                       << "01.02.2024"
                                                       << "29.02.2024"
                                                       << "" << QStringList{"Uplata 2", "Uplata 3"};
    // Document date from 1 Feb and due date from 15 Feb give invoices 3 (due 18 Feb), 4 (due 16
    // Mar) and 5 (due 20 Mar). Invoice 2 has its document date on 25 Jan, and the payments have no
    // due date.
    QTest::newRow("both Od bounds at once")
        << ""
        << "Sve"
        << "01.02.2024"
        << ""
        << "15.02.2024" << QStringList{"Račun izdan 3", "Račun izdan 4", "Račun izdan 5"};
    // The prefix "123" takes both 12345678901 and 12399999999, listed in AUTOKEY order.
    QTest::newRow("OIB prefix 123") << "123"
                                    << "Sve"
                                    << ""
                                    << ""
                                    << "" << QStringList{"Račun izdan 1",    "Uplata 1",      "Račun izdan 2",
                                                         "Uplata 2",         "Račun izdan 4", "Uplata 4",
                                                         "Uplata bez računa"};
    QTest::newRow("a quote or a percent sign finds nothing") << "1'%"
                                                             << "Sve"
                                                             << ""
                                                             << ""
                                                             << "" << QStringList{};
}

void TestJournalScreens::filters()
{
    QFETCH(QString, oib);
    QFETCH(QString, vk);
    QFETCH(QString, dokumOd);
    QFETCH(QString, dokumDo);
    QFETCH(QString, dospOd);
    QFETCH(QStringList, entries);
    Fixture db;
    // Captures the messages the screen would show; an empty list afterwards shows that no box
    // raised an error.
    Poruka::Script script;
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The list is read right after typing, with no further key, so the journal refilters as the
    // boxes change.
    if (!oib.isEmpty())
        typeInto(child<QLineEdit>(&f, "oib"), oib);
    child<QComboBox>(&f, "vk")->setCurrentText(vk);
    if (!dokumOd.isEmpty())
        typeInto(child<QLineEdit>(&f, "dokumOd"), dokumOd);
    if (!dokumDo.isEmpty())
        typeInto(child<QLineEdit>(&f, "dokumDo"), dokumDo);
    if (!dospOd.isEmpty())
        typeInto(child<QLineEdit>(&f, "dospOd"), dospOd);
    QCOMPARE(listed(f), entries);
    // Every data row sets at least one box, so the indicator always reads "Filter On" here.
    QCOMPARE(child<QPushButton>(&f, "indikator")->text(), QStringLiteral("Filter On"));
    QVERIFY(script.texts().isEmpty());

    // The print holds the same entries; its "Sveukupno:" sums what the list shows.
    reports::TPregledForma::Script printScript;
    // The print script collects the prepared reports instead of showing them; F5 in the grid
    // prints.
    const std::vector<reports::PreparedReport>& prints = printScript.reports();
    QTest::keyClick(child<QTableView>(&f, "grid"), Qt::Key_F5);
    // An empty list prints nothing at all.
    if (entries.isEmpty()) {
        QVERIFY(prints.empty());
        return;
    }
    QCOMPARE(int(prints.size()), 1);
    QStringList printed;
    for (const auto* item : prints[0].findAll(QStringLiteral("opis")))
        printed << item->text;
    QCOMPARE(printed, entries);
    // The expected total is DUGUJE summed over the listed entries, formatted with the same pattern
    // as the print. For example, "Uplata 2" and "Uplata 3" give 100.5 + 80 = 180.5.
    double received = 0;
    for (const Entry& e : Ledger)
        if (entries.contains(QString::fromUtf8(e.opis)))
            received += e.duguje;
    QCOMPARE(prints[0].findAll(QStringLiteral("ukduguje")).back()->text,
             fmt::number(received, QStringLiteral("###,###,###,###,##0.00")));
    QVERIFY(prints[0].text().contains(QStringLiteral("Sveukupno:")));
}

void TestJournalScreens::indicatorAndEscape()
{
    Fixture db;
    // Kept so that, after the journal closes, the test can check that the shared PrometnaTable was
    // not left filtered.
    auto* tdm = data::TDM::instance();
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // "987" leaves the three entries of 98765432109.
    typeInto(child<QLineEdit>(&f, "oib"), QStringLiteral("987"));
    QCOMPARE(f.table()->recordCount(), 3);
    child<QTableView>(&f, "grid")->setFocus();
    f.table()->first();
    // The indicator button clears the boxes and shows all ten rows again. It returns to the newest
    // entry even though first() had moved the cursor, and it gives focus back to the grid.
    QTest::mouseClick(child<QPushButton>(&f, "indikator"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(&f, "oib")->text(), QString());
    QCOMPARE(f.table()->recordCount(), 10);
    QCOMPARE(f.table()->recNo(), 9); // back on the newest entry
    QCOMPARE(child<QPushButton>(&f, "indikator")->text(), QStringLiteral("Filter Off"));
    QVERIFY(child<QTableView>(&f, "grid")->hasFocus());

    typeInto(child<QLineEdit>(&f, "oib"), QStringLiteral("123"));
    // Esc in the grid closes the journal even while a filter is typed in.
    QTest::keyClick(child<QTableView>(&f, "grid"), Qt::Key_Escape);
    QVERIFY(!f.isVisible());
    // The data module's ledger stays unfiltered for the other screens.
    QVERIFY(tdm->PrometnaTable->filter().isEmpty());
    // Opened to count and closed again, so the table is left as it was found.
    tdm->PrometnaTable->open();
    QCOMPARE(tdm->PrometnaTable->recordCount(), 10);
    tdm->PrometnaTable->close();
}

void TestJournalScreens::impossibleDate()
{
    Fixture db;
    Poruka::Script script;
    // Would answer a save dialog with Vezbar.xlsx; an empty asked() list below shows that F6 never
    // asked for a file.
    app::Datoteka::Script files({Paths::file(QStringLiteral("Vezbar.xlsx"))});
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // 31 Feb gives one message naming the typed text, and the list keeps its ten rows.
    typeInto(child<QLineEdit>(&f, "dokumOd"), QStringLiteral("31.02.2024"));
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts().first().contains(QStringLiteral("31.02.2024")),
             qPrintable(script.texts().first()));
    QCOMPARE(f.table()->recordCount(), 10); // nothing ran
    script.clear();
    // With the impossible date still in the box, F6 reports it again instead of asking for a file.
    QTest::keyClick(child<QTableView>(&f, "grid"), Qt::Key_F6);
    QCOMPARE(script.texts().size(), 1);
    QVERIFY(files.asked().isEmpty()); // no dialog, no file
    QVERIFY(!QFile::exists(Paths::file(QStringLiteral("Vezbar.xlsx"))));
}

void TestJournalScreens::deletion()
{
    Fixture db;
    // Answers in order: no to the first delete question, yes to the second.
    Poruka::Script script({false, true});
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto* grid = child<QTableView>(&f, "grid");
    grid->setFocus();
    // Index 2 is AUTOKEY 3, "Račun izdan 2".
    f.table()->moveTo(2); // "2/P/1"
    QTest::keyClick(grid, Qt::Key_Delete);
    // The question names the document number of the current row.
    QCOMPARE(script.texts().last(),
             QStringLiteral("Stvarno želite obrisati dokument 2/P/1 ?\n\nStavka će biti "
                            "trajno izbrisana iz evidencije"));
    QCOMPARE(f.table()->recordCount(), 10);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(f.table()->recordCount(), 9);
    QVERIFY(!listed(f).contains(QStringLiteral("Račun izdan 2")));
    // The row is gone from the database as well as from the list.
    QCOMPARE(db.column(QStringLiteral("PROMETNA"), QStringLiteral("OPIS")).size(), 9);
}

void TestJournalScreens::correction_data()
{
    QTest::addColumn<bool>("store"); // F9 in the item screen, else Esc
    QTest::addColumn<QString>("opis");
    QTest::addColumn<double>("potrazuje");
    // Storing expects the new OPIS and 42.5 read back. Esc expects the original text and 40.
    QTest::newRow("stored") << true << QStringLiteral("Ispravak 5/P/1") << 42.5;
    QTest::newRow("closed with Esc") << false << QStringLiteral("Račun izdan 5") << 40.0;
}

// Enter on an entry of the journal opened from the main window: the item screen in correction mode
// (the program's own wiring), and the journal shows what was stored, on the same entry.
void TestJournalScreens::correction()
{
    QFETCH(bool, store);
    QFETCH(QString, opis);
    QFETCH(double, potrazuje);
    Fixture db;
    shell::TOsnovnaForma w;
    shell::installScreens(w);
    w.applySharedValues();
    w.show();
    bool corrected = false;
    QString shownAfter;
    int rowAfter = -1;
    // The inner watcher is set before Return because the item screen's exec() blocks inside
    // keyClick until F9 or Esc closes it.
    onModal<TDnevnikForma>([&](TDnevnikForma* f) {
        auto* grid = child<QTableView>(f, "grid");
        grid->setFocus();
        // Up moves from index 9 to index 8, which is AUTOKEY 9.
        QTest::keyClick(grid, Qt::Key_Up); // from the newest entry to "5/P/1"
        QCOMPARE(f->table()->asString(QStringLiteral("BROJ_DOK")), QStringLiteral("5/P/1"));
        onModal<TUpisEditStavakaForma>([&](TUpisEditStavakaForma* s) {
            corrected = true;
            QCOMPARE(s->brojRacuna()->text(), QStringLiteral("5/P/1"));
            // Amounts are shown with a decimal comma and two places.
            QCOMPARE(s->iznos()->text(), QStringLiteral("40,00"));
            s->opis()->setFocus();
            s->opis()->selectAll();
            QTest::keyClicks(s->opis(), QStringLiteral("Ispravak 5/P/1"));
            s->iznos()->setFocus();
            s->iznos()->selectAll();
            QTest::keyClicks(s->iznos(), QStringLiteral("42,50"));
            QTest::keyClick(s->iznos(), store ? Qt::Key_F9 : Qt::Key_Escape);
        });
        QTest::keyClick(grid, Qt::Key_Return);
        shownAfter = f->table()->asString(QStringLiteral("OPIS"));
        // Once the item screen closes, the journal stays on row 8, which now shows the stored or
        // the unchanged OPIS.
        rowAfter = grid->currentIndex().row();
        QTest::keyClick(f, Qt::Key_Escape);
    });
    w.button(QStringLiteral("Pregledi"))->click();
    QVERIFY(corrected);
    QCOMPARE(shownAfter, opis);
    QCOMPARE(rowAfter, 8);
    // AUTOKEY 9 is read straight from the database. Either way the row keeps its OIB and the table
    // still holds ten rows, so a correction changes the row in place.
    const auto e = data::ledgerEntry(data::TDM::instance()->connection(), 9);
    QCOMPARE(e->opis, opis);
    QCOMPARE(e->potrazuje, potrazuje);
    QCOMPARE(e->porBroj, QStringLiteral("98765432109"));
    QCOMPARE(db.column(QStringLiteral("PROMETNA"), QStringLiteral("OPIS")).size(), 10);
}

void TestJournalScreens::printTotals()
{
    Fixture db;
    reports::TPregledForma::Script printScript;
    const std::vector<reports::PreparedReport>& prints = printScript.reports();
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTest::mouseClick(child<QPushButton>(&f, "btnTiskaj"), Qt::LeftButton);
    QCOMPARE(int(prints.size()), 1);
    const reports::PreparedReport& r = prints[0];
    QVERIFY(r.text().contains(QStringLiteral("Pregled prometa")));
    QVERIFY(r.text().contains(QStringLiteral("Tvrtka d.o.o.")));
    // The address is built from OpcaTable: "  Ilica " trimmed, then K_BR and K_BR_D joined with
    // single spaces.
    QCOMPARE(r.pages[0].find(QStringLiteral("firmaAdresa"))->text, QStringLiteral("Ilica 12 a"));
    QCOMPARE(int(r.findAll(QStringLiteral("opis")).size()), 10);
    // Totals over all ten entries: POTRAZUJE 125+250+80+60+40 = 555 and DUGUJE 50+100.5+80+10+5 =
    // 245.5. The saldo is 555 − 245.5 = 309.5.
    QCOMPARE(r.findAll(QStringLiteral("ukpotrazuje")).back()->text, QStringLiteral("555,00"));
    QCOMPARE(r.findAll(QStringLiteral("ukduguje")).back()->text, QStringLiteral("245,50"));
    QCOMPARE(r.findAll(QStringLiteral("saldo")).back()->text, QStringLiteral("309,50"));
    // The first name printed is Čačić, the customer of AUTOKEY 1.
    QCOMPARE(r.findAll(QStringLiteral("naziv")).front()->text, QStringLiteral("Čačić d.o.o."));
    QVERIFY(child<QPushButton>(&f, "btnTiskaj")->isEnabled());
}

void TestJournalScreens::exportWorkbook()
{
    Fixture db;
    Poruka::Script script;
    const QString file = db.dir.filePath(QStringLiteral("Promet.xlsx"));
    // The first save dialog is answered with Promet.xlsx; the second gets an empty string, which
    // acts as cancel.
    app::Datoteka::Script files({file, QString()}); // then cancelled
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    child<QComboBox>(&f, "vk")->setCurrentText(QStringLiteral("N"));
    QTest::keyClick(child<QTableView>(&f, "grid"), Qt::Key_F6);
    QCOMPARE(files.asked().size(), 1);
    QCOMPARE(files.asked()[0].kind, app::Datoteka::Kind::Save);
    QCOMPARE(files.asked()[0].title, QStringLiteral("Prebaci u Excel"));
    // The dialog proposes Vezbar.xlsx, but the sheet takes the name of the file actually chosen,
    // "Promet".
    QCOMPARE(QFileInfo(files.asked()[0].proposed).fileName(), QStringLiteral("Vezbar.xlsx"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Izabrane stavke prebačene u Excel datoteku ") +
                                         QDir::toNativeSeparators(file)});
    const QJsonArray book = testutil::readXlsx(file);
    QCOMPARE(book.size(), 1);
    QCOMPARE(book[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Promet"));
    const QJsonArray rows = book[0].toObject()[QStringLiteral("rows")].toArray();
    // Column 9 is DUGUJE: 50 + 100.5 + 80 + 10 + 5 = 245.5 over the five kind N rows.
    QCOMPARE(rows.size(), 6); // the header and the five payments
    double received = 0;
    for (int r = 1; r < rows.size(); ++r)
        received += rows[r].toArray()[9].toArray()[1].toDouble(); // DUGUJE
    QCOMPARE(received, 245.5);

    // Cancelling the dialog writes nothing and says nothing.
    script.clear();
    // The modification time before the cancelled export; an unchanged time shows that the file was
    // not rewritten.
    const QDateTime written = QFileInfo(file).lastModified();
    QTest::keyClick(child<QTableView>(&f, "grid"), Qt::Key_F6);
    QCOMPARE(files.asked().size(), 2);
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(QFileInfo(file).lastModified(), written);
}

void TestJournalScreens::opensTheThreeScreens()
{
    Fixture db;
    TDnevnikForma f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    typeInto(child<QLineEdit>(&f, "dokumOd"), QStringLiteral("01.02.2024"));
    typeInto(child<QLineEdit>(&f, "dokumDo"), QStringLiteral("29.02.2024"));
    typeInto(child<QLineEdit>(&f, "dospDo"), QStringLiteral("31.03.2024"));
    auto* grid = child<QTableView>(&f, "grid");

    // F8 passes the journal's date boxes on to the claims screen.
    GraniceOtvorenih claims;
    onModal<TKarticaPotraziForma>([&](TKarticaPotraziForma* w) {
        claims = w->granice();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::keyClick(grid, Qt::Key_F8);
    QCOMPARE(claims.dokumOd, QDate(2024, 2, 1));
    QCOMPARE(claims.dokumDo, QDate(2024, 2, 29));
    // The empty due-from box becomes 1 Jan 1900. Here the reference date equals the due-to bound,
    // 31 Mar 2024.
    QCOMPARE(claims.dospOd, QDate(1900, 1, 1));
    QCOMPARE(claims.dospDo, QDate(2024, 3, 31));
    QCOMPARE(claims.referentni, QDate(2024, 3, 31));

    // F9 and F10 open the same chart form type with different titles. Each one receives the
    // journal's document date bounds.
    for (auto [key, title] : {std::pair{Qt::Key_F9, "Grafički prikaz fakturiranog po danima"},
                              std::pair{Qt::Key_F10, "Grafički prikaz fakturiranog po mjesecima"}}) {
        DnevnikGranice bounds;
        QString shownTitle;
        onModal<TFakturiranoForma>([&](TFakturiranoForma* w) {
            bounds = w->granice();
            shownTitle = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::keyClick(grid, key);
        QCOMPARE(shownTitle, QString::fromUtf8(title));
        QCOMPARE(bounds.dokumOd, QDate(2024, 2, 1));
        QCOMPARE(bounds.dokumDo, QDate(2024, 2, 29));
    }
}

void TestJournalScreens::claimsScreen()
{
    Fixture db;
    reports::TPregledForma::Script printScript;
    const std::vector<reports::PreparedReport>& prints = printScript.reports();
    // Empty bounds: every entry is taken into account.
    TKarticaPotraziForma f(DnevnikGranice{});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.windowTitle(), QStringLiteral("Kartica potraživanja po kupcima "));
    // Open on 10.03.2024: Čačić 125-50 and 60-10, Babić 250-100.5; Žužić's invoice 5 is not due yet.
    QStringList names;
    // Each customer with their open balance, in name order. Babić has 250 − 100.5 = 149.5 and
    // Čačić has 125−50 + 60−10 = 125. Žužić's 3/P/1 is paid in full, leaving 40. The 5 paid
    // against 9/P/1 has no matching invoice and is counted nowhere.
    for (const KupacOtvoreno& k : f.kupci()->rows())
        names << QStringLiteral("%1 %2").arg(k.naziv).arg(k.saldo);
    QCOMPARE(names, (QStringList{"Babić obrt 149.5", "Čačić d.o.o. 125", "Žužić j.d.o.o. 40"}));
    // Invoiced 125+250+60+40 = 475, paid 50+100.5+10 = 160.5, open 475 − 160.5 = 314.5.
    QCOMPARE(f.sveukupnoText(), QStringLiteral("475|160,5|314,5"));
    auto* kupci = child<QTableView>(&f, "kupci");
    kupci->selectRow(1);
    // Čačić: 185 invoiced (125+60), 60 paid, 125 open.
    QCOMPARE(f.ukupnoKupacText(), QStringLiteral("Čačić d.o.o.|185,00|60,00|125,00"));
    QCOMPARE(f.racuni()->rowCount(), 2);
    QCOMPARE(f.racuni()->text(0, 1), QStringLiteral("1/P/1")); // largest debt first
    // 1/P/1 was due on 20 Jan: 11 days to the end of January, 29 in February and 10 in March make
    // 50.
    QCOMPARE(f.racuni()->text(0, 6), QStringLiteral("50"));    // days past due
    // The chart rounds 149.5 to 150.
    QCOMPARE(f.graf()->prikazaneVrijednosti(), (QStringList{"150", "125", "40"}));
    QCOMPARE(f.graf()->chart()->title(), QStringLiteral("Dugovanja po kupcima"));

    QTest::keyClick(&f, Qt::Key_F5);
    QCOMPARE(int(prints.size()), 1);
    const reports::PreparedReport& r = prints[0];
    QVERIFY(r.text().contains(QStringLiteral("Pregled nenaplaćenih računa po kupcima - otvorene stavke")));
    QStringList printedNames;
    for (const auto* item : r.findAll(QStringLiteral("naziv")))
        printedNames << item->text;
    QCOMPARE(printedNames, (QStringList{"Babić obrt", "Čačić d.o.o.", "Žužić j.d.o.o."}));
    QStringList invoices;
    for (const auto* item : r.findAll(QStringLiteral("stavkaBroj")))
        invoices << item->text;
    QCOMPARE(invoices, (QStringList{"2/P/1", "1/P/1", "4/P/1", "5/P/1"})); // by RBR under each customer
    QCOMPARE(r.findAll(QStringLiteral("uksaldo")).back()->text, QStringLiteral("314,50"));
    QCOMPARE(r.findAll(QStringLiteral("ukR0")).back()->text, QStringLiteral("90,00"));
}

void TestJournalScreens::chartsScreens()
{
    Fixture db;
    reports::TPregledForma::Script printScript;
    const std::vector<reports::PreparedReport>& prints = printScript.reports();
    {
        TFormaGrafikonDuznika f(DnevnikGranice{});
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Ten rows, one per day, since each of the ten entries has its own document date. The
        // first row is 5 January, with 125 invoiced.
        QCOMPARE(f.tablica()->rowCount(), 10);
        QCOMPARE(f.tablica()->item(0, 0)->text(), QStringLiteral("05.01.2024"));
        QCOMPARE(f.tablica()->item(0, 3)->text(), QStringLiteral("125,00"));
        // Ten days at eight a page make two pages, so the second page holds only 5 and 8 March.
        QCOMPARE(f.graf()->brojStranica(), 2); // 8 points a page
        QCOMPARE(f.graf()->prikazaneOznake().size(), 8);
        // The eight days of a page are written whole under their bars at the screen's size.
        auto* days = qobject_cast<QBarCategoryAxis*>(f.graf()->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(days);
        QCOMPARE(days->categories().first(), QStringLiteral("05.01.24"));
        QVERIFY(!days->labelsTruncated());
        f.graf()->idiNaStranicu(1);
        QCOMPARE(f.graf()->prikazaneOznake(), (QStringList{"05.03.24", "08.03.24"}));
        QTest::keyClick(&f, Qt::Key_F5);
        QCOMPARE(int(prints.size()), 1);
        // Two printed pages here, matching the two chart pages, and the first carries the chart as
        // an image.
        QCOMPARE(prints[0].pageCount(), 2);
        QVERIFY(!prints[0].pages[0].find(QStringLiteral("graf"))->image.isNull());
    }
    {
        DnevnikGranice payments;
        payments.vk = QStringLiteral("N");
        TPoMjesecimaForma f(payments);
        // Payments only: one row per month from January to March, with 0,00 in column 4 of each
        // row, since kind N rows invoice nothing. Row 1 is 2024, month 02.
        QCOMPARE(f.tablica()->rowCount(), 3);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(f.tablica()->item(r, 4)->text(), QStringLiteral("0,00"));
        QCOMPARE(f.tablica()->item(1, 0)->text(), QStringLiteral("2024"));
        QCOMPARE(f.tablica()->item(1, 1)->text(), QStringLiteral("02"));
        QCOMPARE(f.graf()->chart()->title(), QStringLiteral("Fakturirano po mjesecima"));
    }
}

// Runs the tests under the program's application object, with settings kept in a temporary folder.
PARTY_TEST_MAIN(TestJournalScreens)
#include "tst_journalscreens.moc"
