// "Servis" -> "eIzvještavanje o naplati" driven from the real main window: the month's payments, the
// documents written into the folder Postavke.ini names, and a changed reported payment marked corrected.
#include "../receivables/partyfixture.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "data/tajne.h"
#include "eizvjestajutil.h"
#include "eracun/eizvjestajforma.h"
#include "naplatefixture.h"
#include "receivables/prometna.h"
#include "shell/osnovnaforma.h"
#include "shell/screens.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using namespace tarvel;
using namespace tarvel::eracun;
using namespace naplatetest;

namespace {

// Display text of column c for every row of the view's model, top to bottom, so a whole column can
// be compared as one list.
QStringList column(QTableView* v, int c)
{
    QStringList out;
    for (int r = 0; r < v->model()->rowCount(); ++r)
        out << v->model()->index(r, c).data().toString();
    return out;
}

} // namespace

class TestEIzvjestajForma : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    fiscaltest::Pki m_pki;
    std::unique_ptr<LedgerDb> m_db;
    std::unique_ptr<shell::TOsnovnaForma> m_w;

    // The report folder the test expects: the relative name written to Postavke.ini under
    // ERACUN/IZVJESCA, resolved inside the ledger's directory.
    QString mapa() const { return m_db->dir.filePath(QStringLiteral("izvjesca-test")); }

    // Opens the screen from the menu and runs `fn` on it.
    void otvori(const std::function<void(TEIzvjestajForma*)>& fn)
    {
        // The handler is registered before trigger() because the screen runs modally until it is
        // closed. ran proves the handler was really called; without it, an action that opened
        // nothing would pass with no checks made.
        bool ran = false;
        onModal<TEIzvjestajForma>([&](TEIzvjestajForma* f) {
            ran = true;
            fn(f);
        });
        QAction* a = m_w->menuAction(QStringLiteral("eIzvještavanje o naplati"));
        QVERIFY(a && a->isEnabled());
        a->trigger();
        QVERIFY(ran);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_pki.napravi(m_tmp.filePath(QStringLiteral("pki"))));
        // Fixed clock: today is 10 March 2026, so the screen offers February 2026 and a correction
        // is stamped 2026-03-10.
        Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    }
    void cleanupTestCase() { Clock::setFixed({}); }

    void init()
    {
        // Fresh ledger per test. The company row gets the OIB, name, the PKI's PKCS#12 path and
        // the password passed through data::spremiLozinku, which the screen uses to sign.
        m_db = std::make_unique<LedgerDb>();
        data::TableObject* opci = m_db->tdm->OpcaTable;
        opci->open();
        opci->first();
        opci->edit();
        opci->setValue(QStringLiteral("OIB"), Tvrtka);
        opci->setValue(QStringLiteral("NAZIV"), QStringLiteral("Tvrtka d.o.o."));
        opci->setValue(QStringLiteral("IME_CERT"), m_pki.p12Moderni());
        opci->setValue(QStringLiteral("PASS_CERT"),
                       data::spremiLozinku(data::Lozinka::Certifikat, fiscaltest::Pki::lozinka(), QString()));
        opci->post();
        // The folder setting is written and synced before the main window is created.
        QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("ERACUN/IZVJESCA"), QStringLiteral("izvjesca-test"));
        ini.sync();
        m_w = std::make_unique<shell::TOsnovnaForma>();
        shell::installScreens(*m_w);
        m_w->show();
    }
    void cleanup()
    {
        // Pending modal handlers are dropped first, then the window is destroyed before the ledger
        // it was opened on.
        cancelPendingModals();
        m_w.reset();
        m_db.reset();
    }

    void mjesecZapisanIzIzbornika()
    {
        // Invoice 17 of 20 Jan 2026 gets three payments. Two fall in February (100 by O, 35.50 by
        // the default T) and one on 2 March, so the February list has exactly two rows totalling
        // 135,50.
        const QString br = racun(*m_db, 17, QDate(2026, 1, 20));
        naplata(*m_db, br, QDate(2026, 2, 3), 100, QStringLiteral("O"));
        naplata(*m_db, br, QDate(2026, 2, 27), 35.5);
        naplata(*m_db, br, QDate(2026, 3, 2), 12);
        app::Poruka::Script script;
        otvori([&](TEIzvjestajForma* f) {
            // The month before today is offered.
            QCOMPARE(f->mjesec()->text(), QStringLiteral("02.2026"));
            // The number column shows the document number without its year: "17/POSL1/1" for the
            // stored "17/POSL1/1 2026".
            QCOMPARE(column(f->naplate(), 0), (QStringList{"17/POSL1/1", "17/POSL1/1"}));
            QCOMPARE(column(f->naplate(), 4), (QStringList{"100,00", "35,50"}));
            QCOMPARE(column(f->naplate(), 5),
                     (QStringList{"O - obračunsko plaćanje", "T - transakcijski račun"}));
            QCOMPARE(column(f->naplate(), 6), (QStringList{"Za prijavu", "Za prijavu"}));
            QCOMPARE(f->zbroj()->text(), QStringLiteral("Broj naplata za prijavu: 2, ukupno 135,50 EUR"));
            QVERIFY(f->mapa()->text().endsWith(QStringLiteral("izvjesca-test")));

            // F9 writes the month and shows one message naming February's first file,
            // naplate-2026-02-001.xml. Each row then shows it as reported and the write button is
            // disabled.
            QTest::keyClick(f->naplate(), Qt::Key_F9);
            QCOMPARE(script.texts().size(), 1);
            QVERIFY2(script.texts()[0].startsWith(QStringLiteral("Zapisane su naplate (2) u mapu")),
                     qPrintable(script.texts()[0]));
            QVERIFY(script.texts()[0].contains(QStringLiteral("naplate-2026-02-001.xml")));
            QCOMPARE(column(f->naplate(), 6), (QStringList{"Prijavljena: naplate-2026-02-001.xml",
                                                           "Prijavljena: naplate-2026-02-001.xml"}));
            QVERIFY(!f->gumbZapisi()->isEnabled());
            QTest::keyClick(f->naplate(), Qt::Key_F9); // nothing left: nothing happens
            QCOMPARE(script.texts().size(), 1);

            // The next month, with the keyboard.
            f->mjesec()->setFocus();
            // Raising the month section by one moves to March, which lists only the 12,00 payment;
            // March is never written, so the folder ends with a single file.
            f->mjesec()->setCurrentSection(QDateTimeEdit::MonthSection);
            QTest::keyClick(f->mjesec(), Qt::Key_Up);
            QCOMPARE(f->mjesec()->text(), QStringLiteral("03.2026"));
            QCOMPARE(column(f->naplate(), 4), QStringList{"12,00"});
            QTest::keyClick(f, Qt::Key_Escape);
        });
        // The written file is checked independently of the screen: the kit's schema, the signature
        // against the test CA, and the company OIB as issuer.
        const QStringList files = eizvjtest::xmlDatoteke(mapa());
        QCOMPARE(files.size(), 1);
        const fiscaltest::Rezultat v = eizvjtest::validiraj(files);
        QVERIFY2(v.code == 0, v.out.constData());
        QCOMPARE(eizvjtest::provjeriPotpis(files[0], m_pki.ca()).code, 0);
        QVERIFY(
            fiscaltest::procitaj(files[0]).contains("<tns:oibPorezniBrojIzdavatelja>" + Tvrtka.toLatin1()));
    }

    void promijenjenaOznacenaIspravljenom()
    {
        const QString br = racun(*m_db, 4, QDate(2026, 1, 20));
        const qint64 k = naplata(*m_db, br, QDate(2026, 2, 3), 100);
        // A report for February 2026 is written directly, outside the screen, and must hold the
        // one payment; deleting that ledger entry afterwards makes the reported payment appear as
        // a correction.
        QCOMPARE(zapisiIzvjesca(m_db->db(), QDate(2026, 2, 1),
                                {mapa(), Tvrtka, {m_pki.p12Moderni(), fiscaltest::Pki::lozinka()}})
                     .naplata,
                 1);
        QVERIFY(receivables::obrisiStavku(m_db->db(), k));
        // The script is given a single true reply for the message the button raises.
        app::Poruka::Script script({true});
        otvori([&](TEIzvjestajForma* f) {
            QCOMPARE(column(f->ispravci(), 1), QStringList{"4/POSL1/1"});
            QCOMPARE(column(f->ispravci(), 4), QStringList{"obrisana u prometu"});
            // Clicking the first row selects it, which is what enables the button.
            QTest::mouseClick(f->ispravci()->viewport(), Qt::LeftButton, {},
                              f->ispravci()->visualRect(f->ispravci()->model()->index(0, 0)).center());
            f->gumbIspravljeno()->click();
            QCOMPARE(script.texts().size(), 1);
            QVERIFY(script.texts()[0].contains(QStringLiteral("4/POSL1/1")));
            // Once marked, the row leaves the list and, with nothing selected, the button is
            // disabled again.
            QCOMPARE(f->ispravci()->model()->rowCount(), 0);
            QVERIFY(!f->gumbIspravljeno()->isEnabled());
            QTest::keyClick(f, Qt::Key_Escape);
        });
        // The mark is stored in EIZVJ as the fixed clock's date.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT ISPRAVLJENO FROM EIZVJ")).toString(),
                 QStringLiteral("2026-03-10"));
    }
};

// QTEST_MAIN rather than the GUI-less form, because the main window and its widgets need a
// QApplication.
QTEST_MAIN(TestEIzvjestajForma)
#include "tst_eizvjestajforma.moc"
