/*
 * Builds the printed OPZ-STAT-1 form in the constructor of TIspisOPZReport from an OpzIspisPodaci.
 * The constructor first turns each statistic row into a map of display fields, marking each
 * customer's first row, its running customer number and where its name goes, while summing amounts
 * per tax number and for the whole report. These maps become the report's list source. It then
 * lays out the title block, the numbered column headings, the detail band, a per-customer group
 * footer fed from the per-tax-number sums, and a summary with the overall totals and section III.
 * The first and last tests and the grouping on POR_BROJ only work because the rows arrive sorted
 * by that number.
 */
#include "reports/layouts/ispisopz.h"

#include "core/format.h"
#include "opz/opzxml.h"

#include <QHash>

namespace tarvel::reports {

namespace {

// Number format used by every amount field, in the detail, the customer footers and the summary.
const QString Iznos = QStringLiteral("###,###,##0.00");

// A column's left edge and width, in the same units as every other `at` position on the page.
struct Stupac
{
    double x, w;
};

// The fourteen numbered columns; 3 and 4 share one.
const Stupac Stupci[] = {
    {0, 10},   {10, 14},  {24, 50},  {74, 12},  {86, 28},  {114, 20}, {134, 20},
    {154, 18}, {172, 21}, {193, 21}, {214, 21}, {235, 21}, {256, 21},
};
// Indices into Stupci, naslovi and brojevi. The five amount columns are consecutive from IZNOS, so
// the loops address them as IZNOS + i; that order must match iznosi and dio.
enum { RB, OZNAKA, PBROJ, RBR, BROJ, DATUM, VALUTA, DANA, IZNOS, PDV, UKUPNO, PLACENO, NEPLACENO };

// Flattens one statistic row into the field names the bands read. Dates go through fmt::date and
// counters become text, so they print as they stand. A missing paid amount becomes 0.
QVariantMap redIspisa(const data::OpzStatRed& r)
{
    return {
        {QStringLiteral("POR_BROJ"), r.porBroj},
        {QStringLiteral("VK"), r.vk},
        {QStringLiteral("RBR"), QString::number(qint64(r.rbr))},
        {QStringLiteral("BROJ_DOK"), r.brojDok},
        {QStringLiteral("DAT_DOKUM"), fmt::date(r.datDokum)},
        {QStringLiteral("DAT_DOSP"), fmt::date(r.datDosp)},
        {QStringLiteral("BRDANA"), QString::number(qint64(r.brDana))},
        {QStringLiteral("IZNOS"), r.iznos},
        {QStringLiteral("PDV"), r.pdv},
        {QStringLiteral("UKIZNOS"), r.ukIznos},
        {QStringLiteral("PLIZNOS"), r.plIznos.value_or(0)},
        {QStringLiteral("NEPLIZNOS"), r.neplIznos},
    };
}

} // namespace

TIspisOPZReport::TIspisOPZReport(const OpzIspisPodaci& p)
{
    setPage(PageSetup::a4Landscape());
    setTitle(QStringLiteral("OPZ-STAT-1"));
    QFont f = font();
    f.setPointSizeF(7.5);
    setFont(f);

    // The rows with the customer's number and where its name goes: under the tax number on the
    // customer's second line, or in its total line when it has one line only. (Counting the lines
    // rather than reading RBR, so a customer whose first invoices were paid still shows its name.)
    QList<QVariantMap> rows;
    // Per-customer sums keyed by tax number, read by the group footer; ukupno sums every row for
    // the summary.
    QHash<QString, opz::OpzSume> sume;
    opz::OpzSume ukupno;
    // Ordinal of the current customer. It is raised on each customer's first row and printed in
    // column 1.
    int kupac = 0;
    for (qsizetype i = 0; i < p.redovi.size(); ++i) {
        const data::OpzStatRed& r = p.redovi[i];
        // For tax numbers A, A, B the rows get prvi true, false, true and zadnji false, true,
        // true.
        const bool prvi = i == 0 || p.redovi[i - 1].porBroj != r.porBroj;
        const bool zadnji = i + 1 == p.redovi.size() || p.redovi[i + 1].porBroj != r.porBroj;
        if (prvi)
            ++kupac;
        QVariantMap row = redIspisa(r);
        row[QStringLiteral("KUPAC")] = kupac;
        row[QStringLiteral("PRVI")] = prvi;
        // The name goes only on a customer's second row: the previous row has the same number and
        // the one before it does not. For A, A, A only the middle row gets it, and a one-row
        // customer gets none here.
        row[QStringLiteral("IME")] =
            !prvi && p.redovi[i - 1].porBroj == r.porBroj && (i < 2 || p.redovi[i - 2].porBroj != r.porBroj)
                ? r.nazivKupca
                : QString();
        // A customer with a single row has no second line, so its name moves to its total line.
        row[QStringLiteral("IME_UKUPNO")] = prvi && zadnji ? r.nazivKupca : QString();
        row[QStringLiteral("NAZIV")] = r.nazivKupca;
        rows << row;
        // Every row feeds both its customer's sum and the report total.
        sume[r.porBroj].dodaj(r);
        ukupno.dodaj(r);
    }
    setSource(std::make_shared<ListSource>(rows));

    // Inside its column, clear of the rules on either side.
    auto at = [](Item& item, int stupac, double y, double h) -> Item& {
        // Insets 0.6 on each side. For column BROJ (x 86, w 28) the item spans 86.6 with width
        // 26.8.
        return item.at(Stupci[stupac].x + 0.6, y, Stupci[stupac].w - 1.2, h);
    };
    // The sums hold whole cents, so 12345 prints as 123.45.
    auto cents = [](qint64 c) { return QVariant(double(c) / 100.0); };

    // Title block and sections I and II.
    auto& t = title(52);
    t.label(QStringLiteral("STATISTIČKO IZVJEŠĆE")).at(60, 0, 157, 7).center().size(13).bold().name("naslov");
    t.label(QStringLiteral("OPZ-STAT-1")).at(237, 0, 40, 7).right().size(13).bold();
    t.label(QStringLiteral("O DOSPJELIM, A NENAPLAĆENIM RAČUNIMA NA DAN ") + fmt::date(p.datumi.izdaniDo) +
            QStringLiteral(" KOJI NISU NAPLAĆENI DO ") + fmt::date(p.datumi.nenaplaceniDo))
        .at(0, 8, 0, 5)
        .center()
        .size(9)
        .bold()
        .name("naDan");
    t.label(QStringLiteral("I. PODACI O POREZNOM OBVEZNIKU / PODNOSITELJU IZVJEŠĆA"))
        .at(0, 16, 0, 5)
        .size(9)
        .bold();
    t.label(QStringLiteral("1. NAZIV / IME I PREZIME:")).at(4, 22, 45, 5).size(9);
    t.label(p.tvrtka.naziv).at(50, 22, 200, 5).size(9).bold().name("tvrtka");
    t.label(QStringLiteral("2. OIB:")).at(4, 27, 45, 5).size(9);
    t.label(p.tvrtka.oib).at(50, 27, 100, 5).size(9).bold().name("oib");
    t.label(QStringLiteral("3. ADRESA:")).at(4, 32, 45, 5).size(9);
    // Blank parts are dropped and the rest trimmed, so a missing street or house number leaves no
    // double space.
    QStringList adresa;
    for (const QString& s : {p.tvrtka.mjesto, p.tvrtka.ulica, p.tvrtka.kBr, p.tvrtka.kBrD})
        if (!s.trimmed().isEmpty())
            adresa << s.trimmed();
    t.label(adresa.join(QLatin1Char(' '))).at(50, 32, 200, 5).size(9).bold().name("adresa");
    t.label(
         QStringLiteral("II. PODACI O DOSPJELIM, A NENAPLAĆENIM RAČUNIMA KOJI SU IZDANI SUKLADNO ODREDBAMA "
                        "ZAKONA O PDV-U"))
        .at(0, 42, 0, 5)
        .size(9)
        .bold();

    // Column headings with their numbers, on every page.
    const QString naslovi[] = {
        QStringLiteral("R.B."),
        QStringLiteral("Oznaka porez. broja"),
        QStringLiteral("POREZNI BROJ\nNAZIV / IME I PREZIME KUPCA"),
        QStringLiteral("R.B. računa"),
        QStringLiteral("BROJ IZDANOG RAČUNA"),
        QStringLiteral("DATUM IZDANOG RAČUNA"),
        QStringLiteral("VALUTA PLAĆANJA RAČUNA"),
        QStringLiteral("BROJ DANA KAŠNJENJA U PLAĆANJU"),
        QStringLiteral("IZNOS RAČUNA"),
        QStringLiteral("IZNOS PDV-a"),
        QStringLiteral("UKUPAN IZNOS RAČUNA SA PDV-om"),
        QStringLiteral("PLAĆENI IZNOS RAČUNA"),
        QStringLiteral("NEPLAĆENI DIO RAČUNA"),
    };
    // The numbers printed under the headings. Index 2 reads "3 / 4" because those two share one
    // column.
    const QString brojevi[] = {
        QStringLiteral("1"),
        QStringLiteral("2"),
        QStringLiteral("3 / 4"),
        QStringLiteral("5"),
        QStringLiteral("6"),
        QStringLiteral("7"),
        QStringLiteral("8"),
        QStringLiteral("9"),
        QStringLiteral("10"),
        QStringLiteral("11"),
        QStringLiteral("12 ( 10+11 )"),
        QStringLiteral("13"),
        QStringLiteral("14 ( 12-13 )"),
    };
    // Each heading is 12 high at y 0 and its number 4 high at y 12, filling 16 of the band's 17.
    auto& ch = columnHeader(17);
    for (int i = 0; i <= NEPLACENO; ++i) {
        ch.label(naslovi[i])
            .at(Stupci[i].x, 0, Stupci[i].w, 12)
            .center()
            .wrap()
            .framed()
            .size(6)
            .bold()
            .name("naslov" + QString::number(i));
        ch.label(brojevi[i])
            .at(Stupci[i].x, 12, Stupci[i].w, 4)
            .center()
            .framed()
            .size(6)
            .name("stupac" + QString::number(i));
    }

    // A ruled line between customers, from the second one on.
    auto& g = addGroup(QStringLiteral("POR_BROJ"));
    // The group header exists only to draw the separating rule, and it is hidden while KUPAC is 1.
    g.header(1.5).hline(0.7).visibleIf([](const Context& c) { return c.value("KUPAC").toInt() > 1; });

    auto& d = detail(5);
    // The first three columns print only on a customer's first row, so number, mark and tax number
    // appear once per customer.
    auto prvi = [](const Context& c) { return c.value("PRVI").toBool(); };
    at(d.field("KUPAC"), RB, 0.5, 4).center().visibleIf(prvi).name("rb");
    at(d.field("VK"), OZNAKA, 0.5, 4).center().visibleIf(prvi).name("vk");
    at(d.field("POR_BROJ"), PBROJ, 0.5, 4).visibleIf(prvi).name("porBroj");
    // It shares the tax-number column at the same height. Only rows where prvi is false can carry
    // IME, and on those rows the tax number is hidden.
    at(d.field("IME"), PBROJ, 0.5, 4).wrap().name("imeURedu");
    at(d.field("RBR"), RBR, 0.5, 4).center().name("rbr");
    at(d.field("BROJ_DOK"), BROJ, 0.5, 4).name("brojDok");
    at(d.field("DAT_DOKUM"), DATUM, 0.5, 4).center();
    at(d.field("DAT_DOSP"), VALUTA, 0.5, 4).center();
    at(d.field("BRDANA"), DANA, 0.5, 4).center().name("brDana");
    const char* iznosi[] = {"IZNOS", "PDV", "UKIZNOS", "PLIZNOS", "NEPLIZNOS"};
    for (int i = 0; i < 5; ++i)
        at(d.field(QString::fromLatin1(iznosi[i]), Iznos), IZNOS + i, 0.5, 4).right().name(iznosi[i]);

    auto& gf = g.footer(6);
    // The rule runs from the first amount column to 277, over the customer's totals only.
    gf.line(Stupci[IZNOS].x, 0.3, 277, 0.3);
    at(gf.label(QStringLiteral("UKUPNO")), RB, 1, 4).bold();
    at(gf.field("IME_UKUPNO"), PBROJ, 1, 4).wrap().bold().name("imeUkupno");
    // Selectors of each amount from OpzSume, in the order of iznosi. They serve both the customer
    // footers and the summary.
    const std::function<qint64(const opz::OpzSume&)> dio[] = {
        [](const opz::OpzSume& s) { return s.iznos; },     [](const opz::OpzSume& s) { return s.pdv; },
        [](const opz::OpzSume& s) { return s.ukIznos; },   [](const opz::OpzSume& s) { return s.plIznos; },
        [](const opz::OpzSume& s) { return s.neplIznos; },
    };
    for (int i = 0; i < 5; ++i) {
        auto fn = dio[i];
        // sume is captured by value, so the footer reads the sums as built above. A tax number
        // absent from the hash yields a default-constructed OpzSume.
        at(gf.field([sume, fn, cents](const Context& c) { return cents(fn(sume.value(c.str("POR_BROJ")))); },
                    Iznos),
           IZNOS + i, 1, 4)
            .right()
            .bold()
            .name(QStringLiteral("kupac") + QString::fromLatin1(iznosi[i]));
    }

    // The report's total, section III and the closing lines.
    auto& s = summary(70);
    s.hline(0.5);
    at(s.label(QStringLiteral("UKUPNO")), RB, 1.5, 5).size(8.5).bold();
    // The totals are fixed when the report is built. The field returns the same value on every
    // call.
    for (int i = 0; i < 5; ++i)
        at(s.field([v = cents(dio[i](ukupno))](const Context&) { return v; }, Iznos), IZNOS + i, 1.5, 5)
            .right()
            .size(8.5)
            .bold()
            .name(QStringLiteral("ukupno") + QString::fromLatin1(iznosi[i]));
    s.label(QStringLiteral("III. PODACI O UKUPNO DOSPJELIM A NENAPLAĆENIM RAČUNIMA KOJI SU IZDANI SUKLADNO "
                           "ODREDBAMA OPZ-a"))
        .at(0, 10, 0, 5)
        .size(9)
        .bold();
    // Section III is a three-column grid starting at x 60 with widths 12, 55 and 55. Each column
    // has a heading cell 8 high, a number cell 4 high and a value cell 5 high; x ends at 182.
    const double x3 = 60;
    const double sirine[] = {12, 55, 55};
    const QString iii[] = {QStringLiteral("r.b."), QStringLiteral("UKUPAN IZNOS RAČUNA SA PDV-om"),
                           QStringLiteral("IZNOS PDV-a")};
    double x = x3;
    for (int i = 0; i < 3; ++i) {
        s.frame(x, 17, sirine[i], 8);
        s.frame(x, 25, sirine[i], 4);
        s.frame(x, 29, sirine[i], 5);
        s.label(iii[i]).at(x + 1, 17.5, sirine[i] - 2, 7).center().wrap().bold();
        s.label(QString::number(i + 1)).at(x + 1, 25.2, sirine[i] - 2, 3.6).center();
        x += sirine[i];
    }
    // The value row: its ordinal, the report's unpaid total, and the VAT of the unpaid part from
    // pdvNeplacenog.
    s.label(QStringLiteral("1")).at(x3 + 1, 29.5, sirine[0] - 2, 4.5).center();
    s.field([v = cents(ukupno.neplIznos)](const Context&) { return v; }, Iznos)
        .at(x3 + sirine[0] + 1, 29.5, sirine[1] - 2, 4.5)
        .right()
        .bold()
        .name("iiiUkupno");
    s.field([v = cents(ukupno.pdvNeplacenog())](const Context&) { return v; }, Iznos)
        .at(x3 + sirine[0] + sirine[1] + 1, 29.5, sirine[2] - 2, 4.5)
        .right()
        .bold()
        .name("iiiPdv");
    s.label(QStringLiteral("IV. Datum:")).at(0, 42, 60, 5).size(9).bold();
    s.label(fmt::date(p.danas)).at(80, 42, 60, 5).size(9).name("datum");
    s.label(QStringLiteral("V. Obračun sastavio ( ime i prezime )")).at(0, 50, 78, 5).size(9).bold();
    // With no operator name the line asks for a sign-in instead of staying blank.
    s.label(p.operater.trimmed().isEmpty() ? QStringLiteral("Molim prijavite operatera !") : p.operater)
        .at(80, 50, 120, 5)
        .size(9)
        .name("operater");
    s.label(QStringLiteral("VI. Vlastoručni potpis:")).at(0, 58, 60, 5).size(9).bold();
    s.line(80, 63, 170, 63);

    pageFooter(5).field([](const Context& c) { return c.pageText(); }).at(0, 0, 0, 4).right();
}

} // namespace tarvel::reports
