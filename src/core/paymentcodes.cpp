/*
 * Builds the texts of an invoice's fiscal QR code and HUB-3 payment barcode, with the checks they
 * need: JIR and ZKI shapes, IBAN compaction and mod-97 validation. It also builds the HR01
 * reference with its control digit. hub3Text assembles the slip's fields, and hub3Bytes then turns
 * that text into the ISO 8859-2 bytes the barcode carries.
 */
#include "core/paymentcodes.h"

#include "core/codepage.h"
#include "core/oib.h"

#include <QRegularExpression>
#include <cmath>

namespace tarvel::codes {

namespace {

QString amountWithComma(double amount)
{
    // Two fixed decimals with a comma and no grouping: 1234.5 gives "1234,50".
    return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString digitsOf(const QString& s)
{
    QString out;
    for (const QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

// Field widths of the HUB-3 standard, in characters.
namespace Width {
constexpr int payerName = 30, payerStreet = 27, payerPlace = 27;
constexpr int payeeName = 25, payeeStreet = 25, payeePlace = 27;
constexpr int iban = 21, reference = 22, description = 35;
} // namespace Width

QString field(const QString& s, int width)
{
    // Inner runs of whitespace collapse to one blank before the cut, and a blank left at the cut
    // is trimmed.
    return s.simplified().left(width).trimmed();
}

} // namespace

bool isJir(const QString& jir)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(jir.trimmed()).hasMatch();
}

bool isZki(const QString& zki)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return re.match(zki.trimmed()).hasMatch();
}

QString fiscalQrText(const QString& jir, const QString& zki, const QDateTime& issued, double total)
{
    QString key;
    // A well-formed JIR takes precedence over the ZKI; either is trimmed before use.
    if (isJir(jir))
        key = QStringLiteral("jir=") + jir.trimmed();
    else if (isZki(zki))
        key = QStringLiteral("zki=") + zki.trimmed();
    else
        return {};
    return QStringLiteral("https://porezna.gov.hr/rn?") + key + QStringLiteral("&datv=") +
           issued.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral("&izn=") +
           amountWithComma(total);
}

QString compactIban(const QString& iban)
{
    QString out;
    for (const QChar c : iban)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

bool isValidIban(const QString& iban)
{
    const QString s = compactIban(iban);
    static const QRegularExpression re(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    if (!re.match(s).hasMatch())
        return false;
    // The first four characters move to the end. Letters then count as two-digit numbers, A as 10
    // up to Z as 35.
    const QString moved = s.mid(4) + s.left(4);
    int rest = 0;
    for (const QChar c : moved) {
        const int v = c.isDigit() ? c.unicode() - '0' : c.unicode() - 'A' + 10;
        // The remainder is kept digit by digit, shifting by 100 for a letter's two digits, so it
        // never grows past 96·100+35 and fits an int.
        rest = (v >= 10 ? rest * 100 + v : rest * 10 + v) % 97;
    }
    return rest == 1;
}

QString hr01Reference(const QString& invoiceNumber, int businessYear)
{
    // Only the text before the first blank counts. "17/POSL1/3 2026" splits into "17", "POSL1" and
    // "3", giving sequence 17 and device 3.
    const QStringList parts = invoiceNumber.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('/'));
    const QString seq = digitsOf(parts.value(0));
    if (seq.isEmpty())
        return {};
    const QString device = digitsOf(parts.value(2));
    const QString year = businessYear > 0 ? QString::number(businessYear) : QString();
    auto build = [&](QStringList p) {
        // Empty parts are dropped so a missing device or year leaves no doubled hyphen. The
        // control digit is taken over all remaining digits in order and appended to the last part.
        p.removeAll(QString());
        QString last = p.takeLast();
        last += QString::number(mod11_10ControlDigit(QString(p.join(QString()) + last)));
        p << last;
        return p.join(QLatin1Char('-'));
    };
    // The year is dropped first, then the device, until the reference fits 22 characters.
    for (const QStringList& p :
         {QStringList{seq, device, year}, QStringList{seq, device}, QStringList{seq}}) {
        const QString ref = build(p);
        if (ref.size() <= Width::reference)
            return ref;
    }
    // Empty when even the sequential number with its control digit exceeds 22 characters.
    return {};
}

QString hub3Text(const Hub3Nalog& n)
{
    // The amount is rounded to whole cents and written as 15 zero-padded digits: 12.34 gives
    // "000000000001234". A zero or negative amount, or an invalid IBAN, gives no text.
    const qint64 cents = std::llround(n.amount * 100);
    if (cents <= 0 || !isValidIban(n.payeeIban))
        return {};
    // The HR01 model field is written only when there is a reference, and is otherwise left empty.
    const QStringList fields{QStringLiteral("HRVHUB30"),
                             QStringLiteral("EUR"),
                             QStringLiteral("%1").arg(cents, 15, 10, QLatin1Char('0')),
                             field(n.payerName, Width::payerName),
                             field(n.payerStreet, Width::payerStreet),
                             field(n.payerPlace, Width::payerPlace),
                             field(n.payeeName, Width::payeeName),
                             field(n.payeeStreet, Width::payeeStreet),
                             field(n.payeePlace, Width::payeePlace),
                             compactIban(n.payeeIban).left(Width::iban),
                             n.reference.isEmpty() ? QString() : QStringLiteral("HR01"),
                             field(n.reference, Width::reference),
                             QStringLiteral("OTHR"),
                             field(n.description, Width::description)};
    // The last field is also ended by LF.
    return fields.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray hub3Bytes(const QString& text)
{
    // The whole text is converted at once when every character fits; otherwise each character is
    // converted alone, and those with no place become '?'.
    if (const auto all = toCodePage("ISO-8859-2", text))
        return *all;
    QByteArray out;
    for (const QChar c : text) {
        const auto one = toCodePage("ISO-8859-2", QString(c));
        out += one ? *one : QByteArray("?");
    }
    return out;
}

} // namespace tarvel::codes
