/*
 * Tests the master-data logic: price-list entries, postal places, company data and the printed
 * price list. Each test gets a new MasterFixture from init(), so every test runs on its own empty
 * database with the clock fixed at 11.12.2026. A test seeds rows with raw SQL through the fixture,
 * opens a table object from the data module, and calls the master functions on it. It then checks
 * the result in the table object, in SQL read back from the database, or in the prepared report
 * pages. After raw SQL on a table that is already open, a test calls refresh() so the table object
 * sees the change.
 */
#include "../reports/pagecheck.h"
#include "core/cipher.h"
#include "core/errors.h"
#include "data/dialect.h"
#include "data/tablemodel.h"
#include "fixture.h"
#include "master/cjenik.h"
#include "master/ispiscjenika.h"
#include "master/opci.h"
#include "master/posta.h"
#include "util/reportexport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

using namespace tarvel;
using namespace tarvel::master;

class TstMasterLogic : public QObject
{
    Q_OBJECT
    std::unique_ptr<MasterFixture> fx;

private Q_SLOTS:
    // Runs before every test function, so no test sees rows, settings or an open table left by
    // another.
    void init() { fx = std::make_unique<MasterFixture>(); }
    // Destroying the fixture releases the data module before it clears the fixed clock, in that
    // order.
    void cleanup() { fx.reset(); }

    void priceWithVat_data()
    {
        QTest::addColumn<double>("cijena");
        QTest::addColumn<double>("stopa");
        QTest::addColumn<double>("expected");
        // Expected values are rounded to two decimals; 10,01 × 1,13 gives 11,3113, which becomes
        // 11,31.
        QTest::newRow("100 at 25") << 100.0 << 25.0 << 125.0;
        QTest::newRow("10,01 at 13 (11,3113)") << 10.01 << 13.0 << 11.31;
        // 0,10 × 1,05 gives 0,105, held as a double just above that, so it rounds up to 0,11 and
        // not down to 0,10.
        QTest::newRow("0,10 at 5 (0,105 stored above)") << 0.1 << 5.0 << 0.11;
        QTest::newRow("rate 0") << 19.99 << 0.0 << 19.99;
        // A negative price rounds the same way as a positive one: −11,3113 becomes −11,31.
        QTest::newRow("negative price") << -10.01 << 13.0 << -11.31;
    }
    void priceWithVat()
    {
        QFETCH(double, cijena);
        QFETCH(double, stopa);
        QFETCH(double, expected);
        QCOMPARE(cijenaSaPdv(cijena, stopa), expected);
    }

    void chosenArticle()
    {
        fx->addArticle(QStringLiteral("Kava"), QStringLiteral("kom"), 8, 25, 10);
        fx->sql(QStringLiteral("UPDATE CJENIK SET KPD = '10.83.11', PDV_KAT = 'E', PDV_RAZLOG = 'čl. 39.'"));
        data::TableObject& t = *fx->dm->CjenikTable;
        t.open();
        // izReda copies the current row of the opened price list, which here is its only row.
        OdabraniArtikl a = OdabraniArtikl::izReda(t);
        QCOMPARE(a.kpd, QStringLiteral("10.83.11"));
        QCOMPARE(a.pdvKat, QStringLiteral("E"));
        QCOMPARE(a.pdvRazlog, QStringLiteral("čl. 39."));
        QCOMPARE(a.naziv, QStringLiteral("Kava"));
        QCOMPARE(a.jmj, QStringLiteral("kom"));
        QCOMPARE(a.cijena, 8.0);
        QCOMPARE(a.cijenaSa, 10.0);
        QCOMPARE(a.stopa, 25.0);
        QVERIFY(a.odabran());
        // Cancelling a choice clears the price with VAT and the KPD code but keeps the rate. The
        // checks below pin which fields survive.
        a.odustani();
        QVERIFY(!a.odabran());
        QCOMPARE(a.cijenaSa, 0.0);
        QCOMPARE(a.stopa, 25.0);
        QCOMPARE(a.kpd, QString()); // nothing of the article reaches the invoice line
        // reset goes further than odustani and also empties the unit and the net price.
        a.reset();
        QCOMPARE(a.jmj, QString());
        QCOMPARE(a.cijena, 0.0);
    }

    // The search text is a value, never SQL: quotes and wildcards are letters like any other.
    void priceListFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Matching is by prefix and ignores case, so "ka" finds both "Kava" and "kakao".
        QTest::newRow("prefix, any case") << "ka" << QStringList{"Kava", "kakao"};
        QTest::newRow("Croatian letters, any case") << "č" << QStringList{"Čaj", "Čokolada"};
        // "Čaj" contains "aj" but does not start with it, so nothing is found.
        QTest::newRow("not inside") << "aj" << QStringList{};
        QTest::newRow("quote") << "O'" << QStringList{"O'Neill sok"};
        QTest::newRow("wildcard is a letter") << "*" << QStringList{};
        QTest::newRow("percent is a letter") << "%" << QStringList{};
        // Every expected list is in insertion order, so the filter must keep the table's row
        // order.
        QTest::newRow("empty: all") << "" << QStringList{"Kava", "kakao", "Čaj", "Čokolada", "O'Neill sok"};
    }
    void priceListFilter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        for (const char* n : {"Kava", "kakao", "Čaj", "Čokolada", "O'Neill sok"})
            fx->addArticle(QString::fromUtf8(n), QStringLiteral("kom"), 1, 25, 1.25);
        data::TableObject& t = *fx->dm->CjenikTable;
        t.open();
        t.setFilter(filterCjenika(text));
        QStringList got;
        for (int i = 0; i < t.recordCount(); ++i)
            got << t.valueAt(i, QStringLiteral("NAZIV")).toString();
        QCOMPARE(got, expected);
    }

    void questions()
    {
        // The question texts are compared character for character, so any change to the wording
        // must also be made here.
        QCOMPARE(pitanjeBrisanjaCijene(QStringLiteral("Kava")),
                 QStringLiteral("Dali stvarno brišete ovu cijenu - Kava ?"));
        QCOMPARE(pitanjeBrisanjaPoste(QStringLiteral("SPLIT"), QStringLiteral("21000")),
                 QStringLiteral("Stvarno želite obrisati mjesto: SPLIT s poštanskim brojem: 21000"));
    }

    void postalSearch_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("place");
        // In place order, ZADAR sorts before ZAGREB and ZAPREŠIĆ, so the search stops on the first
        // match in sort order.
        QTest::newRow("place prefix, first in order") << 0 << "ZA" << true << "ZADAR";
        QTest::newRow("place exact case") << 0 << "za" << true << "zabok";
        // The only place starting with "zab" is lower-case, so this row shows the place search is
        // case-sensitive.
        QTest::newRow("lower-case place is not found by upper case") << 0 << "ZAB" << false << "OSIJEK";
        // In number order, 10000 (ZAGREB) comes before 10290 (ZAPREŠIĆ), so prefix "10" lands on
        // ZAGREB.
        QTest::newRow("number prefix") << 1 << "10" << true << "ZAGREB";
        QTest::newRow("number none") << 1 << "99" << false << "OSIJEK";
        QTest::newRow("empty keeps the row") << 0 << "" << false << "OSIJEK";
    }
    void postalSearch()
    {
        QFETCH(int, order);
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, place);
        for (auto [b, n] : {std::pair{"ZAGREB", "10000"},
                            {"ZADAR", "23000"},
                            {"zabok", "49210"},
                            {"SPLIT", "21000"},
                            {"OSIJEK", "31000"},
                            {"ZAPREŠIĆ", "10290"}})
            fx->addPlace(QString::fromUtf8(b), QString::fromUtf8(n));
        const auto r = order ? PostaRedoslijed::PostanskiBroj : PostaRedoslijed::Mjesto;
        data::TableObject& t = *fx->dm->PostaTable;
        // The sort is set before open() so that the rows are read in the order under test.
        t.setSort(sortPoste(r));
        t.open();
        // The cursor starts on OSIJEK, so a search that finds nothing can be seen to leave the
        // current row where it was.
        QVERIFY(t.locate(QStringLiteral("BNAZ"), QStringLiteral("OSIJEK")));
        QCOMPARE(traziPostu(t, r, text), found);
        QCOMPARE(t.asString(QStringLiteral("BNAZ")), place);
    }

    void postalSaveTrimsAndPartyText()
    {
        data::TableObject& t = *fx->dm->PostaTable;
        t.open();
        // With true a new row is added, and the blanks around both values are trimmed before
        // storing.
        zapisiPostu(t, true, QStringLiteral("  SPLIT "), QStringLiteral(" 21000"));
        QCOMPARE(pttKomitenta(t), QStringLiteral("21000 SPLIT"));
        // With false the current row is edited in place, so the count stays at 1 and the row now
        // holds the new values.
        zapisiPostu(t, false, QStringLiteral("SPLIT 2"), QStringLiteral("21001"));
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM POSTA")).toInt(), 1);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT NOVIBR || ' ' || BNAZ FROM POSTA")).toString(),
                 QStringLiteral("21001 SPLIT 2"));
        // Empty values are stored as given.
        zapisiPostu(t, true, QString(), QString());
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM POSTA")).toInt(), 2);
        // A place longer than the column is refused, the row left as it was.
        QVERIFY_THROWS_EXCEPTION(TarvelError,
                                 zapisiPostu(t, false, QString(26, QLatin1Char('A')), QStringLiteral("1")));
        // After the refused write, the table is back in Browse and not left halfway through an
        // edit.
        QCOMPARE(t.state(), data::TableObject::State::Browse);
    }

    // A fresh database has no OPCI row; the company data create it with the maker's OIB, which keeps
    // the test service on.
    void missingOpciRow()
    {
        // A fresh database starts with the test-service flag off; creating the row must switch it
        // on.
        QVERIFY(!fx->dm->testniCIS);
        QSignalSpy shared(fx->dm.get(), &data::TDM::sharedValuesChanged);
        // Returns true only when it inserts the row; the second call below returns false and adds
        // no row.
        QVERIFY(osigurajOpciRed(*fx->dm));
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM OPCI")).toInt(), 1);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT OIB FROM OPCI")).toString(),
                 QStringLiteral("61873204959"));
        QVERIFY(fx->dm->testniCIS);
        // Exactly one notice of changed shared values is sent for the insert.
        QCOMPARE(shared.count(), 1);
        QVERIFY(!osigurajOpciRed(*fx->dm));
        QCOMPARE(fx->scalar(QStringLiteral("SELECT count(*) FROM OPCI")).toInt(), 1);
    }

    void placeholderName_data()
    {
        QTest::addColumn<QVariant>("naziv");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("no row") << QVariant() << true;
        QTest::newRow("placeholder") << QVariant(QStringLiteral("Upišite naziv firme")) << true;
        QTest::newRow("empty name") << QVariant(QStringLiteral("  ")) << true;
        // A real name that merely contains the placeholder's word must not count as unfilled.
        QTest::newRow("real name") << QVariant(QStringLiteral("Obrt Upišite")) << false;
    }
    void placeholderName()
    {
        QFETCH(QVariant, naziv);
        QFETCH(bool, placeholder);
        if (naziv.isValid())
            fx->sql(QStringLiteral("INSERT INTO OPCI (NAZIV, OIB) VALUES (?, '61873204959')"), {naziv});
        // The company table is closed first, to check that the function leaves it closed again
        // after reading.
        fx->dm->OpcaTable->close();
        QCOMPARE(opciPodaciNepopunjeni(*fx->dm), placeholder);
        QVERIFY(!fx->dm->OpcaTable->active()); // left as it was found
    }

    void saveEffects()
    {
        const QString mdb = fx->dir.filePath(QStringLiteral("mjenjacnica.mdb"));
        // An empty file is enough for the companion database path to point at something that
        // exists; companionMode depends on it.
        QFile f(mdb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        fx->sql(
            QStringLiteral("INSERT INTO KOMINT (NAZIV_KOM, POR_BROJ) VALUES ('Ana Anić', '12345678903')"));
        osigurajOpciRed(*fx->dm);
        // PROM is set behind the table object, which is why refresh() follows before procitajOpci
        // reads it.
        fx->sql(QStringLiteral("UPDATE OPCI SET PROM = '2025-03-01'"));
        fx->dm->OpcaTable->refresh();

        OpciPodaci p = data::procitajOpci(*fx->dm, data::Lozinke::S);
        // These are the values a newly created company row starts with.
        QCOMPARE(p.uPdv, QStringLiteral("Da"));
        QCOMPARE(p.vrObvez, QStringLiteral("R1"));
        QCOMPARE(p.naplur, QStringLiteral("3"));
        QCOMPARE(p.ispis, QStringLiteral("A4"));
        QCOMPARE(p.prom, QDate(2025, 3, 1));
        p.oib = QStringLiteral("69435151530");
        p.oibOp = QStringLiteral("12345678903");
        p.naziv = QStringLiteral("Obrt Šestica");
        p.brRac = QStringLiteral("17");
        p.passCert = QStringLiteral("Lozinka čćžšđ");
        // The path is given with blanks around it, yet companionMode still turns on, so the path
        // is taken without those blanks.
        p.pathMje = QStringLiteral("  ") + mdb + QStringLiteral(" ");
        p.glavniPrinter = QStringLiteral("Epson TM");
        p.ispis = QStringLiteral("40");
        p.prom = QDate(2020, 1, 1); // not written back
        QSignalSpy shared(fx->dm.get(), &data::TDM::sharedValuesChanged);
        zapamtiOpci(*fx->dm, p);

        QSqlQuery q =
            fx->sql(QStringLiteral("SELECT OIB, OIB_OP, NAZIV, BR_RAC, PASS_CERT, FOOTER, ISPIS, PROM, "
                                   "GLAVNI_PRINTER, NAPLUR, U_PDV FROM OPCI"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("69435151530"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("12345678903"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("Obrt Šestica"));
        // BR_RAC is read as a number, so the text "17" is stored as 17.
        QCOMPARE(q.value(3).toDouble(), 17.0);
        // The certificate password is stored enciphered within 50 characters, and decipherPassword
        // gives back the typed text, including Croatian letters.
        QVERIFY(q.value(4).toString() != p.passCert);
        QVERIFY(q.value(4).toString().size() <= 50);
        QCOMPARE(decipherPassword(q.value(4).toString()), p.passCert);
        // An empty footer is stored as "-", the same rule footerText checks on its own.
        QCOMPARE(q.value(5).toString(), QStringLiteral("-"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("40"));
        // a date as the store gives it back: the same ISO text from the file and from the server
        QCOMPARE(data::Dialect::of(fx->dm->connection()).fromStore(q.value(7)).toString(),
                 QStringLiteral("2025-03-01"));
        QCOMPARE(q.value(8).toString(), QStringLiteral("Epson TM"));
        QCOMPARE(q.value(9).toString(), QStringLiteral("3"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("Da"));

        QVERIFY(!fx->dm->testniCIS);
        QVERIFY(fx->dm->companionMode);
        QCOMPARE(fx->dm->receiptPrinter, QStringLiteral("Epson TM"));
        QCOMPARE(fx->dm->operatorOib, QStringLiteral("12345678903"));
        QCOMPARE(fx->dm->operatorLabelText, QStringLiteral("Operater: Ana Anić"));
        QVERIFY(shared.count() >= 1);
        // Reading the data back yields the plain password again, so saving and reading are
        // reversible.
        QCOMPARE(data::procitajOpci(*fx->dm, data::Lozinke::S).passCert, p.passCert);

        // A footer that is there stays; an unknown operator asks for sign-in; the maker's OIB is the test
        // service.
        fx->sql(QStringLiteral("UPDATE OPCI SET FOOTER = 'Hvala na povjerenju'"));
        fx->dm->OpcaTable->refresh();
        // The maker's OIB switches the test service on; an operator OIB with no matching party
        // gives the sign-in prompt.
        p.oib = QString::fromLatin1(data::TDM::MaticniOIB);
        p.oibOp = QStringLiteral("11111111111");
        // This file is never created, so companion mode is off after this save.
        p.pathMje = fx->dir.filePath(QStringLiteral("nema.mdb"));
        zapamtiOpci(*fx->dm, p);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT FOOTER FROM OPCI")).toString(),
                 QStringLiteral("Hvala na povjerenju"));
        QVERIFY(fx->dm->testniCIS);
        QVERIFY(!fx->dm->companionMode);
        QCOMPARE(fx->dm->operatorLabelText, QStringLiteral("Operater: Molim prijavite operatera !"));
    }

    void footerText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << ""
                               << "-";
        // Blanks, tabs and line breaks alone count as empty.
        QTest::newRow("blanks and lines") << " \n\t "
                                          << "-";
        // Any text that is not blank is kept unchanged, surrounding whitespace included.
        QTest::newRow("text kept as typed") << " Hvala!\n"
                                            << " Hvala!\n";
    }
    void footerText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(podnozjeZaSpremanje(typed), stored);
    }

    void gridModel()
    {
        data::TableObject& t = *fx->dm->CjenikTable;
        // The model is attached before the table opens, so it must notice the open, each appended
        // row, the filter, the removal and the close.
        data::TableModel model(&t);
        model.setColumns({QStringLiteral("ID"), QStringLiteral("NAZIV"), QStringLiteral("STOPA")});
        // The tester checks every change signal the model sends against its row counts and fails
        // the test on a mismatch.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        t.open();
        for (int i = 0; i < 30; ++i) {
            t.append();
            t.setValue(QStringLiteral("NAZIV"), QStringLiteral("Artikl %1").arg(i));
            t.setValue(QStringLiteral("STOPA"), 25.0);
            t.post();
        }
        QCOMPARE(model.rowCount(), 30);
        // The rate column is displayed with a percent sign, not as the bare number.
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("25 %"));
        t.setFilter(filterCjenika(QStringLiteral("Artikl 1")));
        // "Artikl 1" matches Artikl 1 and Artikl 10 to 19, which makes 11 rows.
        QCOMPARE(model.rowCount(), 11);
        // remove() deletes the current row of the filtered set, and the model drops one row.
        t.remove();
        QCOMPARE(model.rowCount(), 10);
        t.close();
        // A closed table shows as an empty model, not as stale rows.
        QCOMPARE(model.rowCount(), 0);
    }

    // The print: header on every page, the column headings once, masks on the amounts, the filter applied.
    void priceListPrint()
    {
        osigurajOpciRed(*fx->dm);
        fx->sql(QStringLiteral("UPDATE OPCI SET NAZIV = 'Obrt Šestica', MJESTO = 'Split'"));
        fx->dm->OpcaTable->refresh();
        fx->addArticle(QStringLiteral("Usluga servisa"), QStringLiteral("sat"), 1234.5, 25, 1543.13);
        // At this point only one article exists, so only "Usluga servisa" gets a KPD code; the
        // later articles have none.
        fx->sql(QStringLiteral("UPDATE CJENIK SET KPD = '33.12.11'"));
        // 81 rows in all are enough to need at least two pages, so the per-page header and
        // numbering can be checked.
        for (int i = 0; i < 80; ++i)
            fx->addArticle(QStringLiteral("Artikl %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("kom"),
                           10.01, 13, 11.31);
        data::TableObject& t = *fx->dm->CjenikTable;
        t.open();
        TIspisCjenikaReport layout(t, data::procitajOpci(*fx->dm));
        reports::PreparedReport r = layout.prepare();
        QVERIFY(r.pageCount() >= 2);
        for (int p = 0; p < r.pageCount(); ++p) {
            const auto& page = r.pages[p];
            QVERIFY(page.containsText(QStringLiteral("Obrt Šestica")));
            QVERIFY(page.containsText(QStringLiteral("Split")));
            QVERIFY(page.containsText(QStringLiteral("OIB: 61873204959")));
            QCOMPARE(page.find(QStringLiteral("naslov"))->text, QStringLiteral("CJENIK"));
            QVERIFY(page.find(QStringLiteral("naslov"))->font.bold());
            QVERIFY(page.find(QStringLiteral("naslov"))->alignment & Qt::AlignHCenter);
            QCOMPARE(page.find(QStringLiteral("datum"))->text, QStringLiteral("Datum: 11.12.2026"));
            QCOMPARE(page.find(QStringLiteral("strana"))->text, QStringLiteral("Strana: %1").arg(p + 1));
            // The column headings appear on the first page only.
            QCOMPARE(page.findAll(QStringLiteral("hOPIS")).size(), size_t(p == 0 ? 1 : 0));
        }
        QStringList headings;
        for (const char* n : {"hID", "hOPIS", "hKPD", "hCIJENA", "hSTOPA", "hCIJENA_SA"})
            headings << r.pages[0].find(QLatin1String(n))->text;
        QCOMPARE(headings,
                 (QStringList{"ID", "OPIS", "KPD", "Cijena bez PDV-a", "Stopa PDV-a %", "Cijena sa PDV-om"}));
        QCOMPARE(r.findAll(QStringLiteral("KPD"))[0]->text, QStringLiteral("33.12.11"));
        QCOMPARE(r.findAll(QStringLiteral("KPD"))[1]->text, QString());
        const auto prices = r.findAll(QStringLiteral("CIJENA"));
        // One price field per article: 1 plus 80.
        QCOMPARE(prices.size(), size_t(81));
        // Amounts use a dot for thousands, a comma for decimals and the EUR suffix, and are
        // right-aligned.
        QCOMPARE(prices[0]->text, QStringLiteral("1.234,50 EUR"));
        QVERIFY(prices[0]->alignment & Qt::AlignRight);
        QCOMPARE(r.findAll(QStringLiteral("CIJENA_SA"))[0]->text, QStringLiteral("1.543,13 EUR"));
        QCOMPARE(r.findAll(QStringLiteral("CIJENA_SA"))[1]->text, QStringLiteral("11,31 EUR"));
        QCOMPARE(r.findAll(QStringLiteral("STOPA"))[1]->text, QStringLiteral("13"));
        QVERIFY(r.findAll(QStringLiteral("ID"))[0]->alignment & Qt::AlignHCenter);
        QCOMPARE(r.findAll(QStringLiteral("ID"))[0]->text, QStringLiteral("1"));

        // The same layout is prepared again after the filter changes, so it reads the table's
        // current filter each time.
        t.setFilter(filterCjenika(QStringLiteral("usl")));
        const reports::PreparedReport one = layout.prepare();
        QCOMPARE(one.pageCount(), 1);
        QCOMPARE(one.findAll(QStringLiteral("NAZIV")).size(), size_t(1));
        QCOMPARE(one.findAll(QStringLiteral("NAZIV"))[0]->text, QStringLiteral("Usluga servisa"));

        // Once as a PDF, read by pdftotext.
        const QString pdf = fx->dir.filePath(QStringLiteral("cjenik.pdf"));
        // The export runs while the "usl" filter is still set, so the PDF holds only the one
        // article, as the last check confirms.
        util::ReportExport(layout, pdf);
        // When TARVEL_SCREENSHOTS names a folder, the PDF is copied there to be looked at.
        if (const QString keep = qEnvironmentVariable("TARVEL_SCREENSHOTS"); !keep.isEmpty())
            QFile::copy(pdf, keep + QStringLiteral("/cjenik.pdf"));
        QProcess p;
        // pdftotext must be on the PATH; with "-layout" and "-" it writes the page text to
        // standard output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* s : {"CJENIK", "Obrt Šestica", "OIB: 61873204959", "Datum: 11.12.2026", "Strana: 1",
                              "Cijena sa PDV-om", "Usluga servisa", "1.234,50 EUR", "1.543,13 EUR"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
        QVERIFY(!text.contains(QStringLiteral("Artikl 01")));
    }

    // A description of the full 100 characters wraps in its column; the page names today's currency.
    void priceListLongDescription()
    {
        osigurajOpciRed(*fx->dm);
        // The repeated sentence is cut to exactly 100 characters, Croatian letters included.
        const QString hundred = QStringLiteral("Održavanje računalne opreme i mreže u poslovnom prostoru, ")
                                    .repeated(2)
                                    .left(100);
        fx->addArticle(hundred, QStringLiteral("sat"), 1234567.5, 25, 1543209.38);
        data::TableObject& t = *fx->dm->CjenikTable;
        t.open();
        TIspisCjenikaReport layout(t, data::procitajOpci(*fx->dm));
        const reports::PreparedReport r = layout.prepare();
        for (const reports::PreparedPage& page : r.pages) {
            // problems() lists whatever it finds wrong on a page, such as text that does not fit;
            // every page must give an empty list.
            const QStringList found = pagecheck::problems(page);
            QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
        }
        QCOMPARE(r.findAll(QStringLiteral("NAZIV"))[0]->text, hundred);
        // Millions are grouped as well: 1543209,38 is printed as 1.543.209,38 EUR.
        QCOMPARE(r.findAll(QStringLiteral("CIJENA_SA"))[0]->text, QStringLiteral("1.543.209,38 EUR"));
    }
};

// Creates the application and runs each private slot as a test, with init and cleanup around every
// one.
QTEST_MAIN(TstMasterLogic)
#include "tst_master_logic.moc"
