/*
 * Checks the invoicing rules against fixed tables of inputs and expected outputs: invoice number
 * text and its counter, cent rounding, line and total amounts, the five-group VAT breakdown,
 * payment codes, the e-invoice and fiscalization choice, and the stored table columns. Data-driven
 * slots pair a `_data` method that fills rows with a slot that fetches each row and compares.
 * Three helpers in the anonymous namespace turn short text into `InvoiceLines` and `VatGroups`,
 * and turn groups back into text. That keeps each test row to one line. Comparing groups as
 * cent-formatted text also hides floating-point noise.
 */
#include "core/errors.h"
#include "invoicing/invoicerules.h"

#include <QTest>

using namespace tarvel;
using namespace tarvel::invoicing;

namespace {

// "base@rate" per line, VAT and gross by the line formulas; "=gross" after it overrides the gross
// amount as typed; lines separated by ';', missing lines empty.
InvoiceLines parseLines(const QString& text)
{
    // Lines not named in the text keep their default-constructed values, so an empty string yields
    // a fully default set.
    InvoiceLines lines;
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        QString p = parts[i].trimmed();
        std::optional<double> typedGross;
        // Only text after the first '=' becomes the typed gross. The line is then cut back to
        // "base@rate" before it is split, so the override never reaches the rate parse.
        if (const qsizetype eq = p.indexOf(QLatin1Char('=')); eq >= 0) {
            typedGross = p.mid(eq + 1).toDouble();
            p = p.left(eq);
        }
        const QStringList br = p.split(QLatin1Char('@'));
        // VAT and gross come from `computeLine`. The rate is stored as typed, without passing
        // through that function.
        const LineAmounts a = computeLine(br[0].toDouble(), br[1].toDouble());
        lines[i].base = a.base;
        lines[i].rate = br[1].toDouble();
        lines[i].vat = a.vat;
        // Without a typed gross the computed one is kept. For "0@13=50" the line has base 0, VAT 0
        // and gross 50.
        lines[i].gross = typedGross.value_or(a.gross);
    }
    return lines;
}

// "base:tax:rate" per group, "_" for an empty column, "-" for a wholly empty group; groups by '|'.
VatGroups parseGroups(const QString& text)
{
    VatGroups groups;
    // Empty parts are not skipped, so a group's index always equals its position in the text, "-"
    // groups included.
    const QStringList parts = text.split(QLatin1Char('|'));
    for (int k = 0; k < parts.size(); ++k) {
        const QString p = parts[k].trimmed();
        // A "-" leaves the group default-constructed, which `describe` prints as "-" again through
        // `isEmpty`.
        if (p == QLatin1String("-"))
            continue;
        const QStringList c = p.split(QLatin1Char(':'));
        // An "_" column becomes a null optional, so a test can require a column to be null rather
        // than zero.
        auto col = [](const QString& s) -> std::optional<double> {
            if (s == QLatin1String("_"))
                return std::nullopt;
            return s.toDouble();
        };
        groups[k].base = col(c[0]);
        groups[k].tax = col(c[1]);
        groups[k].rate = col(c[2]);
    }
    return groups;
}

// Joins one field per group with " | ". Each value is printed with two decimals, so 0.1 + 0.2 and
// 0.3 both print as "0.30" and compare equal.
QString describe(const VatGroups& groups)
{
    QStringList out;
    auto col = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'f', 2) : QStringLiteral("_");
    };
    for (const VatGroup& g : groups)
        out << (g.isEmpty() ? QStringLiteral("-") : col(g.base) + ':' + col(g.tax) + ':' + col(g.rate));
    return out.join(QStringLiteral(" | "));
}

} // namespace

// Uses QTest slots. Each `_data` slot must be paired with the slot of the same name without the
// suffix, which QTest runs once per row.
class TestInvoiceRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberText_data();
    void numberText();
    void numberTextFromCompanyRow();
    void sequenceNumber_data();
    void sequenceNumber();
    void counterAfterDelete_data();
    void counterAfterDelete();
    void deletingNewestGivesItsNumberAgain();
    void roundToCents_data();
    void roundToCents();
    void lineFormulas_data();
    void lineFormulas();
    void baseFromGrossRefusesMinusHundred();
    void totals();
    void shownTotal_data();
    void shownTotal();
    void vatBreakdown_data();
    void vatBreakdown();
    void vanishedRateLeavesNothingAfterEdit();
    void payment_data();
    void payment();
    void eInvoiceAndFiscalization_data();
    void eInvoiceAndFiscalization();
    void storedColumns();
    void storedColumnsReadBack();
};

// The expected text has the shape "counter/sklad/naplur year". Sklad and naplur are trimmed, inner
// blanks survive, and year is copied untrimmed.
void TestInvoiceRules::numberText_data()
{
    QTest::addColumn<double>("counter");
    QTest::addColumn<QString>("sklad");
    QTest::addColumn<QString>("naplur");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << 17.0 << "POSL1"
                           << "3"
                           << "2016"
                           << "17/POSL1/3 2016";
    QTest::newRow("premises with blanks around") << 17.0 << " P1 "
                                                 << "2"
                                                 << "2016"
                                                 << "17/P1/2 2016";
    QTest::newRow("device with blanks") << 5.0 << "P1"
                                        << "  12 "
                                        << "2017"
                                        << "5/P1/12 2017";
    QTest::newRow("inner blank kept") << 5.0 << "P 1"
                                      << "2"
                                      << "2017"
                                      << "5/P 1/2 2017";
    // Year " 17" keeps its leading blank, so the result has two blanks after the slash part.
    QTest::newRow("year as stored") << 5.0 << "P1"
                                    << "2"
                                    << " 17"
                                    << "5/P1/2  17";
    QTest::newRow("more digits than the mask") << 1234567.0 << "P1"
                                               << "2"
                                               << "2016"
                                               << "1234567/P1/2 2016";
    // The counter is rounded half up before it is printed: 17.4 gives 17 and 17.5 gives 18.
    QTest::newRow("fraction below half") << 17.4 << "P1"
                                         << "2"
                                         << "2016"
                                         << "17/P1/2 2016";
    QTest::newRow("fraction half") << 17.5 << "P1"
                                   << "2"
                                   << "2016"
                                   << "18/P1/2 2016";
    // A zero counter is printed as 0, not left out.
    QTest::newRow("zero counter still numbered") << 0.0 << "P1"
                                                 << "2"
                                                 << "2016"
                                                 << "0/P1/2 2016";
}

void TestInvoiceRules::numberText()
{
    QFETCH(double, counter);
    QFETCH(QString, sklad);
    QFETCH(QString, naplur);
    QFETCH(QString, year);
    QFETCH(QString, expected);
    QCOMPARE(composeInvoiceNumber(counter, sklad, naplur, year), expected);
}

void TestInvoiceRules::numberTextFromCompanyRow()
{
    // The map holds the company row's columns. Only BR_RAC, SKLAD, NAPLUR, POSL_GOD and U_PDV are
    // checked. NAZIV is present but is not read back by any check.
    const QVariantMap opci{{"BR_RAC", 17.0},     {"SKLAD", " P1 "}, {"NAPLUR", "2"},
                           {"POSL_GOD", "2016"}, {"U_PDV", "Da"},   {"NAZIV", "Firma"}};
    // `fromColumns` keeps SKLAD exactly as stored. Trimming happens only when the number text is
    // composed.
    const CompanyValues c = CompanyValues::fromColumns(opci);
    QCOMPARE(composeInvoiceNumber(c), QStringLiteral("17/P1/2 2016"));
    QCOMPARE(c.sklad, QStringLiteral(" P1 ")); // BR_OZN takes it untrimmed
    QCOMPARE(c.uPdv, QStringLiteral("Da"));
    // a fresh OPCI row has no counter yet
    QCOMPARE(CompanyValues::fromColumns({{"BR_RAC", QVariant()}}).counter, 0.0);
}

// The sequence number is the part before the first '/'. It is trimmed and must consist only of
// digits, otherwise the result is empty.
void TestInvoiceRules::sequenceNumber_data()
{
    QTest::addColumn<QString>("brRac");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<qint64>("number");
    QTest::newRow("composed") << "17/P1/2 2016" << true << qint64(17);
    QTest::newRow("first slash only") << "5/6/7 2016" << true << qint64(5);
    QTest::newRow("no slash") << "42" << true << qint64(42);
    // " 17 " trims to "17", so blanks around the number part are accepted.
    QTest::newRow("blanks around") << " 17 /P1/2 2016" << true << qint64(17);
    // A prefix such as "R-" makes the number part non-numeric, so no sequence number is returned.
    QTest::newRow("typed by hand") << "R-17/P1/2 2016" << false << qint64(0);
    QTest::newRow("digits and letters") << "17a/P1/2 2016" << false << qint64(0);
    QTest::newRow("empty number part") << "/P1/2 2016" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
}

void TestInvoiceRules::sequenceNumber()
{
    QFETCH(QString, brRac);
    QFETCH(bool, isNumber);
    QFETCH(qint64, number);
    const std::optional<qint64> n = invoiceSequenceNumber(brRac);
    QCOMPARE(n.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*n, number);
}

// The counter holds the next number to issue, so deleting invoice counter − 1 lowers it. With
// counter 18, deleting 17 gives 17 and deleting 16 leaves 18.
void TestInvoiceRules::counterAfterDelete_data()
{
    QTest::addColumn<double>("counter");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<bool>("lowered");
    QTest::addColumn<double>("after");
    QTest::newRow("newest") << 18.0 << "17/P1/2 2016" << true << true << 17.0;
    QTest::newRow("older") << 18.0 << "16/P1/2 2016" << true << false << 18.0;
    // Only the number part is compared: deleting "17/P1/2 2015" still lowers 18 to 17, whatever
    // the year.
    QTest::newRow("newest of another year, same number") << 18.0 << "17/P1/2 2015" << true << true << 17.0;
    // Number 18 equals the counter itself, so it has not been issued and the counter stays 18.
    QTest::newRow("number not issued yet") << 18.0 << "18/P1/2 2016" << true << false << 18.0;
    QTest::newRow("not a number") << 18.0 << "X/P1/2 2016" << false << false << 18.0;
}

void TestInvoiceRules::counterAfterDelete()
{
    QFETCH(double, counter);
    QFETCH(QString, deleted);
    QFETCH(bool, isNumber);
    QFETCH(bool, lowered);
    QFETCH(double, after);
    const CounterAfterDelete r = invoicing::counterAfterDelete(counter, deleted);
    QCOMPARE(r.numberPartIsNumber, isNumber);
    QCOMPARE(r.lowered, lowered);
    QCOMPARE(r.counter, after);
}

// Issuing 17 moves the counter to 18, and deleting that newest invoice moves it back to 17.
// Composing then yields the same text, so the deleted number is reused.
void TestInvoiceRules::deletingNewestGivesItsNumberAgain()
{
    CompanyValues opci;
    opci.counter = 17;
    opci.sklad = QStringLiteral("P1");
    opci.naplur = QStringLiteral("2");
    opci.poslGod = QStringLiteral("2016");
    const QString issued = composeInvoiceNumber(opci);
    opci.counter = counterAfterNewInvoice(opci.counter);
    QCOMPARE(opci.counter, 18.0);
    opci.counter = invoicing::counterAfterDelete(opci.counter, issued).counter;
    QCOMPARE(composeInvoiceNumber(opci), issued);
}

// Rounds half away from zero, but on the stored binary value. A literal whose double lies just
// below the half therefore rounds down.
void TestInvoiceRules::roundToCents_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("11.3113") << 11.3113 << 11.31;
    QTest::newRow("half up") << 0.125 << 0.13;
    QTest::newRow("half away from zero") << -0.125 << -0.13;
    // The double nearest 2.675 lies below 2.675, so the result is 2.67 rather than 2.68.
    QTest::newRow("2.675 stored below") << 2.675 << 2.67;
    QTest::newRow("2.345 stored above") << 2.345 << 2.35;
    QTest::newRow("1.555 stored below") << 1.555 << 1.55;
    QTest::newRow("0.005 stored above") << 0.005 << 0.01;
    // 0.1 + 0.2 is stored as slightly more than 0.3 and still rounds to exactly 0.3.
    QTest::newRow("sum noise") << 0.1 + 0.2 << 0.3;
    // 9.995 is stored below the half, so no carry into the next whole unit occurs.
    QTest::newRow("carry") << 9.995 << 9.99; // 9.995 is stored below
    // 99.9951 is above the half, so the cents carry and the result is 100.0.
    QTest::newRow("carry up") << 99.9951 << 100.0;
    QTest::newRow("zero") << 0.0 << 0.0;
}

void TestInvoiceRules::roundToCents()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(invoicing::roundToCents(value), expected);
}

// For "price" rows the rate column holds the quantity, and the line runs at 25 %.
void TestInvoiceRules::lineFormulas_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("vat");
    QTest::addColumn<double>("gross");
    // compute: input is the base; recomputed / kept: input is the typed gross amount
    QTest::newRow("100 at 25") << "compute" << 100.0 << 25.0 << 100.0 << 25.0 << 125.0;
    QTest::newRow("100 at 0") << "compute" << 100.0 << 0.0 << 100.0 << 0.0 << 100.0;
    QTest::newRow("VAT product stored below half") << "compute" << 10.70 << 25.0 << 10.70 << 2.67 << 13.37;
    QTest::newRow("VAT product stored above half") << "compute" << 0.10 << 5.0 << 0.10 << 0.01 << 0.11;
    QTest::newRow("negative base") << "compute" << -100.0 << 25.0 << -100.0 << -25.0 << -125.0;
    QTest::newRow("negative half away from zero") << "compute" << -10.70 << 25.0 << -10.70 << -2.67 << -13.37;
    QTest::newRow("125.00 gross at 25") << "recomputed" << 125.0 << 25.0 << 100.0 << 25.0 << 125.0;
    QTest::newRow("100.00 gross at 25") << "recomputed" << 100.0 << 25.0 << 80.0 << 20.0 << 100.0;
    // Recomputed from gross: 100 / 1.13 = 88.495… rounds to 88.50. Then 88.50 × 0.13 = 11.505
    // gives 11.51, so the gross becomes 100.01 and differs from the one typed.
    QTest::newRow("100.00 gross at 13, recomputed")
        << "recomputed" << 100.0 << 13.0 << 88.50 << 11.51 << 100.01;
    QTest::newRow("125.00 gross at 25, kept") << "kept" << 125.0 << 25.0 << 100.0 << 25.0 << 125.0;
    QTest::newRow("100.00 gross at 25, kept") << "kept" << 100.0 << 25.0 << 80.0 << 20.0 << 100.0;
    // Kept: the typed gross stays 100.00 and the VAT is the difference 100.00 − 88.50 = 11.50.
    QTest::newRow("100.00 gross at 13, kept") << "kept" << 100.0 << 13.0 << 88.50 << 11.50 << 100.0;
    QTest::newRow("1.00 gross at 13, kept") << "kept" << 1.0 << 13.0 << 0.88 << 0.12 << 1.0;
    // 1 / 1.13 = 0.8849… rounds to 0.88. Recomputed VAT is 0.88 × 0.13 = 0.1144, giving 0.11 and
    // gross 0.99. The kept row instead gets VAT 0.12 and gross 1.00.
    QTest::newRow("1.00 gross at 13, recomputed") << "recomputed" << 1.0 << 13.0 << 0.88 << 0.11 << 0.99;
    QTest::newRow("price 100 x 3") << "price" << 100.0 << 3.0 << 300.0 << 75.0 << 375.0;
    // 33.333 × 3 = 99.999 becomes base 100.00, so the base is rounded to cents before VAT is
    // applied.
    QTest::newRow("price 33.333 x 3") << "price" << 33.333 << 3.0 << 100.0 << 25.0 << 125.0;
}

void TestInvoiceRules::lineFormulas()
{
    QFETCH(QString, rule);
    QFETCH(double, input);
    QFETCH(double, rate);
    QFETCH(double, base);
    QFETCH(double, vat);
    QFETCH(double, gross);
    LineAmounts a;
    // The rule text picks which of the three gross/base formulas builds the line.
    if (rule == QLatin1String("compute"))
        a = computeLine(input, rate);
    else if (rule == QLatin1String("recomputed"))
        a = lineFromGrossRecomputed(input, rate);
    else if (rule == QLatin1String("kept"))
        a = lineFromGrossKept(input, rate);
    else // "rate" holds the quantity; the line then runs at 25 %
        a = computeLine(baseFromPrice(input, rate), 25.0);
    QCOMPARE(a.base, base);
    QCOMPARE(a.vat, vat);
    QCOMPARE(a.gross, gross);
    // every amount comes out with two decimals: a second rounding changes nothing
    QCOMPARE(invoicing::roundToCents(a.vat), a.vat);
    QCOMPARE(invoicing::roundToCents(a.gross), a.gross);
}

// With rate −100 the divisor 1 + rate/100 becomes zero. The call must throw `TarvelError` with
// kind `InvalidNumber` instead of returning a value.
void TestInvoiceRules::baseFromGrossRefusesMinusHundred()
{
    try {
        baseFromGross(50.0, -100.0);
        QFAIL("no error for a rate of -100");
    } catch (const TarvelError& e) {
        QCOMPARE(e.kind(), ErrorKind::InvalidNumber);
    }
    // −125 / (1 − 0.25) = −166.666… rounds to −166.67, so negative rates other than −100 are
    // accepted.
    QCOMPARE(baseFromGross(-125.0, -25.0), -166.67); // a cancelled invoice's rate still works
}

void TestInvoiceRules::totals()
{
    // line 3: base 0 with a gross amount typed; it counts in the total but not in the breakdown
    InvoiceLines lines = parseLines(QStringLiteral("0.10@0; 0.20@0; 0@13=50"));
    const InvoiceTotals t = invoiceTotals(lines);
    // Totals are plain sums of the line fields with no rounding, so 0.1 + 0.2 stays
    // 0.30000000000000004.
    QCOMPARE(t.base, 0.1 + 0.2); // plain sums, nothing rounded
    QVERIFY(t.base != 0.3);
    QCOMPARE(t.vat, 0.0);
    // The typed gross 50 of the base-0 line is added to the gross total even though that line has
    // no base.
    QCOMPARE(t.gross, 0.1 + 0.2 + 50.0);
    const VatGroups g = invoicing::vatBreakdown(lines);
    // Only the two rate-0 lines form group 1 (0.30:0:0). The 13 % line with base 0 is left out of
    // the breakdown.
    QCOMPARE(describe(g), describe(parseGroups(QStringLiteral("0.30:0:0 | - | - | - | -"))));
}

// The shown total uses ',' for decimals and '.' for thousands, with two decimals even when empty.
void TestInvoiceRules::shownTotal_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "0,00";
    QTest::newRow("one line") << "100@25"
                              << "125,00";
    // 1 000 000 at 25 % gives gross 1 250 000, and the second line adds its typed 0.5.
    QTest::newRow("grouping") << "1000000@25; 0@0=0.5"
                              << "1.250.000,50";
    QTest::newRow("negative") << "-100@25"
                              << "-125,00";
}

void TestInvoiceRules::shownTotal()
{
    QFETCH(QString, lines);
    QFETCH(QString, expected);
    QCOMPARE(shownTotalText(parseLines(lines)), expected);
}

// Each text row lists the five groups. A new rate opens the group at its line's own position, a
// repeated rate joins its earlier group, and a 0 % line fills the first empty group.
void TestInvoiceRules::vatBreakdown_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("groups");
    QTest::newRow("25/25/13") << "100@25; 200@25; 100@13"
                              << "300:75:25 | - | 100:13:13 | - | -";
    QTest::newRow("25/13/25") << "100@25; 100@13; 40@25"
                              << "140:35:25 | 100:13:13 | - | - | -";
    // The third line at 0 % lands in empty group 2 and its rate stays null, because an empty
    // group's rate compares as 0.
    QTest::newRow("25/25/0: empty group 2 compares as 0") << "100@25; 100@25; 100@0"
                                                          << "200:50:25 | 100:0:_ | - | - | -";
    QTest::newRow("base 0 at rate 0, then 25") << "0@0; 100@25"
                                               << "0:0:0 | 100:25:25 | - | - | -";
    QTest::newRow("base 0 at 25 still sets group 1") << "0@25; 100@25"
                                                     << "100:25:25 | - | - | - | -";
    QTest::newRow("five empty lines") << ""
                                      << "0:0:0 | - | - | - | -";
    QTest::newRow("unused line skipped, rate opens its own group") << "100@25; 100@25; 0@13=50; 100@13"
                                                                   << "200:50:25 | - | - | 100:13:13 | -";
    QTest::newRow("zero rate joins the first empty group") << "100@25; 100@25; 50@5; 100@0"
                                                           << "200:50:25 | 100:0:_ | 50:2.5:5 | - | -";
    QTest::newRow("line 5 joins group 4") << "100@25; 100@13; 100@5; 100@10; 100@10"
                                          << "100:25:25 | 100:13:13 | 100:5:5 | 200:20:10 | -";
    QTest::newRow("negative base counts as used") << "100@13; -100@25; -40@25"
                                                  << "100:13:13 | -140:-35:25 | - | - | -";
    QTest::newRow("negative and positive bases at one rate") << "100@25; -40@25"
                                                             << "60:15:25 | - | - | - | -";
    // 12.999 rounds to 13.00 and joins the 13 % group: base 200, tax 13 + 13 = 26.
    QTest::newRow("rates compare at two decimals") << "100@13; 100@12.999"
                                                   << "200:26:13 | - | - | - | -";
}

void TestInvoiceRules::vatBreakdown()
{
    QFETCH(QString, lines);
    QFETCH(QString, groups);
    const VatGroups got = invoicing::vatBreakdown(parseLines(lines));
    const VatGroups want = parseGroups(groups);
    // The text compare runs at cents and prints an empty group as "-". The loop that follows also
    // checks that each column's null or non-null state matches.
    QCOMPARE(describe(got), describe(want));
    for (int k = 0; k < VatGroupCount; ++k) {
        QCOMPARE(got[k].base.has_value(), want[k].base.has_value());
        QCOMPARE(got[k].tax.has_value(), want[k].tax.has_value());
        QCOMPARE(got[k].rate.has_value(), want[k].rate.has_value());
    }
}

// A row is first stored with a 13 % group 3. Then only the columns of an edit are laid over it, as
// a store that updates in place would do.
void TestInvoiceRules::vanishedRateLeavesNothingAfterEdit()
{
    CompanyValues opci;
    opci.sklad = QStringLiteral("P1");
    opci.uPdv = QStringLiteral("Da");
    // the stored row before the edit
    QVariantMap row =
        storedInvoiceColumns(QStringLiteral("1/P1/2 2016"),
                             parseLines(QStringLiteral("100@25; 200@25; 100@13")), LineKind::Plain, opci);
    QCOMPARE(row.value("STPDV3").toDouble(), 13.0);
    QCOMPARE(row.value("UKOSNOV3").toDouble(), 100.0);
    // line 3 changed to 25 %: the store writes its columns over the row
    const QVariantMap edit =
        storedInvoiceColumns(QStringLiteral("1/P1/2 2016"),
                             parseLines(QStringLiteral("100@25; 200@25; 100@25")), LineKind::Plain, opci);
    // Only keys present in the edit replace old values, so the edit map itself must carry the
    // group 3 columns.
    for (auto it = edit.cbegin(); it != edit.cend(); ++it)
        row.insert(it.key(), it.value());
    // The edit must hold these columns as null values. Leaving them out would keep the stale 13 %
    // group in the merged row.
    for (const char* c : {"UKOSNOV3", "UKPDV3", "STPDV3"}) {
        QVERIFY2(row.contains(c), c);
        QVERIFY2(row.value(c).isNull(), c);
    }
    QCOMPARE(row.value("UKOSNOV1").toDouble(), 400.0);
    QCOMPARE(row.value("UKPDV1").toDouble(), 100.0);
    // After the edit all three lines sit in group 1 (base 400, VAT 100), and group 3 reads back as
    // a default `VatGroup`.
    QCOMPARE(vatGroupsFromColumns(row)[2], VatGroup{});
}

// The payment code is the first non-blank character of the text. Only an upper-case 'T' counts as
// bank transfer.
void TestInvoiceRules::payment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("bankTransfer");
    const QStringList& list = paymentMethodTexts();
    QTest::newRow("cash") << list[0] << "G" << false;
    QTest::newRow("card") << list[1] << "K" << false;
    QTest::newRow("cheque") << list[2] << "C" << false;
    QTest::newRow("transfer") << list[3] << "T" << true;
    QTest::newRow("other") << list[4] << "O" << false;
    // Any text starting with 'T' counts as a transfer, not just the exact list entry.
    QTest::newRow("customer window's initial text") << "T - Transakcijski račun - IBAN"
                                                    << "T" << true;
    QTest::newRow("typed with a leading blank") << "  T virman"
                                                << "T" << true;
    // A lower-case 't' is returned as the code but does not count as a bank transfer.
    QTest::newRow("typed lower case") << "t - virman"
                                      << "t" << false;
    // The code is a `QChar`, so a non-ASCII letter such as 'Č' comes back whole.
    QTest::newRow("typed Croatian letter") << "Čekom"
                                           << "Č" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestInvoiceRules::payment()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(bool, bankTransfer);
    const QChar c = paymentCode(text);
    // An empty text gives a null `QChar`, which is mapped to an empty string so it matches the ""
    // column.
    QCOMPARE(c.isNull() ? QString() : QString(c), code);
    QCOMPARE(isBankTransfer(text), bankTransfer);
}

// Only the payment code, the date relative to `lastOld` and `firstNew`, the customer's e-invoice
// mark and the company's VAT flag feed the decision. Fiscalization then depends on the e-invoice
// result.
void TestInvoiceRules::eInvoiceAndFiscalization_data()
{
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<bool>("companyInVat");
    QTest::addColumn<bool>("eInvoice");
    QTest::addColumn<bool>("fiscalize");
    // `addRow` formats the row name from the code, the ISO date and the customer, giving 4 × 2 × 3
    // = 24 distinct rows. None of them is an e-invoice, and all of them are fiscalized.
    const QDate lastOld(2025, 12, 31), firstNew(2026, 1, 1);
    // Cash, card, cheque and "other" go to the fiscal service on either day, whoever the customer.
    for (const char* p : {"G", "K", "C", "O"})
        for (const QDate& d : {lastOld, firstNew})
            for (const char* customer : {"consumer", "business receiving e-invoices", "business"})
                QTest::addRow("%s %s %s", p, qPrintable(d.toString(Qt::ISODate)), customer)
                    << QString::fromLatin1(p) << d << QString::fromLatin1(customer) << true << false << true;
    QTest::newRow("T 2025 consumer") << "T" << lastOld << "consumer" << true << false << false;
    QTest::newRow("T 2025 e-invoice customer")
        << "T" << lastOld << "business receiving e-invoices" << true << false << false;
    QTest::newRow("T 2025 business") << "T" << lastOld << "business" << true << false << false;
    // From `firstNew` on, a transfer to a customer without the mark is fiscalized. A marked
    // customer gets an e-invoice and no fiscalization.
    QTest::newRow("T 2026 consumer") << "T" << firstNew << "consumer" << true << false << true;
    QTest::newRow("T 2026 e-invoice customer")
        << "T" << firstNew << "business receiving e-invoices" << true << true << false;
    QTest::newRow("T 2026 business without the mark")
        << "T" << firstNew << "business" << true << false << true;
    QTest::newRow("T 2026 e-invoice customer, company outside VAT")
        << "T" << firstNew << "business receiving e-invoices" << false << false << true;
    // A company outside VAT gets an e-invoice for a marked customer only at this later date, not
    // at `firstNew`.
    QTest::newRow("T 2027 e-invoice customer, company outside VAT")
        << "T" << QDate(2027, 1, 1) << "business receiving e-invoices" << false << true << false;
    // With an invalid `QDate`, a transfer is neither an e-invoice nor fiscalized.
    QTest::newRow("T without a date")
        << "T" << QDate() << "business receiving e-invoices" << true << false << false;
}

void TestInvoiceRules::eInvoiceAndFiscalization()
{
    QFETCH(QString, payment);
    QFETCH(QDate, date);
    QFETCH(QString, customer);
    QFETCH(bool, companyInVat);
    QFETCH(bool, eInvoice);
    QFETCH(bool, fiscalize);
    // Builds a full payment text from the code, so the functions under test must read only its
    // leading code.
    const QString nacPlac = payment == QLatin1String("T") ? QStringLiteral("T - Transakcijski račun")
                                                          : payment + QStringLiteral(" - ...");
    const bool marked = customer == QLatin1String("business receiving e-invoices");
    const bool e = jeERacun(date, nacPlac, marked, companyInVat);
    QCOMPARE(e, eInvoice);
    // The e-invoice result just computed is passed in, so fiscalization is tested given that
    // decision.
    QCOMPARE(moraSeFiskalizirati(date, nacPlac, e), fiscalize);
}

// The payment list order matters: payment_data reads its entries by index.
void TestInvoiceRules::storedColumns()
{
    QCOMPARE(paymentMethodTexts(), QStringList({"G - Novčanice i kovanice", "K - Kartica", "C - Ček",
                                                "T - Transakcijski račun", "O - Ostalo"}));
    // `DefaultPaymentMethod` holds UTF-8 bytes that must decode to the first list entry.
    QCOMPARE(QString::fromUtf8(DefaultPaymentMethod), paymentMethodTexts().first());

    CompanyValues opci;
    opci.sklad = QStringLiteral(" P1 ");
    opci.uPdv = QStringLiteral("Ne");
    InvoiceLines lines = parseLines(QStringLiteral("100@25; 50@13"));
    lines[0].description = QStringLiteral("Usluga čišćenja");
    lines[1].quantity = 3;
    lines[1].unit = QStringLiteral("kom");
    lines[1].price = 16.67;

    const QVariantMap plain =
        storedInvoiceColumns(QStringLiteral("7/P1/2 2016"), lines, LineKind::Plain, opci);
    QCOMPARE(plain.value("SPECNAMJ").toString(), QStringLiteral("61873204959"));
    QCOMPARE(plain.value("U_PDV").toString(), QStringLiteral("Ne"));
    // JIR and ZAST_KOD must be present as empty values, not missing keys.
    for (const char* c : {"JIR", "ZAST_KOD"}) {
        QVERIFY2(plain.contains(c), c);
        QCOMPARE(plain.value(c).toString(), QString());
    }
    QCOMPARE(plain.value("SLIJED").toString(), QStringLiteral("N"));
    QCOMPARE(plain.value("BR_RAC").toString(), QStringLiteral("7/P1/2 2016"));
    QCOMPARE(plain.value("BR_OZN").toString(), QStringLiteral(" P1 "));
    QCOMPARE(plain.value("OPIS").toString(), QStringLiteral("Usluga čišćenja"));
    QCOMPARE(plain.value("OSNOVICA2").toDouble(), 50.0);
    QCOMPARE(plain.value("ST_PDV2").toDouble(), 13.0);
    QCOMPARE(plain.value("PDV2").toDouble(), 6.5);
    QCOMPARE(plain.value("IZNOS2").toDouble(), 56.5);
    QVERIFY(plain.contains("OPIS5"));
    // UKOSNOV = 100 + 50 = 150, UKPDV = 25 + 6.5 = 31.5 and UKIZNOS = 125 + 56.5 = 181.5.
    QCOMPARE(plain.value("UKOSNOV").toDouble(), 150.0);
    QCOMPARE(plain.value("UKPDV").toDouble(), 31.5);
    QCOMPARE(plain.value("UKIZNOS").toDouble(), 181.5);
    QCOMPARE(plain.value("STPDV2").toDouble(), 13.0);
    // the companion-mode window never writes quantities, units or prices
    for (const char* c : {"kolicina", "JMJ", "cijena", "kolicina2", "cijena5"})
        QVERIFY2(!plain.contains(c), c);
    // nothing of the window's own fields
    for (const char* c : {"OIB", "NAZIV", "DAT_VR", "DATUM", "NAC_PLAC", "AUTOKEY"})
        QVERIFY2(!plain.contains(c), c);

    const QVariantMap withQty =
        storedInvoiceColumns(QStringLiteral("7/P1/2 2016"), lines, LineKind::WithQuantities, opci);
    QCOMPARE(withQty.value("kolicina").toDouble(), 1.0);
    QCOMPARE(withQty.value("kolicina2").toDouble(), 3.0);
    QCOMPARE(withQty.value("JMJ2").toString(), QStringLiteral("kom"));
    QCOMPARE(withQty.value("cijena2").toDouble(), 16.67);
    QVERIFY(withQty.contains("cijena5"));
    // The quantity layout adds kolicina, JMJ and cijena for each of five lines: 3 × 5 = 15 more
    // columns.
    QCOMPARE(withQty.size(), plain.size() + 15);
}

// Stores lines with quantities and reads them back. Every field of every line must survive, and
// the groups read from the row must equal a fresh breakdown.
void TestInvoiceRules::storedColumnsReadBack()
{
    CompanyValues opci;
    InvoiceLines lines = parseLines(QStringLiteral("100@25; 100@25; 100@0; -20@13"));
    lines[2].description = QStringLiteral("Žurna dostava");
    lines[3].unit = QStringLiteral("h");
    lines[3].quantity = 2.5;
    const QVariantMap row =
        storedInvoiceColumns(QStringLiteral("1/P1/2 2016"), lines, LineKind::WithQuantities, opci);
    // `LineKind` must match the one used when storing, otherwise the quantity, unit and price
    // columns are not read.
    const InvoiceLines back = linesFromColumns(row, LineKind::WithQuantities);
    for (int i = 0; i < LineCount; ++i) {
        QCOMPARE(back[i].description, lines[i].description);
        QCOMPARE(back[i].base, lines[i].base);
        QCOMPARE(back[i].rate, lines[i].rate);
        QCOMPARE(back[i].vat, lines[i].vat);
        QCOMPARE(back[i].gross, lines[i].gross);
        QCOMPARE(back[i].quantity, lines[i].quantity);
        QCOMPARE(back[i].unit, lines[i].unit);
        QCOMPARE(back[i].price, lines[i].price);
    }
    const VatGroups groups = vatGroupsFromColumns(row);
    // The 0 % line at position 3 fills empty group 2, exactly as the breakdown computed it.
    QCOMPARE(groups, invoicing::vatBreakdown(lines));
    QVERIFY(!groups[1].rate.has_value()); // the 0 % line filled empty group 2 and left its rate null
    // `baseOrZero` gives the group's base of 100 even though its rate column is null.
    QCOMPARE(groups[1].baseOrZero(), 100.0);
}

// The APPLESS variant creates no application object, so these tests must not need an event loop.
// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestInvoiceRules)
#include "tst_invoicerules.moc"
