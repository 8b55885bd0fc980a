// The invoice layouts and the day's log on prepared pages: what prints and what is left out.
#include "../reports/pagecheck.h"
#include "bookfixture.h"
#include "invoicing/ispisracuna.h"
#include "layoutfixture.h"
#include "reports/layouts/invoicelayouts.h"
#include "reports/tableobjectsource.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::reports;

namespace {

QString textOf(const PreparedReport& rep, const QString& name)
{
    const auto all = rep.findAll(name);
    return all.empty() ? QStringLiteral("<none>") : all.front()->text;
}
// True when at least one item on any page carries the name; the test does not check what the
// item's text is.
bool has(const PreparedReport& rep, const QString& name)
{
    return !rep.findAll(name).empty();
}

// Line 1 at 25 %, line 2 at 13 %.
QVariantMap twoRates(const QString& uPdv)
{
    QVariantMap r = BookFixture::sampleInvoice(QStringLiteral("7/POSL1/3 2026"), QStringLiteral("jir-1"));
    r["U_PDV"] = uPdv;
    r["OPIS2"] = "Knjiga";
    r["OSNOVICA2"] = 100.0;
    r["ST_PDV2"] = 13.0;
    r["PDV2"] = 13.0;
    r["IZNOS2"] = 113.0;
    r["UKOSNOV"] = 200.0;
    r["UKPDV"] = 38.0;
    r["UKIZNOS"] = 238.0;
    r["UKOSNOV2"] = 100.0;
    r["UKPDV2"] = 13.0;
    r["STPDV2"] = 13.0;
    return r;
}

// Where the text's ink lies across the line, in mm, as the renderer aligns it in its box.
std::pair<double, double> inkSpan(const PreparedItem& it)
{
    // A 1x1 image at 1200 dpi serves only as the paint device for QFontMetricsF, so the width is
    // measured at that resolution. 1200 / 0.0254 turns dots per inch into dots per metre. The
    // advance in device pixels is then brought back to mm with * 25.4 / 1200; for example, 600 px
    // gives 12.7 mm.
    QImage fine(1, 1, QImage::Format_Mono);
    fine.setDotsPerMeterX(qRound(1200 / 0.0254));
    fine.setDotsPerMeterY(qRound(1200 / 0.0254));
    const double w = QFontMetricsF(it.font, &fine).horizontalAdvance(it.text) * 25.4 / 1200;
    const QRectF& r = it.rect;
    // Wrapped text starts at the left edge and cannot run past the right edge, so its ink is
    // clipped to the box.
    if (it.wrap) // broken at words inside its box
        return {r.left(), std::min(r.right(), r.left() + w)};
    // Right-aligned ink ends at the box's right edge, and centred ink spreads w / 2 to either side
    // of the centre. Anything else is treated as left-aligned.
    if (it.alignment & Qt::AlignRight)
        return {r.right() - w, r.right()};
    if (it.alignment & Qt::AlignHCenter)
        return {r.center().x() - w / 2, r.center().x() + w / 2};
    return {r.left(), r.left() + w};
}

// Texts on one line of the page whose ink runs into each other, or comes closer than `gap` mm.
QStringList textsTooClose(const PreparedPage& page, double gap)
{
    QStringList found;
    // Only texts that are not blank take part; empty or whitespace-only items never count as
    // touching.
    std::vector<const PreparedItem*> texts;
    for (const PreparedItem& it : page.items)
        if (it.kind == PreparedItem::Kind::Text && !it.text.trimmed().isEmpty())
            texts.push_back(&it);
    // Each unordered pair is compared once, because j starts after i.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const PreparedItem& a = *texts[i];
            const PreparedItem& b = *texts[j];
            // Items that share less than 0.5 mm of height sit on different lines and are skipped.
            // For example, a at 10–15 mm and b at 14.8–20 mm share 0.2 mm, so they are skipped.
            if (std::min(a.rect.bottom(), b.rect.bottom()) - std::max(a.rect.top(), b.rect.top()) < 0.5)
                continue;
            const auto [a0, a1] = inkSpan(a);
            const auto [b0, b1] = inkSpan(b);
            // The left side is the width the two spans share, and it goes negative when there is a
            // gap between them. For example, a ends at 50 mm and b starts at 50.5 mm: 50 - 50.5 =
            // -0.5, which is greater than -0.8, so with gap 0.8 the pair is reported.
            if (std::min(a1, b1) - std::max(a0, b0) > -gap)
                found << QStringLiteral("\"%1\" / \"%2\"").arg(a.text, b.text);
        }
    return found;
}

// Texts that run into each other or leave their box or the page, pictures with something on them.
QStringList overlaps(const PreparedPage& page)
{
    // Hands the whole check to pagecheck::problems, which returns one entry per problem; an empty
    // list means the page passed.
    return pagecheck::problems(page);
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data adds rows for the slot of the
// same name, which reads them with QFETCH. Most tests build an invoice map, wrap it with podaci
// and lay it out with prepare, then inspect the prepared items by name.
class TestBookLayouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vatBreakdown_data()
    {
        // Only the three invoice layouts that the U_PDV rule applies to are listed; the special A4
        // layout ignores U_PDV (see specialLayout).
        QTest::addColumn<Layout>("layout");
        QTest::newRow("A4") << Layout::A4;
        QTest::newRow("A5 customer") << Layout::A5Customer;
        QTest::newRow("A5 companion") << Layout::A5Companion;
    }
    void vatBreakdown()
    {
        QFETCH(Layout, layout);
        // The second argument to podaci is false only for the companion layout. This is the same
        // companion mode that customerBlock uses.
        const PreparedReport in = prepare(layout, podaci(twoRates("Da"), layout != Layout::A5Companion));
        QCOMPARE(textOf(in, "grupa1.stopa"), QStringLiteral("25,00%"));
        QCOMPARE(textOf(in, "grupa2.stopa"), QStringLiteral("13,00%"));
        QCOMPARE(textOf(in, "grupa2.osnovica"), QStringLiteral("100,00"));
        // twoRates fills only two rate groups, so no third group may appear.
        QVERIFY(!has(in, "grupa3.stopa"));
        QCOMPARE(textOf(in, "linija2.stopa"), QStringLiteral("13,00%"));
        QCOMPARE(textOf(in, "UKIZNOS"), QStringLiteral("238,00"));
        QVERIFY(has(in, "VR_OBVEZ"));
        QVERIFY(has(in, "stopaNaslov"));

        // With "Ne", the rate columns, the breakdown and VR_OBVEZ all go away.
        const PreparedReport out = prepare(layout, podaci(twoRates("Ne"), layout != Layout::A5Companion));
        QVERIFY(!has(out, "grupa1.stopa"));
        QVERIFY(!has(out, "pdvNaslov"));
        QVERIFY(!has(out, "linija1.stopa"));
        QVERIFY(!has(out, "VR_OBVEZ"));
        QVERIFY(!has(out, "stopaNaslov"));
        const QString text = QStringLiteral(
            "Poduzetnik nije u sustavu PDV-a pa prema čl. 90. Zakona o PDV-u, PDV nije obračunan");
        // The statement that no VAT is charged prints exactly on the non-companion layouts, and it
        // never prints when U_PDV is "Da".
        QCOMPARE(out.text().contains(text), layout != Layout::A5Companion);
        QVERIFY(!in.text().contains(text));
    }

    // U_PDV neither "Da" nor "Ne": line rates and breakdown, but no VR_OBVEZ and no rate heading.
    void vatStateUnknown()
    {
        // An empty U_PDV string is the unknown case.
        const PreparedReport r = prepare(Layout::A4, podaci(twoRates(""), true));
        QVERIFY(has(r, "linija1.stopa"));
        QVERIFY(has(r, "grupa1.stopa"));
        QVERIFY(!has(r, "VR_OBVEZ"));
        QVERIFY(!has(r, "stopaNaslov"));
    }

    void fiscalCaptions_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::newRow("A4") << Layout::A4;
        QTest::newRow("A5 customer") << Layout::A5Customer;
        QTest::newRow("A5 companion") << Layout::A5Companion;
        QTest::newRow("special A4") << Layout::Dolnik;
    }
    void fiscalCaptions()
    {
        QFETCH(Layout, layout);
        // With no JIR given, the sample invoice counts as not fiscalized, so every fiscal caption
        // and the fiscalization date line must be absent.
        const PreparedReport unsent = prepare(layout, podaci(BookFixture::sampleInvoice()));
        for (const char* n : {"DATSAT", "fiskDatumNaslov", "jirNaslov", "zkiNaslov"})
            QVERIFY2(!has(unsent, n), n);
        QVERIFY(!unsent.text().contains("Datum i vrijeme fiskalizacije"));

        const PreparedReport fiscal =
            prepare(layout, podaci(BookFixture::sampleInvoice("5/POSL1/3 2026", "j-i-r")));
        QCOMPARE(textOf(fiscal, "JIR"), QStringLiteral("j-i-r"));
        QCOMPARE(textOf(fiscal, "DATSAT"), QStringLiteral("01.12.2026T10:30:05"));
        QVERIFY(has(fiscal, "zkiNaslov"));

        QVariantMap failed = BookFixture::sampleInvoice("5/POSL1/3 2026", "Greška: s004 Neispravan potpis");
        const PreparedReport error = prepare(layout, podaci(failed));
        QVERIFY(has(error, "jirNaslov"));
        QCOMPARE(textOf(error, "JIR"), QString());
        QVERIFY(!error.text().contains("Greška"));
    }

    void dueDate_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("line");
        // Each layout gets three payment rows, and the row names are built with %s from the
        // layout's label.
        for (auto [l, name] : {std::pair{Layout::A4, "A4"}, {Layout::Dolnik, "special A4"}}) {
            // A cash payment prints no due-date line at all.
            QTest::addRow("%s cash", name) << l << "G - Novčanice i kovanice"
                                           << "<none>";
            // A transfer payment prints the due date. 16.12.2026 is 15 days after the sample
            // invoice date of 01.12.2026 (see dateLineAndNumber).
            QTest::addRow("%s transfer", name) << l << "T - Transakcijski račun"
                                               << "Valuta / platiti do: 16.12.2026";
            // The payment code "T" is not enough without " - " after it; this row expects no due
            // date.
            QTest::addRow("%s T without dash", name) << l << "T Transakcijski"
                                                     << "<none>";
        }
        // The companion A5 layout leaves the due date out even for a transfer.
        QTest::newRow("companion A5 never") << Layout::A5Companion << "T - Transakcijski račun"
                                            << "<none>";
    }
    void dueDate()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, payment);
        QFETCH(QString, line);
        QVariantMap r = BookFixture::sampleInvoice();
        r["NAC_PLAC"] = payment;
        QCOMPARE(textOf(prepare(layout, podaci(r)), "valuta"), line);
    }

    void ownUnitPerLine()
    {
        QVariantMap r = BookFixture::sampleInvoice();
        const QStringList units{"kom", "h", "m"};
        for (int n = 2; n <= 3; ++n) {
            const QString s = QString::number(n);
            r["OPIS" + s] = "Stavka " + s;
            r["OSNOVICA" + s] = 10.0 * n;
            r["ST_PDV" + s] = 25.0;
            r["IZNOS" + s] = 12.5 * n;
            r["kolicina" + s] = double(n);
            r["cijena" + s] = 10.0;
            r["JMJ" + s] = units[n - 1];
        }
        r["kolicina"] = 0.0; // quantity and price 0 do not print, the unit empty neither
        r["cijena"] = 0.0;
        r["JMJ3"] = QString();
        for (Layout l : {Layout::A4, Layout::A5Customer, Layout::Dolnik}) {
            const PreparedReport p = prepare(l, podaci(r));
            QCOMPARE(textOf(p, "linija1.jm"), QStringLiteral("kom"));
            QCOMPARE(textOf(p, "linija2.jm"), QStringLiteral("h"));
            QVERIFY(!has(p, "linija3.jm"));
            QVERIFY(!has(p, "linija1.kol"));
            QVERIFY(!has(p, "linija1.cijena"));
            QCOMPARE(textOf(p, "linija3.kol"), QStringLiteral("3"));
            // The loop stops at 3, so no fourth line may be created.
            QVERIFY(!has(p, "linija4.opis"));
        }
    }

    void cancellingInvoiceKeepsItsSigns()
    {
        QVariantMap r = BookFixture::sampleInvoice("18/POSL1/3 2026");
        // Every amount is negated, and so is STPDV1. As a result, group 1's rate prints with a
        // sign ("-25,00%"), not only its amounts: 100 becomes -100, 25 becomes -25 and 125 becomes
        // -125.
        for (const char* c :
             {"OSNOVICA", "PDV", "IZNOS", "UKOSNOV", "UKPDV", "UKIZNOS", "UKOSNOV1", "UKPDV1", "STPDV1"})
            r[c] = -r[c].toDouble();
        r["NAZIV"] = "Storno - Kupac d.o.o.";
        // A5 customer is not in this list; the sign checks cover A4, the companion A5 and the
        // special layout.
        for (Layout l : {Layout::A4, Layout::A5Companion, Layout::Dolnik}) {
            const PreparedReport p = prepare(l, podaci(r));
            QCOMPARE(textOf(p, "UKIZNOS"), QStringLiteral("-125,00"));
            QCOMPARE(textOf(p, "grupa1.stopa"), QStringLiteral("-25,00%"));
            QCOMPARE(textOf(p, "grupa1.osnovica"), QStringLiteral("-100,00"));
            QCOMPARE(textOf(p, "grupa1.pdv"), QStringLiteral("-25,00"));
            QCOMPARE(textOf(p, "linija1.ukupno"), QStringLiteral("-125,00"));
        }
    }

    void customerBlock()
    {
        const PreparedReport with = prepare(Layout::A4, podaci(BookFixture::sampleInvoice()));
        // With a customer OIB present, the block shows the customer's name and OIB, and VR_OBVEZ
        // prints as "R1".
        QCOMPARE(textOf(with, "kupac"), QString::fromLatin1(BookFixture::CustomerName));
        QCOMPARE(textOf(with, "kupacOib"), QString::fromLatin1(BookFixture::CustomerOib));
        QCOMPARE(textOf(with, "VR_OBVEZ"), QStringLiteral("R1"));

        QVariantMap r = BookFixture::sampleInvoice();
        // An OIB made only of spaces counts as no customer, so the customer block and VR_OBVEZ
        // disappear.
        r["OIB_KUP"] = "   ";
        for (Layout l : {Layout::A4, Layout::A5Customer}) {
            const PreparedReport p = prepare(l, podaci(r));
            QVERIFY(!has(p, "kupac"));
            QVERIFY(!has(p, "kupacOibNaslov"));
            QVERIFY(!has(p, "VR_OBVEZ"));
        }
        // On the special layout, a missing OIB turns the heading into a private-person caption,
        // and no customer name prints under it. With an OIB, the heading is just "KUPAC:".
        const PreparedReport special = prepare(Layout::Dolnik, podaci(r));
        QCOMPARE(textOf(special, "kupacNaslov"), QStringLiteral("Kupac: FIZIČKA OSOBA - GRAĐANIN"));
        QVERIFY(!has(special, "kupac"));
        QCOMPARE(textOf(prepare(Layout::Dolnik, podaci(BookFixture::sampleInvoice())), "kupacNaslov"),
                 QStringLiteral("KUPAC:"));
        // companion mode: never a customer block, the special layout speaks of a private person
        const PreparedReport companion =
            prepare(Layout::A5Companion, podaci(BookFixture::sampleInvoice(), false));
        QVERIFY(!has(companion, "kupac"));
        QVERIFY(companion.text().contains("Ukupni iznos EUR"));
        QCOMPARE(textOf(prepare(Layout::Dolnik, podaci(BookFixture::sampleInvoice(), false)), "kupacNaslov"),
                 QStringLiteral("Kupac: FIZIČKA OSOBA - GRAĐANIN"));
        // A4 in companion mode shows no customer block either.
        QVERIFY(!has(prepare(Layout::A4, podaci(BookFixture::sampleInvoice(), false)), "kupac"));
    }

    void specialLayout()
    {
        // The special layout is given "Ne", yet (as the checks below show) it still prints the
        // rate breakdown and never the statement that no VAT is charged.
        QVariantMap r = twoRates("Ne");
        r["OPIS3"] = "Napomena: jamstvo 2 godine";
        r["OIB_KUP"] = QString();
        // Group 1's base is set to 0. It still prints as "0,00" while there is no customer OIB.
        r["UKOSNOV1"] = 0.0;
        const PreparedReport p = prepare(Layout::Dolnik, podaci(r));
        // a text line: description only
        QCOMPARE(textOf(p, "linija3.opis"), QStringLiteral("Napomena: jamstvo 2 godine"));
        QVERIFY(!has(p, "linija3.broj"));
        QVERIFY(!has(p, "linija3.iznos"));
        QVERIFY(!has(p, "linija4.opis"));
        // no U_PDV rule: groups with a base print, group 1 always without a customer
        QCOMPARE(textOf(p, "grupa1.osnovica"), QStringLiteral("0,00"));
        QCOMPARE(textOf(p, "grupa2.stopa"), QStringLiteral("13,00%"));
        QVERIFY(!p.text().contains("nije u sustavu PDV-a"));
        QVERIFY(!has(p, "VR_OBVEZ"));
        // The company's foot text and the company IBAN are replaced by the letterhead's own
        // footer.
        QVERIFY(!has(p, "FOOTER"));
        QVERIFY(!p.text().contains("IBAN HR1210010051863000160"));
        // The letterhead's first line, its place of issue and its first footer line all come from
        // the layout's own zaglavlje().
        QCOMPARE(textOf(p, "zaglavlje"), TPrTiskanjeDolnikReport::zaglavlje().letterhead.first());
        QVERIFY(p.text().contains(TPrTiskanjeDolnikReport::zaglavlje().placeOfIssue));
        QVERIFY(p.text().contains(TPrTiskanjeDolnikReport::zaglavlje().footer.first()));
        QVERIFY(!p.text().contains("Tvrtka d.o.o.")); // the letterhead replaces the company block

        // Once a customer OIB is present, the group with a zero base is no longer printed.
        r["OIB_KUP"] = QString::fromLatin1(BookFixture::CustomerOib);
        QVERIFY(!has(prepare(Layout::Dolnik, podaci(r)), "grupa1.stopa"));
    }

    void dateLineAndNumber()
    {
        const PreparedReport p = prepare(Layout::A4, podaci(BookFixture::sampleInvoice()));
        QCOMPARE(textOf(p, "datumRacuna"), QStringLiteral("Datum i vrijeme računa: 01.12.2026 10:30:00"));
        QCOMPARE(textOf(p, "BR_RAC"), QStringLiteral("5/POSL1/3 2026"));
        QCOMPARE(textOf(p, "operater"), QStringLiteral("Operater: Ana Operaterka"));
        QVERIFY(p.text().contains("Ilica 12 a"));
        // The sample invoice fits on one page.
        QCOMPARE(p.pageCount(), 1);
        // usedHeight is 0 on A4. On the customer A5 layout it is half an A4 height (297 / 2 =
        // 148.5 mm), and every item must end within that half.
        QCOMPARE(p.pages[0].setup.usedHeight, 0.0);
        const PreparedReport a5 = prepare(Layout::A5Customer, podaci(BookFixture::sampleInvoice()));
        QCOMPARE(a5.pages[0].setup.usedHeight, 297.0 / 2);
        for (const PreparedItem& it : a5.pages[0].items)
            QVERIFY2(it.rect.bottom() <= 297.0 / 2, qPrintable(it.name + " " + it.text));
    }

    // An e-invoice's print carries its number as the e-invoice does: without the year.
    void eInvoiceNumber_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("A4") << int(Layout::A4);
        QTest::newRow("A5") << int(Layout::A5Customer);
        QTest::newRow("own letterhead") << int(Layout::Dolnik);
    }
    void eInvoiceNumber()
    {
        QFETCH(int, layout);
        QVariantMap r = BookFixture::sampleInvoice();
        // Without ERACUN, the number prints in full, year included.
        QCOMPARE(textOf(prepare(Layout(layout), podaci(r)), "BR_RAC"), QStringLiteral("5/POSL1/3 2026"));
        r["ERACUN"] = QStringLiteral("Z");
        // With ERACUN set to "Z", the trailing " 2026" is dropped from the number.
        QCOMPARE(textOf(prepare(Layout(layout), podaci(r)), "BR_RAC"), QStringLiteral("5/POSL1/3"));
    }

    void footText_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QVariant>("footer");
        QTest::addColumn<bool>("prints");
        for (auto [l, name] :
             {std::pair{Layout::A4, "A4"}, {Layout::A5Customer, "A5"}, {Layout::A5Companion, "companion"}}) {
            // A foot text with HTML bold tags prints as plain text, with the tags stripped.
            QTest::addRow("%s text", name) << l << QVariant("<b>Hvala na povjerenju</b>") << true;
            // Text made only of whitespace and newlines, and a null value, both leave the foot
            // text out.
            QTest::addRow("%s blank", name) << l << QVariant(" \n ") << false;
            QTest::addRow("%s null", name) << l << QVariant() << false;
        }
    }
    void footText()
    {
        QFETCH(Layout, layout);
        QFETCH(QVariant, footer);
        QFETCH(bool, prints);
        RacunZaIspis p = podaci(BookFixture::sampleInvoice(), layout != Layout::A5Companion);
        p.tvrtka["FOOTER"] = footer;
        const PreparedReport r = prepare(layout, p);
        QCOMPARE(has(r, "FOOTER"), prints);
        if (prints)
            QCOMPARE(textOf(r, "FOOTER"), QStringLiteral("Hvala na povjerenju"));
        // the rule above the foot text goes with it
        const BandType footBand = layout == Layout::A4 ? BandType::PageFooter : BandType::Summary;
        int footLines = 0;
        for (const PreparedItem& it : r.pages[0].items)
            if (it.band == footBand && it.kind == PreparedItem::Kind::Line)
                ++footLines;
        // The summary band always holds one rule of its own. The rule above the foot text is added
        // only when the foot text prints. So A4 expects 0 or 1 lines, and A5 expects 1 or 2.
        const int summaryRules = footBand == BandType::Summary ? 1 : 0;
        QCOMPARE(footLines, summaryRules + (prints ? 1 : 0));
    }

    // A null foot text is stored as "_" (and posted) by the standard and the customer A5 layouts.
    void nullFootTextIsStored()
    {
        BookFixture fx;
        // FOOTER must be NULL before the invoice is added and the print data is read, so that the
        // data carries a null foot text.
        fx.exec("UPDATE OPCI SET FOOTER = NULL");
        fx.addInvoice(BookFixture::sampleInvoice());
        RacunZaIspis p = invoicing::racunZaIspis(*fx.dm, QStringLiteral("KUPCI"), true);
        QVERIFY(p.tvrtka.value("FOOTER").isNull());
        QCOMPARE(p.kupac.value_or(QVariantMap()).value("NAZIV_KOM").toString(),
                 QString::fromLatin1(BookFixture::CustomerName));
        QCOMPARE(p.operater, QString::fromLatin1(BookFixture::OperatorName));
        const auto layout =
            invoicing::izgledZaRacun(*fx.dm, QStringLiteral("KUPCI"), true, invoicing::IzgledRacuna::A5Kupci);
        // Choosing A5 in customer mode ("KUPCI", true) must return the A5 customer report class.
        QVERIFY(dynamic_cast<TPrTiskanjeRacunaA5NovaReport*>(layout.get()));
        // Preparing the report is the step that writes "_" into OPCI.FOOTER; the page still shows
        // no foot text.
        const PreparedReport r = layout->prepare();
        QVERIFY(!has(r, "FOOTER"));
        QCOMPARE(fx.scalar("SELECT FOOTER FROM OPCI").toString(), QStringLiteral("_"));

        // the companion layout stores nothing
        fx.exec("UPDATE OPCI SET FOOTER = NULL");
        const auto companion =
            invoicing::izgledZaRacun(*fx.dm, QStringLiteral("KOMINT"), false, invoicing::IzgledRacuna::A5);
        QVERIFY(dynamic_cast<TTiskanjeKarticeA5Report*>(companion.get()));
        companion->prepare();
        // After the companion layout is prepared, FOOTER is still NULL.
        QVERIFY(fx.scalar("SELECT FOOTER FROM OPCI").isNull());
    }

    // One choice for the print and the e-mail: by the print size, the run mode and the company.
    void layoutChoice_data()
    {
        QTest::addColumn<QString>("ispis");
        QTest::addColumn<bool>("customerMode");
        QTest::addColumn<QString>("oib");
        QTest::addColumn<int>("izgled");
        using I = invoicing::IzgledRacuna;
        const QString own = QString::fromLatin1(BookFixture::CompanyOib);
        const QString dolnik = QString::fromLatin1(TPrTiskanjeDolnikReport::DolnikOib);
        QTest::newRow("A4") << "A4" << true << own << int(I::A4);
        QTest::newRow("A4 companion") << "A4" << false << own << int(I::A4);
        // The special company's OIB selects its own letterhead only on A4.
        QTest::newRow("A4 own letterhead") << "A4" << true << dolnik << int(I::A4Dolnik);
        QTest::newRow("A5 customer") << "A5" << true << own << int(I::A5Kupci);
        QTest::newRow("A5 companion") << "A5" << false << own << int(I::A5);
        // On A5, that same OIB falls back to the ordinary customer A5 layout.
        QTest::newRow("A5 own letterhead") << "A5" << true << dolnik << int(I::A5Kupci);
        QTest::newRow("40") << "40" << true << own << int(I::Traka40);
        // An empty print size falls back to A4.
        QTest::newRow("empty size") << "" << true << own << int(I::A4);
    }
    void layoutChoice()
    {
        QFETCH(QString, ispis);
        QFETCH(bool, customerMode);
        QFETCH(QString, oib);
        QFETCH(int, izgled);
        QCOMPARE(int(invoicing::izgledRacuna(ispis, customerMode, oib)), izgled);
    }

    void daysLog()
    {
        BookFixture fx;
        QVariantMap a = BookFixture::sampleInvoice("5/POSL1/3 2026");
        QVariantMap b = BookFixture::sampleInvoice("6/POSL1/3 2026");
        // Invoice b is a cancellation with the opposite sign of a. The day's sums are therefore
        // c's own figures: 125 - 125 + 1250.63 = 1250.63 in total, 25 - 25 + 250.13 = 250.13 VAT,
        // and 100 - 100 + 1000.5 = 1000.50 base.
        b["UKOSNOV"] = -100.0;
        b["UKPDV"] = -25.0;
        b["UKIZNOS"] = -125.0;
        b["OPIS"] = "Storno - Usluga";
        QVariantMap c = BookFixture::sampleInvoice("7/POSL1/3 2026");
        c["UKOSNOV"] = 1000.5;
        c["UKPDV"] = 250.13;
        c["UKIZNOS"] = 1250.63;
        fx.addInvoice(a);
        fx.addInvoice(b);
        fx.addInvoice(c);
        data::TableObject rows(&fx.dm->connection(), QStringLiteral("FISKAL"));
        // Sorting by AUTOKEY keeps the rows in the order they were added, so the third running
        // number, "3.", belongs to c.
        rows.setSort(QStringLiteral("AUTOKEY"));
        rows.open();
        TableObjectSource src(rows);
        TFormaObracunReport log(&src,
                                {{"NAZIV", "Tvrtka d.o.o."}, {"MJESTO", "Zagreb"}, {"OIB", "11111111119"}},
                                QDate(2026, 12, 11));
        const PreparedReport r = log.prepare();
        QCOMPARE(r.pages[0].setup.orientation, QPageLayout::Landscape);
        QCOMPARE(textOf(r, "datumIspisa"), QStringLiteral("11.12.2026"));
        QCOMPARE(r.findAll("rbr").size(), size_t(3));
        QCOMPARE(r.findAll("rbr")[2]->text, QStringLiteral("3."));
        // Sums print with "." grouping thousands and "," before the decimals.
        QCOMPARE(textOf(r, "sumaUKIZNOS"), QStringLiteral("1.250,63"));
        QCOMPARE(textOf(r, "sumaUKPDV"), QStringLiteral("250,13"));
        QCOMPARE(textOf(r, "sumaUKOSNOV"), QStringLiteral("1.000,50"));
        QVERIFY(r.text().contains("Dnevnik izdanih računa"));
        QVERIFY(r.text().contains("Način plaćanja"));
        QVERIFY(r.text().contains("Storno - Usluga"));
        QVERIFY(r.text().contains("01.12.2026"));
        // neighbouring columns keep apart: "RBr." and "Opis / OIB" never read as one word
        const QStringList found = textsTooClose(r.pages[0], 0.8);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
    }
    // Headings, lines and totals of a full two-rate fiscalized invoice stand clear of each other.
    void noTextRunsIntoAnother_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::newRow("A4") << Layout::A4;
        QTest::newRow("A5 customer") << Layout::A5Customer;
        QTest::newRow("A5 companion") << Layout::A5Companion;
        QTest::newRow("special A4") << Layout::Dolnik;
    }
    void noTextRunsIntoAnother()
    {
        QFETCH(Layout, layout);
        QVariantMap r = twoRates("Da");
        r["NAC_PLAC"] = "T - Transakcijski račun";
        // The JIR and the protective code are given at their full lengths, so the fiscal block is
        // at its widest.
        r["JIR"] = "1a2b3c4d-1a2b-1a2b-1a2b-1a2b3c4d5e6f";
        r["ZAST_KOD"] = "abcdef0123456789abcdef0123456789";
        r["DATSAT"] = "01.12.2026T10:30:05";
        r["kolicina2"] = 2.0;
        r["cijena2"] = 50.0;
        r["JMJ2"] = "kom";
        // a description of the full 100 characters
        r["OPIS2"] = QStringLiteral("Održavanje računalne opreme i mreže u poslovnom prostoru, ")
                         .repeated(2)
                         .left(100);
        const PreparedReport p = prepare(layout, podaci(r, layout != Layout::A5Companion));
        const QStringList found = overlaps(p.pages[0]);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
        // The long description must also print whole, not shortened.
        QCOMPARE(textOf(p, "linija2.opis"), r["OPIS2"].toString());
    }
    // Uses the same four layouts as noTextRunsIntoAnother.
    void longTextsStayInTheirBoxes_data() { noTextRunsIntoAnother_data(); }
    // Every variable text at its full stored width: names and addresses wrap inside their boxes, nothing
    // runs off the page or into another item, on every layout and on the e-mailed PDF alike.
    void longTextsStayInTheirBoxes()
    {
        QFETCH(Layout, layout);
        // The pattern is 28 characters: wide W and M runs and Croatian letters, each followed by a
        // space so the text can break at words.
        const QString w = QStringLiteral("Wwwwwwwwww Mmmmmmmmmm Šđčćž ");
        // Repeats the pattern n / 28 + 1 times and cuts the result to n characters. For n = 100
        // that is 4 repeats, 112 characters, cut to 100.
        auto full = [&](int n) { return w.repeated(n / w.size() + 1).left(n); };
        QVariantMap r = twoRates("Da");
        r["NAC_PLAC"] = "T - Transakcijski račun";
        r["JIR"] = "1a2b3c4d-1a2b-1a2b-1a2b-1a2b3c4d5e6f";
        r["DATSAT"] = "01.12.2026T10:30:05";
        r["OPIS"] = full(100);
        r["OPIS2"] = full(100);
        RacunZaIspis p = podaci(r, layout != Layout::A5Companion);
        p.tvrtka["NAZIV"] = full(60);
        p.tvrtka["ULICA"] = full(50);
        p.tvrtka["MJESTO"] = full(50);
        // Customer fields are filled only when podaci supplied a customer.
        if (p.kupac) {
            (*p.kupac)["NAZIV_KOM"] = full(100);
            (*p.kupac)["ULICA_KOM"] = full(40);
            (*p.kupac)["PTT_KOM"] = full(40);
        }
        p.operater = full(100);
        const PreparedReport rep = prepare(layout, p);
        // Every page is checked, not just the first, in case the long texts push content onto a
        // second page.
        for (const PreparedPage& page : rep.pages) {
            const QStringList found = overlaps(page);
            QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
        }
        if (p.kupac)
            QVERIFY(rep.text().remove('\n').contains(full(100).simplified().left(60)));
    }
    void daysLogLongTexts()
    {
        BookFixture fx;
        QVariantMap a = BookFixture::sampleInvoice("5/POSL1/3 2026");
        a["OPIS"] = QStringLiteral("Održavanje računalne opreme i mreže u poslovnom prostoru, ")
                        .repeated(2)
                        .left(100);
        a["NAC_PLAC"] = "T - Transakcijski račun";
        fx.addInvoice(a);
        data::TableObject rows(&fx.dm->connection(), QStringLiteral("FISKAL"));
        rows.open();
        TableObjectSource src(rows);
        TFormaObracunReport log(
            &src, {{"NAZIV", QStringLiteral("Tvrtka s vrlo dugim nazivom d.o.o. ").repeated(2).left(60)}},
            QDate(2026, 12, 11));
        const PreparedReport r = log.prepare();
        const QStringList found = overlaps(r.pages[0]);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
    }

    void currencyByDate_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("datVr");
        QTest::addColumn<QString>("label");
        const std::pair<const char*, Layout> layouts[] = {{"A4", Layout::A4},
                                                          {"A5 customer", Layout::A5Customer},
                                                          {"A5 companion", Layout::A5Companion},
                                                          {"special A4", Layout::Dolnik}};
        for (const auto& [name, l] : layouts) {
            QTest::addRow("%s today", name) << l << "01.12.2026T10:30:00"
                                            << "EUR";
            // The first of January 2023 already prints in euro; the day before the change prints
            // in kuna.
            QTest::addRow("%s first euro day", name) << l << "01.01.2023T00:00:00"
                                                     << "EUR";
            QTest::addRow("%s 2022 reprint", name) << l << "30.12.2022T10:30:00"
                                                   << "Kn";
        }
    }
    // An invoice prints in the currency it was issued in: euro from 2023, a 2022 invoice in kuna.
    void currencyByDate()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, datVr);
        QFETCH(QString, label);
        QVariantMap r = BookFixture::sampleInvoice();
        r["DAT_VR"] = datVr;
        // DATUM is taken from the first ten characters of DAT_VR, read as dd.MM.yyyy, so both date
        // fields name the same day.
        r["DATUM"] = QDate::fromString(datVr.left(10), "dd.MM.yyyy");
        const PreparedReport p = prepare(layout, podaci(r, layout != Layout::A5Companion));
        QCOMPARE(textOf(p, "ukupnoNaslov"), QStringLiteral("UKUPNO %1:").arg(label));
        if (layout == Layout::A5Companion)
            QCOMPARE(textOf(p, "ukupnoStupac"), QStringLiteral("Ukupni iznos %1").arg(label));
        // The other currency's label must not appear. "Kn" is searched for with a leading space,
        // so only a separate word counts.
        const QString other = label == QLatin1String("EUR") ? QStringLiteral(" Kn") : QStringLiteral("EUR");
        QVERIFY(!p.text().contains(other));
    }

    void codesOnThePage_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("jir");
        QTest::addColumn<QString>("zki");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("iban");
        QTest::addColumn<bool>("qr");
        QTest::addColumn<bool>("hub3");
        const QString jir = QStringLiteral("1a2b3c4d-1a2b-1a2b-1a2b-1a2b3c4d5e6f");
        const QString zki = QStringLiteral("abcdef0123456789abcdef0123456789");
        const QString t = QStringLiteral("T - Transakcijski račun");
        const QString g = QStringLiteral("G - Novčanice i kovanice");
        const QString iban = QStringLiteral("HR1210010051863000160");
        QTest::newRow("A4 transfer") << Layout::A4 << jir << zki << t << 125.0 << iban << true << true;
        QTest::newRow("A5 transfer") << Layout::A5Customer << jir << zki << t << 125.0 << iban << true
                                     << true;
        QTest::newRow("special A4 transfer")
            << Layout::Dolnik << jir << zki << t << 125.0 << iban << true << true;
        QTest::newRow("companion A5 transfer")
            << Layout::A5Companion << jir << zki << t << 125.0 << iban << true << true;
        QTest::newRow("cash") << Layout::A4 << jir << zki << g << 125.0 << iban << true << false;
        // A QR code is drawn when either the JIR or the protective code is present, and only when
        // neither is there is it left out.
        QTest::newRow("only ZKI") << Layout::A5Customer << QString() << zki << t << 125.0 << iban << true
                                  << true;
        QTest::newRow("neither: no QR")
            << Layout::A4 << QString() << QString() << t << 125.0 << iban << false << true;
        // The HUB-3 slip needs a transfer payment and a positive total. A cash payment, a negative
        // total or a total of 0 gives no slip.
        QTest::newRow("cancelling: no slip")
            << Layout::A4 << jir << zki << t << -125.0 << iban << true << false;
        QTest::newRow("zero: no slip")
            << Layout::A5Customer << jir << zki << t << 0.0 << iban << true << false;
        // An IBAN that differs from the other rows' IBAN in one digit, or no IBAN at all, also
        // gives no slip.
        QTest::newRow("wrong IBAN: no slip") << Layout::A4 << jir << zki << t << 125.0
                                             << QStringLiteral("HR1310010051863000160") << true << false;
        QTest::newRow("no IBAN: no slip")
            << Layout::Dolnik << jir << zki << t << 125.0 << QString() << true << false;
    }
    // The fiscal QR code beside the fiscal data, at least 2 x 2 cm; the HUB-3 slip on a transfer invoice;
    // neither touches any other item.
    void codesOnThePage()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, jir);
        QFETCH(QString, zki);
        QFETCH(QString, payment);
        QFETCH(double, total);
        QFETCH(QString, iban);
        QFETCH(bool, qr);
        QFETCH(bool, hub3);
        QVariantMap r = BookFixture::sampleInvoice(QStringLiteral("5/POSL1/3 2026"), jir);
        r["ZAST_KOD"] = zki;
        r["DATSAT"] = "01.12.2026T10:30:05";
        r["NAC_PLAC"] = payment;
        r["UKIZNOS"] = total;
        RacunZaIspis p = podaci(r, layout != Layout::A5Companion);
        // ZIRO is where the company's IBAN goes in the print data.
        p.tvrtka["ZIRO"] = iban;
        const PreparedReport rep = prepare(layout, p);
        QCOMPARE(rep.pageCount(), 1);
        const PreparedItem* code = rep.pages[0].find("fiskalniQr");
        QCOMPARE(code != nullptr, qr);
        if (code) {
            // Both sides of the code must measure at least 20 mm.
            QVERIFY(code->rect.width() >= 20 && code->rect.height() >= 20);
            QVERIFY(!code->image.isNull());
            // beside the fiscal data: level with the JIR or protective code
            const PreparedItem* fiscal = rep.pages[0].find("ZAST_KOD");
            QVERIFY(fiscal);
            // The code and the protective code must share some of their height: each one starts
            // above where the other ends.
            QVERIFY(code->rect.top() < fiscal->rect.bottom() && code->rect.bottom() > fiscal->rect.top());
        }
        QCOMPARE(rep.pages[0].find("hub3") != nullptr, hub3);
        const QStringList found = overlaps(rep.pages[0]);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
    }
};

QTEST_MAIN(TestBookLayouts)
#include "tst_book_layouts.moc"
