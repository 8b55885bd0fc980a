/*
 * Checks the number masks, the parser for typed amounts, the date texts, the two-decimal rounding
 * Zaokruzi, the whole-cent conversion fmt::cents and the padding done by Design. Each data
 * function fills QTest rows, and the test of the same name fetches them by column name. The
 * rounding is checked on chosen rows and against referenceRound, which reaches the same answer by
 * integer work on the decimal digits of the double. The default locale is switched once before any
 * row runs, so every expected text must hold under a locale with other separators.
 */
#include "core/format.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

using namespace tarvel;

// Registers std::optional<qint64> with the meta-type system, so cents_data can add it as a column
// and cents can fetch it; QTest columns take only registered types.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// An independent reading of the two-decimal rule: the C library's 18 significant digits, then
// integer arithmetic on the mantissa instead of digit strings.
double referenceRound(double x)
{
    // Seventeen digits after the point plus the one before give 18 significant digits, enough to
    // show which side of a half cent the stored double lies on; 2.675, stored slightly below,
    // prints as 2.67499999999999982e+00.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(x));
    // d.ddddddddddddddddde[+-]XX
    long long mantissa = 0;
    // Gathers every digit before the 'e' into one 18-digit integer, skipping the point; p stops on
    // the 'e', so p + 1 is the signed exponent for atoi.
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            mantissa = mantissa * 10 + (*p - '0');
    const int exponent = std::atoi(p + 1);
    // |x| = mantissa * 10^(exponent - 17); cents = mantissa * 10^(exponent - 15)
    const int k = exponent - 15;
    // k counts the powers of ten between the mantissa and whole cents. For 0.125 the text is
    // 1.25000000000000000e-01, so k = -16, and 125000000000000000 / 10^16 gives 12 cents with a
    // remainder of 5 * 10^15.
    __int128 cents = 0;
    // From exponent 15 upward the value is already a whole number of cents, so it is only scaled
    // up and not rounded.
    if (k >= 0) {
        cents = mantissa;
        for (int i = 0; i < k; ++i)
            cents *= 10;
    } else if (-k <= 18) {
        __int128 div = 1;
        for (int i = 0; i < -k; ++i)
            div *= 10;
        cents = mantissa / div;
        // Rounds the magnitude half up: twice the remainder reaching the divisor means at least
        // half a cent. So 0.125 gives 13, while 2.675, with remainder 499999999999982 over 10^15,
        // stays at 267.
        if ((mantissa % div) * 2 >= div)
            ++cents;
    }
    const double r = double(cents) / 100.0;
    // The sign comes back only after the magnitude is rounded, so -0.125 mirrors 0.125 as -0.13.
    return x < 0 ? -r : r;
}

} // namespace

class TstFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // US English groups with commas and marks decimals with a point, the reverse of the expected
    // texts, so a mask that followed the default locale would fail every grouped or decimal row.
    void initTestCase()
    {
        // The masks must not follow the locale: run them under one with other separators.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // A ',' in the mask switches on grouping by '.', and the decimal mark is ',' in every row.
    // Digits beyond the mask's width are still shown. Rounding goes by the stored double, so
    // 2.675, stored below, gives 2,67, while 2.345, stored above, gives 2,35.
    void number_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        const QString money = QStringLiteral("###,###,##0.00");
        QTest::newRow("money zero") << money << 0.0 << "0,00";
        QTest::newRow("money thousands") << money << 1234.5 << "1.234,50";
        QTest::newRow("money negative") << money << -1234.5 << "-1.234,50";
        QTest::newRow("money millions") << money << 1234567.891 << "1.234.567,89";
        QTest::newRow("money beyond mask") << money << 123456789012.34 << "123.456.789.012,34";
        QTest::newRow("money half cent up") << money << 0.005 << "0,01";
        QTest::newRow("money half cent negative") << money << -0.005 << "-0,01";
        QTest::newRow("money stored below half") << money << 2.675 << "2,67";
        QTest::newRow("money stored above half") << money << 2.345 << "2,35";
        QTest::newRow("money carry into thousands") << money << 999.995 << "1.000,00";
        // A negative value that rounds to zero loses its sign: -0.004 shows as 0,00, not -0,00.
        QTest::newRow("money negative rounds to zero") << money << -0.004 << "0,00";
        QTest::newRow("money exact hundreds") << money << 100.0 << "100,00";
        QTest::newRow("money six digits") << money << -123456.0 << "-123.456,00";
        const QString invoice = QStringLiteral("###,###,###,##0.00");
        QTest::newRow("invoice trillion") << invoice << 1e12 + 0.5 << "1.000.000.000.000,50";
        const QString rate = QStringLiteral("#0 %");
        QTest::newRow("rate 25") << rate << 25.0 << "25 %";
        QTest::newRow("rate zero") << rate << 0.0 << "0 %";
        QTest::newRow("rate half up") << rate << 12.5 << "13 %";
        QTest::newRow("rate below half") << rate << 0.4 << "0 %";
        QTest::newRow("rate negative") << rate << -5.0 << "-5 %";
        const QString counter = QStringLiteral("######");
        QTest::newRow("counter") << counter << 42.0 << "42";
        QTest::newRow("counter beyond mask") << counter << 1234567.0 << "1234567";
        // With no '0' in the mask, zero shows as nothing at all, while 41.5 still rounds up to 42.
        QTest::newRow("counter zero is empty") << counter << 0.0 << "";
        QTest::newRow("counter half up") << counter << 41.5 << "42";
        QTest::newRow("counter negative") << counter << -3.0 << "-3";
        const QString plain = QStringLiteral("###########0.00");
        QTest::newRow("plain no grouping") << plain << 1234567.891 << "1234567,89";
        QTest::newRow("plain negative half") << plain << -0.125 << "-0,13";
        QTest::newRow("plain zero") << plain << 0.0 << "0,00";
        QTest::newRow("plain large") << plain << 1e12 << "1000000000000,00";
        const QString percent = QStringLiteral("#0.00%");
        QTest::newRow("percent") << percent << 12.5 << "12,50%";
        QTest::newRow("percent negative") << percent << -0.125 << "-0,13%";
        QTest::newRow("percent zero") << percent << 0.0 << "0,00%";
        QTest::newRow("optional decimals") << QStringLiteral("0.##") << 1.5 << "1,5";
        QTest::newRow("optional decimals whole") << QStringLiteral("0.##") << 2.0 << "2";
        // Three sections separated by ';' give the positive, negative and zero texts. The zero
        // section is chosen after rounding to that section's places, so 0.001 with two places
        // gives "nula", but 0.004 with three places gives 0,004.
        const QString sections = QStringLiteral("#,##0.00;(#,##0.00);nula");
        QTest::newRow("section positive") << sections << 5.0 << "5,00";
        QTest::newRow("section negative") << sections << -1234.0 << "(1.234,00)";
        QTest::newRow("section zero after rounding") << sections << 0.001 << "nula";
        QTest::newRow("section zero in whole units") << QStringLiteral("#,##0;(#,##0);nula") << 0.4 << "nula";
        QTest::newRow("section not zero in three places")
            << QStringLiteral("0.000;-0.000;nula") << 0.004 << "0,004";
        // The minus sign goes in front of a quoted prefix, not between the prefix and the digits.
        QTest::newRow("quoted prefix negative") << QStringLiteral("\"Kn \"0.00") << -5.0 << "-Kn 5,00";
        QTest::newRow("suffix with point") << QStringLiteral("#0 kn.") << 7.0 << "7 kn.";
    }
    void number()
    {
        QFETCH(QString, mask);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(fmt::number(value, mask), expected);
    }

    // -1234567.125 is exact in binary, so its half cent is a true half and rounds away from zero
    // to ...,13 with grouping by '.'.
    void amount() { QCOMPARE(fmt::amount(-1234567.125), QStringLiteral("-1.234.567,13")); }

    // Points group thousands and a comma marks decimals, yet a single point followed by two digits
    // reads as a decimal point (1234.56), while three digits after it read as grouping (12.345 is
    // 12345). Surrounding blanks are ignored; letters, a misplaced group or a lone sign give no
    // value.
    void parseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped") << "1.234,56" << true << 1234.56;
        QTest::newRow("plain comma") << "1234,56" << true << 1234.56;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("typed point") << "1234.56" << true << 1234.56;
        QTest::newRow("thousands only") << "12.345" << true << 12345.0;
        QTest::newRow("blanks") << " 12,5 " << true << 12.5;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << "12a" << false << 0.0;
        QTest::newRow("bad grouping") << "1.23,45" << false << 0.0;
        QTest::newRow("sign only") << "-" << false << 0.0;
    }
    // The value is compared only when one is expected, since dereferencing an empty optional is
    // undefined.
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto v = fmt::parseNumber(text);
        QCOMPARE(v.has_value(), ok);
        if (ok)
            QCOMPARE(*v, value);
    }

    // Dates are day.month.year with leading zeros, and the fiscal form joins date and time with
    // 'T' in exactly 19 characters. Invalid inputs give empty texts. Parsing accepts a one-digit
    // day and surrounding blanks, but rejects an impossible day, 29 February in a year that is not
    // a leap year, and other separators.
    void dates()
    {
        const QDateTime t(QDate(2024, 12, 9), QTime(7, 5, 3));
        QCOMPARE(fmt::date(t.date()), QStringLiteral("09.12.2024"));
        QCOMPARE(fmt::date(QDate()), QString());
        QCOMPARE(fmt::time(t.time()), QStringLiteral("07:05:03"));
        QCOMPARE(fmt::dateTime(t), QStringLiteral("09.12.2024 07:05:03"));
        QCOMPARE(fmt::fiscalDateTime(t), QStringLiteral("09.12.2024T07:05:03"));
        QCOMPARE(fmt::fiscalDateTime(t).size(), 19);
        QCOMPARE(fmt::fiscalDateTime(QDateTime()), QString());
        QCOMPARE(fmt::isoDate(t.date()), QStringLiteral("2024-12-09"));
        QCOMPARE(fmt::isoDateTime(t), QStringLiteral("2024-12-09 07:05:03"));
        QCOMPARE(fmt::parseDate(QStringLiteral("9.12.2024")), QDate(2024, 12, 9));
        QCOMPARE(fmt::parseDate(QStringLiteral(" 09.12.2024 ")), QDate(2024, 12, 9));
        QVERIFY(!fmt::parseDate(QStringLiteral("32.12.2024")).isValid());
        QVERIFY(!fmt::parseDate(QStringLiteral("29.02.2023")).isValid());
        QVERIFY(!fmt::parseDate(QStringLiteral("09/12/2024")).isValid());
    }

    // Expected values follow the stored double, not the decimal literal: 1.005 is stored just
    // below and rounds to 1.00, while 0.005 is stored just above and rounds to 0.01.
    void zaokruzi_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("0.125") << 0.125 << 0.13;
        QTest::newRow("-0.125") << -0.125 << -0.13;
        QTest::newRow("2.675 stored below") << 2.675 << 2.67;
        QTest::newRow("-2.675") << -2.675 << -2.67;
        QTest::newRow("2.345 stored above") << 2.345 << 2.35;
        QTest::newRow("11.3113") << 11.3113 << 11.31;
        QTest::newRow("1.555 stored below") << 1.555 << 1.55;
        QTest::newRow("0.005 stored above") << 0.005 << 0.01;
        QTest::newRow("1.005 stored below") << 1.005 << 1.0;
        QTest::newRow("0.0049999") << 0.0049999 << 0.0;
        QTest::newRow("-0.004 to zero") << -0.004 << 0.0;
        QTest::newRow("carry") << 999.995 << 1000.0;
        // An eighth is exact in binary, so this is a true half cent at nine integer digits, and it
        // goes up.
        QTest::newRow("large exact eighth") << 123456789.125 << 123456789.13;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("already two") << 19.99 << 19.99;
    }
    // The second check rejects a negative zero: -0.004 must come back as +0.0. std::signbit tells
    // -0.0 from 0.0, where == does not.
    void zaokruzi()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(Zaokruzi(value), expected);
        QVERIFY(!std::signbit(Zaokruzi(value)) || expected < 0);
    }

    // Every half-cent and a wide spread of amounts, against the independent reading above.
    void zaokruziAgainstReference()
    {
        // The fixed seed makes the random amounts the same on every run, so a failure can be
        // repeated.
        QRandomGenerator rng(20241209);
        int checked = 0;
        // Steps of a thousandth reach every half cent from -200 to 200, 400001 values in all.
        for (int i = -200000; i <= 200000; ++i) {
            const double x = i / 1000.0; // all of -200.000 .. 200.000, every half cent included
            QCOMPARE(Zaokruzi(x), referenceRound(x));
            // fmt::cents must equal the reference turned back into whole cents; llround removes
            // the tiny error left by dividing by 100 and multiplying again.
            QCOMPARE(fmt::cents(x), std::optional<qint64>(std::llround(referenceRound(x) * 100)));
            ++checked;
        }
        for (int i = 0; i < 200000; ++i) {
            // bounded(-3, 10) gives exponents -3 to 9, so the amounts spread from thousandths to
            // nearly a billion, of either sign.
            const double magnitude = std::pow(10.0, rng.bounded(-3, 10));
            const double x = (rng.generateDouble() * 2 - 1) * magnitude;
            // QFAIL with the three values at 17 significant digits is used instead of QCOMPARE, so
            // a mismatch names the exact double that caused it.
            if (Zaokruzi(x) != referenceRound(x) ||
                fmt::cents(x) != std::optional<qint64>(std::llround(referenceRound(x) * 100)))
                QFAIL(qPrintable(QStringLiteral("%1: %2 != %3")
                                     .arg(x, 0, 'g', 17)
                                     .arg(Zaokruzi(x), 0, 'g', 17)
                                     .arg(referenceRound(x), 0, 'g', 17)));
            ++checked;
        }
        // 400001 stepped values plus 200000 random ones; the count confirms that both loops ran in
        // full.
        QCOMPARE(checked, 600001);
    }

    // Whole cents by the same rule where they are exact in a double, and nothing past that.
    void cents_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<std::optional<qint64>>("expected");
        using C = std::optional<qint64>;
        QTest::newRow("half cent up") << 0.125 << C(13);
        QTest::newRow("half cent, negative") << -0.125 << C(-13);
        QTest::newRow("stored below a half cent") << 1.005 << C(100);
        QTest::newRow("stored above a half cent") << 2.345 << C(235);
        // The accepted range ends just below 9e13: its 9e15 cents stay under 2^53 (about
        // 9.007e15), below which every whole number is exact in a double. 89999999999999.875 is an
        // exact eighth, so its half cent rounds up to ...988.
        QTest::newRow("eighth near the top") << 89999999999999.875 << C(8999999999999988);
        QTest::newRow("largest below the top") << 89999999999999.98 << C(8999999999999998);
        QTest::newRow("the top") << 9e13 << C();
        QTest::newRow("negative past the top") << -1e14 << C();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << C();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << C();
    }
    void cents()
    {
        QFETCH(double, value);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(fmt::cents(value), expected);
        // Zaokruzi is checked against the reference for finite values only, since infinity and NaN
        // have no digits for referenceRound to read.
        if (std::isfinite(value))
            QCOMPARE(Zaokruzi(value), referenceRound(value));
    }

    // The masks round by the same rule: "#########0.00" and Zaokruzi agree digit for digit.
    void maskAgreesWithZaokruzi()
    {
        // In C++, i % 3 is negative for negative i, so the offsets are -0.001, -0.0005, 0, 0.0005
        // or 0.001, and many values land on or beside a half cent from both sides.
        for (int i = -5000; i <= 5000; ++i) {
            const double x = i / 1000.0 + 0.0005 * (i % 3);
            const QString shown = fmt::number(x, QStringLiteral("#########0.00"));
            // The shown text is read back with the comma as decimal mark, so equal numbers mean
            // the mask rounded to the same cent as Zaokruzi.
            QCOMPARE(*fmt::parseNumber(shown), Zaokruzi(x));
        }
    }

    // Design trims the text, then pads it on the left with blanks up to the width. Text longer
    // than the width is kept whole, and the width counts characters, so "Čaša" gets two blanks for
    // a width of 6.
    void design_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("amount in 8") << "12,50" << 8 << "   12,50";
        QTest::newRow("trimmed first") << " ab " << 4 << "  ab";
        QTest::newRow("exact width") << "abcd" << 4 << "abcd";
        QTest::newRow("longer stays") << "abcdef" << 3 << "abcdef";
        QTest::newRow("longer trimmed") << "  x  " << 1 << "x";
        QTest::newRow("empty") << "" << 3 << "   ";
        QTest::newRow("croatian letters") << QStringLiteral("Čaša") << 6 << QStringLiteral("  Čaša");
    }
    void design()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(Design(text, width), expected);
    }
};

QTEST_GUILESS_MAIN(TstFormat)
#include "tst_format.moc"
