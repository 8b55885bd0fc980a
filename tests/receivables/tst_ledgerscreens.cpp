// The ledger's screens driven by keys from the real main window, wired the way the program wires it.
#include "../common/idleminute.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "data/ledger.h"
#include "data/store.h"
#include "partyfixture.h"
#include "receivables/karticakupcaforma.h"
#include "receivables/komitentiforma.h"
#include "receivables/privforma.h"
#include "receivables/stupcanigraf.h"
#include "receivables/upiseditstavakaforma.h"
#include "receivables/zatvaranjeforma.h"
#include "reports/preview.h"
#include "shell/osnovnaforma.h"
#include "shell/screens.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <cmath>

using namespace tarvel;
using namespace tarvel::receivables;

namespace {

const QString Kupac = QStringLiteral("11111111119");
const QString Drugi = QStringLiteral("69435151530");

// Reads column `col` of every row through the model's default (display) role, so values come back
// formatted as the screen shows them, e.g. "200,00" rather than 200. An empty model gives an empty
// list.
QStringList column(QAbstractItemModel* m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

// Collects the text of every prepared report item with the given name, in the order findAll
// returns them, so tests can check report content without looking at layout.
QStringList itemTexts(const reports::PreparedReport& r, const QString& name)
{
    QStringList out;
    for (const reports::PreparedItem* i : r.findAll(name))
        out << i->text;
    return out;
}

} // namespace

class TestLedgerScreens : public QObject
{
    Q_OBJECT
    std::unique_ptr<PartyDb> db;
    std::unique_ptr<app::Poruka::Script> script;
    std::unique_ptr<shell::TOsnovnaForma> w;

    // Every helper below reads and writes through this connection of the fixture's tdm, and a
    // fresh fixture is built for each test in init.
    QSqlDatabase& sql() { return db->tdm->connection(); }
    // Returns the first value of `q`, with `b` bound to its positional placeholders.
    QVariant scalar(const QString& q, const QVariantList& b = {}) { return data::scalar(sql(), q, b); }
    int count(const QString& table)
    {
        // The table name is joined straight into the SQL, so callers pass only fixed table names.
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }
    // The rows of `query` as text: the columns of a row joined by `between` (the first pair by `first`
    // when given), the rows by `rows`; a whole number of a number column as "125.0".
    QString text(const QString& query, const QString& rows, const QString& between, const QString& first = {})
    {
        // Worked example: the row (Z, 125.0, 25.0, 100.0, 2026-04-15, 1234567) with `between` "/"
        // becomes "Z/125.0/25.0/100.0/2026-04-15/1234567"; a query with a single row needs no
        // `rows` separator.
        QStringList out;
        for (const QVector<QVariant>& r : data::readRows(sql(), query)) {
            QString line;
            for (int i = 0; i < r.size(); ++i) {
                if (i > 0)
                    line += i == 1 && !first.isEmpty() ? first : between;
                const QVariant& v = r[i];
                // Only values typed as Double get the fixed one-decimal form; 9.995 is not whole
                // and falls to toString, and integer or text columns always use toString.
                const bool number = v.typeId() == QMetaType::Double;
                line += number && v.toDouble() == std::trunc(v.toDouble())
                            ? QString::number(v.toDouble(), 'f', 1)
                            : v.toString();
            }
            out << line;
        }
        return out.join(rows);
    }
    qint64 charge(const QString& oib, const QString& dok, const QDate& d, double amount, double vat,
                  const QString& opis = QStringLiteral("Račun izdan"))
    {
        // Books a posted invoice entry of kind "Z": the gross amount goes in POTRAZUJE, and IZNOS
        // keeps the amount less VAT. For example, 125 with VAT 25 stores IZNOS 100, due 30 days
        // after the document date. The returned key is used as AUTOKEY in later queries.
        return data::appendLedgerEntry(sql(), {{"POR_BROJ", oib},
                                               {"VK", "Z"},
                                               {"DAT_DOKUM", d},
                                               {"DAT_DOSP", d.addDays(30)},
                                               {"DAT_KNJIZ", d},
                                               {"BROJ_DOK", dok},
                                               {"POTRAZUJE", amount},
                                               {"DUGUJE", 0.0},
                                               {"PDV", vat},
                                               {"IZNOS", amount - vat},
                                               {"OPIS", opis}});
    }
    qint64 payment(const QString& oib, const QString& dok, const QDate& d, double amount)
    {
        // Books a posted payment of kind "N" with the amount in DUGUJE. It sets no due date, VAT
        // or IZNOS, and matches a charge only through the same BROJ_DOK.
        return data::appendLedgerEntry(sql(), {{"POR_BROJ", oib},
                                               {"VK", "N"},
                                               {"DAT_DOKUM", d},
                                               {"DAT_KNJIZ", d},
                                               {"BROJ_DOK", dok},
                                               {"POTRAZUJE", 0.0},
                                               {"DUGUJE", amount},
                                               {"OPIS", QStringLiteral("Uplata")}});
    }
    void batchLine(const QString& oib, const QString& vk, const QString& dok, double amount)
    {
        // Adds one unposted line to the batch (the PRIVR table counted by the tests), dated
        // 2026-12-01 with NALOG "42". Kind "N" puts the amount in DUGUJE and any other kind puts
        // it in POTRAZUJE. An empty `oib` makes a line with no party, as E1 does.
        data::appendBatchLines(sql(), {{{"POR_BROJ", oib},
                                        {"VK", vk},
                                        {"DAT_DOKUM", QDate(2026, 12, 1)},
                                        {"BROJ_DOK", dok},
                                        {vk == QLatin1String("N") ? "DUGUJE" : "POTRAZUJE", amount},
                                        {"NALOG", "42"},
                                        {"OPIS", QStringLiteral("Stavka ") + dok}}});
    }

private Q_SLOTS:
    void init()
    {
        // The fixed clock makes posting dates predictable: posted batch lines get DAT_KNJIZ
        // 2026-12-12, not their own document date.
        Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        db = std::make_unique<PartyDb>();
        script = std::make_unique<app::Poruka::Script>();
        // "Drugi obrt" sorts before "Kupac d.o.o." by name. The register tests count on this, both
        // when moving down one row and when Return picks the first row.
        db->addParty(QStringLiteral("KUPCI"), Kupac, QStringLiteral("Kupac d.o.o."));
        db->addParty(QStringLiteral("KUPCI"), Drugi, QStringLiteral("Drugi obrt"));
        // The window is built after the data exists. installScreens connects its buttons to the
        // ledger screens, which the tests then open by clicking those buttons.
        w = std::make_unique<shell::TOsnovnaForma>();
        shell::installScreens(*w);
        w->show();
    }
    void cleanup()
    {
        // Pending modal handlers are dealt with first, while the window and database still exist.
        // Teardown then runs in the reverse order of init, and the clock is freed last.
        cancelPendingModals();
        w.reset();
        script.reset();
        db.reset();
        Clock::setFixed(QDateTime());
    }

    void cardFromRegister();
    void cardPrintAndChart();
    void batchModeSwitchNotice_data();
    void batchModeSwitchNotice();
    void batchFilterPostsShownLines();
    void batchListIsItsOwn();
    void batchNewLineAndMenu();
    void closingFromItemScreenSettlesOnCard();
    void correctionOfLedgerEntry();
};

void TestLedgerScreens::cardFromRegister()
{
    // Kupac's card holds four entries: R1 charged 125 and paid 125, R2 charged 200, and X9 paid 50
    // with no charge. D1 belongs to the other party and must not show on it.
    const qint64 r1 = charge(Kupac, QStringLiteral("R1"), QDate(2026, 10, 1), 125, 25,
                             QStringLiteral("Račun izdan 01.10.2026T10:15:30"));
    payment(Kupac, QStringLiteral("R1"), QDate(2026, 10, 20), 125);
    charge(Kupac, QStringLiteral("R2"), QDate(2026, 11, 1), 200, 40);
    payment(Kupac, QStringLiteral("X9"), QDate(2026, 11, 5), 50);
    charge(Drugi, QStringLiteral("D1"), QDate(2026, 11, 1), 999, 0);

    bool ran = false;
    // The handlers are registered before the button click that opens the screens. Each nested
    // handler runs when its dialog goes modal and must close that dialog, or the click at the end
    // never returns.
    onModal<TKomitentiForma>([&](TKomitentiForma* reg) {
        auto* grid = reg->findChild<QTableView*>(QStringLiteral("grid"));
        QTest::keyClick(grid, Qt::Key_Down); // "Kupac d.o.o." after "Drugi obrt"
        onModal<TKarticaKupcaForma>([&](TKarticaKupcaForma* f) {
            ran = true;
            QCOMPARE(f->windowTitle(), QStringLiteral("Kartica kupca za  - Kupac d.o.o."));
            QCOMPARE(f->stavke()->model()->rowCount(), 4);
            // Only documents with a nonzero balance are listed. R1's charge and payment cancel
            // out, and X9 has only a payment, so it shows -50.
            QCOMPARE(column(f->dokumentiModel(), 1), (QStringList{"R2", "X9"}));
            QCOMPARE(column(f->dokumentiModel(), 5), (QStringList{"200,00", "-50,00"}));
            QCOMPARE(f->dokumentiModel()->headerData(1, Qt::Horizontal).toString(),
                     QStringLiteral("Otvoreni računi"));
            // The totals are charges 125+200=325, payments 125+50=175 and balance 150. For R1
            // alone they are 125, 125 and 0.
            QCOMPARE(f->ukupnoKupac(), (QStringList{"", "325,00", "175,00", "150,00"}));
            QCOMPARE(f->ukupnoRacun(), (QStringList{"R1", "125,00", "125,00", "0,00"}));
            // The chart shows one bar per open document, with the same labels and signed values as
            // the documents list.
            QCOMPARE(f->graf()->prikazaneOznake(), (QStringList{"R2", "X9"}));
            QCOMPARE(f->graf()->prikazaneVrijednosti(), (QStringList{"200", "-50"}));

            // The title of the documents' number column shows every document and back.
            QTest::mouseClick(f->dokumenti()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(f->dokumenti()->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
            QCOMPARE(f->dokumentiModel()->headerData(1, Qt::Horizontal).toString(),
                     QStringLiteral("Svi računi"));
            // After the header toggle, settled R1 is listed again, so row 1 is now R2. The click
            // on a document further down relies on this.
            QCOMPARE(column(f->dokumentiModel(), 1), (QStringList{"R1", "R2", "X9"}));

            // Reversal of the first entry, the invoice charge of R1, with the entries list in the focus.
            f->stavke()->setFocus();
            QVERIFY(f->gumbStorno()->isEnabled());
            script->addAnswers({true});
            QTest::keyClick(f->stavke(), Qt::Key_Delete);
            // Row 0 is R1's charge because the entries are sorted by document, so the question
            // names R1.
            QCOMPARE(script->texts().last(), QStringLiteral("Stvarno stornirate ovaj dokument br: R1 ?"));
            // A reversal adds a new entry instead of changing the old one. It negates the amount
            // and puts "Storno - " before the original description, leaving the rest of that text
            // as it was. Charges drop to 200 while payments stay at 175.
            QCOMPARE(f->stavke()->model()->rowCount(), 5);
            QCOMPARE(
                scalar("SELECT OPIS FROM PROMETNA WHERE AUTOKEY > ? AND POTRAZUJE = -125", {r1}).toString(),
                QStringLiteral("Storno - Račun izdan 01.10.2026T10:15:30"));
            QCOMPARE(f->stavke()->currentIndex().row(), 0); // back on the same entry
            QCOMPARE(f->ukupnoKupac(), (QStringList{"", "200,00", "175,00", "25,00"}));

            // Deletion of the reversal (the last entry) with F9.
            QTest::keyClick(f->stavke(), Qt::Key_End, Qt::ControlModifier);
            script->addAnswers({true});
            // F9 deletes the current entry after a two-part question. Removing the reversal brings
            // the totals back to 325/175/150.
            QTest::keyClick(f->stavke(), Qt::Key_F9);
            QVERIFY(
                script->texts().last().startsWith(QStringLiteral("Stvarno brišete ovaj dokument br: R1 ?")));
            QVERIFY(script->texts().last().endsWith(
                QStringLiteral("Brisanjem ćete trajno izgubiti podatak o ovoj stavci !")));
            QCOMPARE(f->stavke()->model()->rowCount(), 4);
            QCOMPARE(f->ukupnoKupac(), (QStringList{"", "325,00", "175,00", "150,00"}));

            // With the documents list in the focus, reversal and deletion are off and their keys do nothing.
            f->dokumenti()->setFocus();
            QVERIFY(!f->gumbStorno()->isEnabled());
            QVERIFY(!f->gumbBrisi()->isEnabled());
            // The Delete key is ignored here: the entry count does not change.
            QTest::keyClick(f->dokumenti(), Qt::Key_Delete);
            QCOMPARE(f->stavke()->model()->rowCount(), 4);

            // A click on a document shows its entries; a click there brings the entries list back.
            const QRect r2 = f->dokumenti()->visualRect(f->dokumentiModel()->index(1, 1));
            QTest::mouseClick(f->dokumenti()->viewport(), Qt::LeftButton, {}, r2.center());
            QVERIFY(f->prikazujeStavkeDokumenta());
            QCOMPARE(column(f->stavkeDokumenta()->model(), 2), (QStringList{"R2"}));
            f->stavkeDokumenta()->setFocus();
            QTest::mouseClick(
                f->stavkeDokumenta()->viewport(), Qt::LeftButton, {},
                f->stavkeDokumenta()->visualRect(f->stavkeDokumenta()->model()->index(0, 0)).center());
            QVERIFY(!f->prikazujeStavkeDokumenta());
            QVERIFY(f->stavke()->hasFocus());
            QTest::keyClick(f->stavke(), Qt::Key_Escape);
        });
        // F7 opens the card of the register's current party, Kupac, which runs the card handler
        // above. Escape then closes the register so the button click can return.
        QTest::keyClick(grid, Qt::Key_F7);
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    w->button(QStringLiteral("Kupci i kartice"))->click();
    QVERIFY(ran);
}

void TestLedgerScreens::cardPrintAndChart()
{
    // Ten charges of 1000×i and one payment of 1000 against R3. Charges total 55000, so the
    // balance is 54000. R3 is settled, leaving nine open documents.
    for (int i = 1; i <= 10; ++i)
        charge(Kupac, QStringLiteral("R%1").arg(i), QDate(2026, 1, i), 1000.0 * i, 0);
    payment(Kupac, QStringLiteral("R3"), QDate(2026, 2, 1), 1000);
    // The script captures prepared reports instead of showing a preview. It is declared before the
    // card so it is in place when F5 is pressed.
    reports::TPregledForma::Script prints;
    // The card is built directly for a party instead of through the register, so no modal handler
    // is needed.
    TKarticaKupcaForma f(Kupac, QStringLiteral("Kupac d.o.o."));
    f.show();
    // At most eight bars at a time; the scroll bar shows the rest.
    QCOMPARE(f.graf()->prikazaneOznake().size(), 8);
    // Nine open documents do not fit in eight bars. Moving five on brings the last one, R10, into
    // view, shown as "10.000".
    f.graf()->pomakni(5);
    QCOMPARE(f.graf()->prikazaneOznake().last(), QStringLiteral("R10"));
    QCOMPARE(f.graf()->prikazaneVrijednosti().last(), QStringLiteral("10.000"));

    QTest::keyClick(f.stavke(), Qt::Key_F5);
    QCOMPARE(prints.reports().size(), size_t(1));
    const reports::PreparedReport& r = prints.reports()[0];
    QVERIFY(r.text().contains(QStringLiteral("Analitička kartica kupca")));
    // One group per document, in document order (R10 sorts before R2 as text).
    QCOMPARE(itemTexts(r, QStringLiteral("grupaBrojDok")).size(), 10);
    QCOMPARE(itemTexts(r, QStringLiteral("grupaBrojDok")).mid(0, 3), (QStringList{"R1", "R10", "R2"}));
    QCOMPARE(itemTexts(r, QStringLiteral("grupaNaslov")).first(), QStringLiteral("Saldo računa:"));
    // The fourth group is R3: 3000 charged less 1000 paid gives "2.000". The report groups all ten
    // documents, including the settled one.
    QCOMPARE(itemTexts(r, QStringLiteral("grupa_saldo")).mid(3, 1), QStringList{"2.000"});
    QCOMPARE(itemTexts(r, QStringLiteral("ukupnoNaslov")), QStringList{"Saldo kupca:"});
    QCOMPARE(itemTexts(r, QStringLiteral("ukupno_saldo")), QStringList{"54.000"});
    QCOMPARE(r.pages[0].setup.orientation, QPageLayout::Landscape);
    // The entries list stays sorted by document.
    QCOMPARE(f.stavke()->model()->index(1, 2).data().toString(), QStringLiteral("R10"));

    QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("btnIspisiGraf")), Qt::LeftButton);
    QCOMPARE(prints.reports().size(), size_t(2));
    QVERIFY(!prints.reports()[1].findAll(QStringLiteral("graf")).empty());
}

void TestLedgerScreens::batchModeSwitchNotice_data()
{
    // Each row gives the button clicked, the kind of an unposted line already in the batch ("" for
    // none), the batch screen title expected and the notice text expected ("" for none).
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notice");
    // A waiting charge line turns a click on Naplata into the charges batch, after the notice. The
    // next row is the same case with the two kinds swapped.
    QTest::newRow("payments over unposted charges")
        << "Naplata"
        << "Z"
        << "Evidencija zaduženja"
        << "Imate neproknjižene stavke zaduženja pa unos plaćanja nije moguć !\n\nProknjižite stavke pa onda "
           "nastavite unos plaćanja\n\nOtvorit ću Vam sada knjiženje tih zaduženja";
    QTest::newRow("charges over unposted payments")
        << "Zaduženja"
        << "N"
        << "Evidencija naplate"
        << "Imate neproknjižene stavke plaćanja pa unos zaduženja nije moguć !\n\nProknjižite stavke pa onda "
           "nastavite unos zaduženja\n\nOtvorit ću Vam sada knjiženje tih plaćanja";
    QTest::newRow("empty batch keeps payments") << "Naplata"
                                                << ""
                                                << "Evidencija naplate"
                                                << "";
    QTest::newRow("empty batch keeps charges") << "Zaduženja"
                                               << ""
                                               << "Evidencija zaduženja"
                                               << "";
}

void TestLedgerScreens::batchModeSwitchNotice()
{
    QFETCH(QString, button);
    QFETCH(QString, lineKind);
    QFETCH(QString, title);
    QFETCH(QString, notice);
    // Creates the unposted batch line (document B1, amount 10) only for rows that name a kind; an
    // empty kind leaves the batch empty.
    if (!lineKind.isEmpty())
        batchLine(Kupac, lineKind, QStringLiteral("B1"), 10);
    QString seenTitle, seenTotal;
    onModal<TPrivForma>([&](TPrivForma* f) {
        seenTitle = f->windowTitle();
        seenTotal = f->ukupno()->text();
        QTest::keyClick(f->lista(), Qt::Key_Escape);
    });
    // The button stays enabled even when the batch holds the other kind; the switch happens only
    // after the click.
    QVERIFY(w->button(button)->isEnabled());
    w->button(button)->click();
    QCOMPARE(seenTitle, title);
    // The script records every message shown, so an empty list means no notice was raised at all.
    QCOMPARE(script->texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
    // The opened screen totals its own batch: the single 10.00 line, or 0,00 when empty.
    QCOMPARE(seenTotal, lineKind.isEmpty() ? QStringLiteral("0,00") : QStringLiteral("10,00"));
}

void TestLedgerScreens::batchFilterPostsShownLines()
{
    // Four lines totalling 100: two for Kupac, one for Drugi, and E1 with no OIB, which the OIB
    // filter hides until the filter is removed.
    batchLine(Kupac, QStringLiteral("N"), QStringLiteral("K1"), 10);
    batchLine(Drugi, QStringLiteral("N"), QStringLiteral("D1"), 20);
    batchLine(QString(), QStringLiteral("N"), QStringLiteral("E1"), 30);
    batchLine(Kupac, QStringLiteral("N"), QStringLiteral("K2"), 40);
    TPrivForma f(BatchMode::Naplata);
    f.show();
    QCOMPARE(f.privr()->recordCount(), 4);
    QCOMPARE(f.ukupno()->text(), QStringLiteral("100,00"));
    QCOMPARE(f.filterIndikator()->text(), QStringLiteral(" Filter OFF"));

    // Typed quote, percent and underscore find nothing instead of everything or an error.
    for (const QString& typed : {QStringLiteral("'"), QStringLiteral("%"), QStringLiteral("_")}) {
        // Each of these characters alone must match no rows, with no error message, as checked
        // after the loop.
        f.filterOib()->setText(typed);
        QCOMPARE(f.privr()->recordCount(), 0);
    }
    QVERIFY(script->texts().isEmpty());
    f.filterOib()->clear();
    // "1111" is typed as a start of Kupac's number and leaves K1 and K2. The total still counts
    // the whole batch, 10+20+30+40.
    QTest::keyClicks(f.filterOib(), QStringLiteral("1111"));
    QCOMPARE(f.filterIndikator()->text(), QStringLiteral("Filter On"));
    QCOMPARE(column(f.lista()->model(), 4), (QStringList{"K1", "K2"}));
    QCOMPARE(f.ukupno()->text(), QStringLiteral("100,00")); // the whole batch

    script->addAnswers({true});
    // F9 posts only the lines the filter shows, in batch order, and gives them the clock's date as
    // DAT_KNJIZ. The rest stay in the batch: 20+30 gives the new total 50.
    QTest::keyClick(f.lista(), Qt::Key_F9);
    QCOMPARE(script->texts().last(), QStringLiteral("Stvarno knjižite sve stavke ? "));
    QCOMPARE(count(QStringLiteral("PROMETNA")), 2);
    QStringList posted;
    for (const auto& row :
         data::readRows(sql(), QStringLiteral("SELECT BROJ_DOK FROM PROMETNA ORDER BY AUTOKEY")))
        posted << row[0].toString();
    QCOMPARE(posted, (QStringList{"K1", "K2"}));
    QCOMPARE(scalar("SELECT DAT_KNJIZ FROM PROMETNA WHERE BROJ_DOK = 'K2'").toString(),
             QStringLiteral("2026-12-12"));
    QCOMPARE(count(QStringLiteral("PRIVR")), 2);
    QCOMPARE(f.ukupno()->text(), QStringLiteral("50,00"));

    // A click on the indicator removes the filter; the line without an OIB is shown again.
    QTest::mouseClick(f.filterIndikator(), Qt::LeftButton);
    QCOMPARE(f.filterOib()->text(), QString());
    QCOMPARE(f.filterIndikator()->text(), QStringLiteral("Filter Off"));
    // Clearing the filter brings back Drugi's D1 and E1, the line without an OIB.
    QCOMPARE(column(f.lista()->model(), 4), (QStringList{"D1", "E1"}));

    // "Briši sve - F12" empties the whole batch whatever the filter.
    QTest::keyClicks(f.filterOib(), QStringLiteral("6943"));
    QCOMPARE(f.privr()->recordCount(), 1);
    script->addAnswers({true});
    // F12 deletes all batch lines, including those the "6943" filter hides, so the batch count
    // drops from 2 to 0.
    QTest::keyClick(f.lista(), Qt::Key_F12);
    QCOMPARE(script->texts().last(), QStringLiteral("Stvarno želite obrisati sve stavke ? "));
    QCOMPARE(count(QStringLiteral("PRIVR")), 0);
    QCOMPARE(f.ukupno()->text(), QStringLiteral("0,00"));
    // Nothing to post, delete or empty: no question.
    const int asked = script->texts().size();
    // On an empty batch none of these keys asks anything, which the unchanged message count
    // proves.
    QTest::keyClick(f.lista(), Qt::Key_F9);
    QTest::keyClick(f.lista(), Qt::Key_F12);
    QTest::keyClick(f.lista(), Qt::Key_Delete);
    QCOMPARE(script->texts().size(), asked);
}

// The batch filters its own rows: another reader of the batch keeps all lines and its row; a minute
// without input shows the lines another workstation added, the filter kept.
void TestLedgerScreens::batchListIsItsOwn()
{
    batchLine(Kupac, QStringLiteral("N"), QStringLiteral("K1"), 10);
    batchLine(Drugi, QStringLiteral("N"), QStringLiteral("D1"), 20);
    // The shared batch table is opened and left on its last row, D1, to prove the screen works on
    // its own table object and leaves this one alone.
    data::TableObject* other = db->tdm->PrivrTable;
    other->open();
    other->last();
    TPrivForma f(BatchMode::Naplata);
    f.show();
    QVERIFY(f.privr() != other);
    QTest::keyClicks(f.filterOib(), QStringLiteral("1111"));
    QCOMPARE(column(f.lista()->model(), 4), QStringList{"K1"});
    QCOMPARE(other->recordCount(), 2);
    QVERIFY(other->filter().isEmpty());
    QCOMPARE(other->asString(QStringLiteral("BROJ_DOK")), QStringLiteral("D1"));

    // These lines are added outside the screen, like another workstation. Only the idle minute
    // makes the screen reload, and after the reload the filter and the current row K1 are both
    // kept.
    batchLine(Drugi, QStringLiteral("N"), QStringLiteral("D2"), 5);
    batchLine(Kupac, QStringLiteral("N"), QStringLiteral("K2"), 40);
    idleMinute();
    QCOMPARE(column(f.lista()->model(), 4), (QStringList{"K1", "K2"}));
    QCOMPARE(f.privr()->asString(QStringLiteral("BROJ_DOK")), QStringLiteral("K1"));
    QCOMPARE(f.filterIndikator()->text(), QStringLiteral("Filter On"));
    // Closing the screen closes only its own table. The shared one stays open, unfiltered and
    // still on D1.
    f.reject();
    QVERIFY(!f.privr()->active());
    QVERIFY(other->active());
    QVERIFY(other->filter().isEmpty());
    QCOMPARE(other->asString(QStringLiteral("BROJ_DOK")), QStringLiteral("D1"));
    other->close();
}

void TestLedgerScreens::batchNewLineAndMenu()
{
    // In charges mode the entry form shows a due date field, which the payment test below finds
    // hidden.
    TPrivForma f(BatchMode::Zaduzenje);
    f.show();
    bool ran = false;
    onModal<TUpisEditStavakaForma>([&](TUpisEditStavakaForma* s) {
        ran = true;
        QCOMPARE(s->windowTitle(), QStringLiteral("Unos nove stavke"));
        QVERIFY(s->dospijeva()->isVisible());
        QTest::keyClicks(s->oib(), Kupac);
        // Return on the OIB looks the party up and fills in its name.
        QTest::keyClick(s->oib(), Qt::Key_Return);
        QCOMPARE(s->naziv()->text(), QStringLiteral("Kupac d.o.o."));
        s->datum()->setDate(QDate(2026, 3, 15));
        // Return on the document date copies it into the due date, which the test then moves a
        // month on.
        QTest::keyClick(s->datum(), Qt::Key_Return);
        QCOMPARE(s->dospijeva()->date(), QDate(2026, 3, 15));
        s->dospijeva()->setDate(QDate(2026, 4, 15));
        s->brojRacuna()->setFocus();
        QTest::keyClicks(s->brojRacuna(), QStringLiteral("Z-7"));
        // The statement number takes digits only, at most 7 in the batch.
        QTest::keyClicks(s->brojIzvoda(), QStringLiteral("12a3456789"));
        QCOMPARE(s->brojIzvoda()->text(), QStringLiteral("1234567"));
        QTest::keyClicks(s->opis(), QStringLiteral("Najam"));
        s->pdv()->setText(QStringLiteral("25,00"));
        s->iznos()->setFocus();
        s->iznos()->setText(QStringLiteral("125,00"));
        // Return on the amount saves the line. The statement number is stored in NALOG, and IZNOS
        // is kept as 125 less 25 VAT.
        QTest::keyClick(s->iznos(), Qt::Key_Return);
    });
    QTest::keyClick(f.lista(), Qt::Key_F3);
    QVERIFY(ran);
    QCOMPARE(count(QStringLiteral("PRIVR")), 1);
    QCOMPARE(text(QStringLiteral("SELECT VK, POTRAZUJE, PDV, IZNOS, DAT_DOSP, NALOG FROM PRIVR"), {},
                  QStringLiteral("/")),
             QStringLiteral("Z/125.0/25.0/100.0/2026-04-15/1234567"));
    QCOMPARE(f.ukupno()->text(), QStringLiteral("125,00"));

    // An OIB that is not a customer: the notice, then the customer list.
    onModal<TUpisEditStavakaForma>([&](TUpisEditStavakaForma* s) {
        onModal<TKomitentiForma>([&](TKomitentiForma* reg) {
            QCOMPARE(reg->windowTitle(), QStringLiteral("Kupci"));
            QTest::keyClick(reg->findChild<QTableView*>(QStringLiteral("grid")), Qt::Key_Return);
        });
        QTest::keyClicks(s->oib(), QStringLiteral("99999999999"));
        QTest::keyClick(s->oib(), Qt::Key_Return);
        QCOMPARE(s->oib()->text(), Drugi); // "Drugi obrt" is the first by name
        QTest::keyClick(s->oib(), Qt::Key_Escape);
    });
    QTest::keyClick(f.lista(), Qt::Key_F3);
    QVERIFY(script->texts().contains(QStringLiteral(
        "Upisali ste OIB koji ne postoji u evidenciji. Otvorit ću listu kupaca pa izaberite ispravan")));
    QCOMPARE(count(QStringLiteral("PRIVR")), 1);

    // The context menu's items do what they say: "&Izmjena" opens the change of the current line.
    QStringList items;
    // The test checks the menu's item order, because the actions are triggered by index below: 1
    // is the change and 5 is printing.
    for (QAction* a : f.izbornik()->actions())
        items << a->text();
    QCOMPARE(items, (QStringList{"&Novi", "&Izmjena", "&Brisanje", "Briši &sve", "&Knjiženje", "&Tiskanje",
                                 "&Zatvori"}));
    QString shown;
    // The change form is filled from the stored line: amount 125,00 and VAT 25,00.
    onModal<TUpisEditStavakaForma>([&](TUpisEditStavakaForma* s) {
        shown =
            s->windowTitle() + QLatin1Char('/') + s->iznos()->text() + QLatin1Char('/') + s->pdv()->text();
        QTest::keyClick(s->opis(), Qt::Key_Escape);
    });
    f.izbornik()->actions()[1]->trigger();
    QCOMPARE(shown, QStringLiteral("Izmjena stavke/125,00/25,00"));
    reports::TPregledForma::Script prints;
    f.izbornik()->actions()[5]->trigger();
    QCOMPARE(prints.reports().size(), size_t(1));
    QVERIFY(prints.reports()[0].text().contains(QStringLiteral("Ispis ručnog unosa zaduženja i naplate")));
    QCOMPARE(itemTexts(prints.reports()[0], QStringLiteral("naziv")), QStringList{"Kupac d.o.o."});
    QCOMPARE(itemTexts(prints.reports()[0], QStringLiteral("ukupno_potrazuje")), QStringList{"125,00"});
}

void TestLedgerScreens::closingFromItemScreenSettlesOnCard()
{
    // The three open charges are A (100), B (50) and C (10). The payment of 9.995 leaves 0.005 on
    // C, which the closing dialog does not offer but the card still shows.
    charge(Kupac, QStringLiteral("A"), QDate(2026, 2, 1), 100, 20);
    charge(Kupac, QStringLiteral("B"), QDate(2026, 1, 15), 50, 10);
    charge(Kupac, QStringLiteral("C"), QDate(2026, 1, 1), 10, 0);
    payment(Kupac, QStringLiteral("C"), QDate(2026, 1, 2), 9.995);
    bool closed = false;
    // The batch handler is nested around the entry form, which in turn is nested around the
    // closing dialog; the Naplata click at the end opens the chain.
    onModal<TPrivForma>([&](TPrivForma* f) {
        onModal<TUpisEditStavakaForma>([&](TUpisEditStavakaForma* s) {
            QVERIFY(!s->dospijeva()->isVisible());
            QTest::keyClicks(s->oib(), Kupac);
            QTest::keyClick(s->oib(), Qt::Key_Return);
            s->datum()->setDate(QDate(2026, 12, 10));
            QTest::keyClicks(s->brojIzvoda(), QStringLiteral("77"));
            s->brojRacuna()->setFocus();
            // F1 in the invoice number field opens the closing dialog. It offers B before A and
            // proposes their sum, 150, while ZATTAB holds the two offered rows.
            onModal<TZatvaranjeForma>([&](TZatvaranjeForma* z) {
                closed = true;
                QCOMPARE(column(z->lista()->model(), 1), (QStringList{"B", "A"})); // C's 0,005 is not offered
                QCOMPARE(z->iznos()->text(), QStringLiteral("150,00"));
                QCOMPARE(count(QStringLiteral("ZATTAB")), 2);
                z->iznos()->selectAll();
                // An amount of 200 is typed against the 150 open. After F7 the rows show 50,00 and
                // 100,00 and the amount field shows 50,00. The notice checked after the click
                // confirms the amount was not fully used.
                QTest::keyClicks(z->iznos(), QStringLiteral("200"));
                QTest::keyClick(z->iznos(), Qt::Key_Return);
                QVERIFY(z->potvrdjeno());
                QCOMPARE(z->gumbZatvori()->text(), QStringLiteral("Poništi - Esc"));
                QTest::keyClick(z->lista(), Qt::Key_F7);
                QCOMPARE(column(z->lista()->model(), 4), (QStringList{"50,00", "100,00"}));
                QCOMPARE(z->iznos()->text(), QStringLiteral("50,00"));
                QTest::keyClick(z->lista(), Qt::Key_Return);
            });
            // After the dialog closes, focus moves to the amount field. Escape there leaves the
            // two lines the closing already wrote to the batch, 50 and 100.
            QTest::keyClick(s->brojRacuna(), Qt::Key_F1);
            QCOMPARE(s->focusWidget(), s->iznos());
            QTest::keyClick(s->iznos(), Qt::Key_Escape);
        });
        QTest::keyClick(f->lista(), Qt::Key_F3);
        QCOMPARE(f->privr()->recordCount(), 2);
        QCOMPARE(f->ukupno()->text(), QStringLiteral("150,00"));
        script->addAnswers({true});
        QTest::keyClick(f->lista(), Qt::Key_F9);
        QTest::keyClick(f->lista(), Qt::Key_Escape);
    });
    w->button(QStringLiteral("Naplata"))->click();
    QVERIFY(closed);
    QVERIFY(script->texts().contains(
        QStringLiteral("Upisani iznos plaćanja nije do kraja iskorišten pa nastavite unos !")));
    QCOMPARE(count(QStringLiteral("ZATTAB")), 0);
    QCOMPARE(count(QStringLiteral("PRIVR")), 0);
    // Posting empties both ZATTAB and the batch. Each payment is booked with the statement number
    // "77" and the entry form's date, 2026-12-10, as its document date.
    QCOMPARE(text(QStringLiteral("SELECT OPIS, DUGUJE, NALOG, DAT_DOKUM FROM PROMETNA WHERE VK = 'N' AND "
                                 "BROJ_DOK <> 'C' ORDER BY AUTOKEY"),
                  QStringLiteral(";"), QStringLiteral("/"), QStringLiteral("=")),
             QStringLiteral("Plaćanje računa B=50.0/77/2026-12-10;Plaćanje računa A=100.0/77/2026-12-10"));
    // Both documents are settled on the card; only C's cent is left open there.
    TKarticaKupcaForma card(Kupac, QStringLiteral("Kupac d.o.o."));
    // On the card, C's remaining 0.005 is shown rounded as 0,01.
    QCOMPARE(column(card.dokumentiModel(), 1), QStringList{"C"});
    QCOMPARE(column(card.dokumentiModel(), 5), QStringList{"0,01"});
}

void TestLedgerScreens::correctionOfLedgerEntry()
{
    const qint64 key = payment(Kupac, QStringLiteral("R1"), QDate(2026, 11, 5), 60);
    // The fields changed here are not on the entry form, and the 20-character statement number is
    // longer than the batch's 7 digits. They check that a correction keeps such values unchanged.
    data::execSql(sql(),
                  QStringLiteral("UPDATE PROMETNA SET KEYFISKAL = 9, DAT_KNJIZ = '2026-11-06', NALOG = "
                                 "'12345678901234567890' WHERE AUTOKEY = ?"),
                  {key})
        .finish();
    bool ran = false;
    onModal<TUpisEditStavakaForma>([&](TUpisEditStavakaForma* s) {
        ran = true;
        QCOMPARE(s->mode(), BatchMode::Naplata);
        QCOMPARE(s->naziv()->text(), QStringLiteral("Kupac d.o.o."));
        QCOMPARE(s->iznos()->text(), QStringLiteral("60,00"));
        QCOMPARE(s->brojIzvoda()->text(), QStringLiteral("12345678901234567890"));
        s->iznos()->setFocus();
        s->iznos()->setText(QStringLiteral("65,50"));
        QTest::keyClick(s->iznos(), Qt::Key_F9);
    });
    // The static call opens the change form for an existing ledger entry. Its kind "N" sets
    // payments mode, and it returns true once F9 has saved.
    QVERIFY(TUpisEditStavakaForma::ispraviStavkuPrometa(w.get(), key));
    QVERIFY(ran);
    const auto e = data::ledgerEntry(sql(), key);
    QCOMPARE(e->duguje, 65.5);
    QCOMPARE(e->keyFiskal, qint64(9));
    QCOMPARE(e->datKnjiz, QDate(2026, 11, 6));
    QCOMPARE(e->nalog, QStringLiteral("12345678901234567890"));
    // The correction updates the entry in place, so there is still only one row.
    QCOMPARE(count(QStringLiteral("PROMETNA")), 1);
    // A key with no ledger entry makes the call return false.
    QVERIFY(!TUpisEditStavakaForma::ispraviStavkuPrometa(w.get(), key + 100));
}

PARTY_TEST_MAIN(TestLedgerScreens)
#include "tst_ledgerscreens.moc"
