/*
 * Builds the open-items report: one detail line per customer from the given list, each followed by
 * that customer's open invoices, and a summary that sums every amount and aging column. Customer
 * rows and invoice items both become QVariantMaps keyed by column name and are fed to ListSource,
 * and the bands bind fields to those keys. Invoices are fetched through the racuni callback, using
 * the POR_BROJ of the customer record being printed. Aging buckets are keyed through razred, so
 * the row maps, detail fields, item fields and summary sums all meet on the same names. Horizontal
 * positions come from the cols table, which the header, detail, item and summary bands share, so
 * figures line up under their titles.
 */
#include "receivables/ispisotvorenih.h"

#include "core/format.h"

namespace tarvel::receivables {

using reports::Context;

namespace {

// Key of aging bucket i in the row and item maps, e.g. razred(2) gives "R2"; every band looks
// buckets up through this same name.
QString razred(int i)
{
    return QStringLiteral("R%1").arg(i);
}

} // namespace

TIspisOtvorenihReport::TIspisOtvorenihReport(
    const QVector<KupacOtvoreno>& kupci, std::function<QVector<OtvorenaStavka>(const QString& oib)> racuni,
    const Tvrtka& company)
{
    const QString mask = QStringLiteral("###,###,###,###,##0.00");
    setPage(reports::PageSetup::a4Landscape());
    setTitle(QStringLiteral("Pregled nenaplaćenih računa po kupcima - otvorene stavke"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(7);
    setFont(f);

    QList<QVariantMap> rows;
    for (const KupacOtvoreno& k : kupci) {
        QVariantMap m{{QStringLiteral("POR_BROJ"), k.porBroj},    {QStringLiteral("NAZIV_KOM"), k.naziv},
                      {QStringLiteral("IZNOS"), k.iznos},         {QStringLiteral("PDV"), k.pdv},
                      {QStringLiteral("POTRAZUJE"), k.potrazuje}, {QStringLiteral("DUGUJE"), k.duguje},
                      {QStringLiteral("SALDO"), k.saldo}};
        // Copies the first RazrediKasnjenja entries of poKasnjenju, so every customer row carries
        // all bucket keys, unlike the invoice items below.
        for (int i = 0; i < RazrediKasnjenja; ++i)
            m.insert(razred(i), k.poKasnjenju[i]);
        rows << m;
    }
    setSource(std::make_shared<reports::ListSource>(rows));

    // 36 mm tall: zaglavljeIspisa fills the top, the column titles sit from 28 to 35 and the rule
    // is at 35.5.
    auto& head = pageHeader(36);
    zaglavljeIspisa(head, company,
                    QStringLiteral("Pregled nenaplaćenih računa po kupcima - otvorene stavke"));

    struct Col
    {
        const char* title;
        double x, w;
        bool amount;
    };
    // x and w are in millimetres; the amounts and itemAmounts tables below point at rows 5–9 by
    // index to reuse their positions.
    const Col cols[] = {{"Rbr", 0, 8, false},
                        {"Porezni broj", 9, 24, false},
                        {"Naziv kupca", 34, 48, false},
                        {"Datum dokumenta", 83, 17, false},
                        {"Valuta / dospijeće", 101, 19, false},
                        {"Neto", 121, 17, true},
                        {"PDV", 139, 15, true},
                        {"Fakturirano", 155, 18, true},
                        {"Naplaćeno", 174, 17, true},
                        {"Duguje", 192, 18, true}};
    // Titles of the aging columns, indexed up to RazrediKasnjenja - 1, so the list must hold at
    // least that many names.
    const QStringList classes = naziviRazredaKasnjenja();
    // Bucket i starts at 211 + i·13.2, e.g. bucket 3 at 250.6, just right of the Duguje column
    // that ends at 210.
    const double agingX = 211, agingW = 13.2;
    for (const Col& c : cols) {
        auto& l = head.label(QString::fromUtf8(c.title)).at(c.x, 28, c.w, 7).bold().wrap();
        if (c.amount)
            l.right();
    }
    for (int i = 0; i < RazrediKasnjenja; ++i)
        head.label(classes[i]).at(agingX + i * agingW, 28, agingW, 7).bold().right().wrap().size(6);
    head.hline(35.5);

    // Maps a row key to a cols index: POTRAZUJE and DUGUJE print under Fakturirano and Naplaćeno,
    // and SALDO lands in column 9, titled Duguje.
    const std::pair<const char*, int> amounts[] = {
        {"IZNOS", 5}, {"PDV", 6}, {"POTRAZUJE", 7}, {"DUGUJE", 8}, {"SALDO", 9}};
    auto& d = detail(5);
    d.field([](const Context& c) { return QString::number(c.recordNo()) + QLatin1Char('.'); })
        .name(QStringLiteral("rbr"))
        .at(0, 0.5, 8, 4)
        .right()
        .bold();
    d.field(QStringLiteral("POR_BROJ")).name(QStringLiteral("oib")).at(9, 0.5, 24, 4).bold();
    // Width 86 runs from 34 to 120 and covers the Naziv, Datum and Valuta columns, which hold
    // nothing on a customer line.
    d.field(QStringLiteral("NAZIV_KOM")).name(QStringLiteral("naziv")).at(34, 0.5, 86, 4).bold();
    for (const auto& [column, i] : amounts)
        d.field(QString::fromLatin1(column), mask)
            .name(QString::fromLatin1(column).toLower())
            .at(cols[i].x, 0.5, cols[i].w, 4)
            .right()
            .bold();
    for (int i = 0; i < RazrediKasnjenja; ++i)
        d.field(razred(i), mask)
            .name(razred(i))
            .at(agingX + i * agingW, 0.5, agingW, 4)
            .right()
            .bold()
            .size(6);

    // Runs once per customer record: asks racuni for that customer's invoices by POR_BROJ and
    // wraps them as the nested source.
    auto& sub = addSubDetail([racuni](const Context& c) {
        QList<QVariantMap> items;
        for (const OtvorenaStavka& s : racuni(c.str(QStringLiteral("POR_BROJ")))) {
            QVariantMap m{{QStringLiteral("RBR"), s.rbr},
                          {QStringLiteral("BROJ_DOK"), s.brojDok},
                          {QStringLiteral("DAT_DOKUM"), s.datDokum},
                          {QStringLiteral("DAT_DOSP"), s.datDosp},
                          {QStringLiteral("IZNOS"), s.iznos},
                          {QStringLiteral("PDV"), s.pdv},
                          {QStringLiteral("UKIZNOS"), s.ukIznos},
                          {QStringLiteral("PLIZNOS"), s.plIznos},
                          {QStringLiteral("NEPLIZNOS"), s.neplIznos}};
            // Each item gets only one bucket key, the one razredKasnjenja picks from brDana,
            // holding its unpaid amount; the other buckets are absent from its map.
            m.insert(razred(razredKasnjenja(s.brDana)), s.neplIznos);
            items << m;
        }
        return std::make_shared<reports::ListSource>(items);
    });
    auto& line = sub.band(4.2);
    // Mask "0" prints RBR as a plain integer.
    line.field(QStringLiteral("RBR"), QStringLiteral("0"))
        .name(QStringLiteral("stavkaRbr"))
        .at(9, 0.2, 8, 4)
        .right();
    line.field(QStringLiteral("BROJ_DOK")).name(QStringLiteral("stavkaBroj")).at(34, 0.2, 48, 4);
    line.dateField(QStringLiteral("DAT_DOKUM")).name(QStringLiteral("stavkaDatum")).at(83, 0.2, 17, 4);
    line.dateField(QStringLiteral("DAT_DOSP")).name(QStringLiteral("stavkaDospijece")).at(101, 0.2, 19, 4);
    const std::pair<const char*, int> itemAmounts[] = {
        {"IZNOS", 5}, {"PDV", 6}, {"UKIZNOS", 7}, {"PLIZNOS", 8}, {"NEPLIZNOS", 9}};
    for (const auto& [column, i] : itemAmounts)
        line.field(QString::fromLatin1(column), mask)
            .name(QStringLiteral("stavka") + QString::fromLatin1(column))
            .at(cols[i].x, 0.2, cols[i].w, 4)
            .right();
    // A computed field rather than a masked one: it prints nothing when the bucket's value is not
    // valid, so an item shows a figure only in its own bucket.
    for (int i = 0; i < RazrediKasnjenja; ++i)
        line.field([i](const Context& c) {
                const QVariant v = c.value(razred(i));
                return v.isValid() ? fmt::number(v.toDouble(), QStringLiteral("###,###,##0.00")) : QString();
            })
            .at(agingX + i * agingW, 0.2, agingW, 4)
            .right()
            .size(6);
    // A thin footer that draws a rule under each customer's invoice block.
    sub.footer(1.5).hline(0.7);

    auto& s = summary(8);
    s.hline(0.5);
    s.label(QStringLiteral("Ukupno svi kupci:")).name(QStringLiteral("ukupnoSvi")).at(34, 1.5, 60, 4).bold();
    // The totals reuse the detail keys, so SALDO is summed under Duguje and each bucket under its
    // own aging column.
    for (const auto& [column, i] : amounts)
        s.sum(QString::fromLatin1(column), mask)
            .name(QStringLiteral("uk") + QString::fromLatin1(column).toLower())
            .at(cols[i].x, 1.5, cols[i].w, 4)
            .right()
            .bold();
    for (int i = 0; i < RazrediKasnjenja; ++i)
        s.sum(razred(i), mask)
            .name(QStringLiteral("uk") + razred(i))
            .at(agingX + i * agingW, 1.5, agingW, 4)
            .right()
            .bold()
            .size(6);

    pageFooter(5).field([](const Context& c) { return c.pageText(); }).at(0, 0, 0, 5).right();
}

} // namespace tarvel::receivables
