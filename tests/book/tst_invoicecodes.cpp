// The codes of a printed invoice read back by decoders someone else wrote: the PDF that e-mail and
// print to file produce, rendered by pdftoppm; the fiscal QR code read by zbarimg (zbar-tools), the
// HUB-3 PDF417 by zxing-cpp (python3-zxing-cpp).
#include "layoutfixture.h"
#include "util/reportexport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace tarvel;
using namespace tarvel::reports;

namespace {

// Exports invoices through the A4 and A5 report layouts to PDF and checks the drawn codes with
// outside tools. Each case builds an invoice map, exports it, counts raster images with pdfimages,
// renders the page to a grayscale PGM with pdftoppm, reads QR texts with zbarimg and every code
// with its bytes and corners through a Python zxing-cpp script. Corner pixels and the render dpi
// give printed sizes in millimetres. A tool that fails or runs past 120 seconds only logs its
// stderr; the buffered stdout is still returned, so the comparisons fail rather than the test
// stopping.
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        qWarning() << program << args << p.readAllStandardError();
    return p.readAllStandardOutput();
}

// The PGM path kept with the dpi it was rendered at, so mm() converts its pixels with the matching
// resolution.
struct Page
{
    QString pgm;
    double dpi;
};

Page render(const QString& pdf, double dpi)
{
    // For "x.pdf" at 300 dpi the base is "x300"; with -singlefile pdftoppm writes "x300.pgm"
    // without a page suffix, the name returned below. Only the name truncates the dpi: -r gets the
    // full value.
    const QString base = pdf.chopped(4) + QString::number(int(dpi));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                     QStringLiteral("-singlefile"), pdf, base});
    return {base + QStringLiteral(".pgm"), dpi};
}

// zbarimg: the QR codes of the page, their texts as they were encoded.
QStringList zbarQr(const Page& page)
{
    // -Sdisable turns every symbology off and -Sqrcode.enable turns QR back on, so the PDF417 slip
    // never shows up here; --raw prints bare data and -q drops the summary.
    const QByteArray out = run(QStringLiteral("zbarimg"),
                               {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                                QStringLiteral("-Sqrcode.enable"), page.pgm});
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Found
{
    QString format;
    QByteArray bytes;
    QString latin2;         // the bytes read as ISO 8859-2
    QList<QPointF> corners; // pixels: top left, top right, bottom right, bottom left
};

// zxing-cpp: every code of the page with its bytes and corners.
QList<Found> zxing(const Page& page)
{
    // The script prints one line per code with seven space-separated fields: format, hex of the
    // bytes, hex of the UTF-8 text, and four "x,y" corners.
    const QByteArray out = run(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral(TARVEL_SOURCE_DIR "/tests/book/readcodes.py"), page.pgm});
    QList<Found> found;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Any line without exactly seven fields is skipped, including the empty piece after the
        // final newline.
        if (f.size() != 7)
            continue;
        Found c{QString::fromLatin1(f[0]),
                QByteArray::fromHex(f[1]),
                QString::fromUtf8(QByteArray::fromHex(f[2])),
                {}};
        for (int i = 3; i < 7; ++i) {
            const QList<QByteArray> xy = f[i].split(',');
            c.corners << QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
        }
        found << c;
    }
    return found;
}

double mm(const QPointF& a, const QPointF& b, double dpi)
{
    // Pixels divided by dpi give inches, times 25.4 give mm: 240 px at 300 dpi is 0.8 in, 20.32
    // mm, just over the 20 mm required in decoded().
    return std::hypot(a.x() - b.x(), a.y() - b.y()) / dpi * 25.4;
}

// Fixed JIR and ZKI so the expected QR URL text can be written out in the data rows.
const QString Jir = QStringLiteral("1a2b3c4d-1a2b-1a2b-1a2b-1a2b3c4d5e6f");
const QString Zki = QStringLiteral("abcdef0123456789abcdef0123456789");

} // namespace

class TestInvoiceCodes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void cleanup() { Clock::setFixed({}); }

    void decoded_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("jir");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("payer");
        QTest::addColumn<QString>("qr");
        QTest::addColumn<QString>("hub3"); // empty: no slip
        const QString url = QStringLiteral("https://porezna.gov.hr/rn?");
        const QString slipHead = QStringLiteral("HRVHUB30\nEUR\n");
        const QString payee =
            QStringLiteral("Tvrtka d.o.o.\nIlica 12 a\n10000 Zagreb\nHR1210010051863000160\n"
                           "HR01\n5-3-20262\nOTHR\nRačun 5/POSL1/3 2026\n");
        const QString split = QStringLiteral("\nVukovarska 5\n21000 Split\n");
        // The phrase is 45 characters, so three copies are 135 and left(100) keeps 100; the slip
        // expects only the first 30.
        const QString hundred =
            QStringLiteral("Udruga za zaštitu prirode i okoliša Žumberak ").repeated(3).left(100);
        const std::pair<const char*, Layout> layouts[] = {{"A4", Layout::A4}, {"A5", Layout::A5Customer}};
        for (const auto& [name, l] : layouts) {
            // 125.0 shows as "125,00" in the QR and as 12500 cents padded to 15 digits on the
            // slip; the 32-character payer is cut to 30, ending "d.o.".
            QTest::addRow("%s JIR, Croatian letters", name)
                << l << Jir << 125.0 << QStringLiteral("Čokolada i šećer Đurđević d.o.o.")
                << url + "jir=" + Jir + "&datv=20261201_1030&izn=125,00"
                << slipHead + "000000000012500\nČokolada i šećer Đurđević d.o." + split + payee;
            // With no JIR the QR carries zki= instead; 0.01 becomes 1 cent, "000000000000001".
            QTest::addRow("%s only ZKI, one cent", name)
                << l << QString() << 0.01 << QStringLiteral("Kupac d.o.o.")
                << url + "zki=" + Zki + "&datv=20261201_1030&izn=0,01"
                << slipHead + "000000000000001\nKupac d.o.o." + split + payee;
            // A million is 100000000 cents, still within the 15-digit amount field.
            QTest::addRow("%s a million", name) << l << Jir << 1000000.0 << QStringLiteral("Kupac d.o.o.")
                                                << url + "jir=" + Jir + "&datv=20261201_1030&izn=1000000,00"
                                                << slipHead + "000000100000000\nKupac d.o.o." + split + payee;
            // A negative total expects an empty slip, so only the QR code should be found.
            QTest::addRow("%s cancelling", name)
                << l << Jir << -125.0 << QStringLiteral("Kupac d.o.o.")
                << url + "jir=" + Jir + "&datv=20261201_1030&izn=-125,00" << QString();
            QTest::addRow("%s name longer than the field", name)
                << l << Jir << 125.0 << hundred << url + "jir=" + Jir + "&datv=20261201_1030&izn=125,00"
                << slipHead + "000000000012500\n" + hundred.left(30) + split + payee;
        }
    }
    void decoded()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, jir);
        QFETCH(double, total);
        QFETCH(QString, payer);
        QFETCH(QString, qr);
        QFETCH(QString, hub3);
        QVariantMap r = BookFixture::sampleInvoice(QStringLiteral("5/POSL1/3 2026"), jir);
        r["ZAST_KOD"] = Zki;
        r["DATSAT"] = "01.12.2026T10:30:05";
        r["NAC_PLAC"] = "T - Transakcijski račun";
        r["UKIZNOS"] = total;
        RacunZaIspis p = podaci(r);
        (*p.kupac)["NAZIV_KOM"] = payer;
        // The data tag "A4 JIR, Croatian letters" becomes "A4_JIR,_Croatian_letters.pdf", one file
        // per row.
        const QString pdf =
            m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
        {
            // The inner block ends the report object before the exported PDF is inspected.
            std::unique_ptr<Report> layoutReport;
            if (layout == Layout::A4)
                layoutReport = std::make_unique<TFormaTiskanjeKarticeReport>(p);
            else
                layoutReport = std::make_unique<TPrTiskanjeRacunaA5NovaReport>(p);
            util::ReportExport(*layoutReport, pdf);
        }
        // Both codes are drawn as vector shapes: sharp at any printer resolution.
        const QString images =
            QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}));
        // A raster QR or PDF417 would add a third line to the listing.
        QCOMPARE(images.trimmed().split('\n').size(), 2); // the heading lines only

        const Page page = render(pdf, 300);
        QCOMPARE(zbarQr(page), QStringList{qr});
        const QList<Found> codes = zxing(page);
        QStringList formats;
        for (const Found& c : codes)
            formats << c.format;
        // Sorting makes the check independent of the order zxing reports codes in.
        formats.sort();
        const QStringList want = hub3.isEmpty() ? QStringList{"QRCode"} : QStringList{"PDF417", "QRCode"};
        QCOMPARE(formats, want);
        for (const Found& c : codes) {
            if (c.format == QLatin1String("QRCode")) {
                QCOMPARE(QString::fromUtf8(c.bytes), qr);
                // the printed symbol, measured on the rendered page: at least 2 cm a side
                QVERIFY2(mm(c.corners[0], c.corners[1], page.dpi) >= 20.0,
                         qPrintable(QString::number(mm(c.corners[0], c.corners[1], page.dpi))));
                // Corner 0 to 3 is the left edge, so together with 0 to 1 both sides are measured.
                QVERIFY(mm(c.corners[0], c.corners[3], page.dpi) >= 20.0);
            } else {
                // the slip's text in ISO 8859-2, as the banks read it
                QCOMPARE(c.latin2, hub3);
                // Equal lengths show each character, Č included, took a single byte rather than
                // two UTF-8 bytes.
                QCOMPARE(c.bytes.size(), hub3.size()); // one byte a character
            }
        }
    }

    // On a phone the e-mailed page is shown across a 1080-pixel screen (about 130 dpi): the code still reads.
    void phoneSized()
    {
        QVariantMap r = BookFixture::sampleInvoice(QStringLiteral("5/POSL1/3 2026"), Jir);
        r["NAC_PLAC"] = "T - Transakcijski račun";
        TFormaTiskanjeKarticeReport layout(podaci(r));
        const QString pdf = m_dir.filePath(QStringLiteral("phone.pdf"));
        util::ReportExport(layout, pdf);
        // 1080 pixels across the 210 mm width of A4 (8.27 in) is about 130.6 dpi.
        QCOMPARE(zbarQr(render(pdf, 1080 / (210 / 25.4))),
                 QStringList{"https://porezna.gov.hr/rn?jir=" + Jir + "&datv=20261201_1030&izn=125,00"});
    }
};

QTEST_MAIN(TestInvoiceCodes)
#include "tst_invoicecodes.moc"
