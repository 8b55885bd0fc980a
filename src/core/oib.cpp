/*
 * Computes ISO 7064 MOD 11,10 control digits and checks OIBs with them; isValidOib and the HR01
 * payment reference both build on mod11_10ControlDigit.
 */
#include "core/oib.h"

namespace tarvel {

namespace {

int asciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1;
}

} // namespace

int mod11_10ControlDigit(QStringView digits)
{
    if (digits.isEmpty())
        return -1;
    // The remainder starts at 10. Each digit is added mod 10 (0 taken as 10), then doubled mod 11,
    // so a stays between 1 and 10 and the result is always a single digit.
    int a = 10;
    for (const QChar c : digits) {
        const int d = asciiDigit(c);
        if (d < 0)
            return -1;
        int b = (a + d) % 10;
        if (b == 0)
            b = 10;
        a = (2 * b) % 11;
    }
    return a == 1 ? 0 : 11 - a;
}

int oibControlDigit(QStringView firstTen)
{
    return firstTen.size() < 10 ? -1 : mod11_10ControlDigit(firstTen.left(10));
}

bool isValidOib(const QString& oib)
{
    if (oib.size() != 11)
        return false;
    const int control = oibControlDigit(QStringView(oib).left(10));
    return control >= 0 && control == asciiDigit(oib[10]);
}

} // namespace tarvel
