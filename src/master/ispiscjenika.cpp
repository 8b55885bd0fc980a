/*
 * Lays out the printed price list on A4 portrait with 10 mm margins: a page header with the
 * company lines, title, date and page number, a column heading band closed by a rule, and one
 * detail line per row of the table object passed in. The two price columns use a mask ending in
 * the current currency label. The company's name, place and OIB are held in members that
 * beforePrepare fills from the first row of the company table, and the header fields read those
 * members.
 */
#include "master/ispiscjenika.h"

#include "core/clock.h"
#include "core/currency.h"
#include "core/format.h"
#include "data/tableobject.h"

namespace tarvel::master {

namespace {
// Prices are today's, so they carry today's currency.
QString priceMask()
{
    // The currency label is placed inside double quotes at the end of the mask, after a numeric
    // part with two decimals.
    return QStringLiteral("###,###,##0.00 \"") + currency::labelToday() + QLatin1Char('"');
}
} // namespace

TIspisCjenikaReport::TIspisCjenikaReport(data::TableObject& cjenik, data::TableObject& opci)
    : m_rows(cjenik), m_opci(opci)
{
    using reports::Context;
    // A4 is 210 mm wide, so 10 mm on each side leaves the 190 mm body that the x positions below
    // are measured in.
    setPage(reports::PageSetup::a4Portrait().withMargins(10, 10, 10, 10));
    setTitle(QStringLiteral("CJENIK"));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9);
    setFont(f);
    setSource(&m_rows);

    // Body width 190 mm.
    auto& h = pageHeader(26);
    // The header fields read the members when they are evaluated, not at construction, so they
    // show whatever beforePrepare last stored.
    h.field([this](const Context&) { return m_naziv; }).name(QStringLiteral("naziv")).at(0, 0, 100, 5).bold();
    h.field([this](const Context&) { return m_mjesto; }).name(QStringLiteral("mjesto")).at(0, 5, 100, 5);
    h.field([this](const Context&) { return QStringLiteral("OIB: ") + m_oib; })
        .name(QStringLiteral("oib"))
        .at(0, 10, 100, 5);
    h.label(QStringLiteral("CJENIK"))
        .name(QStringLiteral("naslov"))
        .at(0, 15, 190, 6)
        .center()
        .bold()
        .size(12);
    h.field([](const Context&) { return QStringLiteral("Datum: ") + fmt::date(Clock::today()); })
        .name(QStringLiteral("datum"))
        .at(0, 21, 190, 5)
        .center();
    // The page number sits right-aligned in the last 40 mm of the same line as the centred date.
    h.field([](const Context& c) { return QStringLiteral("Strana: ") + QString::number(c.pageNo()); })
        .name(QStringLiteral("strana"))
        .at(150, 21, 40, 5)
        .right();

    auto& t = title(8);
    // Heading labels share x and width with the detail fields under them; for example Cijena sa
    // PDV-om sits at 154 with width 36, ending at 190 on the body's right edge.
    t.label(QStringLiteral("ID")).name(QStringLiteral("hID")).at(0, 1, 12, 5).center().bold().size(8);
    t.label(QStringLiteral("OPIS")).name(QStringLiteral("hOPIS")).at(14, 1, 55, 5).bold().size(8);
    t.label(QStringLiteral("KPD")).name(QStringLiteral("hKPD")).at(70, 1, 16, 5).bold().size(8);
    t.label(QStringLiteral("Cijena bez PDV-a"))
        .name(QStringLiteral("hCIJENA"))
        .at(86, 1, 36, 5)
        .right()
        .bold()
        .size(8);
    t.label(QStringLiteral("Stopa PDV-a %"))
        .name(QStringLiteral("hSTOPA"))
        .at(124, 1, 28, 5)
        .center()
        .bold()
        .size(8);
    t.label(QStringLiteral("Cijena sa PDV-om"))
        .name(QStringLiteral("hCIJENA_SA"))
        .at(154, 1, 36, 5)
        .right()
        .bold()
        .size(8);
    t.hline(7);

    auto& d = detail(5);
    d.field(QStringLiteral("ID")).name(QStringLiteral("ID")).at(0, 0, 12, 5).center();
    // Long descriptions wrap inside their 55 mm column instead of running into KPD.
    d.field(QStringLiteral("NAZIV")).name(QStringLiteral("NAZIV")).at(14, 0, 55, 5).wrap();
    d.field(QStringLiteral("KPD")).name(QStringLiteral("KPD")).at(70, 0, 16, 5);
    const QString kn = priceMask();
    d.field(QStringLiteral("CIJENA"), kn).name(QStringLiteral("CIJENA")).at(86, 0, 36, 5).right();
    // The VAT rate prints without decimals.
    d.field(QStringLiteral("STOPA"), QStringLiteral("###,###,##0"))
        .name(QStringLiteral("STOPA"))
        .at(124, 0, 28, 5)
        .center();
    d.field(QStringLiteral("CIJENA_SA"), kn).name(QStringLiteral("CIJENA_SA")).at(154, 0, 36, 5).right();
}

void TIspisCjenikaReport::beforePrepare()
{
    // All three are cleared first, so with a closed or empty company table the header prints blank
    // lines instead of values from an earlier call.
    m_naziv = m_mjesto = m_oib = QString();
    if (m_opci.active() && !m_opci.isEmpty()) {
        // The company data is taken from the first row.
        m_opci.first();
        m_naziv = m_opci.asString(QStringLiteral("NAZIV"));
        m_mjesto = m_opci.asString(QStringLiteral("MJESTO"));
        m_oib = m_opci.asString(QStringLiteral("OIB"));
    }
}

} // namespace tarvel::master
