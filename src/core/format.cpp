/*
 * Formats and parses numbers, amounts and dates with fixed separators. roundDecimal is the core:
 * it rounds a double half away from zero on its 18-digit decimal text. cents, the mask sections of
 * number and Zaokruzi all round through it, so screens, prints and stored amounts agree. number
 * splits a mask at ';' and renders the positive section first to learn whether the value shows as
 * zero. It then picks the zero or negative section.
 */
#include "core/format.h"

#include <QRegularExpression>
#include <cmath>

namespace tarvel::fmt {

bool Decimal::isZero() const
{
    for (QChar c : intDigits)
        if (c != QLatin1Char('0'))
            return false;
    for (QChar c : fracDigits)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

Decimal roundDecimal(double value, int decimals)
{
    Decimal d;
    d.fracDigits = QString(decimals, QLatin1Char('0'));
    // Infinity and NaN come out as zero, like zero itself, with the requested number of zero
    // decimals.
    if (!std::isfinite(value) || value == 0.0)
        return d;
    d.negative = value < 0;
    // 18 significant digits: d.ddddddddddddddddde+XX
    const QString e = QString::number(std::fabs(value), 'e', 17);
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    // Exponent 0 means one integer digit. For 0.00123 (exponent -3) pointPos is -2, so two zeros
    // are prepended and the integer part is empty.
    int pointPos = exponent + 1; // digits before the decimal point
    if (pointPos < 0) {
        digits.prepend(QString(-pointPos, QLatin1Char('0')));
        pointPos = 0;
    }
    // For a large value such as 1.5e20, the 18 digits end before the decimal point, so zeros are
    // added up to it.
    if (pointPos > digits.size())
        digits.append(QString(pointPos - digits.size(), QLatin1Char('0')));
    QString intPart = digits.left(pointPos);
    QString frac = digits.mid(pointPos);
    // The fraction is padded to decimals + 1 digits so the digit that decides rounding always
    // exists.
    if (frac.size() < decimals + 1)
        frac.append(QString(decimals + 1 - frac.size(), QLatin1Char('0')));
    // Only the first dropped digit decides. For 2.675 at two places it is the '4' of "674999…", so
    // the result is 2.67; later digits are never looked at.
    const bool roundUp = frac.at(decimals) >= QLatin1Char('5');
    QString all = intPart + frac.left(decimals);
    // The carry ripples left through 9s. For 0.996 at two places, all is "99" and rounds to "00";
    // every digit was 9, so a 1 is prepended, giving intDigits "1" and fracDigits "00".
    if (roundUp) {
        qsizetype i = all.size() - 1;
        for (; i >= 0; --i) {
            if (all[i] == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
            } else {
                all[i] = QChar(all[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            all.prepend(QLatin1Char('1'));
    }
    d.fracDigits = all.right(decimals);
    d.intDigits = all.left(all.size() - decimals);
    // Stripping leading zeros leaves an empty string for a zero integer part, as the struct
    // states.
    while (d.intDigits.startsWith(QLatin1Char('0')))
        d.intDigits.remove(0, 1);
    // A negative value that rounds to zero, such as -0.001 at two places, loses its sign so
    // "-0,00" is never printed.
    if (d.isZero())
        d.negative = false;
    return d;
}

std::optional<qint64> cents(double amount)
{
    const double a = std::fabs(amount);
    // The negated comparison also turns away NaN and infinity.
    if (!(a < 9e13))
        return std::nullopt;
    // a × 100 is off by at most half an ulp, and the 18-digit expansion by 5·10^-18 of it: a
    // fraction farther than 10^-15 × t from one half rounds the same way by any reading.
    const double t = a * 100.0;
    const double whole = std::floor(t);
    const double frac = t - whole;
    qint64 c;
    // When the fraction of a×100 is clearly off one half, floor arithmetic decides: 1.234 gives t
    // 123.4 and 123 cents. Only near a half cent, as 0.125 gives 12.5, is the decimal rounding
    // consulted, which yields 13.
    if (std::fabs(frac - 0.5) > t * 1e-15) {
        c = qint64(whole) + (frac > 0.5 ? 1 : 0);
    } else {
        const Decimal d = roundDecimal(a, 2);
        // An empty intDigits reads as 0, so 0.125 gives 0·100 + 13.
        c = d.intDigits.toLongLong() * 100 + d.fracDigits.toLongLong();
    }
    return amount < 0 ? -c : c;
}

namespace {

bool isPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

// Literal text of a mask piece with its quotes removed.
QString literal(const QString& s)
{
    QString out;
    QChar quote;
    // Characters inside quotes are kept and the quote marks dropped; a quote left unclosed keeps
    // the rest of the text.
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

QString formatSection(double value, const QString& mask, bool withSign, bool* shownAsZero = nullptr)
{
    qsizetype first = -1, last = -1;
    QChar quote;
    // The scan skips quoted text, so a '0', '#' or '.' inside quotes never counts as part of the
    // digit body.
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        // The digit body runs from the first placeholder (or a leading point) to the last placeholder;
        // a point or comma after the last placeholder is suffix text ("#0 kn.").
        if (isPlaceholder(c)) {
            if (first < 0)
                first = i;
            last = i;
        } else if (c == QLatin1Char('.') && first < 0) {
            first = last = i;
        }
    }
    if (first < 0) { // no digits at all: the mask is pure text
        // For a text-only section, zero means the value rounds to zero at no decimals.
        if (shownAsZero)
            *shownAsZero = roundDecimal(value, 0).isZero();
        return literal(mask);
    }
    const QString prefix = literal(mask.left(first));
    const QString suffix = literal(mask.mid(last + 1));
    const QString body = mask.mid(first, last - first + 1);

    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString intMask = point >= 0 ? body.left(point) : body;
    const QString fracMask = point >= 0 ? body.mid(point + 1) : QString();
    // A comma anywhere in the integer part only switches grouping on; where it stands does not
    // matter.
    const bool grouping = intMask.contains(QLatin1Char(','));
    // Only '0's force integer digits: "#,##0" always shows at least one, while "#.00" shows 0.5 as
    // ",50".
    const int minInt = int(intMask.count(QLatin1Char('0')));
    // Every placeholder after the point counts as a decimal place for rounding.
    const int maxFrac = int(fracMask.count(QLatin1Char('0')) + fracMask.count(QLatin1Char('#')));
    int minFrac = 0;
    for (QChar c : fracMask) {
        if (c == QLatin1Char('0'))
            ++minFrac;
        else if (c == QLatin1Char('#'))
            break;
    }
    // '0's after a '#' still force their digit in FormatFloat; count the last '0'.
    const qsizetype lastZero = fracMask.lastIndexOf(QLatin1Char('0'));
    // With fracMask "0#0" the loop gives 1 but the last '0' raises it to 3, so three decimals
    // always show. With "00##" it stays 2, and up to two trailing zeros are trimmed.
    if (lastZero >= 0)
        minFrac = int(fracMask.left(lastZero + 1).count(QLatin1Char('0')) +
                      fracMask.left(lastZero + 1).count(QLatin1Char('#')));

    Decimal d = roundDecimal(value, maxFrac);
    if (shownAsZero)
        *shownAsZero = d.isZero();
    QString intDigits = d.intDigits;
    if (intDigits.size() < minInt)
        intDigits.prepend(QString(minInt - intDigits.size(), QLatin1Char('0')));
    if (grouping) {
        // A '.' is inserted every three digits from the right: "1234567" becomes "1.234.567".
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, QLatin1Char('.'));
    }
    QString frac = d.fracDigits;
    // Trailing zeros beyond minFrac are dropped: mask "0.##" with 2.5 rounds to "50" and prints
    // "2,5".
    while (frac.size() > minFrac && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString out = intDigits;
    // With no decimals left, the comma is left out as well.
    if (!frac.isEmpty())
        out += QLatin1Char(',') + frac;
    // The sign leads the whole text, prefix included ("-Kn 5,00"), as FormatFloat does.
    const bool minus = withSign && d.negative && !d.isZero();
    return (minus ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

} // namespace

QString number(double value, const QString& mask)
{
    // split always returns at least one element, so sections[0] exists even for an empty mask.
    const QStringList sections = mask.split(QLatin1Char(';'));
    // The zero section applies when the value shows as zero in the positive section's own places.
    bool zero = false;
    // The positive section gets the signed value and may print the sign itself, so a negative
    // value under a one-section mask reads "-5,00".
    const QString positive = formatSection(value, sections[0], true, &zero);
    // With mask "0.00;(0.00);-" and value 0.004, the first section shows "0,00", so the zero
    // section's "-" is returned.
    if (sections.size() >= 3 && zero && !sections[2].isEmpty())
        return formatSection(0.0, sections[2], false);
    // The negative section gets the absolute value and no sign, so its own text marks it: -5 with
    // "0;(0)" gives "(5)".
    if (sections.size() >= 2 && value < 0 && !sections[1].isEmpty())
        return formatSection(-value, sections[1], false);
    return positive;
}

QString amount(double value)
{
    return number(value, QStringLiteral("#,##0.00"));
}

std::optional<double> parseNumber(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    if (t.isEmpty())
        return std::nullopt;
    // With no comma, a single point followed by one, two, or four or more digits is a decimal
    // point: "1234.56" becomes "1234,56". "1.234" stays grouped and reads 1234.
    if (!t.contains(QLatin1Char(','))) {
        // "1234.56" typed with a point: a single point not followed by exactly three digits.
        static const QRegularExpression pointDecimal(QStringLiteral("^[-+]?\\d*\\.(\\d{1,2}|\\d{4,})$"));
        if (pointDecimal.match(t).hasMatch())
            t.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    // The text must be digits with correctly placed groups of three, or ungrouped digits, with an
    // optional comma part. A lone ",", "-" or "+" matches the pattern, so those are refused
    // separately.
    static const QRegularExpression valid(QStringLiteral("^[-+]?(\\d{1,3}(\\.\\d{3})+|\\d*)(,\\d*)?$"));
    if (!valid.match(t).hasMatch() || t == QLatin1String(",") || t == QLatin1String("-") ||
        t == QLatin1String("+"))
        return std::nullopt;
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString date(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString time(const QTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString dateTime(const QDateTime& t)
{
    return t.isValid() ? date(t.date()) + QLatin1Char(' ') + time(t.time()) : QString();
}

QString fiscalDateTime(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    return date(t.date()) + QLatin1Char('T') + time(t.time());
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // The strict two-digit form is tried first; "5.3.2026" is then accepted by the short form.
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d;
}

QString isoDate(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QString isoDateTime(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString xmlAmount(qint64 cents)
{
    const qint64 a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

} // namespace tarvel::fmt

namespace tarvel {

double Zaokruzi(double amount)
{
    // Within the cents range the value is rebuilt from whole cents, and a zero result gives plain
    // 0.0.
    if (const auto c = fmt::cents(amount))
        return *c == 0 ? 0.0 : double(*c) / 100.0; // the nearest double to c/100, as the text reads
    // Outside that range the rounded decimal text is read back. An empty integer part becomes "0",
    // and NaN or infinity, rounding to zero digits, gives 0.
    const fmt::Decimal d = fmt::roundDecimal(amount, 2);
    const QString text = (d.negative ? QStringLiteral("-") : QString()) +
                         (d.intDigits.isEmpty() ? QStringLiteral("0") : d.intDigits) + QLatin1Char('.') +
                         d.fracDigits;
    return text.toDouble();
}

QString Design(const QString& text, int width)
{
    QString t = text.trimmed();
    // A shorter text gets leading blanks: "5,00" in width 8 gets four.
    if (t.size() < width)
        t.prepend(QString(width - t.size(), QLatin1Char(' ')));
    return t;
}

} // namespace tarvel
