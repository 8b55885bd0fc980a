// Claims by customer and the invoicing charts, computed from a small ledger through the ledger's one
// sums computation: the open items in OTVORENE, the customers list with its classes of lateness, and
// the sums by day and by month.
#include "core/clock.h"
#include "data/journal.h"
#include "data/store.h"
#include "partyfixture.h"
#include "receivables/dnevnik.h"
#include "receivables/otvorene.h"

#include <QtTest>
#include <cmath>

using namespace tarvel;
using namespace tarvel::receivables;

namespace {

// "VK POR_BROJ DAT_DOKUM DAT_DOSP BROJ_DOK POTRAZUJE DUGUJE", entries separated by ';', a '-' for
// an empty due date. IZNOS is 80 % and PDV 20 % of POTRAZUJE.
void fill(PartyDb& db, const QString& ledger)
{
    // Entries are split on ';' with empty parts skipped, so a trailing ';', or one where two
    // string pieces join, adds no row.
    for (const QString& e : ledger.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // simplified() trims and collapses whitespace, so the space after each ';' does not make
        // an empty first field and the split yields the seven fields.
        const QStringList f = e.simplified().split(QLatin1Char(' '));
        QVERIFY2(f.size() == 7, qPrintable(e));
        const double potrazuje = f[5].toDouble();
        // The document date fills both DAT_KNJIZ and DAT_DOKUM; POTRAZUJE 100, for example, stores
        // IZNOS 80 and PDV 20, which the sums show as osnovica and pdv.
        db.addRow(QStringLiteral("PROMETNA"),
                  {{QStringLiteral("VK"), f[0]},
                   {QStringLiteral("POR_BROJ"), f[1]},
                   {QStringLiteral("DAT_KNJIZ"), QDate::fromString(f[2], Qt::ISODate)},
                   {QStringLiteral("DAT_DOKUM"), QDate::fromString(f[2], Qt::ISODate)},
                   {QStringLiteral("DAT_DOSP"),
                    f[3] == QLatin1String("-") ? QVariant() : QVariant(QDate::fromString(f[3], Qt::ISODate))},
                   {QStringLiteral("BROJ_DOK"), f[4]},
                   {QStringLiteral("POTRAZUJE"), potrazuje},
                   {QStringLiteral("DUGUJE"), f[6].toDouble()},
                   {QStringLiteral("IZNOS"), potrazuje * 0.8},
                   {QStringLiteral("PDV"), potrazuje * 0.2}});
    }
}

// Formats an item in the order of the expected rows. arg(s.vk, s.porBroj) fills %1 and %2 at once,
// and each later single arg fills the lowest placeholder still left, so the numbers land in %3 to
// %8 in turn.
QString text(const OtvorenaStavka& s)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(s.vk, s.porBroj)
        .arg(s.rbr)
        .arg(s.brojDok)
        .arg(s.ukIznos)
        .arg(s.plIznos)
        .arg(s.neplIznos)
        .arg(s.brDana);
}

} // namespace

class TestOtvorene : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The clock is fixed before every row so day counts repeat exactly. Due 10.01.2024 gives 21
    // days to the end of January, 29 in February of the leap year and 15 in March: 65 in all.
    // cleanup clears the fixed time.
    void init() { Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 0))); }
    void cleanup() { Clock::setFixed({}); }
    void openItems_data();
    void openItems();
    void customersAndLateness();
    void vrsta_data();
    void vrsta();
    void sums_data();
    void sums();
};

void TestOtvorene::openItems_data()
{
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<QString>("oib");
    QTest::addColumn<QDate>("dokumDo");
    QTest::addColumn<QDate>("dospDo");
    QTest::addColumn<QStringList>("rows"); // VK POR_BROJ RBR BROJ_DOK UKIZNOS PLIZNOS NEPLIZNOS BRDANA
    // A null QDate leaves that bound unset.
    const QDate none;
    // A charge of 100 due 10.01. and a payment of 40 on 20.01., both under document R1, serve the
    // next three rows.
    const QString partly = "Z 12345678901 2024-01-02 2024-01-10 R1 100 0; N 12345678901 2024-01-20 - R1 0 40";
    // With the upper due bound 31.01. the days run to that bound, 21, instead of to today.
    QTest::newRow("100 due 10.01. with 40 paid, days to 31.01.")
        << partly << "" << none << QDate(2024, 1, 31) << QStringList{"1 12345678901 1 R1 100 40 60 21"};
    QTest::newRow("days to today without an upper due bound")
        << partly << "" << none << none << QStringList{"1 12345678901 1 R1 100 40 60 65"};
    // The payment is dated 20.01., after the document bound 15.01., so PLIZNOS stays 0 and
    // NEPLIZNOS is the full 100, while the days still run to today.
    QTest::newRow("payment after the upper document bound does not count")
        << partly << "" << QDate(2024, 1, 15) << none << QStringList{"1 12345678901 1 R1 100 0 100 65"};
    // R1 is settled and leaves no row, yet R2 keeps RBR 2, so the numbering counts settled items
    // too; R2 due 10.02. is 19 + 15 = 34 days late.
    QTest::newRow("fully paid leaves no row, the next keeps RBR 2")
        << "Z 12345678901 2024-01-02 2024-01-10 R1 100 0; N 12345678901 2024-01-20 - R1 0 100;"
           "Z 12345678901 2024-01-05 2024-02-10 R2 50 0"
        << "" << none << none << QStringList{"1 12345678901 2 R2 50 0 50 34"};
    // Rows come grouped by customer in ascending OIB order and are numbered by due date within
    // each. A1 due 01.01. is 1 (74 days), A2 due 01.02. is 2 (43); for the other customer B2 due
    // 15.01. is 1 (60), B1 due 01.03. is 2 (14).
    QTest::newRow("RBR by due date, restarting for each customer")
        << "Z 22222222222 2024-01-01 2024-03-01 B1 10 0; Z 11111111111 2024-01-01 2024-02-01 A2 20 0;"
           "Z 11111111111 2024-01-01 2024-01-01 A1 30 0; Z 22222222222 2024-01-01 2024-01-15 B2 40 0"
        << "" << none << none
        << QStringList{"1 11111111111 1 A1 30 0 30 74", "1 11111111111 2 A2 20 0 20 43",
                       "1 22222222222 1 B2 40 0 40 60", "1 22222222222 2 B1 10 0 10 14"};
    QTest::newRow("EU VAT number gives VK 2")
        << "Z DE123456789 2024-01-02 2024-01-10 D1 100 0"
        << "" << none << none << QStringList{"2 DE123456789 1 D1 100 0 100 65"};
    // Each charge line is matched with the whole payment of its number. The invoice 100 less 100
    // settles, and the reversal -100 remains as RBR 2 with PLIZNOS 100, so -100 - 100 = -200 is
    // unpaid.
    QTest::newRow("invoice, reversal and full payment under one number")
        << "Z 12345678901 2024-01-02 2024-01-10 R1 100 0; Z 12345678901 2024-01-03 2024-01-10 R1 -100 0;"
           "N 12345678901 2024-01-20 - R1 0 100"
        << "" << none << none << QStringList{"1 12345678901 2 R1 -100 100 -200 65"};
    QTest::newRow("a charge without a due date is never selected") << "Z 12345678901 2024-01-02 - R1 100 0"
                                                                   << "" << none << none << QStringList{};
    QTest::newRow("customer box: exact OIB only")
        << "Z 12345678901 2024-01-02 2024-01-10 R1 100 0; Z 12345678902 2024-01-02 2024-01-10 R2 100 0"
        << "12345678901" << none << none << QStringList{"1 12345678901 1 R1 100 0 100 65"};
    // Due 01.04. is 17 days after today, so BRDANA is -17.
    QTest::newRow("not yet due is negative")
        << "Z 12345678901 2024-03-01 2024-04-01 R1 100 0"
        << "" << none << none << QStringList{"1 12345678901 1 R1 100 0 100 -17"};
    // In doubles 0.1 + 0.2 is not exactly 0.3; the empty result shows that paid and charged
    // amounts are compared in whole cents.
    QTest::newRow("settled in whole cents: 0.1 + 0.2 pays 0.30")
        << "Z 12345678901 2024-01-02 2024-01-10 R1 0.3 0; N 12345678901 2024-01-20 - R1 0 0.1;"
           "N 12345678901 2024-01-21 - R1 0 0.2"
        << "" << none << none << QStringList{};
    // 753.45 kuna is 100 euro at the fixed conversion rate 7.5345, so the euro payment of 100,
    // dated after the changeover, settles it.
    QTest::newRow("kuna invoice paid in euro after the changeover settles")
        << "Z 12345678901 2022-12-01 2022-12-31 K1 753.45 0; N 12345678901 2023-01-20 - K1 0 100"
        << "" << none << none << QStringList{};
    // With both bounds at 31.12.2022 the item stays in kuna and, counted to that bound, is 0 days
    // late.
    QTest::newRow("kuna invoice as of 2022 stays in kuna")
        << "Z 12345678901 2022-12-01 2022-12-31 K1 753.45 0"
        << "" << QDate(2022, 12, 31) << QDate(2022, 12, 31)
        << QStringList{"1 12345678901 1 K1 753.45 0 753.45 0"};
    // Without bounds the same invoice shows as 100 euro and is 365 + 75 = 440 days late, from
    // 31.12.2022 to 15.03.2024.
    QTest::newRow("kuna invoice today in euro")
        << "Z 12345678901 2022-12-01 2022-12-31 K1 753.45 0"
        << "" << none << none << QStringList{"1 12345678901 1 K1 100 0 100 440"};
}

void TestOtvorene::openItems()
{
    QFETCH(QString, ledger);
    QFETCH(QString, oib);
    QFETCH(QDate, dokumDo);
    QFETCH(QDate, dospDo);
    QFETCH(QStringList, rows);
    PartyDb db;
    fill(db, ledger);
    DnevnikGranice d;
    d.oib = oib;
    d.dokumDo = dokumDo;
    d.dospDo = dospDo;
    // PopuniOtvorene both returns the items and writes them to OTVORENE, which the rest of this
    // method reads back.
    const QVector<OtvorenaStavka> items =
        PopuniOtvorene(db.tdm->connection(), graniceOtvorenih(d, Clock::today()));
    QStringList got;
    for (const OtvorenaStavka& s : items)
        got << text(s);
    QCOMPARE(got, rows);
    // OTVORENE holds the same rows.
    QCOMPARE(db.column(QStringLiteral("OTVORENE"), QStringLiteral("BROJ_DOK")).size(), rows.size());
    QStringList stored;
    // Reading by AUTOKEY gives the rows in the order they were written, which must match the order
    // returned.
    data::TableObject t(&db.tdm->connection(), QStringLiteral("OTVORENE"));
    t.setSort(QStringLiteral("AUTOKEY"));
    t.open();
    for (int i = 0; i < t.recordCount(); ++i)
        stored << QStringLiteral("%1 %2 %3 %4")
                      .arg(t.valueAt(i, "VK").toString(), t.valueAt(i, "POR_BROJ").toString())
                      .arg(t.valueAt(i, "RBR").toInt())
                      .arg(t.valueAt(i, "NEPLIZNOS").toDouble());
    // Only VK, POR_BROJ, RBR and NEPLIZNOS (fields 0, 1, 2 and 6 of an expected row) are compared
    // with the stored rows.
    QStringList expected;
    for (const QString& r : rows) {
        const QStringList f = r.split(QLatin1Char(' '));
        expected << QStringList{f[0], f[1], f[2], f[6]}.join(QLatin1Char(' '));
    }
    QCOMPARE(stored, expected);
}

void TestOtvorene::customersAndLateness()
{
    PartyDb db;
    // Only these three are in KUPCI; the ledger's 99999999999 is not.
    db.addParty(QStringLiteral("KUPCI"), QStringLiteral("11111111111"), QStringLiteral("Žaba d.o.o."));
    db.addParty(QStringLiteral("KUPCI"), QStringLiteral("22222222222"), QStringLiteral("Čavao j.d.o.o."));
    db.addParty(QStringLiteral("KUPCI"), QStringLiteral("33333333333"), QStringLiteral("Anka"));
    // Reference 15.03.2024: days past due 5, 35, 65, 100, -10, and a payment beyond the charge.
    fill(db, "Z 11111111111 2024-01-01 2024-03-10 A1 10.10 0; Z 11111111111 2024-01-01 2024-02-09 A2 20.20 0;"
             "Z 11111111111 2024-01-01 2024-01-10 A3 30.30 0; Z 11111111111 2023-11-01 2023-12-06 A4 40.40 0;"
             "Z 11111111111 2024-03-01 2024-03-25 A5 50.50 0; N 11111111111 2024-03-01 - A4 0 0.40;"
             "Z 22222222222 2024-01-01 2024-01-31 B1 100 0; N 22222222222 2024-02-01 - B1 0 130;"
             "Z 33333333333 2024-03-01 2024-03-15 C1 7 0;"
             "Z 99999999999 2024-01-01 2024-01-31 X1 999 0");
    const QVector<OtvorenaStavka> items =
        PopuniOtvorene(db.tdm->connection(), graniceOtvorenih({}, Clock::today()));
    QCOMPARE(items.size(), 8); // the customer missing from KUPCI is computed too
    // otvorenoPoKupcima groups the items per customer and names them from naziviKupaca; a customer
    // without a name is left out of the list.
    const QVector<KupacOtvoreno> kupci = otvorenoPoKupcima(items, data::naziviKupaca(db.tdm->connection()));
    QStringList names;
    for (const KupacOtvoreno& k : kupci) {
        names << k.naziv;
        double classes = 0;
        for (double v : k.poKasnjenju)
            classes += v;
        // llround compares in whole cents, so float drift in the sums does not fail the check.
        // Every customer's lateness classes must add up to its saldo, and its saldo must equal
        // potrazuje less duguje.
        QCOMPARE(std::llround(classes * 100), std::llround(k.saldo * 100));
        QCOMPARE(std::llround((k.potrazuje - k.duguje) * 100), std::llround(k.saldo * 100));
    }
    QCOMPARE(names, (QStringList{"Anka", "Čavao j.d.o.o.", "Žaba d.o.o."})); // Croatian order; no X
    // Žaba's classes: A5, due in 10 days, falls in 0 with 50.5. A1 at 5 days falls in 1, A2 at 35
    // in 2 and A3 at 65 in 3. A4 at 100 falls in 4 with 40.40 less the 0.40 paid. The saldo is
    // 151.1.
    const KupacOtvoreno& zaba = kupci[2];
    QCOMPARE(zaba.saldo, 151.1);
    QCOMPARE(zaba.poKasnjenju[0], 50.5);
    QCOMPARE(zaba.poKasnjenju[1], 10.1);
    QCOMPARE(zaba.poKasnjenju[2], 20.2);
    QCOMPARE(zaba.poKasnjenju[3], 30.3);
    QCOMPARE(zaba.poKasnjenju[4], 40.0);
    // Čavao's B1 is 100 with 130 paid; it was due 31.01. and is 44 days late, so it lands in class
    // 2 with -30.
    QCOMPARE(kupci[1].saldo, -30.0); // overpaid: shown, in the class of its due date
    QCOMPARE(kupci[1].poKasnjenju[2], -30.0);
    QCOMPARE(kupci[0].poKasnjenju[0], 7.0); // due today: not yet late
}

void TestOtvorene::vrsta_data()
{
    // Two upper-case letters from the country list give VK "2". Anything else gives "1": lower
    // case, a code outside the list, or an empty number.
    QTest::addColumn<QString>("porBroj");
    QTest::addColumn<QString>("vk");
    QTest::newRow("OIB") << "12345678901"
                         << "1";
    QTest::newRow("DE") << "DE123456789"
                        << "2";
    QTest::newRow("EL") << "EL123456789"
                        << "2";
    QTest::newRow("SI") << "SI12345678"
                        << "2";
    QTest::newRow("HR prefix") << "HR12345678901"
                               << "2";
    QTest::newRow("lower case is no country code") << "de123456789"
                                                   << "1";
    QTest::newRow("outside the list") << "CH123456789"
                                      << "1";
    QTest::newRow("empty") << ""
                           << "1";
}

void TestOtvorene::vrsta()
{
    QFETCH(QString, porBroj);
    QFETCH(QString, vk);
    QCOMPARE(vrstaIdentifikatora(porBroj), vk);
}

void TestOtvorene::sums_data()
{
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<QString>("vk");
    QTest::addColumn<QString>("oib");
    QTest::addColumn<QDate>("dokumOd");
    QTest::addColumn<QDate>("dokumDo");
    QTest::addColumn<bool>("byMonth");
    QTest::addColumn<QStringList>("rows"); // date osnovica pdv fakturirano
    const QDate none;
    // On 05.01. R1 100 and R2 50 give osnovica 120, pdv 30 and fakturirano 150. The payment of
    // 25.01. has POTRAZUJE 0 and shows as zeros. The reversal of 15.02. gives -80, -20 and -100.
    // R9 of 01.04. lies after today.
    const QString ledger =
        "Z 12345678901 2024-01-05 2024-01-20 R1 100 0; Z 12345678901 2024-01-05 2024-01-20 R2 50 0;"
        "N 12345678901 2024-01-25 - R1 0 100; Z 98765432109 2024-02-10 2024-02-20 R3 200 0;"
        "Z 12345678901 2024-02-15 2024-01-20 R1 -100 0; Z 12345678901 2024-04-01 2024-04-20 R9 70 0";
    QTest::newRow("by day, future entries left out")
        << ledger << "Sve"
        << "" << none << none << false
        << QStringList{"2024-01-05 120 30 150", "2024-01-25 0 0 0", "2024-02-10 160 40 200",
                       "2024-02-15 -80 -20 -100"};
    // February sums R3 200 and the reversal -100: osnovica 160 - 80 = 80, pdv 40 - 20 = 20,
    // fakturirano 100; January includes the zero of 25.01.
    QTest::newRow("by month: a reversal in a later month lowers that month")
        << ledger << "Sve"
        << "" << none << none << true << QStringList{"2024-01-01 120 30 150", "2024-02-01 80 20 100"};
    // Only the payment, with POTRAZUJE 0, is of kind N.
    QTest::newRow("kind N sums to zero") << ledger << "N"
                                         << "" << none << none << true << QStringList{"2024-01-01 0 0 0"};
    // Prefix "123" drops 98765432109's R3, and the lower bound 06.01. drops the entries of 05.01.
    // With an explicit upper bound of 30.04. R9 of 01.04. counts, its 70 giving 56 and 14. Months
    // are keyed by their first day.
    QTest::newRow("customer prefix and document bounds")
        << ledger << "Sve"
        << "123" << QDate(2024, 1, 6) << QDate(2024, 4, 30) << true
        << QStringList{"2024-01-01 0 0 0", "2024-02-01 -80 -20 -100", "2024-04-01 56 14 70"};
}

void TestOtvorene::sums()
{
    QFETCH(QString, ledger);
    QFETCH(QString, vk);
    QFETCH(QString, oib);
    QFETCH(QDate, dokumOd);
    QFETCH(QDate, dokumDo);
    QFETCH(bool, byMonth);
    QFETCH(QStringList, rows);
    PartyDb db;
    fill(db, ledger);
    DnevnikGranice d;
    d.vk = vk;
    d.oib = oib;
    d.dokumOd = dokumOd;
    d.dokumDo = dokumDo;
    QStringList got;
    for (const Fakturirano& f :
         fakturiranoPo(db.tdm->connection(), d, byMonth ? Razdoblje::Mjesec : Razdoblje::Dan, Clock::today()))
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(f.dan.toString(Qt::ISODate))
                   .arg(f.osnovica)
                   .arg(f.pdv)
                   .arg(f.fakturirano);
    QCOMPARE(got, rows);
}

PARTY_TEST_MAIN(TestOtvorene)
#include "tst_otvorene.moc"
