/*
 * Builds the ledger's three prints on reports::Report. The customer card and the batch list share
 * a page head made by zaglavljeIspisa, which sets A4 landscape, the font, the record source, the
 * company lines and the centred title; each constructor then lays out its own columns. A Column
 * table per report gives each column's name, title, x and width once. columnTitles prints the
 * titles from that table, and a local at lambda places each detail item by looking its name up
 * with column, so titles, fields and sums line up. The chart print sets no source and has only a
 * detail band.
 */
#include "receivables/ledgerreports.h"

#include "core/format.h"

namespace tarvel::receivables {

using reports::Context;

// Only the street is trimmed; the house number and its addition are joined as stored, each after
// one space.
QString adresaTvrtke(const master::OpciPodaci& company)
{
    return company.ulica.trimmed() + QLatin1Char(' ') + company.kBr + QLatin1Char(' ') + company.kBrD;
}

namespace {

// One printed column: name is both the key column() searches by and the stem of the items' object
// names, x and width place the title, the field and any sum, and amount makes all three
// right-aligned.
struct Column
{
    const char* name;
    QString title;
    double x, width;
    bool amount;
};

QFont reportFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(7.5);
    return f;
}

// Company lines on the left of the page header, the print date on the right.
void companyLines(reports::Band& head, const master::OpciPodaci& company, const QDate& printDate)
{
    // The four company lines sit 4 to 5 units apart (y 0, 5, 9, 13), above the title that
    // zaglavljeIspisa puts at y 19.
    head.label(company.naziv).name(QStringLiteral("firmaNaziv")).at(0, 0, 150, 4.5).bold().size(9);
    head.label(adresaTvrtke(company)).name(QStringLiteral("firmaAdresa")).at(0, 5, 150, 4);
    head.label(company.mjesto).name(QStringLiteral("firmaMjesto")).at(0, 9, 150, 4);
    head.label(QStringLiteral("OIB: ") + company.oib).name(QStringLiteral("firmaOib")).at(0, 13, 150, 4);
    head.label(QStringLiteral("Datum ispisa:")).at(215, 0, 25, 4);
    head.label(fmt::date(printDate)).name(QStringLiteral("datumIspisa")).at(240, 0, 37, 4).right();
}

void columnTitles(reports::Band& band, const std::vector<Column>& cols)
{
    for (const Column& c : cols) {
        // Titles are named after the column with "Naslov" appended, e.g. "iznos" gives
        // "iznosNaslov".
        auto& item = band.label(c.title)
                         .name(QString::fromLatin1(c.name) + QStringLiteral("Naslov"))
                         .at(c.x, 0.5, c.width, 4)
                         .bold();
        if (c.amount)
            item.right();
    }
    // The rule at 5.5 falls just under the 4-high titles placed at 0.5, inside the 6-high column
    // header both reports use.
    band.hline(5.5);
}

// Linear search by exact C-string comparison; it returns nullptr when no column has that name.
const Column* column(const std::vector<Column>& cols, const char* name)
{
    for (const Column& c : cols)
        if (qstrcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// A4 landscape, the company's lines and the title centred under them: the head of both ledger prints.
reports::Band& zaglavljeIspisa(reports::Report& r, const QString& naslov, reports::RecordSource* source,
                               const master::OpciPodaci& company, const QDate& printDate, double visina)
{
    // The page, title, font and source are set here, so the caller gets a Report already bound to
    // its records and only adds bands.
    r.setPage(reports::PageSetup::a4Landscape());
    r.setTitle(naslov);
    r.setFont(reportFont());
    r.setSource(source);
    // visina is the header height: the card passes 40 to fit its customer lines at y 27 and 32
    // under the title, the batch passes 28 because nothing follows the title.
    auto& head = r.pageHeader(visina);
    companyLines(head, company, printDate);
    head.label(naslov).name(QStringLiteral("naslov")).at(0, 19, 0, 7).center().bold().size(13);
    // The header band is returned so the caller can add its own lines below the title.
    return head;
}

} // namespace

TIspisKarticeKupcaReport::TIspisKarticeKupcaReport(reports::RecordSource* entries,
                                                   const master::OpciPodaci& company,
                                                   const KupacZaglavlje& kupac, const QDate& printDate)
{
    const QString mask = QStringLiteral("###,###,###,###,###.##");
    auto& head =
        zaglavljeIspisa(*this, QStringLiteral("Analitička kartica kupca"), entries, company, printDate, 40);
    head.label(QStringLiteral("Kupac: ") + kupac.naziv)
        .name(QStringLiteral("kupacNaziv"))
        .at(0, 27, 160, 4.5)
        .bold();
    head.label(QStringLiteral("OIB: ") + kupac.oib).name(QStringLiteral("kupacOib")).at(0, 32, 80, 4);
    head.label(QStringLiteral("Žiro račun: ") + kupac.ziro)
        .name(QStringLiteral("kupacZiro"))
        .at(85, 32, 90, 4);
    head.label(QStringLiteral("eMail: ") + kupac.email).name(QStringLiteral("kupacEmail")).at(180, 32, 97, 4);

    // "saldo" has a title and a place but no detail field; its column is filled only by the group
    // and summary sums of SALDO.
    const std::vector<Column> cols = {
        {"rbr", QStringLiteral("RBr."), 0, 10, true},
        {"brojDok", QStringLiteral("Broj računa"), 12, 38, false},
        {"datDokum", QStringLiteral("Datum dok"), 51, 19, false},
        {"datDosp", QStringLiteral("Dospijeće"), 71, 19, false},
        {"iznos", QStringLiteral("Neto iznos"), 91, 24, true},
        {"pdv", QStringLiteral("PDV"), 116, 22, true},
        {"potrazuje", QStringLiteral("Fakturirano"), 139, 25, true},
        {"duguje", QStringLiteral("Naplaćeno"), 165, 25, true},
        {"saldo", QStringLiteral("Dugovanje"), 191, 25, true},
        {"opis", QStringLiteral("Opis"), 219, 58, false},
    };
    columnTitles(columnHeader(6), cols);

    // Gives the item its column's name and x and width at y 0.25 in the 4.5-high detail row, and
    // right-aligns it when the column is an amount.
    auto at = [&](reports::Item& item, const char* name) -> reports::Item& {
        const Column* c = column(cols, name);
        item.name(QString::fromLatin1(name)).at(c->x, 0.25, c->width, 4);
        return c->amount ? item.right() : item;
    };
    auto& d = detail(4.5);
    // The row number comes from the record counter, not from a field, e.g. the third record prints
    // "3.".
    at(d.field([](const Context& c) { return QString::number(c.recordNo()) + QLatin1Char('.'); }), "rbr");
    at(d.field(QStringLiteral("BROJ_DOK")), "brojDok");
    at(d.dateField(QStringLiteral("DAT_DOKUM")), "datDokum");
    at(d.dateField(QStringLiteral("DAT_DOSP")), "datDosp");
    at(d.field(QStringLiteral("IZNOS"), mask), "iznos");
    at(d.field(QStringLiteral("PDV"), mask), "pdv");
    at(d.field(QStringLiteral("POTRAZUJE"), mask), "potrazuje");
    at(d.field(QStringLiteral("DUGUJE"), mask), "duguje");
    at(d.field(QStringLiteral("OPIS")), "opis");

    // SALDO is computed per record as POTRAZUJE minus DUGUJE, e.g. 1000.00 invoiced and 400.00
    // collected add 600.00 to the balance.
    addSum(QStringLiteral("SALDO"), [](const Context& c) { return c.num("POTRAZUJE") - c.num("DUGUJE"); });
    // Draws one totals row: a rule, the caption, optionally the document number, and sums of the
    // five amount columns in their columns' places. Item names are prefix plus "_" plus the column
    // name, e.g. "grupa_pdv".
    auto sums = [&](reports::Band& band, const QString& caption, const QString& prefix, bool withNumber) {
        band.hline(0.3);
        band.label(caption).name(prefix + QStringLiteral("Naslov")).at(12, 1, 30, 4).bold();
        if (withNumber)
            band.field(QStringLiteral("BROJ_DOK"))
                .name(prefix + QStringLiteral("BrojDok"))
                .at(42, 1, 48, 4)
                .bold();
        for (const char* name : {"iznos", "pdv", "potrazuje", "duguje", "saldo"}) {
            const Column* c = column(cols, name);
            // Each sum is taken over the column's upper-cased name, e.g. "pdv" sums PDV, except
            // "saldo", which sums the computed SALDO.
            const QString col = QString::fromLatin1(name) == QLatin1String("saldo")
                                    ? QStringLiteral("SALDO")
                                    : QString::fromLatin1(name).toUpper();
            band.sum(col, mask)
                .name(prefix + QLatin1Char('_') + QString::fromLatin1(name))
                .at(c->x, 1, c->width, 4)
                .right()
                .bold();
        }
    };
    // One group per BROJ_DOK value, so the footer shows each document's own balance; the records
    // must arrive ordered by BROJ_DOK for each document to form one group.
    auto& group = addGroup(QStringLiteral("BROJ_DOK"));
    sums(group.footer(7), QStringLiteral("Saldo računa:"), QStringLiteral("grupa"), true);
    // The summary repeats the same sums over all records without a document number, giving the
    // customer's balance.
    sums(summary(8), QStringLiteral("Saldo kupca:"), QStringLiteral("ukupno"), false);
    pageFooter(5)
        .field([](const Context& c) { return c.pageText(); })
        .name(QStringLiteral("strana"))
        .at(0, 0, 0, 4)
        .right();
}

TIspisPrivReport::TIspisPrivReport(reports::RecordSource* lines, const master::OpciPodaci& company,
                                   const QDate& printDate)
{
    const QString mask = QStringLiteral("###,###,###,###,##0.00");
    zaglavljeIspisa(*this, QStringLiteral("Ispis ručnog unosa zaduženja i naplate"), lines, company,
                    printDate, 28);

    const std::vector<Column> cols = {
        {"rbr", QStringLiteral("RBr."), 0, 10, true},
        {"oib", QStringLiteral("Opis / OIB"), 12, 50, false},
        {"brojDok", QStringLiteral("Broj računa"), 63, 34, false},
        {"datDokum", QStringLiteral("Datum dok"), 98, 19, false},
        {"datDosp", QStringLiteral("Dospijeće"), 118, 19, false},
        {"iznos", QStringLiteral("Neto iznos"), 138, 23, true},
        {"pdv", QStringLiteral("PDV"), 162, 20, true},
        {"potrazuje", QStringLiteral("Fakturirano"), 183, 23, true},
        {"duguje", QStringLiteral("Naplaćeno"), 207, 23, true},
        {"opis", QStringLiteral("Opis"), 232, 45, false},
    };
    columnTitles(columnHeader(6), cols);
    auto at = [&](reports::Item& item, const char* name, double y = 0.25) -> reports::Item& {
        const Column* c = column(cols, name);
        item.name(QString::fromLatin1(name)).at(c->x, y, c->width, 4);
        return c->amount ? item.right() : item;
    };
    // The 8.5-high row holds two lines in the "oib" column: the tax number at y 0.25 and the
    // party's name at 4.25.
    auto& d = detail(8.5);
    at(d.field([](const Context& c) { return QString::number(c.recordNo()) + QLatin1Char('.'); }), "rbr");
    at(d.field(QStringLiteral("POR_BROJ")), "oib");
    // Placed by hand because it shares the "oib" column's x and width but sits on the row's second
    // line.
    d.field(QStringLiteral("NAZIV_KOM")).name(QStringLiteral("naziv")).at(12, 4.25, 50, 4);
    at(d.field(QStringLiteral("BROJ_DOK")), "brojDok");
    at(d.dateField(QStringLiteral("DAT_DOKUM")), "datDokum");
    at(d.dateField(QStringLiteral("DAT_DOSP")), "datDosp");
    at(d.field(QStringLiteral("IZNOS"), mask), "iznos");
    at(d.field(QStringLiteral("PDV"), mask), "pdv");
    at(d.field(QStringLiteral("POTRAZUJE"), mask), "potrazuje");
    at(d.field(QStringLiteral("DUGUJE"), mask), "duguje");
    // Only the description wraps, within the 45-wide last column.
    at(d.field(QStringLiteral("OPIS")), "opis").wrap();

    auto& sum = summary(8);
    sum.hline(0.3);
    sum.label(QStringLiteral("Sveukupno:")).name(QStringLiteral("sveukupno")).at(12, 1, 40, 4).bold();
    // The batch totals four amount columns; unlike the card it has no computed balance.
    for (const char* name : {"iznos", "pdv", "potrazuje", "duguje"}) {
        const Column* c = column(cols, name);
        sum.sum(QString::fromLatin1(name).toUpper(), mask)
            .name(QStringLiteral("ukupno_") + QString::fromLatin1(name))
            .at(c->x, 1, c->width, 4)
            .right()
            .bold();
    }
    pageFooter(5)
        .field([](const Context& c) { return c.pageText(); })
        .name(QStringLiteral("strana"))
        .at(0, 0, 0, 4)
        .right();
}

TIspisGrafaReport::TIspisGrafaReport(const QString& title, const QImage& chart)
{
    setPage(reports::PageSetup::a4Landscape());
    setTitle(title);
    setFont(reportFont());
    // A single 185-high detail band holds the 8-high title and, from y 10, the picture scaled into
    // 277 by 175.
    auto& d = detail(185);
    d.label(title).name(QStringLiteral("naslov")).at(0, 0, 0, 8).center().bold().size(13);
    d.picture(chart).name(QStringLiteral("graf")).at(0, 10, 277, 175);
}

} // namespace tarvel::receivables
