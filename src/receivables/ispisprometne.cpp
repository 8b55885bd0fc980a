/*
 * Provides the company header shared by the ledger prints and the "Pregled prometa" journal
 * report. procitajTvrtku reads the company data from OPCI through the TDM singleton.
 * zaglavljeIspisa lays that data out, with the print date and a title, at the top of a page-header
 * band. TIspisPrometneReport uses the header over a record source the caller supplies; its column
 * positions come from one table used by the column header, the detail line and the summary, so
 * titles and figures align.
 */
#include "receivables/ispisprometne.h"

#include "core/clock.h"
#include "core/format.h"
#include "data/opci.h"
#include "data/tdm.h"

namespace tarvel::receivables {

using reports::Context;

Tvrtka procitajTvrtku()
{
    const data::OpciPodaci opci = data::procitajOpci(*data::TDM::instance());
    // The address joins the trimmed street, the house number and its suffix with single spaces; an
    // empty suffix leaves a trailing space.
    return {opci.naziv, opci.ulica.trimmed() + QLatin1Char(' ') + opci.kBr + QLatin1Char(' ') + opci.kBrD,
            opci.mjesto, opci.oib};
}

// Places rows at 0, 4, 8 and 12 mm and the title from 19 to 26, so the band passed in must be at
// least 26 mm tall; the callers here pass 30 and 36.
void zaglavljeIspisa(reports::Band& head, const Tvrtka& company, const QString& title)
{
    head.label(company.naziv).name(QStringLiteral("firmaNaziv")).at(0, 0, 150, 4).bold();
    // The print date is right-aligned in a box from 200 to 277 mm, level with the company name.
    head.label(QStringLiteral("Datum ispisa: ") + fmt::date(Clock::today()))
        .name(QStringLiteral("datumIspisa"))
        .at(200, 0, 77, 4)
        .right();
    head.label(company.adresa).name(QStringLiteral("firmaAdresa")).at(0, 4, 150, 4);
    head.label(company.mjesto).name(QStringLiteral("firmaMjesto")).at(0, 8, 150, 4);
    head.label(QStringLiteral("OIB: ") + company.oib).name(QStringLiteral("firmaOib")).at(0, 12, 150, 4);
    head.label(title).name(QStringLiteral("naslov")).at(0, 19, 0, 7).center().bold().size(12);
}

TIspisPrometneReport::TIspisPrometneReport(reports::RecordSource* entries, const Tvrtka& company)
{
    const QString mask = QStringLiteral("###,###,###,###,##0.00");
    setPage(reports::PageSetup::a4Landscape());
    setTitle(QStringLiteral("Pregled prometa"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(7);
    setFont(f);
    // The detail fields read POR_BROJ, NAZIV_KUP, BROJ_DOK, DAT_DOKUM, DAT_DOSP, IZNOS, PDV,
    // POTRAZUJE, DUGUJE and OPIS, so the source must expose those columns.
    setSource(entries);

    zaglavljeIspisa(pageHeader(30), company, QStringLiteral("Pregled prometa"));

    struct Col
    {
        const char* name;
        const char* title;
        double x, width;
        bool amount;
    };
    const Col cols[] = {
        {"rbr", "RBr.", 0, 10, false},
        {"oib", "Opis / OIB", 11, 52, false},
        {"brojDok", "Broj računa", 64, 28, false},
        {"datDokum", "Datum dok", 93, 17, false},
        {"datDosp", "Dospijeće", 111, 17, false},
        {"iznos", "Neto iznos", 129, 21, true},
        {"pdv", "PDV", 151, 21, true},
        {"potrazuje", "Fakturirano", 173, 21, true},
        {"duguje", "Naplaćeno", 195, 21, true},
        {"opis", "Opis", 220, 57, false},
    };
    auto& ch = columnHeader(6);
    for (const Col& c : cols) {
        // Each title is named after its column plus "Naslov", e.g. "iznosNaslov".
        auto& l = ch.label(QString::fromUtf8(c.title))
                      .name(QString::fromLatin1(c.name) + QStringLiteral("Naslov"))
                      .at(c.x, 0.5, c.width, 4)
                      .bold();
        if (c.amount)
            l.right();
    }
    ch.hline(5.5);

    // 8 mm tall because the OIB and the customer's name are stacked in one column, at 0.25 and at
    // 4.
    auto& d = detail(8);
    d.field([](const Context& c) { return QString::number(c.recordNo()) + QLatin1Char('.'); })
        .name(QStringLiteral("rbr"))
        .at(0, 0.25, 10, 4)
        .right();
    d.field(QStringLiteral("POR_BROJ")).name(QStringLiteral("oib")).at(11, 0.25, 52, 4);
    d.field(QStringLiteral("NAZIV_KUP")).name(QStringLiteral("naziv")).at(11, 4, 52, 4);
    d.field(QStringLiteral("BROJ_DOK")).name(QStringLiteral("brojDok")).at(64, 0.25, 28, 4);
    d.dateField(QStringLiteral("DAT_DOKUM")).name(QStringLiteral("datDokum")).at(93, 0.25, 17, 4);
    d.dateField(QStringLiteral("DAT_DOSP")).name(QStringLiteral("datDosp")).at(111, 0.25, 17, 4);
    // The x of each amount matches the Neto, PDV, Fakturirano and Naplaćeno entries of cols and is
    // reused by the summary.
    const std::pair<const char*, double> amounts[] = {
        {"IZNOS", 129}, {"PDV", 151}, {"POTRAZUJE", 173}, {"DUGUJE", 195}};
    for (const auto& [column, x] : amounts)
        d.field(QString::fromLatin1(column), mask)
            .name(QString::fromLatin1(column).toLower())
            .at(x, 0.25, 21, 4)
            .right();
    d.field(QStringLiteral("OPIS")).name(QStringLiteral("opis")).at(220, 0.25, 57, 4).wrap();

    // A per-record value that is summed into SALDO: e.g. POTRAZUJE 1000 with DUGUJE 400 adds 600
    // to the total.
    addSum(QStringLiteral("SALDO"), [](const Context& c) {
        return c.num(QStringLiteral("POTRAZUJE")) - c.num(QStringLiteral("DUGUJE"));
    });
    // 12 mm: the totals line sits at 1.5 and the Saldo line at 6.
    auto& s = summary(12);
    s.hline(0.5);
    s.label(QStringLiteral("Sveukupno:")).name(QStringLiteral("sveukupno")).at(93, 1.5, 35, 4).bold();
    for (const auto& [column, x] : amounts)
        s.sum(QString::fromLatin1(column), mask)
            .name(QStringLiteral("uk") + QString::fromLatin1(column).toLower())
            .at(x, 1.5, 21, 4)
            .right()
            .bold();
    s.label(QStringLiteral("Saldo:")).at(173, 6, 21, 4).right();
    s.sum(QStringLiteral("SALDO"), mask).name(QStringLiteral("saldo")).at(195, 6, 21, 4).right().bold();

    pageFooter(5).field([](const Context& c) { return c.pageText(); }).at(0, 0, 0, 5).right();
}

} // namespace tarvel::receivables
