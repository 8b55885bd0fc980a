// The OPZ-STAT-1 rules without a window: reporting dates, value formats and the e-filing document.
#include "core/errors.h"
#include "opz/opzxml.h"
#include "opz/popuni.h"
#include "opz/razdoblje.h"
#include "opzfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvel;
using namespace tarvel::opz;
using data::OpzStatRed;

namespace {

// Parses "dd.MM.yyyy" text into a date. Text that does not match gives an invalid QDate. Every
// date in these tests goes through it.
QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// The unpaid invoices of the small ledger of the document test (see the expected file).
QVector<OpzStatRed> redoviPrimjera()
{
    // Tax number a belongs to one customer with two rows (R.B. 1 and 3), so the sample has a
    // customer with a gap in its row numbers. Tax number c is the customer whose name case 2
    // clears.
    const QString a = QStringLiteral("12345678903"), c = QStringLiteral("55555555551");
    OpzStatRed b =
        opzRed(QStringLiteral("DE123456789"), QStringLiteral("Müller & Söhne GmbH"), 1,
               QStringLiteral("4/P1/1"), d("05.03.2014"), d("04.04.2014"), 26, 2000, 500, std::nullopt);
    // Kind 2 is what OznakaPoreznogBroja gives for a "DE" number (see oznakaPoreznogBroja). Case 1
    // of vrijednostIzvanPravilaNistaNeZapisuje changes only this field, to 4.
    b.vk = QStringLiteral("2");
    return {
        opzRed(a, QStringLiteral("Čistoća d.o.o."), 1, QStringLiteral("1/P1/1"), d("10.01.2014"),
               d("09.02.2014"), 80, 1000, 250, 500.0),
        b,
        opzRed(a, QStringLiteral("Čistoća d.o.o."), 3, QStringLiteral("3/P1/1"), d("15.02.2014"),
               d("31.03.2014"), 30, 80, 20, std::nullopt),
        opzRed(c, QStringLiteral("Kovač & Žužić j.d.o.o."), 4, QStringLiteral("6/P1/1"), d("10.03.2014"),
               d("09.04.2014"), 21, 800, 200, std::nullopt),
    };
}

// The input for the first quarter of 2014: issued up to 31.03.2014, unpaid up to 30.04.2014. The
// creation time and the identifier are fixed, so the written document can be compared byte for
// byte with the expected file.
OpzXmlUlaz ulazPrimjera()
{
    OpzXmlUlaz u;
    u.tvrtka = opzTvrtka();
    u.datumi = {d("31.03.2014"), d("30.04.2014")};
    u.redovi = redoviPrimjera();
    u.datum = QDateTime(d("15.04.2014"), QTime(10, 20, 30));
    u.identifikator = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    return u;
}

// The cast to qint64 truncates toward zero, so 30.0 gives "30" and 2.9 gives "2". It prints the
// row number and day count of a computed row.
QString broj(double v)
{
    return QString::number(qint64(v));
}

// Returns an empty array when the file cannot be opened. This is why dokumentKaoOcekivani checks
// that the expected file is not empty.
QByteArray procitaj(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each _data slot builds a table whose columns the slot of the same name reads with QFETCH, by
// column name. QtTest runs that slot once for each row of the table.
class TestOpzLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void predloziRazdoblje_data();
    void predloziRazdoblje();
    void datumiIzvjesca_data();
    void datumiIzvjesca();
    void razdoblje_data();
    void razdoblje();
    void vrijednosti_data();
    void vrijednosti();
    void iznosi_data();
    void iznosi();
    void pdvNeplacenog_data();
    void pdvNeplacenog();
    void dokumentKaoOcekivani();
    void dokumentJeAsciiICrLf();
    void vrijednostIzvanPravilaNistaNeZapisuje_data();
    void vrijednostIzvanPravilaNistaNeZapisuje();
    void neobaveznoIzostavljeno();
    void mapaKojaNePostoji();
    void oznakaPoreznogBroja_data();
    void oznakaPoreznogBroja();
    void redoviIzvjesca_data();
    void redoviIzvjesca();
};

void TestOpzLogic::predloziRazdoblje_data()
{
    QTest::addColumn<QDate>("danas");
    QTest::addColumn<QDate>("izdaniDo");
    QTest::addColumn<QDate>("nenaplaceniDo");
    // The previous dates handed to PredloziRazdoblje. Rows expecting them back check that a day
    // outside every proposal window leaves both dates as they were.
    const QDate staro1 = d("30.09.2013"), staro2 = d("31.10.2013");
    // In January and February 2014 (also on 29.02.2016), the proposal is the last quarter: 31.12.
    // of the year before and 31.01. From 01.03. the old dates stay.
    QTest::newRow("15.01.2014") << d("15.01.2014") << d("31.12.2013") << d("31.01.2014");
    QTest::newRow("28.02.2014") << d("28.02.2014") << d("31.12.2013") << d("31.01.2014");
    QTest::newRow("29.02.2016 leap") << d("29.02.2016") << d("31.12.2015") << d("31.01.2016");
    // April, July and October propose the quarter just ended and the month after it, e.g.
    // 10.10.2014 gives 30.09.2014 and 31.10.2014.
    QTest::newRow("01.04.2014") << d("01.04.2014") << d("31.03.2014") << d("30.04.2014");
    QTest::newRow("31.07.2014") << d("31.07.2014") << d("30.06.2014") << d("31.07.2014");
    QTest::newRow("10.10.2014") << d("10.10.2014") << d("30.09.2014") << d("31.10.2014");
    QTest::newRow("15.06.2014 keeps") << d("15.06.2014") << staro1 << staro2;
    QTest::newRow("01.03.2014 keeps") << d("01.03.2014") << staro1 << staro2;
    QTest::newRow("31.12.2014 keeps") << d("31.12.2014") << staro1 << staro2;
    // The annual form from the report for 2019: January to April propose 31.12. twice.
    QTest::newRow("15.01.2019 last quarter") << d("15.01.2019") << d("31.12.2018") << d("31.01.2019");
    // From 2019 on, a month that would propose a quarter keeps the old dates instead.
    QTest::newRow("15.04.2019 no quarter") << d("15.04.2019") << staro1 << staro2;
    // After 2019, January to April propose the annual form: 31.12. of the previous year in both
    // fields. 30.04.2026 is the last day of that window; 01.05.2026 keeps the old dates.
    QTest::newRow("15.03.2020 annual") << d("15.03.2020") << d("31.12.2019") << d("31.12.2019");
    QTest::newRow("15.01.2026") << d("15.01.2026") << d("31.12.2025") << d("31.12.2025");
    QTest::newRow("30.04.2026") << d("30.04.2026") << d("31.12.2025") << d("31.12.2025");
    QTest::newRow("01.05.2026 keeps") << d("01.05.2026") << staro1 << staro2;
    QTest::newRow("10.10.2026 keeps") << d("10.10.2026") << staro1 << staro2;
}

void TestOpzLogic::predloziRazdoblje()
{
    QFETCH(QDate, danas);
    QFETCH(QDate, izdaniDo);
    QFETCH(QDate, nenaplaceniDo);
    // The second argument holds the previous dates, which the "keeps" rows expect back unchanged.
    const OpzDatumi p = PredloziRazdoblje(danas, {d("30.09.2013"), d("31.10.2013")});
    QCOMPARE(p.izdaniDo, izdaniDo);
    QCOMPARE(p.nenaplaceniDo, nenaplaceniDo);
}

void TestOpzLogic::datumiIzvjesca_data()
{
    QTest::addColumn<QDate>("danas");
    QTest::addColumn<QDate>("izdaniDo");
    QTest::addColumn<bool>("dozvoljen");
    // The function under test returns an optional, and the test turns "no value" into an invalid
    // QDate.
    QTest::addColumn<QDate>("popuna"); // invalid: the second field stays
    // Only quarter ends are accepted as the issue date. 15.03., 31.01. and 30.12. are refused.
    QTest::newRow("15.03. refused") << d("20.04.2014") << d("15.03.2014") << false << QDate();
    QTest::newRow("31.03. fills 30.04.") << d("20.04.2014") << d("31.03.2014") << true << d("30.04.2014");
    QTest::newRow("30.06. fills 31.07.") << d("20.07.2014") << d("30.06.2014") << true << d("31.07.2014");
    QTest::newRow("30.09. fills 31.10.") << d("10.10.2014") << d("30.09.2014") << true << d("31.10.2014");
    QTest::newRow("31.12. of last year in January")
        << d("15.01.2014") << d("31.12.2013") << true << d("31.01.2014");
    QTest::newRow("31.12. of last year in June")
        << d("08.06.2014") << d("31.12.2013") << true << d("31.01.2014");
    // A quarter end of another year, or 31.12. two years back, is accepted but proposes nothing.
    // So acceptance and filling are separate rules.
    QTest::newRow("31.03. of another year") << d("20.04.2014") << d("31.03.2013") << true << QDate();
    QTest::newRow("31.12. too far back") << d("15.01.2014") << d("31.12.2012") << true << QDate();
    QTest::newRow("31.01. is not an issue date") << d("15.01.2014") << d("31.01.2014") << false << QDate();
    QTest::newRow("30.12. refused") << d("15.01.2014") << d("30.12.2013") << false << QDate();
    QTest::newRow("31.12.2018 the last quarter")
        << d("15.01.2019") << d("31.12.2018") << true << d("31.01.2019");
    // Both annual rows fill 31.12. of the same year, whatever today is. 31.12.2019 still fills
    // itself in June 2026.
    QTest::newRow("31.12.2025 annual") << d("15.01.2026") << d("31.12.2025") << true << d("31.12.2025");
    QTest::newRow("31.12.2019 annual in June")
        << d("10.06.2026") << d("31.12.2019") << true << d("31.12.2019");
    // In January 2026, a typed quarter end of 2025 fills nothing. 31.03.2026 typed in April 2026
    // fills 30.04.2026.
    QTest::newRow("31.03.2025 quarter typed") << d("15.01.2026") << d("31.03.2025") << true << QDate();
    QTest::newRow("31.03.2026 quarter typed")
        << d("20.04.2026") << d("31.03.2026") << true << d("30.04.2026");
}

void TestOpzLogic::datumiIzvjesca()
{
    QFETCH(QDate, danas);
    QFETCH(QDate, izdaniDo);
    QFETCH(bool, dozvoljen);
    QFETCH(QDate, popuna);
    // Whether the issue date is accepted depends on that date alone. The filled date also depends
    // on today.
    QCOMPARE(dozvoljenIzdaniDo(izdaniDo), dozvoljen);
    if (dozvoljen) {
        QCOMPARE(popunaNenaplacenogDo(izdaniDo, danas).value_or(QDate()), popuna);
        // The unpaid-up-to date is the month after a quarter, never a quarter's end but 31.12. of the
        // annual form.
        QCOMPARE(dozvoljenNenaplaceniDo(izdaniDo), izdaniDo.day() == 31 && izdaniDo.month() == 12);
    }
    // Every proposed fill must itself pass the unpaid-date rule, so filling never produces a date
    // the form would then refuse.
    if (popuna.isValid())
        QVERIFY(dozvoljenNenaplaceniDo(popuna));
}

void TestOpzLogic::razdoblje_data()
{
    QTest::addColumn<QDate>("izdaniDo");
    QTest::addColumn<QDate>("nenaplaceniDo");
    QTest::addColumn<QString>("od");
    QTest::addColumn<QString>("doDana");
    QTest::addColumn<QString>("vrsta");
    QTest::newRow("31.03.2014") << d("31.03.2014") << d("30.04.2014") << "2014-01-01"
                                << "2014-03-31"
                                << "tromjesečni izvještaj za 1. tromjesečje 2014.";
    QTest::newRow("30.06.2014") << d("30.06.2014") << d("31.07.2014") << "2014-04-01"
                                << "2014-06-30"
                                << "tromjesečni izvještaj za 2. tromjesečje 2014.";
    QTest::newRow("30.09.2014") << d("30.09.2014") << d("31.10.2014") << "2014-07-01"
                                << "2014-09-30"
                                << "tromjesečni izvještaj za 3. tromjesečje 2014.";
    QTest::newRow("31.12.2014 quarter") << d("31.12.2014") << d("31.01.2015") << "2014-10-01"
                                        << "2014-12-31"
                                        << "tromjesečni izvještaj za 4. tromjesečje 2014.";
    // Among the quarter rows, only 2015 makes a 31.12. issue date cover the whole year, 2015-01-01
    // to 2015-12-31. Its type text still says the 4th quarter.
    QTest::newRow("31.12.2015 whole year") << d("31.12.2015") << d("31.01.2016") << "2015-01-01"
                                           << "2015-12-31"
                                           << "tromjesečni izvještaj za 4. tromjesečje 2015.";
    QTest::newRow("31.12.2016 quarter") << d("31.12.2016") << d("31.01.2017") << "2016-10-01"
                                        << "2016-12-31"
                                        << "tromjesečni izvještaj za 4. tromjesečje 2016.";
    // In 2018, 31.12. in both fields is still the 4th quarter. The annual type starts with 2019
    // (see the 2019 and 2025 rows).
    QTest::newRow("31.12.2018 twice: still a quarter") << d("31.12.2018") << d("31.12.2018") << "2018-10-01"
                                                       << "2018-12-31"
                                                       << "tromjesečni izvještaj za 4. tromjesečje 2018.";
    QTest::newRow("31.12.2025 annual") << d("31.12.2025") << d("31.12.2025") << "2025-01-01"
                                       << "2025-12-31"
                                       << "godišnji izvještaj za 2025.";
    QTest::newRow("31.12.2019 annual") << d("31.12.2019") << d("31.12.2019") << "2019-01-01"
                                       << "2019-12-31"
                                       << "godišnji izvještaj za 2019.";
    // The same 31.12.2025 with an unpaid date of 31.01.2026 gives the quarter, not the annual
    // report. So the unpaid date picks between the two.
    QTest::newRow("31.12.2025 quarter typed") << d("31.12.2025") << d("31.01.2026") << "2025-10-01"
                                              << "2025-12-31"
                                              << "tromjesečni izvještaj za 4. tromjesečje 2025.";
    QTest::newRow("31.03.2025 quarter typed") << d("31.03.2025") << d("30.04.2025") << "2025-01-01"
                                              << "2025-03-31"
                                              << "tromjesečni izvještaj za 1. tromjesečje 2025.";
    // A date that is not a quarter end gives no period and an empty type. The document then still
    // holds both elements, just empty: "<DatumOd></DatumOd>".
    QTest::newRow("15.05.2014 none") << d("15.05.2014") << d("31.05.2014") << ""
                                     << ""
                                     << "";
}

void TestOpzLogic::razdoblje()
{
    QFETCH(QDate, izdaniDo);
    QFETCH(QDate, nenaplaceniDo);
    QFETCH(QString, od);
    QFETCH(QString, doDana);
    QFETCH(QString, vrsta);
    const auto r = razdobljeIzvjesca({izdaniDo, nenaplaceniDo});
    // A period is expected exactly when the row gives a start date.
    QCOMPARE(r.has_value(), !od.isEmpty());
    if (r) {
        QCOMPARE(r->od.toString(Qt::ISODate), od);
        QCOMPARE(r->doDana.toString(Qt::ISODate), doDana);
    }
    // vrstaIzvjesca takes the same pair of dates as razdobljeIzvjesca.
    QCOMPARE(vrstaIzvjesca({izdaniDo, nenaplaceniDo}), vrsta);
    // The document writes the same period.
    OpzXmlUlaz u = ulazPrimjera();
    u.datumi = {izdaniDo, nenaplaceniDo};
    // The expected fragment joins the two elements with "\r\n", so the check also fixes their
    // order and the line ending between them.
    const QByteArray doc = opzXmlDokument(u);
    QVERIFY(doc.contains(
        QStringLiteral("<DatumOd>%1</DatumOd>\r\n<DatumDo>%2</DatumDo>").arg(od, doDana).toLatin1()));
}

void TestOpzLogic::vrijednosti_data()
{
    QTest::addColumn<QString>("tekst");
    QTest::addColumn<QString>("xml");
    // A non-ASCII letter becomes a decimal character reference: č gives &#269;.
    QTest::newRow("č") << QStringLiteral("Račun") << "Ra&#269;un";
    QTest::newRow("Obrt Šimić") << QStringLiteral("Obrt Šimić") << "Obrt &#352;imi&#263;";
    QTest::newRow("all ten letters") << QStringLiteral("ĆćČčĐđŠšŽž")
                                     << "&#262;&#263;&#268;&#269;&#272;&#273;&#352;&#353;&#381;&#382;";
    // The five XML special characters become named entities, including the apostrophe as &apos;.
    QTest::newRow("specials") << QStringLiteral("A & B <C> \"D\" 'E'")
                              << "A &amp; B &lt;C&gt; &quot;D&quot; &apos;E&apos;";
    // A reference produced for a letter is not escaped again, while a literal "&" still gets
    // escaped once.
    QTest::newRow("reference never escaped again") << QStringLiteral("č & ž") << "&#269; &amp; &#382;";
    // Text that looks like a reference is ordinary text, so its "&" is escaped to &amp;.
    QTest::newRow("typed reference is text") << QStringLiteral("&#269;") << "&amp;#269;";
    QTest::newRow("other letters") << QStringLiteral("Müller ß €") << "M&#252;ller &#223; &#8364;";
    // A character outside the BMP becomes one reference for the whole code point (128512), not two
    // for a surrogate pair.
    QTest::newRow("outside the BMP") << QStringLiteral("a\U0001F600b") << "a&#128512;b";
    // The tab becomes a single space and the surrounding blanks and CR/LF are dropped. So "
    // Ime\tPrezime\r\n " gives "Ime Prezime".
    QTest::newRow("controls and blanks") << QStringLiteral("  Ime\tPrezime\r\n ") << "Ime Prezime";
}

void TestOpzLogic::vrijednosti()
{
    QFETCH(QString, tekst);
    QFETCH(QString, xml);
    QCOMPARE(xmlVrijednost(tekst), xml);
}

void TestOpzLogic::iznosi_data()
{
    QTest::addColumn<double>("iznos");
    // Amounts go to whole cents with uCente, and iznosXml writes them with a point and two
    // decimals, without grouping.
    QTest::addColumn<QString>("xml");
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("below one") << 0.5 << "0.50";
    QTest::newRow("no grouping") << 1234567.8 << "1234567.80";
    // Exact halves round away from zero: 0.125 gives 0.13 and -0.125 gives -0.13.
    QTest::newRow("half away from zero") << 0.125 << "0.13";
    // The double nearest 2.675 is slightly below it, so rounding to cents gives 2.67.
    QTest::newRow("2.675 stored below") << 2.675 << "2.67";
    QTest::newRow("negative") << -0.125 << "-0.13";
    // -0.001 rounds to zero cents and is written without a minus sign.
    QTest::newRow("tiny negative is zero") << -0.001 << "0.00";
    // Thirteen integer digits plus two decimals still come out exact.
    QTest::newRow("15 digits") << 9999999999999.99 << "9999999999999.99";
}

void TestOpzLogic::iznosi()
{
    QFETCH(double, iznos);
    QFETCH(QString, xml);
    QCOMPARE(iznosXml(uCente(iznos)), xml);
}

void TestOpzLogic::pdvNeplacenog_data()
{
    QTest::addColumn<double>("neplaceno");
    QTest::addColumn<double>("ukupno");
    QTest::addColumn<double>("pdv");
    QTest::addColumn<QString>("udio");
    // The VAT share is VAT times unpaid over total: 240 * 600 / 1200 = 120.00.
    QTest::newRow("600/1200/240") << 600.0 << 1200.0 << 240.0 << "120.00";
    QTest::newRow("nothing paid") << 1250.0 << 1250.0 << 250.0 << "250.00";
    // 25 * 100 / 300 = 8.333…, written as 8.33.
    QTest::newRow("rounded") << 100.0 << 300.0 << 25.0 << "8.33";
    // A total of zero gives a share of 0.00.
    QTest::newRow("total zero") << 0.0 << 0.0 << 0.0 << "0.00";
}

void TestOpzLogic::pdvNeplacenog()
{
    QFETCH(double, neplaceno);
    QFETCH(double, ukupno);
    QFETCH(double, pdv);
    QFETCH(QString, udio);
    // The sums are held in cents, so each amount goes through uCente before pdvNeplacenog is
    // computed.
    OpzSume s;
    s.neplIznos = uCente(neplaceno);
    s.ukIznos = uCente(ukupno);
    s.pdv = uCente(pdv);
    QCOMPARE(iznosXml(s.pdvNeplacenog()), udio);

    // The document's last total is the same share.
    OpzXmlUlaz u = ulazPrimjera();
    u.redovi.clear();
    // With a total of zero no row is added, so the document's total comes from an empty list.
    if (ukupno != 0) {
        // One row is built so that its sums match the table row. Its amount is total minus VAT and
        // its paid part is total minus unpaid. For 600/1200/240 that gives amount 960, VAT 240,
        // paid 600.
        OpzStatRed r =
            opzRed(QStringLiteral("12345678903"), QStringLiteral("Kupac"), 1, QStringLiteral("1/1/1"),
                   d("10.01.2014"), d("10.02.2014"), 79, ukupno - pdv, pdv, ukupno - neplaceno);
        u.redovi << r;
    }
    // The last total of the document must be the same share as pdvNeplacenog gives.
    QVERIFY(opzXmlDokument(u).contains("<OPZUkupanIznosPdv>" + udio.toLatin1() + "</OPZUkupanIznosPdv>"));
}

void TestOpzLogic::dokumentKaoOcekivani()
{
    QTemporaryDir dir;
    // The file name matches the expected file under the fixtures directory.
    const QString path = dir.filePath(QStringLiteral("OPZ-1-31.03.2014.xml"));
    GenerirajOPZXml(path, ulazPrimjera());
    const QByteArray written = procitaj(path);
    const QByteArray expected = procitaj(QStringLiteral(TARVEL_FIXTURES "/opz/OPZ-1-31.03.2014.xml"));
    QVERIFY(!expected.isEmpty());
    // Splitting on '\n' leaves each '\r' at the end of its line, so a wrong line ending also shows
    // up as a differing line.
    const QList<QByteArray> w = written.split('\n'), e = expected.split('\n');
    // Lines are compared up to the shorter file, so a mismatch is reported with its line number
    // before the line counts are compared.
    for (int i = 0; i < qMin(w.size(), e.size()); ++i)
        QVERIFY2(w[i] == e[i], qPrintable(QStringLiteral("line %1: %2 instead of %3")
                                              .arg(i + 1)
                                              .arg(QString::fromLatin1(w[i]), QString::fromLatin1(e[i]))));
    QCOMPARE(w.size(), e.size());

    QString err;
    // xmllint returns 0 on success. The first run checks only well-formedness, the second checks
    // against the form's schema.
    QCOMPARE(xmllint({QStringLiteral("--noout"), path}, &err), 0);
    QVERIFY2(xmllint({QStringLiteral("--noout"), QStringLiteral("--schema"), opzSchema(), path}, &err) == 0,
             qPrintable(err));
}

void TestOpzLogic::dokumentJeAsciiICrLf()
{
    OpzXmlUlaz u = ulazPrimjera();
    // The name mixes Croatian letters, a letter outside Croatian (Ω) and all the specials except
    // the apostrophe. The invoice number below also gets letters and specials.
    u.tvrtka.naziv = QStringLiteral("Ćevabdžinica \"Žuta\" <Đ> & Ω");
    u.redovi[0].brojDok = QStringLiteral("7/Đ&<1>");
    const QByteArray doc = opzXmlDokument(u);
    // Every byte must be ASCII. Each LF must have a CR right before it, and each CR an LF right
    // after it, so no bare line end of either kind gets through.
    for (int i = 0; i < doc.size(); ++i) {
        QVERIFY2(uchar(doc[i]) < 0x80, qPrintable(QStringLiteral("byte %1").arg(i)));
        if (doc[i] == '\n')
            QVERIFY2(i > 0 && doc[i - 1] == '\r', qPrintable(QStringLiteral("bare LF at %1").arg(i)));
        if (doc[i] == '\r')
            QVERIFY(i + 1 < doc.size() && doc[i + 1] == '\n');
    }
    QVERIFY(doc.endsWith("</ObrazacOPZ>\r\n"));
    // Ω, which is not one of the ten Croatian letters, also becomes a reference: &#937;.
    QVERIFY(doc.contains(
        "<Naziv>&#262;evabd&#382;inica &quot;&#381;uta&quot; &lt;&#272;&gt; &amp; &#937;</Naziv>"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    GenerirajOPZXml(path, u);
    QString err;
    QVERIFY2(xmllint({QStringLiteral("--noout"), QStringLiteral("--schema"), opzSchema(), path}, &err) == 0,
             qPrintable(err));
}

// Each case breaks exactly one rule in the otherwise valid sample. The message names the
// customer's tax number, the invoice number and the row's R.B. where a row is involved.
void TestOpzLogic::vrijednostIzvanPravilaNistaNeZapisuje_data()
{
    QTest::addColumn<int>("slucaj");
    QTest::addColumn<QString>("poruka");
    QTest::newRow("negative unpaid part")
        << 0 << "Kupac 12345678903, račun 1/P1/1 (R.B. 1): neplaćeni dio je negativan (-20.00)";
    QTest::newRow("kind 4")
        << 1 << "Kupac DE123456789, račun 4/P1/1 (R.B. 1): oznaka poreznog broja mora biti 1, 2 ili 3";
    QTest::newRow("customer not in the register")
        << 2 << "Kupac 55555555551, račun 6/P1/1 (R.B. 4): kupca nema u evidenciji kupaca";
    QTest::newRow("one-character invoice number")
        << 3 << "Kupac 12345678903, račun 7 (R.B. 3): broj računa mora imati od 2 do 128 znakova";
    QTest::newRow("negative days")
        << 4 << "račun 3/P1/1 (R.B. 3): broj dana kašnjenja mora biti cijeli broj, 0 ili veći";
    QTest::newRow("no company name") << 5 << "Podaci tvrtke: Naziv tvrtke mora imati od 2 do 128 znakova";
    QTest::newRow("not a quarter") << 6 << "Datum \"računi izdani do:\" nije zadnji dan tromjesečja";
    QTest::newRow("no invoice date") << 7 << "račun 6/P1/1 (R.B. 4): datum računa nije upisan";
}

void TestOpzLogic::vrijednostIzvanPravilaNistaNeZapisuje()
{
    QFETCH(int, slucaj);
    QFETCH(QString, poruka);
    OpzXmlUlaz u = ulazPrimjera();
    switch (slucaj) {
    case 0:
        // Row 0 totals 1000 + 250 = 1250, so paying 1270 leaves -20, printed as -20.00.
        u.redovi[0].plIznos = 1270;
        u.redovi[0].neplIznos = -20;
        break;
    case 1:
        u.redovi[1].vk = QStringLiteral("4");
        break;
    case 2:
        // A customer without a name is reported as missing from the customer register.
        u.redovi[3].nazivKupca.clear();
        break;
    case 3:
        // "7" has one character, below the 2 to 128 allowed for an invoice number.
        u.redovi[2].brojDok = QStringLiteral("7");
        break;
    case 4:
        u.redovi[2].brDana = -3;
        break;
    case 5:
        // A single blank fails the 2 to 128 character rule for the company name.
        u.tvrtka.naziv = QStringLiteral(" ");
        break;
    case 6:
        // 15.03.2014 is not a quarter end, so the issue date is refused.
        u.datumi.izdaniDo = d("15.03.2014");
        break;
    case 7:
        // An invalid date counts as a date that was not entered.
        u.redovi[3].datDokum = QDate();
        break;
    }
    // provjeriOpzXml returns one message per broken rule, so exactly one is expected here.
    const QStringList greske = provjeriOpzXml(u);
    QCOMPARE(greske.size(), 1);
    QVERIFY2(greske[0].contains(poruka), qPrintable(greske[0]));

    // The file under the chosen name stays as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("OPZ.xml"));
    {
        // A file with known content is written first, so the test can show that a refused input
        // neither overwrites nor removes it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("prijasnji");
    }
    // GenerirajOPZXml throws TarvelError, with a fixed prefix followed by the check's message.
    // Reaching the next line means the file was written.
    try {
        GenerirajOPZXml(path, u);
        QFAIL("written");
    } catch (const TarvelError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("XML obrazac OPZ-STAT-1 nije kreiran")));
        QVERIFY2(e.message().contains(poruka), qPrintable(e.message()));
    }
    QCOMPARE(procitaj(path), QByteArray("prijasnji"));
    // The directory still holds only the old file, so no temporary or partial file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // The form's schema refuses the same document, so the check and the schema agree.
    const QString unchecked = dir.filePath(QStringLiteral("unchecked.xml"));
    QFile f(unchecked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // opzXmlDokument returns the bytes without running the check, which lets the unchecked
    // document reach the schema.
    f.write(opzXmlDokument(u));
    f.close();
    // A non-zero xmllint exit code means the schema rejected the document.
    QVERIFY(xmllint({QStringLiteral("--noout"), QStringLiteral("--schema"), opzSchema(), unchecked}) != 0);
}

void TestOpzLogic::neobaveznoIzostavljeno()
{
    OpzXmlUlaz u = ulazPrimjera();
    // An e-mail of blanks counts as empty, like the cleared fields.
    u.tvrtka.email = QStringLiteral("  ");
    u.tvrtka.tel.clear();
    u.tvrtka.fax.clear();
    u.tvrtka.kBr.clear();
    const QByteArray doc = opzXmlDokument(u);
    // Empty optional fields are left out entirely, not written as empty elements. kBr is written
    // as <Broj>.
    for (const char* name : {"<Email>", "<Telefon>", "<Fax>", "<Broj>"})
        QVERIFY2(!doc.contains(name), name);
    // With no e-mail, phone or fax, IzvjesceSastavio closes right after the surname.
    QVERIFY(doc.contains("<Prezime>&#352;imi&#263;</Prezime>\r\n</IzvjesceSastavio>"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    GenerirajOPZXml(path, u);
    QString err;
    QVERIFY2(xmllint({QStringLiteral("--noout"), QStringLiteral("--schema"), opzSchema(), path}, &err) == 0,
             qPrintable(err));
}

void TestOpzLogic::mapaKojaNePostoji()
{
    QTemporaryDir dir;
    // The subdirectory "nema" does not exist, and GenerirajOPZXml does not create it. The call
    // fails with the write error and no file appears.
    const QString path = dir.filePath(QStringLiteral("nema/OPZ.xml"));
    try {
        GenerirajOPZXml(path, ulazPrimjera());
        QFAIL("written");
    } catch (const TarvelError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("XML obrazac se ne može zapisati u datoteku")),
                 qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(path));
}

void TestOpzLogic::oznakaPoreznogBroja_data()
{
    QTest::addColumn<QString>("porBroj");
    QTest::addColumn<QString>("vk");
    // A number starting with an EU country prefix gets kind 2. The prefixes here are HR, DE, AT,
    // SI and GB.
    QTest::newRow("HR") << "HR12345678901"
                        << "2";
    QTest::newRow("DE") << "DE123456789"
                        << "2";
    QTest::newRow("OIB") << "12345678903"
                         << "1";
    // Blanks anywhere are ignored, even between the prefix letters, and lower case counts: " A T
    // U12345678" and "si…" both give 2.
    QTest::newRow("blanks first") << " A T U12345678"
                                  << "2";
    QTest::newRow("lower case") << "si12345678"
                                << "2";
    // An OIB, a prefix outside the list (CH) or an empty number gives kind 1.
    QTest::newRow("outside the EU") << "CH123456789"
                                    << "1";
    QTest::newRow("GB as listed") << "GB123456789"
                                  << "2";
    QTest::newRow("empty") << ""
                           << "1";
}

void TestOpzLogic::oznakaPoreznogBroja()
{
    QFETCH(QString, porBroj);
    QFETCH(QString, vk);
    QCOMPARE(OznakaPoreznogBroja(porBroj), vk);
}

void TestOpzLogic::redoviIzvjesca_data()
{
    // Charges "POR;DOK;DAT_DOSP;POTRAZUJE" in the selection's order; payments "POR;DOK;DUGUJE" up to D2;
    // rows "POR;RBR;DOK;BRDANA;PLIZNOS;NEPLIZNOS" (PLIZNOS empty: no payments).
    QTest::addColumn<QStringList>("zaduzenja");
    QTest::addColumn<QStringList>("uplate");
    QTest::addColumn<QStringList>("redovi");
    // Days are counted from the due date to the unpaid-up-to date 30.04.2014: 31.03. gives 30,
    // 01.03. gives 60, 01.04. gives 29.
    QTest::newRow("unpaid, 30 days") << QStringList{"A;1;31.03.2014;100"} << QStringList{}
                                     << QStringList{"A;1;1;30;;100.00"};
    QTest::newRow("paid by D2 not listed")
        << QStringList{"A;1;01.03.2014;100"} << QStringList{"A;1;100"} << QStringList{};
    QTest::newRow("partly paid") << QStringList{"A;1;01.03.2014;1250"} << QStringList{"A;1;500"}
                                 << QStringList{"A;1;1;60;500.00;750.00"};
    // RBR is the charge's place among its customer's charges. It stays 3 even after the paid
    // charge 2 drops out.
    QTest::newRow("RBR 1 and 3") << QStringList{"A;1;01.03.2014;100", "A;2;02.03.2014;200",
                                                "A;3;03.03.2014;300"}
                                 << QStringList{"A;2;200"}
                                 << QStringList{"A;1;1;60;;100.00", "A;3;3;58;;300.00"};
    QTest::newRow("RBR restarts per customer")
        << QStringList{"A;1;01.03.2014;100", "B;1;01.03.2014;100", "B;2;01.04.2014;100"} << QStringList{}
        << QStringList{"A;1;1;60;;100.00", "B;1;1;60;;100.00", "B;2;2;29;;100.00"};
    // Overpaying document 1 (130 against 125) does not reduce document 2, which stays unpaid at
    // 50.
    QTest::newRow("overpaid gives no row") << QStringList{"A;1;01.03.2014;125", "A;2;01.03.2014;50"}
                                           << QStringList{"A;1;130"} << QStringList{"A;2;2;60;;50.00"};
    // A charge and its reversal add up to zero, so they give no row, with or without a payment on
    // that document.
    QTest::newRow("reversed gives no row")
        << QStringList{"A;5;03.03.2014;750", "A;5;03.03.2014;-750"} << QStringList{} << QStringList{};
    QTest::newRow("reversed and paid gives no row")
        << QStringList{"A;5;03.03.2014;750", "A;5;03.03.2014;-750"} << QStringList{"A;5;750"}
        << QStringList{};
    // A payment for a document with no charge (9) is ignored.
    QTest::newRow("payment without charge")
        << QStringList{"A;1;01.03.2014;100"} << QStringList{"A;9;40"} << QStringList{"A;1;1;60;;100.00"};
    // Each charge row of document 7 gets the document's whole payment of 50: 300 - 50 = 250 and
    // 100 - 50 = 50. RBR 1 and 2 keep the charge order.
    QTest::newRow("two charge rows, the document's payments on each")
        << QStringList{"A;7;01.03.2014;300", "A;7;01.03.2014;100"} << QStringList{"A;7;50"}
        << QStringList{"A;1;7;60;50.00;250.00", "A;2;7;60;50.00;50.00"};
    // A remaining cent still gives a row: 100 - 99.99 = 0.01.
    QTest::newRow("cent remainder kept") << QStringList{"A;1;01.03.2014;100"} << QStringList{"A;1;99.99"}
                                         << QStringList{"A;1;1;60;99.99;0.01"};
    // 100 - 99.996 = 0.004, below half a cent, so it rounds to zero and no row is written.
    QTest::newRow("below half a cent settles")
        << QStringList{"A;1;01.03.2014;100"} << QStringList{"A;1;99.996"} << QStringList{};
}

void TestOpzLogic::redoviIzvjesca()
{
    QFETCH(QStringList, zaduzenja);
    QFETCH(QStringList, uplate);
    QFETCH(QStringList, redovi);
    QVector<OpzZaduzenje> z;
    for (const QString& t : zaduzenja) {
        const QStringList f = t.split(QLatin1Char(';'));
        OpzZaduzenje c;
        c.porBroj = f[0];
        c.brojDok = f[1];
        c.datDosp = d(qPrintable(f[2]));
        // The document date is put 30 days before the due date, because the table gives only the
        // due date.
        c.datDokum = c.datDosp.addDays(-30);
        c.potrazuje = f[3].toDouble();
        // A fifth of the charge is taken as VAT, so a charge of 100 splits into 80 plus 20 VAT.
        c.pdv = c.potrazuje / 5;
        c.iznos = c.potrazuje - c.pdv;
        z << c;
    }
    OpzUplate u;
    for (const QString& t : uplate) {
        const QStringList f = t.split(QLatin1Char(';'));
        // Payments are summed per pair of tax number and document. Two entries for the same
        // document add up.
        u[{f[0], f[1]}] += f[2].toDouble();
    }
    QStringList got;
    // The rows are computed for an issue date of 31.03.2014 and an unpaid date of 30.04.2014.
    for (const OpzStatRed& r : izracunajOpzRedove(z, u, {d("31.03.2014"), d("30.04.2014")})) {
        got << QStringList{r.porBroj,
                           broj(r.rbr),
                           r.brojDok,
                           broj(r.brDana),
                           r.plIznos ? iznosXml(uCente(*r.plIznos)) : QString(),
                           iznosXml(uCente(r.neplIznos))}
                   .join(QLatin1Char(';'));
        // The tax numbers "A" and "B" carry no country prefix, so every computed row gets kind 1.
        QCOMPARE(r.vk, QStringLiteral("1"));
    }
    QCOMPARE(got, redovi);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestOpzLogic)
#include "tst_opzlogic.moc"
