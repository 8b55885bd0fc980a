// The party register reached from the real main window, wired the way the program wires it.
#include "app/poruka.h"
#include "master/companyservices.h"
#include "master/opcaforma.h"
#include "partyfixture.h"
#include "receivables/komitentiforma.h"
#include "receivables/komitentimodel.h"
#include "receivables/parties.h"
#include "shell/osnovnaforma.h"
#include "shell/screens.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

using namespace tarvel;
using namespace tarvel::receivables;

namespace {

// Keys of the two KOMINT parties added in init. Ivo's key is stored as the operator before every
// test, and Ana's is the one a test picks by moving one row up from Ivo.
const QString Ana = QStringLiteral("12345678903");
const QString Ivo = QStringLiteral("98765432106");

// Reads column 1 of every model row, in model order. The header checks in
// customersThenOperatorsMenu show this is the name column. A model with no rows gives an empty
// list.
QStringList names(TKomitentiForma* f)
{
    QStringList out;
    for (int r = 0; r < f->model()->rowCount(); ++r)
        out << f->model()->index(r, 1).data().toString();
    return out;
}

} // namespace

// Each test starts from a new database and a new main window. The database holds two KOMINT
// parties and one KUPCI party, with Ivo stored as operator. cleanup destroys the window, script
// and database in the reverse of the order init creates them.
class TestPartyShell : public QObject
{
    Q_OBJECT
    std::unique_ptr<PartyDb> db;
    std::unique_ptr<app::Poruka::Script> script;
    std::unique_ptr<shell::TOsnovnaForma> w;

    // Reads the OIB_OP column of OPCI. value(0) gives the first row's value, or an empty string
    // when the table has no rows.
    QString storedOperator() { return db->column(QStringLiteral("OPCI"), QStringLiteral("OIB_OP")).value(0); }

private Q_SLOTS:
    void init()
    {
        db = std::make_unique<PartyDb>();
        script = std::make_unique<app::Poruka::Script>();
        db->addParty(QStringLiteral("KOMINT"), Ana, QStringLiteral("Ana Anić"));
        db->addParty(QStringLiteral("KOMINT"), Ivo, QStringLiteral("Ivo Ivić"));
        db->addParty(QStringLiteral("KUPCI"), QStringLiteral("11111111119"), QStringLiteral("Kupac d.o.o."));
        // OPCI may be empty in a new database. append then makes its single row; otherwise the
        // existing row is edited. Either way, one row ends up holding Ivo as operator.
        auto* opci = db->tdm->OpcaTable;
        opci->open();
        if (opci->isEmpty())
            opci->append();
        else
            opci->edit();
        opci->setValue(QStringLiteral("OIB_OP"), Ivo);
        opci->post();
        // Runs after post so the shared values, including the operatorOib that signIn checks, are
        // read with Ivo already stored. The table is closed only afterwards.
        db->tdm->readSharedValues();
        opci->close();
        // The window is built only after the shared values are read, so applySharedValues can put
        // Ivo's name in the operator label that signIn checks first.
        w = std::make_unique<shell::TOsnovnaForma>();
        shell::installScreens(*w);
        w->applySharedValues();
        w->show();
    }
    void cleanup()
    {
        cancelPendingModals();
        // Resets the company services' operator register to its default value, so whatever a test
        // registered there does not reach the next test.
        master::CompanyServices::current().operatorRegister = {};
        w.reset();
        script.reset();
        db.reset();
    }

    // Four rows: both ways in (the toolbar button and a click on the operator label), each with
    // and without choosing.
    void signIn_data()
    {
        QTest::addColumn<bool>("byLabel");
        QTest::addColumn<bool>("choose");
        QTest::newRow("button, left without choosing") << false << false;
        QTest::newRow("label, left without choosing") << true << false;
        QTest::newRow("button, chooses") << false << true;
        QTest::newRow("label, chooses") << true << true;
    }
    void signIn()
    {
        QFETCH(bool, byLabel);
        QFETCH(bool, choose);
        QLabel* label = w->operatorLabel();
        QCOMPARE(label->text(), QStringLiteral("Operater: Ivo Ivić"));
        bool ran = false;
        // Runs when the party form opens modally. The operator list holds Ana in row 0 and Ivo in
        // row 1, so the cursor starts on Ivo. Key_Up moves it to Ana. Return then picks Ana, while
        // Escape leaves without a choice.
        onModal<TKomitentiForma>([&](TKomitentiForma* f) {
            ran = true;
            QCOMPARE(f->windowTitle(), QStringLiteral("Izaberite"));
            QCOMPARE(f->table()->tableName(), QStringLiteral("KOMINT"));
            auto* grid = f->findChild<QTableView*>(QStringLiteral("grid"));
            QCOMPARE(grid->currentIndex().row(), 1); // at the signed-in operator
            QTest::keyClick(grid, Qt::Key_Up);
            QTest::keyClick(grid, choose ? Qt::Key_Return : Qt::Key_Escape);
        });
        if (byLabel)
            QTest::mouseClick(label, Qt::LeftButton);
        else
            w->button(QStringLiteral("Prijava operatera"))->click();
        QVERIFY(ran);
        // A choice must reach three places: the OPCI row, the label and tdm's operatorOib. Leaving
        // without a choice keeps Ivo in all three.
        QCOMPARE(storedOperator(), choose ? Ana : Ivo);
        QCOMPARE(label->text(),
                 choose ? QStringLiteral("Operater: Ana Anić") : QStringLiteral("Operater: Ivo Ivić"));
        QCOMPARE(db->tdm->operatorOib, choose ? Ana : Ivo);
        // Whatever happened in the dialog, the shared KomitentiTable must still point at KOMINT
        // afterwards.
        QCOMPARE(db->tdm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));
        QVERIFY(script->texts().isEmpty());
    }

    // The same handler reads each opened form's table, title, name header and rows, then leaves
    // with Escape. The customers button must open KUPCI and hand KomitentiTable back to KOMINT.
    // The Operateri menu must list both operators, Ana first.
    void customersThenOperatorsMenu()
    {
        QStringList seen;
        auto look = [&](TKomitentiForma* f) {
            seen << f->table()->tableName() << f->windowTitle()
                 << f->model()->headerData(1, Qt::Horizontal).toString() << names(f);
            QTest::keyClick(f->findChild<QTableView*>(QStringLiteral("grid")), Qt::Key_Escape);
        };
        onModal<TKomitentiForma>(look);
        w->button(QStringLiteral("Kupci i kartice"))->click();
        QCOMPARE(seen, (QStringList{"KUPCI", "Kupci", "Naziv kupca", "Kupac d.o.o."}));
        QCOMPARE(db->tdm->KomitentiTable->tableName(), QStringLiteral("KOMINT"));

        seen.clear();
        onModal<TKomitentiForma>(look);
        w->menuAction(QStringLiteral("Operateri"))->trigger();
        QCOMPARE(seen, (QStringList{"KOMINT", "Operateri", "Naziv operatera", "Ana Anić", "Ivo Ivić"}));
    }

    void companyScreenQuestionMark_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chooses") << true;
        QTest::newRow("left without choosing") << false;
    }
    // Opens the register from the company screen's operator button in selection mode. A choice
    // only fills the OIB_OP box on that screen. Leaving without a choice leaves the box empty.
    void companyScreenQuestionMark()
    {
        QFETCH(bool, choose);
        master::TOpcaForma company;
        company.show();
        QVERIFY(company.operaterButton()->isEnabled());
        bool ran = false;
        onModal<TKomitentiForma>([&](TKomitentiForma* f) {
            ran = true;
            QCOMPARE(f->kind(), PartyKind::Operators);
            QCOMPARE(f->mode(), TKomitentiForma::Mode::Selection);
            auto* grid = f->findChild<QTableView*>(QStringLiteral("grid"));
            QCOMPARE(grid->currentIndex().row(), 1);
            QTest::keyClick(grid, Qt::Key_Up);
            QTest::keyClick(grid, choose ? Qt::Key_Return : Qt::Key_Escape);
        });
        company.operaterButton()->click();
        QVERIFY(ran);
        auto* box = qobject_cast<QLineEdit*>(company.polje(QStringLiteral("OIB_OP")));
        QVERIFY(box);
        QCOMPARE(box->text(), choose ? Ana : QString());
        QCOMPARE(storedOperator(), Ivo); // stored only by the company screen's own save
    }
};

PARTY_TEST_MAIN(TestPartyShell)
#include "tst_partyshell.moc"
