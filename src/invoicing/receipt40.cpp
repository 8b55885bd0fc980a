/*
 * Builds the 40-column receipts as lists of printer-ready byte lines. Each line's text is
 * converted to the printer's code page by printerBytes and closed by rawLine, after the helpers
 * above the receipts pad or centre it to ReceiptWidth. PrintajRn40 lays out the invoice receipt
 * from a ReceiptInvoice and a ReceiptCompany, and PrintajCt40 lays out the certificate
 * confirmation. Both open with PrinterControl's prefix bytes as their first line and close with
 * its suffix. The fiscal QR code goes in as ESC/POS commands from escPosQrCode, whose module size
 * qrModuleDots takes from the smallest QR version that holds the data.
 */
#include "invoicing/receipt40.h"

#include "core/codepage.h"
#include "core/currency.h"
#include "core/format.h"
#include "core/paymentcodes.h"
#include "data/opci.h"
#include "data/tajne.h"

#include <algorithm>
#include <cmath>

namespace tarvel::invoicing {

namespace {

// The separator line: exactly ReceiptWidth dashes, so it spans the whole receipt.
const QString Dashes(ReceiptWidth, QLatin1Char('-'));

// The receipt printer's code page; a character it has no code for prints as '?', never as a control byte.
QByteArray printerBytes(const QString& text)
{
    // Converting the whole text at once is the usual path; the slower per-character loop below
    // runs only when some character has no code.
    if (const std::optional<QByteArray> all = toWindows1250(text))
        return *all;
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is converted as one unit, so a character outside the basic plane
        // becomes a single '?' rather than two.
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::optional<QByteArray> one = toWindows1250(text.mid(i, n));
        out += one ? *one : QByteArray("?");
        // Steps past the low surrogate that was consumed together with its high one.
        i += n - 1;
    }
    return out;
}

QByteArray rawLine(const QByteArray& bytes)
{
    // LF then CR, in that order, ends every line the printer gets, including the prefix, suffix
    // and QR blocks.
    return bytes + "\n\r";
}

QByteArray leftLine(const QString& text)
{
    return rawLine(printerBytes(text));
}

QByteArray centredLine(const QString& text)
{
    const QString t = text.trimmed();
    // Rounds the left margin up: a text of 11 characters gets (40 - 11 + 1) / 2 = 15 blanks, while
    // a text of 40 or more gets none and is not cut. No blanks are added on the right.
    const qsizetype blanks = t.size() < ReceiptWidth ? (ReceiptWidth - t.size() + 1) / 2 : 0;
    return leftLine(QString(blanks, QLatin1Char(' ')) + t);
}

// The text trimmed and padded with blanks on the left to the width; a longer text stays as it is.
QString design(const QString& text, int width)
{
    QString t = text.trimmed();
    if (t.size() < width)
        t.prepend(QString(width - t.size(), QLatin1Char(' ')));
    return t;
}

// Formats with the mask through fmt::number and right-aligns the result in width columns, so the
// amounts of one column line up.
QString field(double value, const char* mask, int width)
{
    return design(fmt::number(value, QLatin1String(mask)), width);
}

QString operatorLine(const std::optional<QString>& name, const QString& fallback)
{
    // A known name is cut to 28 characters so that, with the 11 characters of the label, it fits
    // on one line. The fallback, an OIB, is printed uncut.
    return QStringLiteral("Operater : ") + (name ? name->left(28) : fallback);
}

double numberOf(const QVariant& v)
{
    // A null column counts as zero, so an invoice without UKIZNOS prints 0.00.
    return v.isNull() ? 0.0 : v.toDouble();
}

// Byte capacities of QR code versions 1 to 40 at error correction level L in byte mode.
constexpr int QrCapacityL[] = {17,   32,   53,   78,   106,  134,  154,  192,  230,  271,
                               321,  367,  425,  458,  520,  586,  644,  718,  792,  858,
                               929,  1003, 1091, 1171, 1273, 1367, 1465, 1528, 1628, 1732,
                               1840, 1952, 2068, 2188, 2303, 2431, 2563, 2699, 2809, 2953};

} // namespace

int qrModuleDots(int byteLength)
{
    // Stays 40 when no capacity in the table reaches byteLength, so oversized data still gets the
    // module size of the largest code.
    int version = 40;
    for (int v = 0; v < 40; ++v)
        if (QrCapacityL[v] >= byteLength) {
            version = v + 1;
            break;
        }
    // A version-v QR code is 17 + 4v modules wide: 21 for version 1, 177 for version 40.
    const int modules = 17 + 4 * version;
    // 20 mm at 203 dots per 25.4 mm, rounded up
    const int dots = int(std::ceil(20.0 * ReceiptDpi / (modules * 25.4)));
    // Version 1 gives ceil(4060 / 533.4) = 8 dots and version 40 gives ceil(4060 / 4495.8) = 1.
    // The clamp keeps the single size byte in 1..16.
    return std::clamp(dots, 1, 16);
}

QByteArray escPosQrCode(const QByteArray& text)
{
    auto command = [](char fn, const QByteArray& params) {
        // The length goes out as two bytes, low then high. A 100-byte text stored with function
        // 'P' has 101 parameter bytes, so n = 103 is sent as 103 and 0.
        const int n = int(params.size()) + 2; // cn and fn count too
        return QByteArray("\x1d(k", 3) + char(n & 0xff) + char((n >> 8) & 0xff) + '1' + fn + params;
    };
    QByteArray out("\x1b"
                   "a\x01",
                   3);                                                        // centred
    out += command('A', QByteArray("2\x00", 2));                              // model 2
    out += command('C', QByteArray(1, char(qrModuleDots(int(text.size()))))); // module size in dots
    out += command('E', QByteArray("0", 1));                                  // error correction L
    // The '0' is the parameter byte that precedes the data; the text follows byte for byte,
    // unconverted.
    out += command('P', '0' + text);                                          // store the data
    out += command('Q', QByteArray("0", 1));                                  // print it
    // Alignment returns to left so that the lines after the code are not centred.
    out += QByteArray("\x1b"
                      "a\x00",
                      3);
    return out;
}

PrinterControl PrinterControl::plain()
{
    // Used by printerControlFor when no companion database supplies the codes.
    return {QByteArray(4, '\n'), QByteArray(9, '\n')};
}

PrinterControl PrinterControl::fromCodes(const QList<int>& pr, const QList<int>& po)
{
    auto bytes = [](const QList<int>& codes) {
        QByteArray out;
        for (int c : codes)
            if (c > 0 && c <= 255)
                out += char(c);
        return out;
    };
    return {bytes(pr), bytes(po)};
}

PrinterControl PrinterControl::fromOpciTable(const QVariantMap& row)
{
    QList<int> pr, po;
    for (int i = 1; i <= 10; ++i) {
        // A missing column reads as 0 through toInt and is then dropped by fromCodes, so a row
        // lacking some PR or PO columns just yields a shorter prefix or suffix.
        pr << row.value(QStringLiteral("PR%1").arg(i)).toInt();
        po << row.value(QStringLiteral("PO%1").arg(i)).toInt();
    }
    return fromCodes(pr, po);
}

ReceiptCompany ReceiptCompany::iz(const data::OpciPodaci& opci)
{
    ReceiptCompany r;
    // Copies only the OpciPodaci part into r; vrijediDo stays empty until the caller fills it, as
    // certifikatNa40 does.
    static_cast<data::OpciPodaci&>(r) = opci;
    return r;
}

ReceiptCompany ReceiptCompany::fromColumns(const QVariantMap& opci)
{
    data::OpciPodaci p = data::OpciPodaci::izStupaca(opci);
    // The stored PASS_CERT goes through procitajLozinku with Lozinka::Certifikat to become the
    // text the certificate receipt prints.
    p.passCert =
        data::procitajLozinku(data::Lozinka::Certifikat, opci.value(QStringLiteral("PASS_CERT")).toString());
    return iz(p);
}

ReceiptInvoice ReceiptInvoice::fromColumns(const QVariantMap& fiskal)
{
    auto text = [&](const char* c) { return fiskal.value(QLatin1String(c)).toString(); };
    ReceiptInvoice r;
    r.brRac = text("BR_RAC");
    r.datVr = text("DAT_VR");
    r.nacPlac = text("NAC_PLAC");
    r.oibOper = text("OIB_OPER");
    r.zastKod = text("ZAST_KOD");
    r.jir = text("JIR");
    // Only plain lines are read here; the VAT groups come separately from the same row.
    r.lines = linesFromColumns(fiskal, LineKind::Plain);
    r.ukIznos = numberOf(fiskal.value(QStringLiteral("UKIZNOS")));
    r.groups = vatGroupsFromColumns(fiskal);
    return r;
}

QList<QByteArray> PrintajRn40(const ReceiptInvoice& invoice, const ReceiptCompany& company,
                              const std::optional<QString>& operatorName, const PrinterControl& control)
{
    QList<QByteArray> out;
    // The printer's prefix codes go out as a line of their own, so the LF CR of rawLine follows
    // them.
    out << rawLine(control.prefix);
    out << centredLine(company.naziv)
        << centredLine(company.ulica + QLatin1Char(' ') + company.kBr + QLatin1Char(' ') + company.kBrD)
        << centredLine(company.ptt + QLatin1Char(' ') + company.mjesto)
        << centredLine(QStringLiteral("OIB: ") + company.oib);
    out << leftLine(QString()) << leftLine(QString());
    out << centredLine(QStringLiteral("RACUN broj: ") + invoice.brRac);
    out << leftLine(QString()) << leftLine(QString());
    // Only the printed copy swaps the first 'T' for a blank; the currency and the QR time below
    // still read the original DAT_VR.
    QString datVr = invoice.datVr;
    if (const qsizetype t = datVr.indexOf(QLatin1Char('T')); t >= 0)
        datVr[t] = QLatin1Char(' ');
    out << leftLine(QStringLiteral("Datum i vrijeme: ") + datVr);
    // The currency label follows the invoice's own date, not today's, so a reprint of an old
    // invoice shows the currency it was issued in.
    const QString cur = currency::label(currency::invoiceDate(invoice.datVr));
    const QString amountHeading = QStringLiteral(" Iznos ") + cur;
    out << leftLine(Dashes)
        << leftLine(QStringLiteral("Naziv") + amountHeading.trimmed().rightJustified(ReceiptWidth - 5))
        << leftLine(Dashes);
    for (int n = 0; n < LineCount; ++n) {
        const InvoiceLine& l = invoice.lines[n];
        // The first line always prints, even at zero; later lines with a zero amount are left out.
        if (n > 0 && l.gross == 0)
            continue;
        // 30 columns of description plus a 10-column amount make 40. A description longer than 30
        // is not cut and pushes the amount further right.
        out << leftLine(l.description.trimmed().leftJustified(30) + field(l.gross, "######0.00", 10));
    }
    out << leftLine(Dashes);
    out << leftLine((QStringLiteral("UKUPNO ") + cur + QLatin1Char(':')).leftJustified(30) +
                    field(invoice.ukIznos, "######0.00", 10));
    out << leftLine(Dashes) << leftLine(QString());
    out << leftLine(QStringLiteral("Nacin placanja: ") + invoice.nacPlac);
    out << leftLine(operatorLine(operatorName, invoice.oibOper));
    out << leftLine(QString());
    // The VAT recapitulation prints only when the first group has a rate. When group one has none,
    // the later groups are not shown either.
    if (invoice.groups[0].rateOrZero() != 0) {
        out << leftLine(QStringLiteral("-------- Rekapitulacija poreza ---------")) << leftLine(QString())
            << leftLine(QStringLiteral("Vrsta poreza Stopa %") +
                        QStringLiteral("Osnovica").rightJustified(ReceiptWidth - 20 - amountHeading.size()) +
                        amountHeading)
            << leftLine(Dashes);
        for (int k = 0; k < VatGroupCount; ++k) {
            const VatGroup& g = invoice.groups[k];
            // Groups after the first are skipped when their rate rounds to zero. The first group
            // is always listed, because the block is entered only when its rate is nonzero.
            if (k > 0 && roundToCents(g.rateOrZero()) == 0)
                continue;
            const QString label =
                (k == 0 ? QStringLiteral("PDV") : QStringLiteral("PDV%1").arg(k + 1)).leftJustified(18);
            // Label, rate, base and tax take 18 + 2 + 1 + 9 + 1 + 9 = 40 columns.
            out << leftLine(label + field(g.rateOrZero(), "#0", 2) + QLatin1Char(' ') +
                            field(g.baseOrZero(), "######0.00", 9) + QLatin1Char(' ') +
                            field(g.taxOrZero(), "#######0.00", 9));
        }
        out << leftLine(Dashes);
    }
    out << leftLine(QStringLiteral("ZKI:    ") + invoice.zastKod);
    out << leftLine(QStringLiteral("JIR:") + invoice.jir);
    const QDateTime issued(currency::invoiceDate(invoice.datVr),
                           QTime::fromString(invoice.datVr.mid(11, 5), QStringLiteral("HH:mm")));
    const QString qr = codes::fiscalQrText(invoice.jir, invoice.zastKod, issued, invoice.ukIznos);
    // An empty QR text means no code is printed, and the receipt goes straight on to the suffix.
    if (!qr.isEmpty())
        out << rawLine(escPosQrCode(qr.toUtf8()));
    out << rawLine(control.suffix);
    return out;
}

QList<QByteArray> PrintajCt40(const ReceiptCompany& company, const std::optional<QString>& operatorName,
                              const QString& invoiceOibOper, const PrinterControl& control)
{
    QList<QByteArray> out;
    out << rawLine(control.prefix);
    out << centredLine(QStringLiteral("POTVRDA O CERTIFIKATU")) << leftLine(QString())
        << centredLine(QStringLiteral("FISKAL certifikat instaliran")) << leftLine(QString());
    // company.prom is printed as the confirmation's date, formatted by fmt::date.
    out << centredLine(QStringLiteral("Datum: ") + fmt::date(company.prom));
    out << leftLine(Dashes) << centredLine(QStringLiteral("Nositelj cartifikata i lozinka"))
        << leftLine(Dashes);
    out << centredLine(company.naziv)
        << centredLine(company.ulica + QLatin1Char(' ') + company.kBr + QLatin1Char(' ') + company.kBrD)
        << centredLine(company.ptt + QLatin1Char(' ') + company.mjesto)
        << centredLine(QStringLiteral("OIB: ") + company.oib) << centredLine(company.imeCert)
        << centredLine(QStringLiteral("Lozinka: ") + company.passCert);
    out << centredLine(QStringLiteral("Izdavatelj: Financijska agencija"));
    out << centredLine(QStringLiteral("Vrijedi do: ") + company.vrijediDo);
    out << leftLine(Dashes) << leftLine(QString());
    // The same operator rule as on the invoice receipt, with the current invoice's OIB_OPER as the
    // fallback.
    out << leftLine(operatorLine(operatorName, invoiceOibOper));
    out << rawLine(control.suffix);
    return out;
}

} // namespace tarvel::invoicing
