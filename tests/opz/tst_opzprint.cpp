// The printed OPZ-STAT-1 form, read from its prepared pages.
#include "opzfixture.h"
#include "reports/layouts/ispisopz.h"

#include <QTest>

using namespace tarvel;
using namespace tarvel::reports;
using data::OpzStatRed;

namespace {

// Parses "dd.MM.yyyy" text; text that does not match gives an invalid QDate.
QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// Builds a row with fixed dates and 80 days. The invoice number comes from the row number, e.g.
// rbr 3 gives "3/P1/1".
OpzStatRed red(const QString& oib, const QString& naziv, double rbr, double iznos, double pdv,
               std::optional<double> placeno = std::nullopt)
{
    return opzRed(oib, naziv, rbr, QStringLiteral("%1/P1/1").arg(rbr), d("10.01.2014"), d("09.02.2014"), 80,
                  iznos, pdv, placeno);
}

// Fills the print data for the first quarter of 2014. The extra "a" in kBrD shows up at the end of
// the address line, and danas prints as the date in section IV.
OpzIspisPodaci podaci(const QVector<OpzStatRed>& redovi, const QString& operater = QStringLiteral("Ana Anić"))
{
    OpzIspisPodaci p;
    p.tvrtka = opzTvrtka();
    p.tvrtka.kBrD = QStringLiteral("a");
    p.datumi = {d("31.03.2014"), d("30.04.2014")};
    p.redovi = redovi;
    p.operater = operater;
    p.danas = d("15.04.2014");
    return p;
}

// Collects the texts of every prepared item with the given name, in the order findAll returns
// them.
QStringList texts(const PreparedReport& r, const QString& name)
{
    QStringList out;
    for (const PreparedItem* i : r.findAll(name))
        out << i->text;
    return out;
}

} // namespace

class TestOpzPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void naslovIPodaciObveznika();
    void imeKupca_data();
    void imeKupca();
    void crtaIzmeduKupaca();
    void zbrojeviISekcijaIII_data();
    void zbrojeviISekcijaIII();
    void operater_data();
    void operater();
};

void TestOpzPrint::naslovIPodaciObveznika()
{
    TIspisOPZReport layout(podaci({red("12345678903", "Kupac", 1, 100, 25)}));
    const PreparedReport r = layout.prepare();
    QCOMPARE(r.pageCount(), 1);
    // One landscape page, 297 by 210.
    QCOMPARE(r.pages[0].size(), QSizeF(297, 210));
    const PreparedPage& p = r.pages[0];
    QVERIFY(p.containsText(QStringLiteral("STATISTIČKO IZVJEŠĆE")));
    QVERIFY(p.containsText(QStringLiteral("OPZ-STAT-1")));
    QCOMPARE(texts(r, "naDan"),
             QStringList{
                 "O DOSPJELIM, A NENAPLAĆENIM RAČUNIMA NA DAN 31.03.2014 KOJI NISU NAPLAĆENI DO 30.04.2014"});
    QCOMPARE(texts(r, "tvrtka"), QStringList{"Obrt Šimić & sin"});
    QCOMPARE(texts(r, "oib"), QStringList{"12345678903"});
    QCOMPARE(texts(r, "adresa"), QStringList{"Čakovec Ulica kralja Tomislava 12 a"});
    for (const char* s :
         {"I. PODACI O POREZNOM OBVEZNIKU / PODNOSITELJU IZVJEŠĆA",
          "II. PODACI O DOSPJELIM, A NENAPLAĆENIM RAČUNIMA KOJI SU IZDANI SUKLADNO ODREDBAMA ZAKONA "
          "O PDV-U",
          "III. PODACI O UKUPNO DOSPJELIM A NENAPLAĆENIM RAČUNIMA KOJI SU IZDANI SUKLADNO "
          "ODREDBAMA OPZ-a",
          "IV. Datum:", "15.04.2014", "V. Obračun sastavio ( ime i prezime )",
          "VI. Vlastoručni potpis:", "BROJ DANA KAŠNJENJA U PLAĆANJU", "12 ( 10+11 )", "14 ( 12-13 )"})
        QVERIFY2(p.containsText(QString::fromUtf8(s)), s);
    // The fourteen numbered columns do not overlap.
    const auto nums = r.findAll(QStringLiteral("stupac0"));
    QCOMPARE(int(nums.size()), 1);
    // Compares each numbered column with the next, from stupac0 to stupac12. A column may end at
    // most 0.01 past the start of the next.
    for (int i = 0; i < 12; ++i) {
        const auto a = r.findAll(QStringLiteral("stupac") + QString::number(i)).front()->rect;
        const auto b = r.findAll(QStringLiteral("stupac") + QString::number(i + 1)).front()->rect;
        QVERIFY(a.right() <= b.left() + 0.01);
    }
}

void TestOpzPrint::imeKupca_data()
{
    // RBR values of one customer's rows; where its name prints: "-" nowhere, a row number (1-based),
    // or "total".
    QTest::addColumn<QList<int>>("rbr");
    QTest::addColumn<QString>("gdje");
    QTest::newRow("single row: in the total") << QList<int>{1} << "total";
    QTest::newRow("RBR 1, 2, 3: on the second row") << QList<int>{1, 2, 3} << "2";
    QTest::newRow("RBR 1 and 3: on the second row") << QList<int>{1, 3} << "2";
    QTest::newRow("only RBR 3 left: in the total") << QList<int>{3} << "total";
    QTest::newRow("RBR 2 and 4: on the second row") << QList<int>{2, 4} << "2";
}

// Customer 1 has a single row. The rows given in rbr all belong to customer 2.
void TestOpzPrint::imeKupca()
{
    QFETCH(QList<int>, rbr);
    QFETCH(QString, gdje);
    QVector<OpzStatRed> redovi;
    redovi << red("11111111111", "Prvi kupac", 1, 10, 2.5);
    for (int n : rbr)
        redovi << red("22222222222", "Drugi kupac d.o.o.", n, 100, 25);
    TIspisOPZReport layout(podaci(redovi));
    const PreparedReport r = layout.prepare();

    // The first customer (one row) has its name in its total; the tax number and the customer
    // number stand on the first row of each customer only.
    QCOMPARE(texts(r, "porBroj"), (QStringList{"11111111111", "22222222222"}));
    QCOMPARE(texts(r, "rb"), (QStringList{"1", "2"}));
    QCOMPARE(texts(r, "vk"), (QStringList{"1", "1"}));
    const QStringList uRedu = texts(r, "imeURedu");
    const QStringList uUkupno = texts(r, "imeUkupno");
    // A row is prepared for every row of every customer, even where its name field is empty.
    QCOMPARE(uRedu.size(), 1 + rbr.size());
    QCOMPARE(uUkupno.size(), 2);
    QCOMPARE(uUkupno[0], QStringLiteral("Prvi kupac"));
    for (int i = 0; i < rbr.size(); ++i)
        QCOMPARE(uRedu[1 + i],
                 gdje == QString::number(i + 1) ? QStringLiteral("Drugi kupac d.o.o.") : QString());
    // The name stands either on one row or in the total, never in both places.
    QCOMPARE(uUkupno[1], gdje == QLatin1String("total") ? QStringLiteral("Drugi kupac d.o.o.") : QString());
    QStringList rbrTexts;
    for (int n : rbr)
        rbrTexts << QString::number(n);
    // The rbr column prints the given RBR values as they are, gaps included, e.g. 2 and 4.
    QCOMPARE(texts(r, "rbr").mid(1), rbrTexts);
}

void TestOpzPrint::crtaIzmeduKupaca()
{
    // Four rows of three customers. Customer B has two rows, so a line is expected at each change
    // of customer and none within B.
    const QVector<OpzStatRed> redovi{red("11111111111", "A", 1, 10, 2), red("22222222222", "B", 1, 10, 2),
                                     red("22222222222", "B", 2, 10, 2), red("33333333333", "C", 1, 10, 2)};
    TIspisOPZReport layout(podaci(redovi));
    const PreparedReport r = layout.prepare();
    int crte = 0;
    for (const PreparedItem& i : r.pages[0].items)
        if (i.band == BandType::GroupHeader && i.kind == PreparedItem::Kind::Line)
            ++crte;
    // Two lines for three customers: one between A and B, one between B and C, none before the
    // first customer.
    QCOMPARE(crte, 2);
}

void TestOpzPrint::zbrojeviISekcijaIII_data()
{
    QTest::addColumn<QVector<OpzStatRed>>("redovi");
    QTest::addColumn<QString>("neplaceno");
    QTest::addColumn<QString>("pdv");
    // A totals 800 + 200 = 1000 with 600 paid, leaving 400 unpaid. B leaves 200 unpaid. That makes
    // 600 unpaid of 1200, and 240 * 600 / 1200 = 120 of VAT.
    QTest::newRow("600/1200/240") << QVector<OpzStatRed>{red("11111111111", "A", 1, 800, 200, 600.0),
                                                         red("22222222222", "B", 1, 160, 40)}
                                  << "600,00"
                                  << "120,00";
    // The print uses a decimal comma and dot grouping, so 1250 prints as "1.250,00".
    QTest::newRow("nothing paid") << QVector<OpzStatRed>{red("11111111111", "A", 1, 1000, 250)} << "1.250,00"
                                  << "250,00";
    QTest::newRow("total with VAT zero") << QVector<OpzStatRed>{red("11111111111", "A", 1, 0, 0)} << "0,00"
                                         << "0,00";
}

void TestOpzPrint::zbrojeviISekcijaIII()
{
    QFETCH(QVector<OpzStatRed>, redovi);
    QFETCH(QString, neplaceno);
    QFETCH(QString, pdv);
    TIspisOPZReport layout(podaci(redovi));
    const PreparedReport r = layout.prepare();
    QCOMPARE(texts(r, "iiiUkupno"), QStringList{neplaceno});
    QCOMPARE(texts(r, "ukupnoNEPLIZNOS"), QStringList{neplaceno});
    QCOMPARE(texts(r, "iiiPdv"), QStringList{pdv});
    // Each customer here has one row, so the number of customer totals equals the number of rows.
    QCOMPARE(texts(r, "kupacNEPLIZNOS").size(), redovi.size());
    // With one row per customer, the first customer's total equals its only row's amount.
    QCOMPARE(texts(r, "kupacUKIZNOS")[0], texts(r, "UKIZNOS")[0]);
}

void TestOpzPrint::operater_data()
{
    QTest::addColumn<QString>("operater");
    QTest::addColumn<QString>("ispis");
    QTest::newRow("signed in") << "Ana Anić"
                               << "Ana Anić";
    // With no operator, a prompt is printed in the operator field instead of a name.
    QTest::newRow("nobody") << ""
                            << "Molim prijavite operatera !";
}

void TestOpzPrint::operater()
{
    QFETCH(QString, operater);
    QFETCH(QString, ispis);
    TIspisOPZReport layout(podaci({red("11111111111", "A", 1, 10, 2)}, operater));
    QCOMPARE(texts(layout.prepare(), "operater"), QStringList{ispis});
}

// QTEST_MAIN sets up a full application object.
QTEST_MAIN(TestOpzPrint)
#include "tst_opzprint.moc"
