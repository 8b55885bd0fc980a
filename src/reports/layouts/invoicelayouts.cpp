/*
 * Builds four reports from invoice data: the standard A4 invoice and its compact A5 form, a
 * companion-mode A5 invoice, a special A4 invoice with a fixed letterhead, and a landscape day's
 * log of issued invoices. The invoice layouts read one row map whose columns carry a numeric
 * suffix for lines and VAT groups. They stack labels with Rows, which advances a y cursor in
 * millimetres within a band, and share helpers for the fiscal QR code, the JIR rows, the due date
 * and the HUB-3 barcode. The log instead binds a record source, prints one detail row per record
 * and sums the money columns.
 */
#include "reports/layouts/invoicelayouts.h"

#include "core/currency.h"
#include "core/format.h"
#include "core/paymentcodes.h"
#include "eracun/brojeracuna.h"
#include "reports/barcode.h"

namespace tarvel::reports {

namespace {

// Shared by amount(), the log's money fields and its sums, so every amount in this file goes
// through fmt::number with the same mask.
const QString AmountMask = QStringLiteral("###,###,###,###,##0.00");
const QString RateMask = QStringLiteral("#0.00%");

// A missing column yields an invalid QVariant, whose toString() is empty, so absent data prints as
// blank text.
QString text(const QVariantMap& row, const QString& column)
{
    return row.value(column).toString();
}
// Null or missing values count as 0.0; every skip rule below compares these results with zero.
double number(const QVariantMap& row, const QString& column)
{
    const QVariant v = row.value(column);
    return v.isNull() ? 0.0 : v.toDouble();
}
// Whitespace-only text counts as blank, e.g. an OIB_KUP of a few spaces means no customer.
bool blank(const QString& s)
{
    return s.trimmed().isEmpty();
}
QString suffix(int n)
{
    return n == 1 ? QString() : QString::number(n);
}
QString amount(double v)
{
    return fmt::number(v, AmountMask);
}
QString rate(double v)
{
    return fmt::number(v, RateMask);
}
// Accepts either a QDate or text whose first ten characters are a yyyy-MM-dd date; text that does
// not parse hands an invalid QDate to fmt::date.
QString shortDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return fmt::date(v.toDate());
    return fmt::date(QDate::fromString(v.toString().left(10), Qt::ISODate));
}
// DAT_VR with its first "T" replaced by one blank.
QString dateLine(const QVariantMap& racun)
{
    QString d = text(racun, QStringLiteral("DAT_VR"));
    if (const qsizetype t = d.indexOf(QLatin1Char('T')); t >= 0)
        d[t] = QLatin1Char(' ');
    return QStringLiteral("Datum i vrijeme računa: ") + d;
}
bool sent(const QVariantMap& racun)
{
    // An invoice counts as sent once DATSAT is non-null; the fiscalisation caption and time in the
    // title and the JIR and protective code rows all depend on this.
    return !racun.value(QStringLiteral("DATSAT")).isNull();
}
QString printedJir(const QVariantMap& racun)
{
    const QString jir = text(racun, QStringLiteral("JIR"));
    // A JIR beginning with "Greška" is printed as blank text instead of the stored value.
    return jir.startsWith(QStringLiteral("Greška")) ? QString() : jir;
}
QString dueLine(const QVariantMap& racun)
{
    // Only payment methods whose text starts with "T -" get a due line; hub3Text uses the same
    // prefix test for the payment barcode.
    if (!text(racun, QStringLiteral("NAC_PLAC")).startsWith(QStringLiteral("T -")))
        return {};
    return QStringLiteral("Valuta / platiti do: ") + shortDate(racun.value(QStringLiteral("VALUTA")));
}
QString streetLine(const QVariantMap& t)
{
    // Street, house number and its addition joined by single blanks; an empty K_BR_D leaves a
    // trailing blank, which hub3Text trims away.
    return text(t, QStringLiteral("ULICA")).trimmed() + QLatin1Char(' ') + text(t, QStringLiteral("K_BR")) +
           QLatin1Char(' ') + text(t, QStringLiteral("K_BR_D"));
}

// Rows placed one under another in a band.
class Rows
{
public:
    // The band is held by reference and must outlive this helper. label() places an item at the
    // current y with the line height as its height, next() moves down by a multiple of that height
    // and skip() by raw millimetres; nothing moves y back up.
    Rows(Band& band, double lineHeight, double y = 0) : m_band(band), m_h(lineHeight), m_y(y) {}
    Item& label(const QString& t, double x, double w = 0) { return m_band.label(t).at(x, m_y, w, m_h); }
    // With a 5 mm line, next(1.5) adds 7.5 mm and next(0.5) adds 2.5 mm.
    void next(double factor = 1) { m_y += m_h * factor; }
    void skip(double mm) { m_y += mm; }
    double y() const { return m_y; }
    Band& band() { return m_band; }

private:
    Band& m_band;
    double m_h;
    double m_y;
};

// JIR and the protective code under the totals, once the invoice was sent; `captionWidth` mm of caption.
void fiscalLines(Rows& sum, const QVariantMap& r, const QString& zkiCaption, double captionWidth)
{
    // Before sending nothing is added and the cursor stays put, so the following rows move up.
    if (!sent(r))
        return;
    sum.label(QStringLiteral("JIR:"), 0, captionWidth).name(QStringLiteral("jirNaslov"));
    // The value column starts where the caption ends and is 120 mm wide; the JIR goes through
    // printedJir, while the protective code below is printed as stored.
    sum.label(printedJir(r), captionWidth, 120).name(QStringLiteral("JIR"));
    sum.next();
    sum.label(zkiCaption, 0, captionWidth).name(QStringLiteral("zkiNaslov"));
    sum.label(text(r, QStringLiteral("ZAST_KOD")), captionWidth, 120).name(QStringLiteral("ZAST_KOD"));
    sum.next();
}

// The due date of a bank-transfer invoice.
void dueDateLine(Rows& sum, const QVariantMap& r)
{
    // Adds nothing and keeps the cursor when dueLine finds no bank-transfer method.
    const QString due = dueLine(r);
    if (due.isEmpty())
        return;
    sum.label(due, 0, 120).name(QStringLiteral("valuta"));
    sum.next();
}

// The currency the invoice was issued in, by its date.
QString currencyOf(const QVariantMap& r)
{
    // The label follows the date currency::invoiceDate chooses from DAT_VR and DATUM; hub3Text
    // compares this label with "EUR".
    return currency::label(
        currency::invoiceDate(text(r, QStringLiteral("DAT_VR")), r.value(QStringLiteral("DATUM")).toDate()));
}

QDateTime issuedAt(const QVariantMap& r)
{
    const QString d = text(r, QStringLiteral("DAT_VR"));
    // For a DAT_VR of the form yyyy-MM-ddTHH:mm:ss, mid(11, 5) is the HH:mm part; a shorter or
    // differently shaped value gives an invalid time.
    return QDateTime(currency::invoiceDate(d, r.value(QStringLiteral("DATUM")).toDate()),
                     QTime::fromString(d.mid(11, 5), QStringLiteral("HH:mm")));
}

// The number as the invoice shows it: an e-invoice carries it without the year ("17/POSL1/3"), as its
// electronic document and the payment report do.
QString shownNumber(const QVariantMap& r)
{
    const QString brRac = text(r, QStringLiteral("BR_RAC"));
    // A blank or whitespace-only ERACUN marks a plain invoice, whose BR_RAC is shown unchanged.
    return text(r, QStringLiteral("ERACUN")).trimmed().isEmpty() ? brRac : eracun::brojERacuna(brRac);
}

// The text of the fiscal QR code; empty for an invoice with neither JIR nor protective code.
QString fiscalQrText(const QVariantMap& r)
{
    return codes::fiscalQrText(text(r, QStringLiteral("JIR")), text(r, QStringLiteral("ZAST_KOD")),
                               issuedAt(r), number(r, QStringLiteral("UKIZNOS")));
}

// The fiscal QR code at the right edge, beside the fiscal data: 22 mm square (the code must be at least
// 2 cm) with nothing within 2 mm of it. Returns the bottom of the code and its margin, or `y`.
constexpr double QrSize = 22, QrMargin = 2;
// Example: the standard A4 summary passes right = 190 and y = 1 + 5 = 6, so the code covers x 168
// to 190 mm and y 8 to 30 mm and the function returns 32; without QR text it returns 6 and adds
// nothing.
double fiscalQr(Band& b, const QVariantMap& r, double right, double y)
{
    const QString qr = fiscalQrText(r);
    if (qr.isEmpty())
        return y;
    // The QR text is passed as UTF-8, as qrCode expects.
    b.picture(barcode::qrCode(qr.toUtf8()))
        .at(right - QrSize, y + QrMargin, QrSize, QrSize)
        .name(QStringLiteral("fiskalniQr"));
    return y + QrSize + 2 * QrMargin;
}

// The HUB-3 payment order of an invoice paid by bank transfer in euro; empty when none can be made.
QString hub3Text(const RacunZaIspis& p)
{
    const QVariantMap& r = p.racun;
    const QVariantMap& t = p.tvrtka;
    // Only bank transfers (payment text starting with "T -") whose invoice currency label is EUR
    // get a payment order.
    if (!text(r, QStringLiteral("NAC_PLAC")).startsWith(QStringLiteral("T -")) ||
        currencyOf(r) != QLatin1String("EUR"))
        return {};
    codes::Hub3Nalog n;
    n.amount = number(r, QStringLiteral("UKIZNOS"));
    // Payer fields are filled only in customers mode with a customer map present and a non-blank
    // OIB_KUP; otherwise they keep Hub3Nalog's defaults.
    if (p.kupci && p.kupac && !blank(text(r, QStringLiteral("OIB_KUP")))) {
        n.payerName = text(*p.kupac, QStringLiteral("NAZIV_KOM"));
        n.payerStreet = text(*p.kupac, QStringLiteral("ULICA_KOM"));
        n.payerPlace = text(*p.kupac, QStringLiteral("PTT_KOM"));
    }
    n.payeeName = text(t, QStringLiteral("NAZIV"));
    // Trimmed because streetLine ends in a blank when K_BR_D is empty; the place is trimmed
    // likewise when PTT or MJESTO is missing.
    n.payeeStreet = streetLine(t).trimmed();
    n.payeePlace =
        (text(t, QStringLiteral("PTT")) + QLatin1Char(' ') + text(t, QStringLiteral("MJESTO"))).trimmed();
    n.payeeIban = text(t, QStringLiteral("ZIRO"));
    const QString brRac = text(r, QStringLiteral("BR_RAC"));
    // A missing or non-numeric POSL_GOD reads as 0 and falls back to the year of issuedAt.
    int year = text(r, QStringLiteral("POSL_GOD")).toInt();
    if (year <= 0)
        year = issuedAt(r).date().year();
    // The payment reference is derived from BR_RAC and that year by codes::hr01Reference.
    n.reference = codes::hr01Reference(brRac, year);
    // Uses shownNumber, so an e-invoice's payment description carries its number without the year.
    n.description = QStringLiteral("Račun ") + shownNumber(r);
    return codes::hub3Text(n);
}

// The HUB-3 barcode under the summary, 58 mm wide as the banks' slips print it.
void paymentBarcode(Rows& sum, const RacunZaIspis& p)
{
    const QString hub3 = hub3Text(p);
    // Without a payment order, or when PDF417 encoding returns a null image, no caption is printed
    // and the cursor stays unchanged.
    if (hub3.isEmpty())
        return;
    const QImage img = barcode::pdf417(codes::hub3Bytes(hub3));
    if (img.isNull())
        return;
    sum.next(0.5);
    sum.label(QStringLiteral("Plaćanje skeniranjem (HUB-3):"), 0, 80).name(QStringLiteral("hub3Naslov"));
    sum.next();
    // The height keeps the image's aspect ratio at 58 mm width; e.g. a module image 290 pixels
    // wide and 60 high gives h = 58 * 60 / 290 = 12 mm.
    const double w = 58, h = w * img.height() / img.width();
    // the code's own 2 mm of blank margin below the caption
    sum.band().picture(img).at(0, sum.y() + 2.5, w, h).name(QStringLiteral("hub3"));
    // Moves past the 2.5 mm offset, the code's height and a further 0.5 mm.
    sum.skip(h + 3);
}

// The invoice lines' columns of the A4 layouts (mm from the left margin), shared by the headings and
// the line bands.
namespace A4Columns {
// Each value is the left edge of a column; widths are given at each use, e.g. the gross column
// runs from 165 to 190 mm.
constexpr double desc = 7, unit = 76, qty = 84, price = 98, base = 118, rate = 150, gross = 165;
}

// The headings over the invoice lines, with the rate column only inside the VAT system.
void lineHeadings(Rows& title, bool vatColumn)
{
    // Widths match the line bands' cells (68, 8, 14, 19, 21 and 25 mm), so right-aligned headings
    // line up with their values.
    title.label(QStringLiteral("Opis"), A4Columns::desc, 68).bold();
    title.label(QStringLiteral("JM"), A4Columns::unit, 8).bold();
    title.label(QStringLiteral("Kol"), A4Columns::qty, 14).right().bold();
    title.label(QStringLiteral("Cijena"), A4Columns::price, 19).right().bold();
    title.label(QStringLiteral("Iznos"), A4Columns::base, 21).right().bold();
    // The rate heading starts at base + 22 = 140 mm and is 165 - 118 - 23 = 24 mm wide, so it ends
    // at 164 mm; line rates sit at 150 mm with width 15 and end at 165 mm.
    if (vatColumn)
        title
            .label(QStringLiteral("Stopa PDV-a"), A4Columns::base + 22,
                   A4Columns::gross - A4Columns::base - 23)
            .right()
            .bold()
            .name(QStringLiteral("stopaNaslov"));
    title.label(QStringLiteral("Ukupni iznos"), A4Columns::gross, 25).right().bold();
    title.next();
    // The rule lies 0.5 mm under the last heading row and the band ends 1 mm below the rule.
    title.band().hline(title.y() + 0.5);
    title.band().height(title.y() + 1.5);
}

// Sizes of the standard layout and of its compact A5 form.
struct Metrics
{
    double line;  // mm per text line
    double font;  // points
    double large; // points of the number and VR_OBVEZ
    double width; // body width
};

} // namespace

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Standard A4 and customer-mode A5

TFormaTiskanjeKarticeReport::TFormaTiskanjeKarticeReport(RacunZaIspis podaci, PraznoPodnozje praznoPodnozje)
    : TFormaTiskanjeKarticeReport(std::move(podaci), std::move(praznoPodnozje), false)
{
}

// The two-argument constructor passes false for A4 and TPrTiskanjeRacunaA5NovaReport passes true;
// a5 selects smaller line and font sizes, a smaller gap after the address blocks, and puts the
// foot text straight under the summary instead of at the page foot.
TFormaTiskanjeKarticeReport::TFormaTiskanjeKarticeReport(RacunZaIspis podaci, PraznoPodnozje praznoPodnozje,
                                                         bool a5)
    : m_podaci(std::move(podaci)), m_praznoPodnozje(std::move(praznoPodnozje))
{
    // Both forms keep a 190 mm body width, which fiscalQr uses as the QR code's right edge.
    const Metrics m = a5 ? Metrics{3.6, 7.5, 11, 190} : Metrics{5.0, 9.5, 14, 190};
    setPage(a5 ? PageSetup::a5OnA4() : PageSetup::a4Portrait());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(m.font);
    setFont(f);
    setTitle(QStringLiteral("Račun ") + text(m_podaci.racun, QStringLiteral("BR_RAC")));

    const QVariantMap& r = m_podaci.racun;
    const QVariantMap& t = m_podaci.tvrtka;
    // A U_PDV other than "Da" or "Ne" sets both flags false: the rate heading is then hidden while
    // line rates and the VAT group table print, since those test only for "Ne".
    const bool uPdvDa = text(r, QStringLiteral("U_PDV")) == QLatin1String("Da");
    const bool uPdvNe = text(r, QStringLiteral("U_PDV")) == QLatin1String("Ne");
    // Customers mode alone is not enough: a blank OIB_KUP means no customer block, even when a
    // customer map was supplied.
    const bool customerBlock = m_podaci.kupci && !blank(text(r, QStringLiteral("OIB_KUP")));

    // Title
    Rows title(this->title(), m.line);
    title.label(text(t, QStringLiteral("NAZIV")), 0, 110).bold().wrap().name(QStringLiteral("tvrtka"));
    // The right column of the first two rows carries the fiscalisation caption and DATSAT only for
    // sent invoices.
    if (sent(r)) {
        title.label(QStringLiteral("Datum i vrijeme fiskalizacije"), 120, 70)
            .right()
            .name(QStringLiteral("fiskDatumNaslov"));
    }
    title.next();
    title.label(streetLine(t), 0, 110).wrap().name(QStringLiteral("tvrtkaUlica"));
    if (sent(r))
        title.label(text(r, QStringLiteral("DATSAT")), 120, 70).right().name(QStringLiteral("DATSAT"));
    title.next();
    title.label(text(t, QStringLiteral("PTT")) + QLatin1Char(' ') + text(t, QStringLiteral("MJESTO")), 0, 110)
        .wrap()
        .name(QStringLiteral("tvrtkaMjesto"));
    title.next();
    title.label(QStringLiteral("OIB:"), 0, 12);
    title.label(text(t, QStringLiteral("OIB")), 12, 60);
    title.next(a5 ? 1.5 : 2);

    if (customerBlock) {
        // With no customer map, value_or gives an empty map: the block keeps its rows but prints
        // blank name, street, place and OIB.
        const QVariantMap k = m_podaci.kupac.value_or(QVariantMap());
        title.label(text(k, QStringLiteral("NAZIV_KOM")), 0, 110).bold().wrap().name(QStringLiteral("kupac"));
        // VR_OBVEZ appears only in the customer block and only inside the VAT system, at the large
        // size beside the customer name.
        if (uPdvDa)
            title.label(text(t, QStringLiteral("VR_OBVEZ")), 150, 40)
                .right()
                .size(m.large)
                .bold()
                .name(QStringLiteral("VR_OBVEZ"));
        title.next();
        title.label(text(k, QStringLiteral("ULICA_KOM")), 0, 110).wrap().name(QStringLiteral("kupacUlica"));
        title.next();
        title.label(text(k, QStringLiteral("PTT_KOM")), 0, 110).wrap().name(QStringLiteral("kupacMjesto"));
        title.next();
        title.label(QStringLiteral("OIB:"), 0, 12).name(QStringLiteral("kupacOibNaslov"));
        title.label(text(k, QStringLiteral("POR_BROJ")), 12, 60).name(QStringLiteral("kupacOib"));
        title.next(a5 ? 1.5 : 2);
    }

    title.label(QStringLiteral("Račun broj:"), 0, 40).size(m.large);
    title.label(shownNumber(r), 40, 100).size(m.large).bold().name(QStringLiteral("BR_RAC"));
    // 1.8 lines, since the number row uses the larger font.
    title.next(1.8);
    title.label(QStringLiteral("Način plaćanja:"), 0, 35);
    title.label(text(r, QStringLiteral("NAC_PLAC")), 35, 120).name(QStringLiteral("NAC_PLAC"));
    title.next();
    title.label(dateLine(r), 0, 150).name(QStringLiteral("datumRacuna"));
    title.next(1.5);

    // Column headings; positions shared with the line bands.
    const double xNo = 0, xDesc = A4Columns::desc, xUnit = A4Columns::unit, xQty = A4Columns::qty,
                 xPrice = A4Columns::price, xBase = A4Columns::base, xRate = A4Columns::rate,
                 xGross = A4Columns::gross;
    lineHeadings(title, uPdvDa);

    // Lines
    for (int n = 1; n <= 5; ++n) {
        const QString s = suffix(n);
        const double base = number(r, QStringLiteral("OSNOVICA") + s);
        if (n > 1 && base == 0)
            continue;
        // The first printed line uses the main detail band and each further line adds its own band
        // of one line height.
        Band& b = n == 1 ? detail(m.line) : addDetail(m.line);
        const QString tag = QStringLiteral("linija%1.").arg(n);
        b.label(QStringLiteral("%1.").arg(n)).at(xNo, 0, 7, m.line).name(tag + "broj");
        b.label(text(r, QStringLiteral("OPIS") + s)).at(xDesc, 0, 68, m.line).wrap().name(tag + "opis");
        const QString unit = text(r, QStringLiteral("JMJ") + s);
        // An empty unit, a zero quantity or a zero price leaves that cell empty; the base and
        // gross always print, even at zero.
        if (!unit.isEmpty())
            b.label(unit).at(xUnit, 0, 8, m.line).name(tag + "jm");
        const double qty = number(r, QStringLiteral("kolicina") + s);
        if (qty != 0)
            b.label(fmt::number(qty, QStringLiteral("#,##0.##")))
                .at(xQty, 0, 14, m.line)
                .right()
                .name(tag + "kol");
        const double price = number(r, QStringLiteral("cijena") + s);
        if (price != 0)
            b.label(amount(price)).at(xPrice, 0, 19, m.line).right().name(tag + "cijena");
        b.label(amount(base)).at(xBase, 0, 21, m.line).right().name(tag + "iznos");
        // The rate column prints for every U_PDV except "Ne".
        if (!uPdvNe)
            b.label(rate(number(r, QStringLiteral("ST_PDV") + s)))
                .at(xRate, 0, 15, m.line)
                .right()
                .name(tag + "stopa");
        b.label(amount(number(r, QStringLiteral("IZNOS") + s)))
            .at(xGross, 0, 25, m.line)
            .right()
            .name(tag + "ukupno");
    }

    // Summary
    Rows sum(summary(), m.line, 1);
    // The cursor starts at 1 mm, so this rule at 0.5 mm sits above the first summary row.
    sum.band().hline(0.5);
    sum.label(QStringLiteral("Operater: ") + m_podaci.operater, 0, 110)
        .wrap()
        .name(QStringLiteral("operater"));
    // The caption covers 115 to 145 mm and the total 145 to 190 mm, both on the first summary row.
    sum.label(QStringLiteral("UKUPNO ") + currencyOf(r) + QLatin1Char(':'), 115, 30)
        .bold()
        .name(QStringLiteral("ukupnoNaslov"));
    // The QR code is placed from the second row down (y = 1 + one line) before the cursor moves;
    // its bottom is kept for the band height.
    const double qrBottom = fiscalQr(sum.band(), r, m.width, 1 + m.line);
    sum.label(amount(number(r, QStringLiteral("UKIZNOS"))), 145, 45)
        .right()
        .bold()
        .name(QStringLiteral("UKIZNOS"));
    sum.next(1.5);
    if (!uPdvNe) {
        sum.label(QStringLiteral("Stopa PDV-a"), 0, 25).bold().name(QStringLiteral("pdvNaslov"));
        sum.label(QStringLiteral("Osnovica"), 25, 35).right().bold();
        sum.label(QStringLiteral("PDV"), 60, 30).right().bold();
        sum.next();
        for (int g = 1; g <= 5; ++g) {
            const QString n = QString::number(g);
            const double base = number(r, QStringLiteral("UKOSNOV") + n);
            // Group 1 reads the columns with suffix 1, unlike the lines' bare names, and always
            // prints; groups 2 to 5 print only with a nonzero UKOSNOV.
            if (g > 1 && base == 0)
                continue;
            const QString tag = QStringLiteral("grupa%1.").arg(g);
            sum.label(rate(number(r, QStringLiteral("STPDV") + n)), 0, 25).name(tag + "stopa");
            sum.label(amount(base), 25, 35).right().name(tag + "osnovica");
            sum.label(amount(number(r, QStringLiteral("UKPDV") + n)), 60, 30).right().name(tag + "pdv");
            sum.next();
        }
    } else {
        // Outside the VAT system the group table is replaced by this single full-width note.
        sum.label(QStringLiteral(
                      "Poduzetnik nije u sustavu PDV-a pa prema čl. 90. Zakona o PDV-u, PDV nije obračunan"),
                  0, 190)
            .left()
            .name(QStringLiteral("izvanPdv"));
        sum.next();
    }
    sum.next(0.5);
    // Each of the three steps below moves the cursor only when it prints something.
    fiscalLines(sum, r, QStringLiteral("Zaštitni kod:"), 25);
    dueDateLine(sum, r);
    paymentBarcode(sum, m_podaci);
    // The band must hold both the text and the QR code: e.g. a cursor at 20 mm and a QR bottom at
    // 32 mm give a 32 mm band.
    sum.band().height(std::max(sum.y() + 1, qrBottom));

    // Foot text: at the foot of the page, or right under the summary in the compact form.
    Band& foot = a5 ? addSummary(m.line * 2 + 2) : pageFooter(m.line * 2 + 2);
    // The rule and the text are both shown through footerPrints, which reads m_podaci.tvrtka when
    // the band is evaluated rather than when it is built; the lambdas capture this, so they depend
    // on the report still existing.
    foot.hline(0.5).visibleIf([this](const Context&) { return footerPrints(); });
    // The band is two lines plus 2 mm high, and the text starts 1.5 mm down, under the rule at 0.5
    // mm.
    foot.richText([this](const Context&) { return text(m_podaci.tvrtka, QStringLiteral("FOOTER")); })
        .at(0, 1.5, 0, m.line)
        .center()
        .name(QStringLiteral("FOOTER"))
        .visibleIf([this](const Context&) { return footerPrints(); });
}

// An empty or whitespace-only but non-null FOOTER does not run the callback; footerPrints still
// hides it.
void TFormaTiskanjeKarticeReport::beforePrepare()
{
    // A null foot text is stored as "_" so the company data screen shows a value; this print shows none.
    if (m_podaci.tvrtka.value(QStringLiteral("FOOTER")).isNull() && m_praznoPodnozje)
        m_praznoPodnozje();
}

bool TFormaTiskanjeKarticeReport::footerPrints() const
{
    const QVariant f = m_podaci.tvrtka.value(QStringLiteral("FOOTER"));
    // Null, empty and whitespace-only foot texts all suppress both the rule and the text.
    return !f.isNull() && !blank(f.toString());
}

// The same layout as the A4 constructor with a5 set: an A5 page on an A4 sheet, smaller metrics
// and the foot text in a second summary band.
TPrTiskanjeRacunaA5NovaReport::TPrTiskanjeRacunaA5NovaReport(RacunZaIspis podaci,
                                                             PraznoPodnozje praznoPodnozje)
    : TFormaTiskanjeKarticeReport(std::move(podaci), std::move(praznoPodnozje), true)
{
}

// ---------------------------------------------------------------------------------------------
// Companion-mode A5

TTiskanjeKarticeA5Report::TTiskanjeKarticeA5Report(RacunZaIspis p)
{
    // A separate, narrower layout with fixed 3.6 mm rows and 7.5 pt text: VR_OBVEZ centred on top
    // for VAT payers, no customer block, lines with only number, description, rate and gross, no
    // due-date row, and a foot text read once here rather than at print time.
    const double h = 3.6;
    setPage(PageSetup::a5OnA4());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(7.5);
    setFont(f);
    const QVariantMap& r = p.racun;
    const QVariantMap& t = p.tvrtka;
    setTitle(QStringLiteral("Račun ") + text(r, QStringLiteral("BR_RAC")));
    const bool uPdvDa = text(r, QStringLiteral("U_PDV")) == QLatin1String("Da");
    const bool uPdvNe = text(r, QStringLiteral("U_PDV")) == QLatin1String("Ne");

    Rows title(this->title(), h);
    if (uPdvDa) {
        title.label(text(t, QStringLiteral("VR_OBVEZ")), 0)
            .center()
            .size(11)
            .bold()
            .name(QStringLiteral("VR_OBVEZ"));
        title.next(1.5);
    }
    title.label(text(t, QStringLiteral("NAZIV")), 0, 110).bold().wrap().name(QStringLiteral("tvrtka"));
    title.next();
    title.label(streetLine(t), 0, 110).wrap().name(QStringLiteral("tvrtkaUlica"));
    title.next();
    title.label(text(t, QStringLiteral("PTT")) + QLatin1Char(' ') + text(t, QStringLiteral("MJESTO")), 0, 110)
        .wrap()
        .name(QStringLiteral("tvrtkaMjesto"));
    title.next();
    title.label(QStringLiteral("OIB: ") + text(t, QStringLiteral("OIB")), 0, 110);
    title.next(1.5);
    // Sent invoices get the fiscalisation time as its own left-aligned row under the company data.
    if (sent(r)) {
        title.label(QStringLiteral("Datum i vrijeme fiskalizacije:"), 0, 50)
            .name(QStringLiteral("fiskDatumNaslov"));
        title.label(text(r, QStringLiteral("DATSAT")), 50, 60).name(QStringLiteral("DATSAT"));
        title.next();
    }
    title.label(QStringLiteral("Račun broj:"), 0, 30).size(10);
    title.label(shownNumber(r), 30, 100).size(10).bold().name(QStringLiteral("BR_RAC"));
    title.next(1.5);
    title.label(QStringLiteral("Način plaćanja:"), 0, 30);
    title.label(text(r, QStringLiteral("NAC_PLAC")), 30, 120).name(QStringLiteral("NAC_PLAC"));
    title.next();
    title.label(dateLine(r), 0, 150).name(QStringLiteral("datumRacuna"));
    title.next(1.5);
    title.label(QStringLiteral("Opis"), 7, 100).bold();
    // Here both the rate heading and the line rates need U_PDV "Da".
    if (uPdvDa)
        title.label(QStringLiteral("Stopa PDV-a"), 120, 30)
            .right()
            .bold()
            .name(QStringLiteral("stopaNaslov"));
    // The gross heading carries the currency label, so the column states its currency.
    title.label(QStringLiteral("Ukupni iznos ") + currencyOf(r), 155, 35)
        .right()
        .bold()
        .name(QStringLiteral("ukupnoStupac"));
    title.next();
    title.band().hline(title.y() + 0.5);
    title.band().height(title.y() + 1.5);

    for (int n = 1; n <= 5; ++n) {
        const QString s = suffix(n);
        if (n > 1 && number(r, QStringLiteral("OSNOVICA") + s) == 0)
            continue;
        Band& b = n == 1 ? detail(h) : addDetail(h);
        const QString tag = QStringLiteral("linija%1.").arg(n);
        b.label(QStringLiteral("%1.").arg(n)).at(0, 0, 7, h).name(tag + "broj");
        b.label(text(r, QStringLiteral("OPIS") + s)).at(7, 0, 110, h).wrap().name(tag + "opis");
        if (uPdvDa)
            b.label(rate(number(r, QStringLiteral("ST_PDV") + s)))
                .at(120, 0, 30, h)
                .right()
                .name(tag + "stopa");
        b.label(amount(number(r, QStringLiteral("IZNOS") + s)))
            .at(155, 0, 35, h)
            .right()
            .name(tag + "ukupno");
    }

    Rows sum(summary(), h, 1);
    sum.band().hline(0.5);
    sum.label(QStringLiteral("Operater: ") + p.operater, 0, 110)
        .bold()
        .wrap()
        .name(QStringLiteral("operater"));
    sum.label(QStringLiteral("UKUPNO ") + currencyOf(r) + QLatin1Char(':'), 115, 30)
        .bold()
        .name(QStringLiteral("ukupnoNaslov"));
    // With 3.6 mm rows the code starts at 4.6 + 2 = 6.6 mm and qrBottom is 4.6 + 26 = 30.6 mm.
    const double qrBottom = fiscalQr(sum.band(), r, 190, 1 + h);
    sum.label(amount(number(r, QStringLiteral("UKIZNOS"))), 145, 45)
        .right()
        .bold()
        .name(QStringLiteral("UKIZNOS"));
    sum.next(1.5);
    if (!uPdvNe) {
        for (int g = 1; g <= 5; ++g) {
            const QString n = QString::number(g);
            const double base = number(r, QStringLiteral("UKOSNOV") + n);
            // Unlike the standard layout, group 1 is skipped too when its base is zero, and the
            // headings print together with group 1.
            if (base == 0)
                continue;
            if (g == 1) {
                sum.label(QStringLiteral("Stopa PDV-a"), 0, 25).bold().name(QStringLiteral("pdvNaslov"));
                sum.label(QStringLiteral("Osnovica"), 25, 35).right().bold();
                sum.label(QStringLiteral("PDV"), 60, 30).right().bold();
                sum.next();
            }
            const QString tag = QStringLiteral("grupa%1.").arg(g);
            sum.label(rate(number(r, QStringLiteral("STPDV") + n)), 0, 25).name(tag + "stopa");
            sum.label(amount(base), 25, 35).right().name(tag + "osnovica");
            sum.label(amount(number(r, QStringLiteral("UKPDV") + n)), 60, 30).right().name(tag + "pdv");
            sum.next();
        }
    }
    sum.next(0.5);
    // A narrower 15 mm caption holding the short ZKI label.
    fiscalLines(sum, r, QStringLiteral("ZKI:"), 15);
    // No due-date row in this layout; the HUB-3 barcode follows the same rules as elsewhere.
    paymentBarcode(sum, p);
    sum.band().height(std::max(sum.y() + 1, qrBottom));

    const QVariant footer = t.value(QStringLiteral("FOOTER"));
    // The foot band exists only for a non-blank FOOTER, read once here; there is no callback for a
    // null value.
    if (!footer.isNull() && !blank(footer.toString())) {
        Band& foot = addSummary(2 * h + 2);
        foot.hline(0.5);
        foot.richText(footer.toString()).at(0, 1.5, 0, h).name(QStringLiteral("FOOTER"));
    }
}

// ---------------------------------------------------------------------------------------------
// Special A4

const TPrTiskanjeDolnikReport::Zaglavlje& TPrTiskanjeDolnikReport::zaglavlje()
{
    // Built once on first call and shared by every TPrTiskanjeDolnikReport; the bracketed texts
    // print exactly as written.
    static const Zaglavlje z{{QStringLiteral("[naziv tvrtke OIB-a 47029583166]"),
                              QStringLiteral("OIB: 47029583166"),
                              QStringLiteral("[ulica i kućni broj], [poštanski broj] [mjesto]"),
                              QStringLiteral("Tel.: [telefon]"), QStringLiteral("IBAN: [žiro-račun tvrtke]")},
                             {QStringLiteral("[upis u sudski registar: sud, MBS]"),
                              QStringLiteral("[temeljni kapital: iznos, uplaćen u cijelosti]"),
                              QStringLiteral("[banka i IBAN tvrtke]")},
                             QStringLiteral("Mjesto izdavanja: [mjesto izdavanja]")};
    return z;
}

// An A4 invoice whose company data come from zaglavlje instead of the company map: customer data
// at the right from 110 mm, a place-of-issue row, description-only text lines, and the fixed
// footer lines at the page foot.
TPrTiskanjeDolnikReport::TPrTiskanjeDolnikReport(RacunZaIspis p)
{
    const double h = 5;
    setPage(PageSetup::a4Portrait());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9.5);
    setFont(f);
    const QVariantMap& r = p.racun;
    setTitle(QStringLiteral("Račun ") + text(r, QStringLiteral("BR_RAC")));
    const bool uPdvNe = text(r, QStringLiteral("U_PDV")) == QLatin1String("Ne");
    // No customer block when customers mode is off or OIB_KUP is blank; a private-person caption
    // takes its place.
    const bool noCustomer = !p.kupci || blank(text(r, QStringLiteral("OIB_KUP")));
    const Zaglavlje& z = zaglavlje();

    Rows title(this->title(), h);
    // One row per letterhead line; the first is bold at 12 pt, and sent invoices show the
    // fiscalisation caption beside it and DATSAT beside the second.
    for (int i = 0; i < z.letterhead.size(); ++i) {
        Item& it = title.label(z.letterhead[i], 0, 110).name(QStringLiteral("zaglavlje"));
        if (i == 0)
            it.bold().size(12);
        if (i == 0 && sent(r))
            title.label(QStringLiteral("Datum i vrijeme fiskalizacije"), 120, 70)
                .right()
                .name(QStringLiteral("fiskDatumNaslov"));
        if (i == 1 && sent(r))
            title.label(text(r, QStringLiteral("DATSAT")), 120, 70).right().name(QStringLiteral("DATSAT"));
        title.next();
    }
    title.next();
    if (noCustomer) {
        title.label(QStringLiteral("Kupac: FIZIČKA OSOBA - GRAĐANIN"), 110, 80)
            .bold()
            .name(QStringLiteral("kupacNaslov"));
        title.next();
    } else {
        // value_or gives an empty map when no customer map was supplied, leaving blank rows.
        const QVariantMap k = p.kupac.value_or(QVariantMap());
        title.label(QStringLiteral("KUPAC:"), 110, 80).bold().name(QStringLiteral("kupacNaslov"));
        title.next();
        title.label(text(k, QStringLiteral("NAZIV_KOM")), 110, 80)
            .bold()
            .wrap()
            .name(QStringLiteral("kupac"));
        title.next();
        title.label(text(k, QStringLiteral("ULICA_KOM")), 110, 80).wrap().name(QStringLiteral("kupacUlica"));
        title.next();
        title.label(text(k, QStringLiteral("PTT_KOM")), 110, 80).wrap().name(QStringLiteral("kupacMjesto"));
        title.next();
        title.label(QStringLiteral("OIB: ") + text(k, QStringLiteral("POR_BROJ")), 110, 80)
            .name(QStringLiteral("kupacOib"));
        title.next();
    }
    title.next();
    title.label(QStringLiteral("Račun broj:"), 0, 40).size(14);
    title.label(shownNumber(r), 40, 100).size(14).bold().name(QStringLiteral("BR_RAC"));
    title.next(1.8);
    title.label(QStringLiteral("Način plaćanja:"), 0, 35);
    title.label(text(r, QStringLiteral("NAC_PLAC")), 35, 120).name(QStringLiteral("NAC_PLAC"));
    title.next();
    title.label(dateLine(r), 0, 150).name(QStringLiteral("datumRacuna"));
    title.next();
    title.label(z.placeOfIssue, 0, 150).name(QStringLiteral("mjestoIzdavanja"));
    title.next(1.5);
    const double xDesc = A4Columns::desc, xUnit = A4Columns::unit, xQty = A4Columns::qty,
                 xPrice = A4Columns::price, xBase = A4Columns::base, xRate = A4Columns::rate,
                 xGross = A4Columns::gross;
    lineHeadings(title, text(r, QStringLiteral("U_PDV")) == QLatin1String("Da"));

    for (int n = 1; n <= 5; ++n) {
        const QString s = suffix(n);
        const double base = number(r, QStringLiteral("OSNOVICA") + s);
        const QString desc = text(r, QStringLiteral("OPIS") + s);
        if (n > 1 && base == 0 && blank(desc))
            continue;
        Band& b = n == 1 ? detail(h) : addDetail(h);
        const QString tag = QStringLiteral("linija%1.").arg(n);
        // The description is placed before the text-line check so both kinds of line show it; a
        // text line gets no number.
        b.label(desc).at(xDesc, 0, 68, h).wrap().name(tag + "opis");
        if (n > 1 && base == 0)
            continue; // a text line: its description only
        b.label(QStringLiteral("%1.").arg(n)).at(0, 0, 7, h).name(tag + "broj");
        const QString unit = text(r, QStringLiteral("JMJ") + s);
        if (!unit.isEmpty())
            b.label(unit).at(xUnit, 0, 8, h).name(tag + "jm");
        const double qty = number(r, QStringLiteral("kolicina") + s);
        if (qty != 0)
            b.label(fmt::number(qty, QStringLiteral("#,##0.##")))
                .at(xQty, 0, 14, h)
                .right()
                .name(tag + "kol");
        const double price = number(r, QStringLiteral("cijena") + s);
        if (price != 0)
            b.label(amount(price)).at(xPrice, 0, 19, h).right().name(tag + "cijena");
        b.label(amount(base)).at(xBase, 0, 21, h).right().name(tag + "iznos");
        // Rates print unless U_PDV is "Ne", while the heading depends on "Da".
        if (!uPdvNe)
            b.label(rate(number(r, QStringLiteral("ST_PDV") + s)))
                .at(xRate, 0, 15, h)
                .right()
                .name(tag + "stopa");
        b.label(amount(number(r, QStringLiteral("IZNOS") + s)))
            .at(xGross, 0, 25, h)
            .right()
            .name(tag + "ukupno");
    }

    Rows sum(summary(), h, 1);
    sum.band().hline(0.5);
    sum.label(QStringLiteral("Operater: ") + p.operater, 0, 110).wrap().name(QStringLiteral("operater"));
    sum.label(QStringLiteral("UKUPNO ") + currencyOf(r) + QLatin1Char(':'), 115, 30)
        .bold()
        .name(QStringLiteral("ukupnoNaslov"));
    const double qrBottom = fiscalQr(sum.band(), r, 190, 1 + h);
    sum.label(amount(number(r, QStringLiteral("UKIZNOS"))), 145, 45)
        .right()
        .bold()
        .name(QStringLiteral("UKIZNOS"));
    sum.next(1.5);
    bool headings = false;
    for (int g = 1; g <= 5; ++g) {
        const QString n = QString::number(g);
        const double base = number(r, QStringLiteral("UKOSNOV") + n);
        // Groups with a zero base are skipped, except group 1 when OIB_KUP is blank, which prints
        // even at zero; this table has no U_PDV test and no outside-VAT note.
        if (base == 0 && !(g == 1 && blank(text(r, QStringLiteral("OIB_KUP")))))
            continue;
        // Headings print once, above the first group that prints; with no group printed there are
        // none.
        if (!headings) {
            sum.label(QStringLiteral("Stopa PDV-a"), 0, 25).bold().name(QStringLiteral("pdvNaslov"));
            sum.label(QStringLiteral("Osnovica"), 25, 35).right().bold();
            sum.label(QStringLiteral("PDV"), 60, 30).right().bold();
            sum.next();
            headings = true;
        }
        const QString tag = QStringLiteral("grupa%1.").arg(g);
        sum.label(rate(number(r, QStringLiteral("STPDV") + n)), 0, 25).name(tag + "stopa");
        sum.label(amount(base), 25, 35).right().name(tag + "osnovica");
        sum.label(amount(number(r, QStringLiteral("UKPDV") + n)), 60, 30).right().name(tag + "pdv");
        sum.next();
    }
    sum.next(0.5);
    fiscalLines(sum, r, QStringLiteral("Zaštitni kod:"), 25);
    dueDateLine(sum, r);
    paymentBarcode(sum, p);
    sum.band().height(std::max(sum.y() + 1, qrBottom));

    // The band height is one 5 mm line per footer text plus 2 mm, but rows advance 4 mm from 1.5
    // mm; with three texts the band is 17 mm and the rows start at 1.5, 5.5 and 9.5 mm.
    Rows foot(pageFooter(h * z.footer.size() + 2), h * 0.8, 1.5);
    foot.band().hline(0.5);
    for (const QString& line : z.footer) {
        // Footer texts print centred at 7.5 pt, below the 9.5 pt body font.
        foot.label(line, 0).center().size(7.5).name(QStringLiteral("podnozje"));
        foot.next();
    }
}

// ---------------------------------------------------------------------------------------------
// Day's invoice log

TFormaObracunReport::TFormaObracunReport(RecordSource* racuni, QVariantMap t, const QDate& datumIspisa)
{
    // Each record of racuni becomes one detail row; the fields and sums below read its columns by
    // name.
    setSource(racuni);
    setPage(PageSetup::a4Landscape());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(8);
    setFont(f);
    setTitle(QStringLiteral("Dnevnik izdanih računa"));
    const double h = 4.5;

    // Six lines tall: company name, street, place and OIB on rows 0 to 3, the title on row 4 at
    // 1.3 lines high, and the print date at the right of row 0.
    Band& ph = pageHeader(h * 6);
    ph.label(text(t, QStringLiteral("NAZIV"))).at(0, 0, 120, h).bold();
    ph.label(streetLine(t)).at(0, h, 120, h);
    ph.label(text(t, QStringLiteral("MJESTO"))).at(0, 2 * h, 120, h);
    ph.label(text(t, QStringLiteral("OIB"))).at(0, 3 * h, 120, h);
    ph.label(QStringLiteral("Dnevnik izdanih računa")).at(0, 4 * h, 0, h * 1.3).center().bold().size(12);
    ph.label(QStringLiteral("Datum ispisa:")).at(200, 0, 30, h);
    ph.label(fmt::date(datumIspisa)).at(230, 0, 47, h).name(QStringLiteral("datumIspisa"));

    struct Col
    {
        const char* caption;
        double x, w;
        bool right;
    };
    // The columns tile the width without gaps, each x being the previous x plus its width, from 0
    // to 277 mm; detail and summary cells index this array by position, so its order must match
    // them.
    const Col cols[] = {
        {"RBr.", 0, 10, true},        {"Opis / OIB", 10, 28, false},  {"Broj računa", 38, 35, false},
        {"Datum dok", 73, 20, false}, {"Dospijeće", 93, 20, false},   {"Neto iznos", 113, 24, true},
        {"PDV", 137, 22, true},       {"Fakturirano", 159, 24, true}, {"Način plaćanja", 183, 40, false},
        {"Opis", 223, 54, false}};
    // Texts keep 1 mm off their column's edges, so neighbouring columns never read as one word.
    const double pad = 1;
    Band& ch = columnHeader(h + 1);
    for (const Col& c : cols) {
        ch.frame(c.x, 0, c.w, h + 1);
        // Captions contain non-ASCII letters, hence fromUtf8; each caption is inset by pad on both
        // sides inside its framed cell.
        Item& it = ch.label(QString::fromUtf8(c.caption)).at(c.x + pad, 0, c.w - 2 * pad, h + 1).bold();
        if (c.right)
            it.right();
    }

    Band& d = detail(h);
    d.field([](const Context& c) { return QString::number(c.recordNo()) + QLatin1Char('.'); })
        .at(cols[0].x + pad, 0, cols[0].w - 2 * pad, h)
        .right()
        .name(QStringLiteral("rbr"));
    // The "Opis / OIB" column shows OIB_KUP.
    d.field(QStringLiteral("OIB_KUP")).at(cols[1].x + pad, 0, cols[1].w - 2 * pad, h);
    d.field(QStringLiteral("BR_RAC")).at(cols[2].x + pad, 0, cols[2].w - 2 * pad, h);
    d.dateField(QStringLiteral("DATUM")).at(cols[3].x + pad, 0, cols[3].w - 2 * pad, h);
    d.dateField(QStringLiteral("VALUTA")).at(cols[4].x + pad, 0, cols[4].w - 2 * pad, h);
    // Builds a value getter for one column; the column name is captured by value, and c.num
    // supplies the number that AmountMask then formats.
    auto money = [](const QString& column) {
        return [column](const Context& c) { return QVariant(c.num(column)); };
    };
    d.field(money(QStringLiteral("UKOSNOV")), AmountMask)
        .at(cols[5].x + pad, 0, cols[5].w - 2 * pad, h)
        .right()
        .name(QStringLiteral("UKOSNOV"));
    d.field(money(QStringLiteral("UKPDV")), AmountMask)
        .at(cols[6].x + pad, 0, cols[6].w - 2 * pad, h)
        .right()
        .name(QStringLiteral("UKPDV"));
    d.field(money(QStringLiteral("UKIZNOS")), AmountMask)
        .at(cols[7].x + pad, 0, cols[7].w - 2 * pad, h)
        .right()
        .name(QStringLiteral("UKIZNOS"));
    d.field(QStringLiteral("NAC_PLAC")).at(cols[8].x + pad, 0, cols[8].w - 2 * pad, h).wrap();
    d.field(QStringLiteral("OPIS")).at(cols[9].x + pad, 0, cols[9].w - 2 * pad, h).wrap();

    // Summary items sit 1 mm down, under the rule at 0.5 mm; the caption starts at the date
    // column, 73 mm, and the sums align with their detail columns.
    Band& s = summary(h + 2);
    s.hline(0.5);
    s.label(QStringLiteral("Sveukupno:")).at(cols[3].x, 1, 40, h).bold();
    s.sum(QStringLiteral("UKOSNOV"), AmountMask)
        .at(cols[5].x + pad, 1, cols[5].w - 2 * pad, h)
        .right()
        .bold()
        .name(QStringLiteral("sumaUKOSNOV"));
    s.sum(QStringLiteral("UKPDV"), AmountMask)
        .at(cols[6].x + pad, 1, cols[6].w - 2 * pad, h)
        .right()
        .bold()
        .name(QStringLiteral("sumaUKPDV"));
    s.sum(QStringLiteral("UKIZNOS"), AmountMask)
        .at(cols[7].x + pad, 1, cols[7].w - 2 * pad, h)
        .right()
        .bold()
        .name(QStringLiteral("sumaUKIZNOS"));

    // The page number from the context, right-aligned across the full width of each page foot.
    pageFooter(h)
        .field([](const Context& c) { return QString::number(c.pageNo()); })
        .at(0, 0, 0, h)
        .right()
        .name(QStringLiteral("stranica"));
}

} // namespace tarvel::reports
