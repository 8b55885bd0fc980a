/*
 * Drives the party register for customers (KUPCI) and operators (KOMINT) through keys and clicks,
 * in maintenance and selection modes, together with its edit dialog, operator sign-in and choice,
 * sorting, searching and the printed list. Each test gets a fresh PartyDb and Poruka::Script from
 * init; the script records every message shown and supplies the answers to questions, so texts()
 * and kinds() tell what the code said. A modal dialog is driven by queuing an onModal handler
 * before the key or click that opens it, with a flag set in the handler proving it ran. Results
 * are checked in database rows, in the register's model and in the data module's shared table
 * objects.
 */
#include "../common/idleminute.h"
#include "app/idlewatcher.h"
#include "app/poruka.h"
#include "master/postaforma.h"
#include "partyfixture.h"
#include "receivables/komitenti.h"
#include "receivables/komitentieditforma.h"
#include "receivables/komitentiforma.h"
#include "receivables/komitentimodel.h"
#include "receivables/komitentiunosreport.h"
#include "receivables/parties.h"
#include "reports/preview.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>

using namespace tarvel;
using namespace tarvel::receivables;
using Mode = TKomitentiForma::Mode;

namespace {

// Finds a descendant by object name. A missing name ends the whole run with qFatal, so a renamed
// widget shows up by its name rather than as a null dereference later.
template <class T = QWidget> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

QLineEdit* edit(QWidget* w, const char* name)
{
    return child<QLineEdit>(w, name);
}

// Reads the shown text of one column for every row the register's model now holds, so the result
// follows the current search filter and sort.
QStringList gridColumn(TKomitentiForma* f, int column)
{
    QStringList out;
    for (int r = 0; r < f->model()->rowCount(); ++r)
        out << f->model()->index(r, column).data().toString();
    return out;
}

QStringList headerTitles(TKomitentiForma* f)
{
    QStringList out;
    for (int c = 0; c < f->model()->columnCount(); ++c)
        out << f->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Texts of every prepared item with that name, in the order findAll gives them.
QStringList itemTexts(const reports::PreparedReport& r, const QString& name)
{
    QStringList out;
    for (const reports::PreparedItem* i : r.findAll(name))
        out << i->text;
    return out;
}

void typeInto(QLineEdit* box, const QString& text)
{
    // Select all, then Backspace, empties the box through a real key event, so the box's own key
    // handling sees the change before the new text goes in.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    box->insert(text); // QTest types Latin-1 only
}

// Oib1 and Oib2 pass the OIB check without a question, as the "valid" rows of oibCheck_data
// require; Oib3 is accepted when typed in duplicateOibRefused.
const QString Oib1 = QStringLiteral("12345678903");
const QString Oib2 = QStringLiteral("98765432106");
const QString Oib3 = QStringLiteral("11111111119");
const QString Oib4 = QStringLiteral("22222222226");

} // namespace

class TestParties : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartyDb> db;
    // Rebuilt for every test function and data row. Answers to questions are queued with
    // addAnswers before the action that asks, and are used in order.
    std::unique_ptr<app::Poruka::Script> script;

    // The register shown as its caller shows it, active, for keys and clicks.
    std::unique_ptr<TKomitentiForma> show(const QString& table, Mode mode)
    {
        auto f = std::make_unique<TKomitentiForma>(partyKindOf(table), mode);
        f->show();
        // Key clicks go to the active window, so the register is made active and waited for; a
        // failure only warns, leaving the checks that follow to fail.
        QApplication::setActiveWindow(f.get());
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("register not active");
        return f;
    }

    // Three POSTA rows; the picker fills the postal box with number and place, as "21000 SPLIT".
    void seedPostalCodes()
    {
        for (const auto& [place, number] :
             {std::pair{"ZAGREB", "10000"}, {"SPLIT", "21000"}, {"ZADAR", "23000"}})
            db->addRow(QStringLiteral("POSTA"), {{QStringLiteral("BNAZ"), QString::fromLatin1(place)},
                                                 {QStringLiteral("NOVIBR"), QString::fromLatin1(number)}});
    }
    // The postal-code list as the picker: `search` typed into "Traži:", then Enter (Esc when empty).
    void pickPostalCode(const QString& search, bool* ran)
    {
        // The handler is only queued: the caller must then press F1 or click the pick button, and
        // check *ran to know the list opened. The list must be in choosing mode.
        onModal<master::TPostaForma>([search, ran](master::TPostaForma* p) {
            *ran = true;
            QCOMPARE(p->nacin(), master::TPostaForma::Nacin::Izbor);
            if (search.isEmpty()) {
                QTest::keyClick(p->trazi(), Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(p->trazi(), search);
            QTest::keyClick(p->trazi(), Qt::Key_Return);
        });
    }

private Q_SLOTS:
    void init()
    {
        db = std::make_unique<PartyDb>();
        script = std::make_unique<app::Poruka::Script>();
    }
    void cleanup()
    {
        // Pending modal handlers, which hold references to the test's locals and to the script,
        // are dropped before the script and the database go away.
        cancelPendingModals();
        script.reset();
        db.reset();
    }

    void captions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("selecting");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chooseButton");
        QTest::addColumn<QString>("cardButton");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("editTitle");
        QTest::addColumn<QStringList>("editLabels");

        // Column titles expected per kind; operators have Mobitel and Tekući račun where customers
        // have Telefax and Žiro račun.
        const QStringList operators{"OIB",     "Naziv operatera", "Adresa",       "Grad",
                                    "Telefon", "Mobitel",         "Tekući račun", "eMail"};
        const QStringList customers{"OIB",     "Naziv kupca", "Adresa",     "Grad",
                                    "Telefon", "Telefax",     "Žiro račun", "eMail"};
        // Labels only the operator's edit dialog has, followed by those only the customer's has;
        // captions requires each set for its own kind and forbids it for the other.
        const QStringList opLabels{"Tekući račun:", "Mobilni telefon:"};
        const QStringList custLabels{"Žiro račun - IBAN:", "Telefax:"};
        QTest::newRow("operators, maintenance")
            << "KOMINT" << false << "Operateri"
            << "Izmjena - Ent"
            << "F7 - kartica operatera" << operators << "Ažuriranje podataka o operateru" << opLabels;
        QTest::newRow("operators, selection")
            << "KOMINT" << true << "Izaberite"
            << "Izbor - Enter"
            << "F7 - kartica operatera" << operators << "Ažuriranje podataka o operateru" << opLabels;
        QTest::newRow("customers, maintenance")
            << "KUPCI" << false << "Kupci"
            << "Izmjena - Ent"
            << "Kartica kupca - F7" << customers << "Ažuriranje podataka o kupcu" << custLabels;
        QTest::newRow("customers, selection")
            << "KUPCI" << true << "Kupci"
            << "Izbor - Enter"
            << "Kartica kupca - F7" << customers << "Ažuriranje podataka o kupcu" << custLabels;
    }
    void captions()
    {
        QFETCH(QString, table);
        QFETCH(bool, selecting);
        auto f = std::make_unique<TKomitentiForma>(partyKindOf(table),
                                                   selecting ? Mode::Selection : Mode::Maintenance);
        // The caller sets the title. For customers the expected "Kupci" has replaced "Evidencija
        // kupaca" by the time the register is shown, while operator titles stay as the caller set
        // them.
        f->setWindowTitle(QStringLiteral("Evidencija kupaca")); // as "Kupci i kartice" opens it
        if (table == QLatin1String("KOMINT"))
            f->setWindowTitle(selecting ? QStringLiteral("Izaberite") : QStringLiteral("Operateri"));
        f->show();
        QTEST(f->windowTitle(), "title");
        QTEST(child<QPushButton>(f.get(), "btnIzmjena")->text(), "chooseButton");
        QTEST(child<QPushButton>(f.get(), "btnKartica")->text(), "cardButton");
        QTEST(headerTitles(f.get()), "titles");
        // The register is empty here, so the card button starts disabled even in maintenance; with
        // a row it is enabled, as maintenanceOpensCard shows.
        QVERIFY(!child<QPushButton>(f.get(), "btnKartica")->isEnabled());
        // Delete and print are offered only in maintenance, while New is offered in both modes.
        QCOMPARE(child<QPushButton>(f.get(), "btnBrisanje")->isEnabled(), !selecting);
        QCOMPARE(child<QPushButton>(f.get(), "btnTiskanje")->isEnabled(), !selecting);
        QVERIFY(child<QPushButton>(f.get(), "btnNovi")->isEnabled());
        QCOMPARE(f->table()->sort(), QStringLiteral("NAZIV_KOM ASC"));
        // Its own table object over its table: the data module's party table objects stay as they are.
        QCOMPARE(f->table()->tableName(), table);
        QVERIFY(f->table() != db->tdm->partyTable(table));
        QVERIFY(!db->tdm->partyTable(table)->active());

        // A New edit dialog over the register's own table; its title and labels depend on the
        // party kind.
        TKomitentiEditForma e(TKomitentiEditForma::State::New, f->table(), f.get());
        QTEST(e.windowTitle(), "editTitle");
        QStringList labels;
        for (QLabel* l : e.findChildren<QLabel*>())
            labels << l->text();
        QFETCH(QStringList, editLabels);
        for (const QString& l : editLabels)
            QVERIFY2(labels.contains(l), qPrintable(l));
        const QStringList other = table == QLatin1String("KOMINT")
                                      ? QStringList{"Žiro račun - IBAN:", "Telefax:"}
                                      : QStringList{"Tekući račun:", "Mobilni telefon:"};
        for (const QString& l : other)
            QVERIFY2(!labels.contains(l), qPrintable(l));
        // Labels common to both kinds.
        for (const char* l : {"OIB", "Naziv:", "Ulica i broj:", "HPBroj i mjesto:", "Telefon:", "e-Mail"})
            QVERIFY2(labels.contains(QString::fromUtf8(l)), l);
    }

    // Leaving the OIB box of a new party: the check, the question and the answer.
    void oibCheck_data()
    {
        // passes tells whether the number is accepted without a question; answer is the reply to
        // the question when it is asked.
        QTest::addColumn<QString>("oib");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("answer");
        // Ten or twelve digits, eleven zeros and non-digits all raise the question; answering yes
        // keeps the number anyway.
        QTest::newRow("10 digits, kept") << "1234567890" << false << true;
        QTest::newRow("10 digits, refused") << "1234567890" << false << false;
        QTest::newRow("12 digits, kept") << "123456789030" << false << true;
        QTest::newRow("12 digits, refused") << "123456789030" << false << false;
        QTest::newRow("ten zeros and 1") << "00000000001" << true << false;
        QTest::newRow("eleven zeros, refused") << "00000000000" << false << false;
        QTest::newRow("eleven zeros, kept") << "00000000000" << false << true;
        QTest::newRow("non-digit last, refused") << "1234567890A" << false << false;
        QTest::newRow("non-digit inside, kept") << "12345a78903" << false << true;
        QTest::newRow("valid") << Oib1 << true << false;
        QTest::newRow("valid, other") << Oib2 << true << false;
    }
    void oibCheck()
    {
        QFETCH(QString, oib);
        QFETCH(bool, passes);
        QFETCH(bool, answer);
        // Queued before the dialog opens, the answer is consumed by the question asked when the
        // OIB box is left.
        script->addAnswers({answer});
        // A number is stored if it passes, or if the question is answered yes.
        const bool kept = passes || answer;
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        bool ran = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            QLineEdit* oibBox = edit(e, "oib");
            QLineEdit* naziv = edit(e, "naziv");
            auto* zapamti = child<QPushButton>(e, "btnZapamti");
            // QTRY waits because focus reaches the OIB box only after the dialog is shown; store
            // stays disabled until a number is accepted.
            QTRY_COMPARE(QApplication::focusWidget(), oibBox);
            QVERIFY(!zapamti->isEnabled());
            QTest::keyClicks(oibBox, oib);
            // Tab leaves the box and runs the check, which asks at most one question.
            QTest::keyClick(oibBox, Qt::Key_Tab);
            QCOMPARE(script->texts().size(), passes ? 0 : 1);
            if (!passes) {
                QCOMPARE(script->texts()[0], OibCheckQuestion);
                QCOMPARE(script->kinds()[0], app::Poruka::Kind::Question);
            }
            // Once kept, focus moves on to the name, store is enabled, and F9 stores the new
            // customer.
            if (kept) {
                QCOMPARE(QApplication::focusWidget(), naziv);
                QVERIFY(zapamti->isEnabled());
                QTest::keyClicks(naziv, QStringLiteral("Novi kupac"));
                QTest::keyClick(naziv, Qt::Key_F9);
            } else {
                // Refused: focus stays in the OIB box and store stays disabled.
                QCOMPARE(QApplication::focusWidget(), oibBox);
                QVERIFY(!zapamti->isEnabled());
                QTest::keyClick(oibBox, Qt::Key_F9); // nothing to store yet
                QVERIFY(e->isVisible());
                QTest::keyClick(oibBox, Qt::Key_Escape);
            }
        });
        // F3 on the grid opens the dialog for a new party. The queued handler runs inside it, and
        // the key returns only after the dialog has closed, which is why ran can be checked next.
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F3);
        QVERIFY(ran);
        QCOMPARE(script->texts().size(), passes ? 0 : 1); // leaving with Esc asks nothing more
        // The new row is in the database and, in column 0, in the grid.
        QCOMPARE(db->column(QStringLiteral("KUPCI"), QStringLiteral("POR_BROJ")),
                 kept ? QStringList{oib} : QStringList{});
        if (kept) {
            QCOMPARE(db->column(QStringLiteral("KUPCI"), QStringLiteral("NAZIV_KOM")),
                     QStringList{"Novi kupac"});
            QCOMPARE(gridColumn(f.get(), 0), QStringList{oib});
        }
    }

    // The duplicate guard looks at every row, also those the search has filtered out, and a number
    // typed again after it was taken is checked again before storing.
    void duplicateOibRefused()
    {
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("ABC d.o.o."));
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("XYZ d.o.o."));
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        QLineEdit* nazivu = edit(f.get(), "nazivu");
        // The search "X" hides ABC d.o.o., whose OIB Oib1 is then typed.
        QTest::keyClicks(nazivu, QStringLiteral("X"));
        QCOMPARE(gridColumn(f.get(), 1), QStringList{"XYZ d.o.o."});
        bool ran = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            QLineEdit* oibBox = edit(e, "oib");
            QLineEdit* naziv = edit(e, "naziv");
            QTRY_COMPARE(QApplication::focusWidget(), oibBox);
            QTest::keyClicks(oibBox, Oib1);
            QTest::keyClick(oibBox, Qt::Key_Tab);
            // A duplicate is a notice, not a question, so no answer is consumed and the number
            // cannot be kept.
            QCOMPARE(script->texts(), QStringList{DuplicateOibNotice});
            QCOMPARE(script->kinds()[0], app::Poruka::Kind::Notice);
            QCOMPARE(QApplication::focusWidget(), oibBox);
            QVERIFY(!child<QPushButton>(e, "btnZapamti")->isEnabled());

            // Oib3 is free; Enter leaves the box like Tab and moves on to the name.
            typeInto(oibBox, Oib3);
            QTest::keyClick(oibBox, Qt::Key_Return); // Enter moves on like leaving the box
            QCOMPARE(QApplication::focusWidget(), naziv);
            QTest::keyClicks(naziv, QStringLiteral("Drugi"));
            // Going back by mouse and typing a taken number, then F9 without leaving the box,
            // still runs the check before storing and shows the notice a second time.
            QTest::mouseClick(oibBox, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), oibBox);
            typeInto(oibBox, Oib2);
            QTest::keyClick(oibBox, Qt::Key_F9);
            QCOMPARE(script->texts(), (QStringList{DuplicateOibNotice, DuplicateOibNotice}));
            QVERIFY(e->isVisible());
            QTest::keyClick(oibBox, Qt::Key_Escape);
        });
        // F3 in the name search box also opens the new-party dialog.
        QTest::keyClick(nazivu, Qt::Key_F3);
        QVERIFY(ran);
        QCOMPARE(db->column(QStringLiteral("KUPCI"), QStringLiteral("POR_BROJ")), (QStringList{Oib1, Oib2}));
    }

    void deleteGuard_data()
    {
        // invoiceColumn is the FISKAL column that names this kind of party; otherColumn names the
        // other kind.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("invoiceColumn");
        QTest::addColumn<QString>("otherColumn");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("question");
        QTest::newRow("customers") << "KUPCI"
                                   << "OIB_KUP"
                                   << "OIB"
                                   << "Brisanje nije moguće. Kupac Ana  ima aktivnu karticu računa."
                                   << "Stvarno želite obrisati kupca: Branko ?";
        QTest::newRow("operators") << "KOMINT"
                                   << "OIB"
                                   << "OIB_KUP"
                                   << "Brisanje nije moguće. Operater Ana  ima aktivnu karticu računa."
                                   << "Stvarno želite obrisati operatera: Branko ?";
    }
    void deleteGuard()
    {
        QFETCH(QString, table);
        QFETCH(QString, invoiceColumn);
        QFETCH(QString, otherColumn);
        QFETCH(QString, refused);
        QFETCH(QString, question);
        db->addParty(table, Oib1, QStringLiteral("Ana"));
        db->addParty(table, Oib2, QStringLiteral("Branko"));
        // Ana is on an invoice in the column for her kind, so she cannot be deleted.
        db->addRow(QStringLiteral("FISKAL"), {{invoiceColumn, Oib1}, {QStringLiteral("BR_RAC"), "1/1/1"}});
        // Branko is on an invoice only in the column that does not name this kind of party.
        db->addRow(QStringLiteral("FISKAL"), {{otherColumn, Oib2}, {QStringLiteral("BR_RAC"), "2/1/1"}});
        // Ledger entries in PROMETNA do not block deleting Branko.
        for (const char* doc : {"1-2024", "2-2024"})
            db->addRow(QStringLiteral("PROMETNA"), {{QStringLiteral("POR_BROJ"), Oib2},
                                                    {QStringLiteral("VK"), "Z"},
                                                    {QStringLiteral("BROJ_DOK"), QString::fromLatin1(doc)},
                                                    {QStringLiteral("POTRAZUJE"), 100.0}});

        auto f = show(table, Mode::Maintenance);
        auto* grid = child<QTableView>(f.get(), "grid");
        QCOMPARE(gridColumn(f.get(), 1), (QStringList{"Ana", "Branko"}));
        // Delete on the first row, Ana, gives only the refusal, with no question asked.
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(script->texts(), QStringList{refused});
        QCOMPARE(db->column(table, QStringLiteral("NAZIV_KOM")), (QStringList{"Ana", "Branko"}));

        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(f->table()->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Branko"));
        script->clear();
        // The first Delete is answered no and keeps Branko; the second is answered yes and deletes
        // him.
        script->addAnswers({false, true});
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(script->texts(), QStringList{question});
        QCOMPARE(script->kinds()[0], app::Poruka::Kind::Question);
        QCOMPARE(db->column(table, QStringLiteral("NAZIV_KOM")), (QStringList{"Ana", "Branko"}));
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(db->column(table, QStringLiteral("NAZIV_KOM")), QStringList{"Ana"});
        QCOMPARE(gridColumn(f.get(), 1), QStringList{"Ana"});
        // Branko's ledger entries remain after his row is deleted.
        QCOMPARE(db->column(QStringLiteral("PROMETNA"), QStringLiteral("BROJ_DOK"), Oib2),
                 (QStringList{"1-2024", "2-2024"}));
        // Focus is back on the grid after the messages.
        QCOMPARE(QApplication::focusWidget(), grid);
    }

    void selectionIgnoresDeletePrintCard()
    {
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("Ana"));
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Branko"));
        // While print lives, prepared reports are collected in print.reports() instead of being
        // previewed.
        reports::TPregledForma::Script print;
        auto f = show(QStringLiteral("KUPCI"), Mode::Selection);
        // This opener fails the test if selection mode ever calls it.
        f->setCardOpener([](QWidget*, const PartyChoice&) { QFAIL("card opened in selection mode"); });
        auto* grid = child<QTableView>(f.get(), "grid");
        QLineEdit* nazivu = edit(f.get(), "nazivu");
        // Delete, F5 and F7 are tried both on the grid and in the name search box.
        for (QWidget* w : {static_cast<QWidget*>(grid), static_cast<QWidget*>(nazivu)})
            for (Qt::Key k : {Qt::Key_Delete, Qt::Key_F5, Qt::Key_F7})
                QTest::keyClick(w, k);
        QVERIFY(script->texts().isEmpty());
        QVERIFY(print.reports().empty());
        QVERIFY(f->isVisible());
        QCOMPARE(db->column(QStringLiteral("KUPCI"), QStringLiteral("NAZIV_KOM")),
                 (QStringList{"Ana", "Branko"}));
        QVERIFY(!child<QPushButton>(f.get(), "btnKartica")->isEnabled());

        QTest::keyClick(grid, Qt::Key_Down);
        // Return chooses the current row, Branko. The dialog closes as Accepted with his OIB and
        // name and closes its own table; the data module's customer table stays inactive.
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Accepted));
        QCOMPARE(f->selectedOib(), Oib2);
        QCOMPARE(f->selectedName(), QStringLiteral("Branko"));
        QVERIFY(!f->table()->active());
        QVERIFY(!db->tdm->KupciTable->active());
    }

    void doubleClickChooses()
    {
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("Ana"));
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Branko"));
        auto f = show(QStringLiteral("KUPCI"), Mode::Selection);
        auto* grid = child<QTableView>(f.get(), "grid");
        const QPoint p = grid->visualRect(f->model()->index(1, 1)).center();
        // The single click makes row 1 current before the double click on the same point chooses
        // it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, p);
        QVERIFY(!f->isVisible());
        QCOMPARE(f->selectedOib(), Oib2);
        QCOMPARE(f->selectedName(), QStringLiteral("Branko"));
    }

    void maintenanceOpensCard()
    {
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("Ana"));
        db->addParty(QStringLiteral("KOMINT"), Oib2, QStringLiteral("Branko"));
        QStringList opened;
        // The default opener applies per party kind to every register made after it is set; it is
        // reset at the end so later tests are not affected.
        TKomitentiForma::setDefaultCardOpener(
            PartyKind::Customers, [&](QWidget*, const PartyChoice& p) { opened << p.oib << p.naziv; });
        {
            auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
            QVERIFY(child<QPushButton>(f.get(), "btnKartica")->isEnabled());
            // F7 in the OIB search box opens the card of the current row with its OIB and name.
            QTest::keyClick(edit(f.get(), "oibu"), Qt::Key_F7);
            QCOMPARE(opened, (QStringList{Oib1, "Ana"}));
        }
        {
            auto f = show(QStringLiteral("KOMINT"), Mode::Maintenance); // operators have no card yet
            QVERIFY(!child<QPushButton>(f.get(), "btnKartica")->isEnabled());
            QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F7);
        }
        {
            auto f = show(QStringLiteral("KUPCI"), Mode::Selection);
            QVERIFY(!child<QPushButton>(f.get(), "btnKartica")->isEnabled());
            QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F7);
        }
        TKomitentiForma::setDefaultCardOpener(PartyKind::Customers, {});
        // Only the first register called the opener; operators and selection mode did not.
        QCOMPARE(opened, (QStringList{Oib1, "Ana"}));
    }

    void signIn_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("left without choosing") << false;
        QTest::newRow("chooses the first operator") << true;
    }
    void signIn()
    {
        QFETCH(bool, choose);
        db->addParty(QStringLiteral("KOMINT"), Oib1, QStringLiteral("Ana"));
        db->addParty(QStringLiteral("KOMINT"), Oib4, QStringLiteral("Branka"));
        // Branka becomes the signed-in operator: her OIB is stored in OPCI.OIB_OP and the shared
        // values are read again, which also gives the label its text.
        auto* opci = db->tdm->OpcaTable;
        opci->open();
        opci->first();
        opci->edit();
        opci->setValue(QStringLiteral("OIB_OP"), Oib4);
        opci->post();
        db->tdm->readSharedValues();
        opci->close();
        QLabel label(db->tdm->operatorLabelText);
        QCOMPARE(label.text(), QStringLiteral("Operater: Branka"));

        bool ran = false;
        // PrijavaOperatera opens the operators in selection mode, on the signed-in operator, who
        // is row 1 of Ana and Branka by name.
        onModal<TKomitentiForma>([&](TKomitentiForma* f) {
            ran = true;
            QCOMPARE(f->windowTitle(), QStringLiteral("Izaberite"));
            QCOMPARE(f->mode(), Mode::Selection);
            QCOMPARE(f->table()->tableName(), QStringLiteral("KOMINT"));
            // positioned at the signed-in operator
            QCOMPARE(f->table()->asString(QStringLiteral("POR_BROJ")), Oib4);
            auto* grid = child<QTableView>(f, "grid");
            QCOMPARE(grid->currentIndex().row(), 1);
            if (choose) {
                // Up moves to Ana; Return chooses her, while Esc leaves without a choice.
                QTest::keyClick(grid, Qt::Key_Up);
                QTest::keyClick(grid, Qt::Key_Return);
            } else {
                QTest::keyClick(grid, Qt::Key_Up);
                QTest::keyClick(grid, Qt::Key_Escape);
            }
        });
        // The label passed in is updated when an operator is chosen.
        const PartyChoice choice = PrijavaOperatera(nullptr, &label);
        QVERIFY(ran);
        QVERIFY(script->texts().isEmpty());
        // Afterwards the module's operator table names KOMINT again and OPCI is closed.
        QCOMPARE(db->tdm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));
        QVERIFY(!db->tdm->OpcaTable->active());
        const QString stored = db->column(QStringLiteral("OPCI"), QStringLiteral("OIB_OP")).value(0);
        // Choosing stores Ana in OPCI.OIB_OP, in the label and in operatorOib; leaving keeps
        // Branka everywhere and returns an empty choice.
        if (choose) {
            QCOMPARE(choice.oib, Oib1);
            QCOMPARE(choice.naziv, QStringLiteral("Ana"));
            QCOMPARE(stored, Oib1);
            QCOMPARE(label.text(), QStringLiteral("Operater: Ana"));
            QCOMPARE(db->tdm->operatorOib, Oib1);
        } else {
            QVERIFY(choice.isEmpty());
            QCOMPARE(stored, Oib4);
            QCOMPARE(label.text(), QStringLiteral("Operater: Branka"));
            QCOMPARE(db->tdm->operatorOib, Oib4);
        }
        // OPCI still holds a single row.
        QCOMPARE(db->column(QStringLiteral("OPCI"), QStringLiteral("OIB")).size(), 1);
    }

    void companyScreenPicksOperator()
    {
        db->addParty(QStringLiteral("KOMINT"), Oib1, QStringLiteral("Ana"));
        db->addParty(QStringLiteral("KOMINT"), Oib4, QStringLiteral("Branka"));
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Kupac"));
        // The book in customer mode holds the customers meanwhile, on its customer.
        db->tdm->KupciTable->open();
        QVERIFY(db->tdm->KupciTable->locate(QStringLiteral("POR_BROJ"), Oib2));
        onModal<TKomitentiForma>([&](TKomitentiForma* f) {
            QCOMPARE(f->kind(), PartyKind::Operators);
            QCOMPARE(f->table()->tableName(), QStringLiteral("KOMINT"));
            // Down moves from the first row, Ana, to Branka.
            QTest::keyClick(child<QTableView>(f, "grid"), Qt::Key_Down);
            QTest::keyClick(child<QTableView>(f, "grid"), Qt::Key_Return);
        });
        // IzborOperatera only returns the choice; the customer table stays open on its customer
        // and OPCI.OIB_OP stays empty.
        const PartyChoice choice = IzborOperatera(nullptr);
        QCOMPARE(choice.oib, Oib4);
        QCOMPARE(choice.naziv, QStringLiteral("Branka"));
        QCOMPARE(db->tdm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));
        QVERIFY(db->tdm->KupciTable->active());
        QCOMPARE(db->tdm->KupciTable->asString(QStringLiteral("POR_BROJ")), Oib2);
        // the company screen stores it itself
        QCOMPARE(db->column(QStringLiteral("OPCI"), QStringLiteral("OIB_OP")).value(0), QString());
    }

    void searchThenEnter_data()
    {
        QTest::addColumn<bool>("selecting");
        QTest::newRow("maintenance opens") << false;
        QTest::newRow("selection chooses") << true;
    }
    void searchThenEnter()
    {
        QFETCH(bool, selecting);
        // Four names, of which only two begin with "AB" in any case; "BAB obrt" and "XAB" contain
        // it elsewhere.
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Abeceda"));
        db->addParty(QStringLiteral("KUPCI"), Oib3, QStringLiteral("BAB obrt"));
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("ABC d.o.o."));
        db->addParty(QStringLiteral("KUPCI"), Oib4, QStringLiteral("XAB"));
        auto f = show(QStringLiteral("KUPCI"), selecting ? Mode::Selection : Mode::Maintenance);
        QLineEdit* nazivu = edit(f.get(), "nazivu");
        QTest::keyClicks(nazivu, QStringLiteral("AB"));
        // The name search matches from the start, ignoring case, and keeps the name order.
        QCOMPARE(gridColumn(f.get(), 1), (QStringList{"ABC d.o.o.", "Abeceda"}));
        auto* grid = child<QTableView>(f.get(), "grid");
        QCOMPARE(grid->currentIndex().row(), 0);
        // Up and Down in the search box move the grid's current row, stopping at the last row, and
        // leave the search text as it was.
        QTest::keyClick(nazivu, Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 1);
        QTest::keyClick(nazivu, Qt::Key_Down); // stays on the last row
        QCOMPARE(grid->currentIndex().row(), 1);
        QTest::keyClick(nazivu, Qt::Key_Up);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(nazivu->text(), QStringLiteral("AB"));

        QString opened;
        // In maintenance, Enter opens the change dialog for the current row, with its OIB shown
        // but not editable.
        if (!selecting)
            onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
                opened = edit(e, "naziv")->text();
                QVERIFY(!edit(e, "oib")->isEnabled());
                QCOMPARE(edit(e, "oib")->text(), Oib1);
                QTest::keyClick(edit(e, "naziv"), Qt::Key_Escape);
            });
        // In selection, Enter in the search box chooses the current row.
        QTest::keyClick(nazivu, Qt::Key_Return);
        if (selecting) {
            QVERIFY(!f->isVisible());
            QCOMPARE(f->selectedOib(), Oib1);
            QCOMPARE(f->selectedName(), QStringLiteral("ABC d.o.o."));
        } else {
            // QTRY waits because opened is set inside the dialog's handler; afterwards the
            // register stays open with nothing chosen.
            QTRY_COMPARE(opened, QStringLiteral("ABC d.o.o."));
            QVERIFY(f->isVisible());
            QVERIFY(f->selection().isEmpty());
        }
    }

    void oibSearchReplacesNameSearch()
    {
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("ABC d.o.o."));
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Abeceda"));
        db->addParty(QStringLiteral("KUPCI"), QStringLiteral("98000000000"), QStringLiteral("Zeta"));
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        QTest::keyClicks(edit(f.get(), "nazivu"), QStringLiteral("ab"));
        QCOMPARE(gridColumn(f.get(), 1), (QStringList{"ABC d.o.o.", "Abeceda"}));
        // The OIB search "98" replaces the name filter: Abeceda (Oib2) and Zeta match by OIB, and
        // ABC d.o.o. drops out even though it matches "ab".
        QTest::keyClicks(edit(f.get(), "oibu"), QStringLiteral("98"));
        QCOMPARE(gridColumn(f.get(), 1), (QStringList{"Abeceda", "Zeta"}));
        QLineEdit* oibu = edit(f.get(), "oibu");
        QTest::keyClick(oibu, Qt::Key_Backspace);
        QTest::keyClick(oibu, Qt::Key_Backspace);
        // Emptying the OIB box shows all three rows; the name filter is not applied again.
        QCOMPARE(gridColumn(f.get(), 1).size(), 3);
        // quote characters are searched for, not spliced
        QTest::keyClicks(edit(f.get(), "nazivu"), QStringLiteral("' OR '1'='1"));
        QCOMPARE(gridColumn(f.get(), 1), QStringList{});
    }

    void customersThenOperators()
    {
        db->addParty(QStringLiteral("KOMINT"), Oib1, QStringLiteral("Operater Jedan"));
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Kupac Jedan"));
        QStringList seen;
        onModal<TKomitentiForma>([&](TKomitentiForma* f) {
            seen << f->windowTitle() << headerTitles(f).value(1) << gridColumn(f, 1);
            QCOMPARE(f->table()->tableName(), QStringLiteral("KUPCI"));
            QTest::keyClick(child<QTableView>(f, "grid"), Qt::Key_Escape);
        });
        // KupciIKartice opens the customer register as a modal. After Esc closes it, the module's
        // operator table names KOMINT again and both party tables are closed.
        KupciIKartice(nullptr);
        QCOMPARE(seen, (QStringList{"Kupci", "Naziv kupca", "Kupac Jedan"}));
        QCOMPARE(db->tdm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));
        QVERIFY(!db->tdm->KomitentiTable->active());
        QVERIFY(!db->tdm->KupciTable->active());

        seen.clear();
        onModal<TKomitentiForma>([&](TKomitentiForma* f) {
            seen << f->windowTitle() << headerTitles(f).value(1) << gridColumn(f, 1);
            QCOMPARE(f->mode(), Mode::Maintenance);
            QCOMPARE(f->table()->tableName(), QStringLiteral("KOMINT"));
            QTest::keyClick(child<QTableView>(f, "grid"), Qt::Key_Escape);
        });
        // Operateri opens the operator register in maintenance, titled "Operateri".
        Operateri(nullptr);
        QCOMPARE(seen, (QStringList{"Operateri", "Naziv operatera", "Operater Jedan"}));
    }

    // A customer register and an operator register open at once, while the data module's party table
    // objects stand where other screens left them: each keeps its own rows, search and current row,
    // also when a minute without input reads them all again and when one of them closes.
    void registersKeepTheirOwnRows()
    {
        db->addParty(QStringLiteral("KOMINT"), Oib1, QStringLiteral("Ana"));
        db->addParty(QStringLiteral("KOMINT"), Oib4, QStringLiteral("Branka"));
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("ABC d.o.o."));
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Abeceda"));
        db->addParty(QStringLiteral("KUPCI"), Oib3, QStringLiteral("Zeta"));
        // The module's tables are opened and placed on Oib3 and Oib1, so any move made by the
        // registers would show.
        data::TableObject* customers = db->tdm->KupciTable;
        data::TableObject* operators = db->tdm->KomitentiTable;
        customers->open();
        QVERIFY(customers->locate(QStringLiteral("POR_BROJ"), Oib3));
        operators->open();
        QVERIFY(operators->locate(QStringLiteral("POR_BROJ"), Oib1));

        auto c = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        QTest::keyClicks(edit(c.get(), "nazivu"), QStringLiteral("AB"));
        QTest::keyClick(edit(c.get(), "nazivu"), Qt::Key_Down);
        QCOMPARE(gridColumn(c.get(), 1), (QStringList{"ABC d.o.o.", "Abeceda"}));
        QCOMPARE(c->table()->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Abeceda"));
        // positionAt puts the operator register on Oib4, row 1, without moving the module's
        // operator table.
        auto o = show(QStringLiteral("KOMINT"), Mode::Selection);
        o->positionAt(Oib4);
        QCOMPARE(gridColumn(o.get(), 1), (QStringList{"Ana", "Branka"}));
        QCOMPARE(child<QTableView>(o.get(), "grid")->currentIndex().row(), 1);
        // The customer search leaves the module's table with all three rows and on Oib3.
        QCOMPARE(customers->recordCount(), 3);
        QCOMPARE(customers->asString(QStringLiteral("POR_BROJ")), Oib3);
        QCOMPARE(operators->asString(QStringLiteral("POR_BROJ")), Oib1);

        // A customer stored meanwhile shows after a minute without input; every list stays on its row.
        db->addParty(QStringLiteral("KUPCI"), Oib4, QStringLiteral("ABBA obrt"));
        // idleMinute passes a minute without input; refreshed must fire exactly once.
        QSignalSpy refreshed(app::IdleWatcher::instance(), &app::IdleWatcher::refreshed);
        idleMinute();
        QCOMPARE(refreshed.count(), 1);
        // The new ABBA obrt comes first. The register stays on Abeceda, now row 2, and QTRY waits
        // for the view to follow.
        QCOMPARE(gridColumn(c.get(), 1), (QStringList{"ABBA obrt", "ABC d.o.o.", "Abeceda"}));
        QCOMPARE(c->table()->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Abeceda"));
        QTRY_COMPARE(child<QTableView>(c.get(), "grid")->currentIndex().row(), 2);
        QCOMPARE(o->table()->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Branka"));
        // The module table now reads four rows but stays on Oib3.
        QCOMPARE(customers->recordCount(), 4);
        QCOMPARE(customers->asString(QStringLiteral("POR_BROJ")), Oib3);

        // Choosing in the operator register closes it and its table, leaving the customer register
        // and both module tables as they were.
        QTest::keyClick(child<QTableView>(o.get(), "grid"), Qt::Key_Return);
        QVERIFY(!o->isVisible());
        QCOMPARE(o->selectedOib(), Oib4);
        QVERIFY(!o->table()->active());
        QVERIFY(c->isVisible());
        QCOMPARE(gridColumn(c.get(), 1), (QStringList{"ABBA obrt", "ABC d.o.o.", "Abeceda"}));
        QCOMPARE(c->table()->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Abeceda"));
        QCOMPARE(customers->asString(QStringLiteral("POR_BROJ")), Oib3);
        QCOMPARE(operators->recordCount(), 2);
        QCOMPARE(operators->asString(QStringLiteral("POR_BROJ")), Oib1);
    }

    void customersUnavailableInCompanionMode()
    {
        // In companion mode the customer register does not open at all.
        db->tdm->companionMode = true;
        bool opened = false;
        onModal<TKomitentiForma>([&](TKomitentiForma* f) {
            opened = true;
            f->reject();
        });
        KupciIKartice(nullptr);
        // The wait gives a dialog that would open time to appear, so !opened means none did.
        QTest::qWait(50);
        QVERIFY(!opened);
        QCOMPARE(db->tdm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));
    }

    void sortByColumnTitle()
    {
        db->addParty(QStringLiteral("KUPCI"), Oib2, QStringLiteral("Ana"));
        db->addParty(QStringLiteral("KUPCI"), Oib1, QStringLiteral("Cvita"));
        db->addParty(QStringLiteral("KUPCI"), Oib3, QStringLiteral("Branko"));
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        auto* grid = child<QTableView>(f.get(), "grid");
        QHeaderView* header = grid->horizontalHeader();
        // Clicks the middle of a header section.
        auto click = [&](int section) {
            const QPoint p(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                           header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, p);
        };
        // The sort column is marked by a bold header font taken from the model's FontRole.
        auto bold = [&](int section) {
            return f->model()->headerData(section, Qt::Horizontal, Qt::FontRole).value<QFont>().bold();
        };
        // The register opens sorted by name ascending, with the name title bold.
        QCOMPARE(gridColumn(f.get(), 1), (QStringList{"Ana", "Branko", "Cvita"}));
        QVERIFY(bold(1));
        QVERIFY(!bold(0));

        // Row 2 is made current to show that a new sort returns to the first row.
        grid->setCurrentIndex(f->model()->index(2, 0));
        QCOMPARE(f->table()->recNo(), 2);
        // From the opening ascending sort, the OIB column sorts descending: 98765432106,
        // 12345678903, 11111111119.
        click(0);
        QCOMPARE(f->table()->sort(), QStringLiteral("POR_BROJ DESC"));
        QCOMPARE(gridColumn(f.get(), 0), (QStringList{Oib2, Oib1, Oib3}));
        QVERIFY(bold(0));
        QVERIFY(!bold(1));
        QCOMPARE(f->table()->recNo(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);
        // The same column clicked again after a descending sort goes ascending.
        click(0);
        QCOMPARE(f->table()->sort(), QStringLiteral("POR_BROJ ASC"));
        QCOMPARE(gridColumn(f.get(), 0), (QStringList{Oib3, Oib1, Oib2}));
        click(1); // after an ascending sort any column goes descending
        QCOMPARE(f->table()->sort(), QStringLiteral("NAZIV_KOM DESC"));
        QCOMPARE(gridColumn(f.get(), 1), (QStringList{"Cvita", "Branko", "Ana"}));
        QVERIFY(bold(1));
        QVERIFY(!bold(0));
        // Column 3 is PTT_KOM; after the descending name sort it goes ascending.
        click(3);
        QCOMPARE(f->table()->sort(), QStringLiteral("PTT_KOM ASC"));
    }

    void nextSortAlternates_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("next");
        // nextSort looks only at the direction of the current sort: after ASC the next is DESC,
        // and after DESC or no direction it is ASC, whatever the column.
        QTest::newRow("opening sort") << "NAZIV_KOM ASC"
                                      << "NAZIV_KOM"
                                      << "NAZIV_KOM DESC";
        QTest::newRow("after descending") << "NAZIV_KOM DESC"
                                          << "POR_BROJ"
                                          << "POR_BROJ ASC";
        QTest::newRow("after ascending, other column") << "POR_BROJ ASC"
                                                       << "ZIRO"
                                                       << "ZIRO DESC";
        QTest::newRow("no direction") << "NAZIV_KOM"
                                      << "TELEFON"
                                      << "TELEFON ASC";
    }
    void nextSortAlternates()
    {
        QFETCH(QString, current);
        QFETCH(QString, column);
        QTEST(nextSort(current, column), "next");
    }

    void listPrint_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("nameTitle");
        QTest::newRow("customers") << "KUPCI"
                                   << "Popis kupaca"
                                   << "Naziv kupca";
        QTest::newRow("operators") << "KOMINT"
                                   << "Popis operatera"
                                   << "Naziv operatera";
    }
    void listPrint()
    {
        QFETCH(QString, table);
        QFETCH(QString, title);
        QFETCH(QString, nameTitle);
        auto party = [&](const QString& oib, const QString& naziv, const QString& ulica) {
            db->addRow(table, {{QStringLiteral("POR_BROJ"), oib},
                               {QStringLiteral("NAZIV_KOM"), naziv},
                               {QStringLiteral("ULICA_KOM"), ulica},
                               {QStringLiteral("PTT_KOM"), QStringLiteral("21000 SPLIT")},
                               {QStringLiteral("ZIRO"), QStringLiteral("HR1210010051863000160")},
                               {QStringLiteral("FNAZIV"), QStringLiteral("a@b.hr")}});
        };
        party(Oib1, QStringLiteral("ABC d.o.o."), QStringLiteral("Ulica 1"));
        party(Oib2, QStringLiteral("Abeceda"), QStringLiteral("Ulica 2"));
        party(Oib3, QStringLiteral("Zagorka"), QStringLiteral("Ulica 3"));
        party(Oib4, QStringLiteral("ABBA obrt"), QStringLiteral("Ulica 4"));
        // Company data for the page head. OPCI gets a row when empty, otherwise its first row is
        // changed, and it is closed again before printing.
        auto* opci = db->tdm->OpcaTable;
        opci->open();
        if (opci->isEmpty())
            opci->append();
        else
            opci->edit();
        opci->setValue(QStringLiteral("NAZIV"), QStringLiteral("Tvrtka d.o.o."));
        opci->setValue(QStringLiteral("ULICA"), QStringLiteral("Glavna 5"));
        opci->setValue(QStringLiteral("MJESTO"), QStringLiteral("Split"));
        opci->setValue(QStringLiteral("OIB"), Oib3);
        opci->post();
        opci->close();

        reports::TPregledForma::Script print;
        auto f = show(table, Mode::Maintenance);
        // With filter "AB" and OIB descending the order is Abeceda (98...), ABBA obrt (22...), ABC
        // d.o.o. (12...); Zagorka is filtered out.
        QTest::keyClicks(edit(f.get(), "nazivu"), QStringLiteral("AB"));
        QHeaderView* header = child<QTableView>(f.get(), "grid")->horizontalHeader();
        // The click 10 pixels into section 0 sorts by OIB, descending after the opening ascending
        // name sort.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        QCOMPARE(f->table()->sort(), QStringLiteral("POR_BROJ DESC"));
        // The current row is moved before printing to show that printing leaves it in place.
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_Down);
        const int row = f->table()->recNo();
        // F5 in the search box prints the filtered list, in its shown order, on one page.
        QTest::keyClick(edit(f.get(), "nazivu"), Qt::Key_F5);
        QCOMPARE(int(print.reports().size()), 1);
        const reports::PreparedReport& r = print.reports()[0];
        QCOMPARE(r.pageCount(), 1);
        // filtered to "AB", by OIB descending
        QCOMPARE(itemTexts(r, QStringLiteral("naziv")), (QStringList{"Abeceda", "ABBA obrt", "ABC d.o.o."}));
        QCOMPARE(itemTexts(r, QStringLiteral("oib")), (QStringList{Oib2, Oib4, Oib1}));
        // rbr numbers the rows from "1." in print order.
        QCOMPARE(itemTexts(r, QStringLiteral("rbr")), (QStringList{"1.", "2.", "3."}));
        QCOMPARE(itemTexts(r, QStringLiteral("adresa")), (QStringList{"Ulica 2", "Ulica 4", "Ulica 1"}));
        QCOMPARE(itemTexts(r, QStringLiteral("mjesto")).value(0), QStringLiteral("21000 SPLIT"));
        QCOMPARE(itemTexts(r, QStringLiteral("ziro")).value(0), QStringLiteral("HR1210010051863000160"));
        QCOMPARE(itemTexts(r, QStringLiteral("email")).value(0), QStringLiteral("a@b.hr"));
        QVERIFY(!r.text().contains(QStringLiteral("Zagorka")));
        const reports::PreparedPage& page = r.pages[0];
        QCOMPARE(page.find(QStringLiteral("naslov"))->text, title);
        // Column titles; "Adresa " carries a trailing space.
        for (const QString& t :
             {nameTitle, QStringLiteral("RBr."), QStringLiteral("Adresa "), QStringLiteral("Mjesto"),
              QStringLiteral("OIB"), QStringLiteral("Žiro račun / IBAN"), QStringLiteral("eMail")})
            QVERIFY2(page.texts().contains(t), qPrintable(t));
        // The company data stored in OPCI appears on the page.
        QVERIFY(page.containsText(QStringLiteral("Tvrtka d.o.o.")));
        QVERIFY(page.containsText(QStringLiteral("Glavna 5")));
        QVERIFY(page.containsText(QStringLiteral("Split")));
        QVERIFY(page.containsText(Oib3));
        // An A4 page in millimetres.
        QCOMPARE(page.size(), QSizeF(210, 297));
        // the list is where it was, and the company table as it was found
        QCOMPARE(f->table()->recNo(), row);
        QCOMPARE(child<QTableView>(f.get(), "grid")->currentIndex().row(), row);
        QVERIFY(!db->tdm->OpcaTable->active());
    }

    void emptyListPrintsNothingButReportHasHeader()
    {
        reports::TPregledForma::Script print;
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        // F5 on an empty list prepares no report.
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F5);
        QVERIFY(print.reports().empty());
        // Prepared directly, the report still has one page with its title and column header, but
        // no naziv items.
        TKomitentiUnosReport report(f->table(), PartyKind::Customers, {"Tvrtka", "", "", ""});
        const reports::PreparedReport r = report.prepare();
        QCOMPARE(r.pageCount(), 1);
        QVERIFY(r.pages[0].containsText(QStringLiteral("Popis kupaca")));
        QVERIFY(r.pages[0].containsText(QStringLiteral("Naziv kupca")));
        QVERIFY(r.findAll(QStringLiteral("naziv")).empty());
    }

    void newPartyAllBoxes()
    {
        seedPostalCodes();
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        bool ran = false, picked = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            // Enter moves through the boxes in order: OIB, name, street, postal code, account,
            // telephone, telefax and e-mail.
            QTRY_COMPARE(QApplication::focusWidget(), edit(e, "oib"));
            QTest::keyClicks(edit(e, "oib"), Oib1);
            QTest::keyClick(edit(e, "oib"), Qt::Key_Return);
            QTest::keyClicks(edit(e, "naziv"), QStringLiteral("Kupac d.o.o."));
            QTest::keyClick(edit(e, "naziv"), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), edit(e, "ulica"));
            QTest::keyClicks(edit(e, "ulica"), QStringLiteral("Riva 1"));
            QTest::keyClick(edit(e, "ulica"), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), edit(e, "ptt"));
            // F1 in the postal box opens the picker; "sp" finds SPLIT in either case and fills
            // "21000 SPLIT", with focus back in the box.
            pickPostalCode(QStringLiteral("sp"), &picked);
            QTest::keyClick(edit(e, "ptt"), Qt::Key_F1);
            QVERIFY(picked);
            QCOMPARE(edit(e, "ptt")->text(), QStringLiteral("21000 SPLIT"));
            QTRY_COMPARE(QApplication::focusWidget(), edit(e, "ptt")); // back from the list
            QTest::keyClick(edit(e, "ptt"), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), edit(e, "ziro"));
            // The account box turns typed letters into upper case.
            QTest::keyClicks(edit(e, "ziro"), QStringLiteral("hr12ab"));
            QCOMPARE(edit(e, "ziro")->text(), QStringLiteral("HR12AB"));
            QTest::keyClick(edit(e, "ziro"), Qt::Key_Return);
            QTest::keyClicks(edit(e, "telefon"), QStringLiteral("021 111"));
            QTest::keyClick(edit(e, "telefon"), Qt::Key_Return);
            QTest::keyClicks(edit(e, "telefax"), QStringLiteral("021 222"));
            QTest::keyClick(edit(e, "telefax"), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), edit(e, "email"));
            QTest::keyClicks(edit(e, "email"), QStringLiteral("kupac@x.hr"));
            QTest::keyClick(edit(e, "email"), Qt::Key_Return); // Enter in e-Mail stores
        });
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F3);
        QVERIFY(ran);
        QVERIFY(script->texts().isEmpty());
        const QStringList expected{Oib1,     "Kupac d.o.o.", "Riva 1",  "21000 SPLIT",
                                   "HR12AB", "021 111",      "021 222", "kupac@x.hr"};
        QStringList got;
        // registerColumns gives the stored columns with the account after the telefax, so the
        // expected list follows that order.
        for (const QString& c : registerColumns())
            got << db->column(QStringLiteral("KUPCI"), c).value(0);
        QCOMPARE(got, (QStringList{Oib1, "Kupac d.o.o.", "Riva 1", "21000 SPLIT", "021 111", "021 222",
                                   "HR12AB", "kupac@x.hr"}));
        Q_UNUSED(expected);
        // BANKA is not filled by the dialog.
        QCOMPARE(db->column(QStringLiteral("KUPCI"), QStringLiteral("BANKA")).value(0), QString());
    }

    void changeStoresOrCancels_data()
    {
        QTest::addColumn<bool>("store");
        QTest::newRow("stored with F9") << true;
        QTest::newRow("left with Esc") << false;
    }
    void changeStoresOrCancels()
    {
        QFETCH(bool, store);
        // An operator with a stored postal code.
        db->addRow(QStringLiteral("KOMINT"), {{QStringLiteral("POR_BROJ"), Oib1},
                                              {QStringLiteral("NAZIV_KOM"), QStringLiteral("Ana")},
                                              {QStringLiteral("PTT_KOM"), QStringLiteral("10000 ZAGREB")}});
        seedPostalCodes();
        auto f = show(QStringLiteral("KOMINT"), Mode::Maintenance);
        bool ran = false, picked = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            QCOMPARE(e->windowTitle(), QStringLiteral("Ažuriranje podataka o operateru"));
            // A change opens with the OIB shown but disabled, focus in the name and store enabled.
            QVERIFY(!edit(e, "oib")->isEnabled());
            QCOMPARE(edit(e, "oib")->text(), Oib1);
            QTRY_COMPARE(QApplication::focusWidget(), edit(e, "naziv"));
            QVERIFY(child<QPushButton>(e, "btnZapamti")->isEnabled());
            QCOMPARE(edit(e, "ptt")->text(), QStringLiteral("10000 ZAGREB"));
            pickPostalCode(QString(), &picked); // closed without choosing: the box keeps its text
            // The pick button opens the same postal picker as F1.
            QTest::mouseClick(child<QToolButton>(e, "pttPick"), Qt::LeftButton);
            QVERIFY(picked);
            QCOMPARE(edit(e, "ptt")->text(), QStringLiteral("10000 ZAGREB"));
            picked = false;
            pickPostalCode(QStringLiteral("SP"), &picked);
            QTest::mouseClick(child<QToolButton>(e, "pttPick"), Qt::LeftButton);
            QVERIFY(picked);
            QCOMPARE(edit(e, "ptt")->text(), QStringLiteral("21000 SPLIT"));
            typeInto(edit(e, "naziv"), QStringLiteral("Ana Anić"));
            // F9 stores both the new name and the new postal code; Esc discards both.
            QTest::keyClick(edit(e, "naziv"), store ? Qt::Key_F9 : Qt::Key_Escape);
        });
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_Return);
        QVERIFY(ran);
        QCOMPARE(db->column(QStringLiteral("KOMINT"), QStringLiteral("NAZIV_KOM")),
                 QStringList{store ? "Ana Anić" : "Ana"});
        QCOMPARE(db->column(QStringLiteral("KOMINT"), QStringLiteral("PTT_KOM")),
                 QStringList{store ? "21000 SPLIT" : "10000 ZAGREB"});
        // Either way the table is back in Browse and the grid shows the stored name.
        QCOMPARE(f->table()->state(), data::TableObject::State::Browse);
        QCOMPARE(gridColumn(f.get(), 1), QStringList{store ? "Ana Anić" : "Ana"});
    }

    // "Prima e-račune": a customer's mark, stored as "D", shown again on change; operators have none.
    void eInvoiceMark_data()
    {
        // stored is ERACUN before, click whether the mark is toggled, and expected is ERACUN
        // after: "D" when checked, empty when not.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unmarked customer marked") << QString() << true << "D";
        QTest::newRow("marked customer unmarked") << "D" << true << "";
        QTest::newRow("marked customer stays marked") << "D" << false << "D";
    }
    void eInvoiceMark()
    {
        QFETCH(QString, stored);
        QFETCH(bool, click);
        QFETCH(QString, expected);
        db->addRow(QStringLiteral("KUPCI"), {{QStringLiteral("POR_BROJ"), Oib1},
                                             {QStringLiteral("NAZIV_KOM"), QStringLiteral("Kupac d.o.o.")},
                                             {QStringLiteral("ERACUN"), stored}});
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        bool ran = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            auto* mark = child<QCheckBox>(e, "eRacun");
            QCOMPARE(mark->text(), QStringLiteral("Prima e-račune"));
            QCOMPARE(mark->isChecked(), stored == QLatin1String("D"));
            if (click)
                QTest::mouseClick(mark, Qt::LeftButton, {}, QPoint(5, mark->height() / 2));
            QTest::keyClick(edit(e, "naziv"), Qt::Key_F9);
        });
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_Return);
        QVERIFY(ran);
        QCOMPARE(db->column(QStringLiteral("KUPCI"), QStringLiteral("ERACUN")), QStringList{expected});

        // The operator dialog for a new party has no such mark.
        auto o = show(QStringLiteral("KOMINT"), Mode::Maintenance);
        ran = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            QVERIFY(!e->findChild<QCheckBox*>(QStringLiteral("eRacun")));
            QTest::mouseClick(child<QPushButton>(e, "btnIzlaz"), Qt::LeftButton);
        });
        QTest::keyClick(child<QTableView>(o.get(), "grid"), Qt::Key_F3);
        QVERIFY(ran);
    }

    void storeDisabledUntilNameFocused()
    {
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        bool ran = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            QLineEdit* oibBox = edit(e, "oib");
            QTRY_COMPARE(QApplication::focusWidget(), oibBox);
            QTest::keyClicks(oibBox, Oib1);
            QTest::keyClick(oibBox, Qt::Key_F9); // still in the OIB box: nothing stored
            QVERIFY(e->isVisible());
            QVERIFY(!child<QPushButton>(e, "btnZapamti")->isEnabled());
            QTest::mouseClick(child<QPushButton>(e, "btnIzlaz"), Qt::LeftButton);
        });
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F3);
        QVERIFY(ran);
        // No check message, since the OIB box was never left.
        QVERIFY(script->texts().isEmpty());
        QVERIFY(db->column(QStringLiteral("KUPCI"), QStringLiteral("POR_BROJ")).isEmpty());
    }

    // A store error goes to the central error handler; the screen stays open with the row unposted.
    void storeErrorKeepsScreenOpen()
    {
        QSqlQuery q(db->tdm->connection());
        // On the server a constraint no row meets, named so that its message says the same.
        QVERIFY(q.exec(onServer()
                           ? QStringLiteral("ALTER TABLE KUPCI ADD CONSTRAINT \"disk full\" CHECK (false)")
                           : QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KUPCI "
                                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        bool ran = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            ran = true;
            QTRY_COMPARE(QApplication::focusWidget(), edit(e, "oib"));
            QTest::keyClicks(edit(e, "oib"), Oib1);
            QTest::keyClick(edit(e, "oib"), Qt::Key_Return);
            QTest::keyClicks(edit(e, "naziv"), QStringLiteral("Kupac"));
            QTest::keyClick(edit(e, "naziv"), Qt::Key_F9);
            // The store error reaches the script as exactly one message containing the
            // constraint's text.
            QCOMPARE(script->texts().size(), 1);
            QVERIFY2(script->texts()[0].contains(QStringLiteral("disk full")),
                     qPrintable(script->texts()[0]));
            QVERIFY(e->isVisible());
            // The row stays in Insert, so what was typed is not lost; Esc then cancels it back to
            // Browse.
            QCOMPARE(f->table()->state(), data::TableObject::State::Insert);
            QTest::keyClick(edit(e, "naziv"), Qt::Key_Escape);
        });
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F3);
        QVERIFY(ran);
        QCOMPARE(f->table()->state(), data::TableObject::State::Browse);
        QVERIFY(db->column(QStringLiteral("KUPCI"), QStringLiteral("POR_BROJ")).isEmpty());
    }

    // On a fresh database the company row is created the way the company data screen creates it.
    void signInOnFreshDatabase()
    {
        QVERIFY(db->column(QStringLiteral("OPCI"), QStringLiteral("OIB")).isEmpty());
        db->addParty(QStringLiteral("KOMINT"), Oib1, QStringLiteral("Ana"));
        onModal<TKomitentiForma>(
            [&](TKomitentiForma* f) { QTest::keyClick(child<QTableView>(f, "grid"), Qt::Key_Return); });
        QLabel label;
        const PartyChoice choice = PrijavaOperatera(nullptr, &label);
        QCOMPARE(choice.oib, Oib1);
        // The new OPCI row takes data::TDM::MaticniOIB as its OIB and the chosen operator as
        // OIB_OP.
        QCOMPARE(db->column(QStringLiteral("OPCI"), QStringLiteral("OIB")),
                 QStringList{QString::fromLatin1(data::TDM::MaticniOIB)});
        QCOMPARE(db->column(QStringLiteral("OPCI"), QStringLiteral("OIB_OP")), QStringList{Oib1});
        QCOMPARE(label.text(), QStringLiteral("Operater: Ana"));
    }

    void selectionNewDisabledByCaller()
    {
        auto f = show(QStringLiteral("KUPCI"), Mode::Selection);
        // With New turned off by the caller, F3 opens no dialog; the wait gives one time to
        // appear.
        f->setNewEnabled(false);
        bool opened = false;
        onModal<TKomitentiEditForma>([&](TKomitentiEditForma* e) {
            opened = true;
            e->reject();
        });
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_F3);
        QTest::qWait(30);
        QVERIFY(!opened);
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_Return); // empty list: nothing chosen
        QVERIFY(f->isVisible());
        QTest::keyClick(child<QTableView>(f.get(), "grid"), Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        // Esc leaves with no selection.
        QVERIFY(f->selection().isEmpty());
    }

    void modelFollowsTable()
    {
        // 30 customers, "Kupac 00" to "Kupac 29", with 11-digit OIBs counted up from 10000000000.
        for (int i = 0; i < 30; ++i)
            db->addParty(QStringLiteral("KUPCI"), QString::number(10000000000LL + i),
                         QStringLiteral("Kupac %1").arg(i, 2, 10, QLatin1Char('0')));
        auto f = show(QStringLiteral("KUPCI"), Mode::Maintenance);
        // While it lives, the tester checks the model's consistency on every change the model
        // signals.
        QAbstractItemModelTester tester(f->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(f->model()->rowCount(), 30);
        QTest::keyClicks(edit(f.get(), "nazivu"), QStringLiteral("Kupac 1"));
        // "Kupac 1" matches "Kupac 10" to "Kupac 19"; one Backspace leaves "Kupac " and all 30
        // rows.
        QCOMPARE(f->model()->rowCount(), 10);
        QTest::keyClick(edit(f.get(), "nazivu"), Qt::Key_Backspace);
        QCOMPARE(f->model()->rowCount(), 30);
        // Making section 4 bold changes only the header; row 0 is still "Kupac 00".
        f->model()->setBoldSection(4);
        QCOMPARE(f->model()->index(0, 1).data().toString(), QStringLiteral("Kupac 00"));
    }
};

PARTY_TEST_MAIN(TestParties)
#include "tst_parties.moc"
