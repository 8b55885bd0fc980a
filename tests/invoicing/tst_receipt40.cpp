/*
 * Checks the 40-column receipt printer output. PrintajRn40 prints an invoice and PrintajCt40 a
 * certificate confirmation, both from ReceiptInvoice and ReceiptCompany values built from column
 * maps. Each returns a list of Windows-1250 byte blocks that end in LF CR. textLines decodes the
 * blocks back into text and compareLines reports the first differing line, so most tests compare
 * whole receipts or pick out single lines. Further tests cover the VAT recapitulation, the
 * currency label by invoice date, the printer control codes taken from OPCI, and the ESC/POS QR
 * code command.
 */
#include "core/cipher.h"
#include "core/codepage.h"
#include "invoicing/receipt40.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarvel;
using namespace tarvel::invoicing;

namespace {

// A rule as wide as the receipt, 40 columns.
const QString Dashes(40, QLatin1Char('-'));

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// The receipt as text lines: the LF CR of each block checked and removed, the bytes read as Windows-1250.
QStringList textLines(const QList<QByteArray>& blocks)
{
    QStringList out;
    for (const QByteArray& b : blocks) {
        if (!b.endsWith("\n\r"))
            return {QStringLiteral("<block without LF CR: %1>").arg(QString::fromLatin1(b.toHex()))};
        // chopped(2) removes the LF CR checked just above.
        out << fromWindows1250(b.chopped(2));
    }
    return out;
}

void compareLines(const QStringList& got, const QStringList& want)
{
    // Compares up to the shorter list first, so a missing or extra line still reports the first
    // mismatch, numbered from 1, before the size check.
    for (qsizetype i = 0; i < qMin(got.size(), want.size()); ++i)
        QVERIFY2(
            got[i] == want[i],
            qPrintable(QStringLiteral("line %1:\n  got  [%2]\n  want [%3]").arg(i + 1).arg(got[i], want[i])));
    QCOMPARE(got.size(), want.size());
}

QVariantMap companyRow()
{
    // PROM is printed on the certificate receipt as 15.03.2016. The password is stored enciphered,
    // and the certificate receipt prints it in clear.
    return {{"NAZIV", "Obrt Marija"}, {"ULICA", "Ilica"},
            {"K_BR", "12"},           {"K_BR_D", ""},
            {"PTT", "10000"},         {"MJESTO", "Zagreb"},
            {"OIB", "12345678903"},   {"IME_CERT", "fiskal.pfx"},
            {"PROM", "2016-03-15"},   {"PASS_CERT", encipherPassword(QString::fromUtf8("Šifra-č1"))}};
}

// Line 1 at 25 %, line 2 empty, line 3 at 13 % with a 35-character description, line 4 at 0 %.
QVariantMap invoiceRow()
{
    InvoiceLines lines;
    // Each line's amounts come from computeLine, so base 100 at 13 % gives gross 113; an index
    // that is never set stays an empty line.
    auto set = [&](int i, const QString& d, double base, double rate) {
        const LineAmounts a = computeLine(base, rate);
        lines[i].description = d;
        lines[i].base = a.base;
        lines[i].rate = rate;
        lines[i].vat = a.vat;
        lines[i].gross = a.gross;
    };
    set(0, QStringLiteral("  Usluga  "), 100, 25);
    set(2, QStringLiteral("Servis klima uređaja u poslovnici A"), 100, 13);
    set(3, QStringLiteral("Ostalo"), 100, 0);
    OpciPodaci opci;
    // Builds the columns a stored invoice has from the lines, then adds the fiscal fields the
    // receipt prints.
    QVariantMap row = storedInvoiceColumns(QStringLiteral("17/P1/2 2016"), lines, LineKind::Plain, opci);
    row.insert("DAT_VR", "31.12.2016T14:05:09");
    row.insert("NAC_PLAC", "G - Novčanice i kovanice");
    row.insert("OIB_OPER", "00000000001");
    row.insert("ZAST_KOD", "0123456789abcdef0123456789abcdef");
    row.insert("JIR", "12345678-1234-1234-1234-123456789012");
    return row;
}

} // namespace

class TestReceipt40 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invoiceReceipt();
    void invoiceReceiptBytes();
    void recapitulation_data();
    void recapitulation();
    void operatorNotFound();
    void companionControlCodes();
    void certificateReceipt();
    void certificateReceiptWithoutDate();
    void currencyByDate_data();
    void currencyByDate();
    void qrCodeCommand_data();
    void qrCodeCommand();
    void noQrCodeWithoutFiscalData();
};

void TestReceipt40::invoiceReceipt()
{
    const QList<QByteArray> blocks =
        PrintajRn40(ReceiptInvoice::fromColumns(invoiceRow()), ReceiptCompany::fromColumns(companyRow()),
                    QStringLiteral("Marija Horvat-Kovačević iz Velike Gorice"), PrinterControl::plain());
    // The first and last blocks hold the printer control's prefix and suffix. With plain() these
    // are four and nine line feeds, and each block is closed by LF CR like every other.
    QCOMPARE(blocks.first(), QByteArray("\n\n\n\n\n\r"));
    QCOMPARE(blocks.last(), QByteArray("\n\n\n\n\n\n\n\n\n\n\r"));
    // Header lines are centred in 40 columns with the odd blank on the left: "Obrt Marija" has 11
    // characters, (40 - 11) / 2 = 14.5, and is printed after 15 blanks. The T in DAT_VR becomes a
    // blank, the 35-character description prints whole and pushes its line past 40 columns, and
    // the long operator name is cut.
    const QStringList want{
        "\n\n\n\n",
        blanks(15) + "Obrt Marija",
        blanks(16) + "Ilica 12",
        blanks(14) + "10000 Zagreb",
        blanks(12) + "OIB: 12345678903",
        "",
        "",
        blanks(8) + "RACUN broj: 17/P1/2 2016",
        "",
        "",
        "Datum i vrijeme: 31.12.2016 14:05:09",
        Dashes,
        "Naziv                           Iznos Kn",
        Dashes,
        "Usluga                            125,00",
        "Servis klima uređaja u poslovnici A    113,00",
        "Ostalo                            100,00",
        Dashes,
        "UKUPNO Kn:                        338,00",
        Dashes,
        "",
        "Nacin placanja: G - Novčanice i kovanice",
        "Operater : Marija Horvat-Kovačević iz V",
        "",
        "-------- Rekapitulacija poreza ---------",
        "",
        "Vrsta poreza Stopa %   Osnovica Iznos Kn",
        Dashes,
        "PDV               25    100,00     25,00",
        "PDV3              13    100,00     13,00",
        Dashes,
        "ZKI:    0123456789abcdef0123456789abcdef",
        "JIR:12345678-1234-1234-1234-123456789012",
        fromWindows1250(
            escPosQrCode("https://porezna.gov.hr/"
                         "rn?jir=12345678-1234-1234-1234-123456789012&datv=20161231_1405&izn=338,00")),
        QString(9, QLatin1Char('\n')),
    };
    // The line totals 125 + 113 + 100 give 338,00. The QR data carries the JIR, DAT_VR as
    // 20161231_1405 and that total.
    compareLines(textLines(blocks), want);
}

void TestReceipt40::invoiceReceiptBytes()
{
    ReceiptInvoice inv = ReceiptInvoice::fromColumns(invoiceRow());
    inv.nacPlac = QString::fromUtf8("C - Ček Ж");
    const QList<QByteArray> blocks =
        PrintajRn40(inv, ReceiptCompany::fromColumns(companyRow()), std::nullopt, PrinterControl::plain());
    // Windows-1250: Č is C8, đ F0; a letter the code page lacks prints as '?'
    QVERIFY(blocks.contains(QByteArray("Nacin placanja: C - \xc8"
                                       "ek ?\n\r")));
    QVERIFY(blocks.contains(QByteArray("Servis klima ure\xf0"
                                       "aja u poslovnici A    113,00\n\r")));
    // Every block stays within 255 bytes and holds one line, with CR only in the closing LF CR.
    for (const QByteArray& b : blocks) {
        QVERIFY(b.size() <= 255);
        QVERIFY(b.endsWith("\n\r"));
        QVERIFY(!b.chopped(2).contains('\r'));
    }
}

void TestReceipt40::recapitulation_data()
{
    QTest::addColumn<QString>("rates"); // STPDV1..5, "_" for an empty column
    QTest::addColumn<QStringList>("rows");
    // In these rows a recapitulation appears only when group 1 has a non-zero rate. Groups at 0 %
    // or empty are left out, and a listed group is labelled PDV for group 1 and PDV with its
    // number for the others.
    QTest::newRow("25, 13, 0 in groups 1 to 3") << "25 13 0 _ _"
                                                << QStringList{"PDV               25    100,00     25,00",
                                                               "PDV2              13    100,00     13,00"};
    QTest::newRow("outside the VAT system") << "0 _ _ _ _" << QStringList{};
    QTest::newRow("empty group 1") << "_ 25 _ _ _" << QStringList{};
    QTest::newRow("gaps") << "25 _ _ 5 13"
                          << QStringList{"PDV               25    100,00     25,00",
                                         "PDV4               5    100,00      5,00",
                                         "PDV5              13    100,00     13,00"};
    // A negative rate gives a negative base and a negative tax: -25 % on -100 is -25,00.
    QTest::newRow("cancelling invoice")
        << "-25 _ _ _ _" << QStringList{"PDV               -25   -100,00    -25,00"};
}

void TestReceipt40::recapitulation()
{
    QFETCH(QString, rates);
    QFETCH(QStringList, rows);
    ReceiptInvoice inv = ReceiptInvoice::fromColumns(invoiceRow());
    const QStringList r = rates.split(QLatin1Char(' '));
    for (int k = 0; k < VatGroupCount; ++k) {
        // Every group is reset first, so the groups marked "_" stay empty.
        inv.groups[k] = VatGroup{};
        if (r[k] == QLatin1String("_"))
            continue;
        const double rate = r[k].toDouble();
        // A negative rate makes the base negative too. On a base of 100 the expected rows print
        // the rate as the tax amount, so rate is passed for both.
        const double sign = rate < 0 ? -1 : 1;
        inv.groups[k] = VatGroup{100.0 * sign, rate, rate};
    }
    const QStringList lines = textLines(
        PrintajRn40(inv, ReceiptCompany::fromColumns(companyRow()), std::nullopt, PrinterControl::plain()));
    // The ZKI line marks where the recapitulation ends.
    const qsizetype zki = lines.indexOf(QRegularExpression("^ZKI:.*"));
    QVERIFY(zki > 0);
    const qsizetype head = lines.indexOf(QStringLiteral("-------- Rekapitulacija poreza ---------"));
    if (rows.isEmpty()) {
        QCOMPARE(head, qsizetype(-1));
        // Without a recapitulation, the ZKI line directly follows the blank after the operator
        // line.
        QCOMPARE(lines[zki - 1], QString()); // the blank after the operator line
        return;
    }
    QVERIFY(head > 0);
    QCOMPARE(lines.mid(head + 4, zki - head - 5), rows);
    QCOMPARE(lines[zki - 1], Dashes);
}

void TestReceipt40::operatorNotFound()
{
    const QStringList lines = textLines(PrintajRn40(ReceiptInvoice::fromColumns(invoiceRow()),
                                                    ReceiptCompany::fromColumns(companyRow()), std::nullopt,
                                                    PrinterControl::plain()));
    // With no operator name given, the operator line falls back to OIB_OPER.
    QVERIFY(lines.contains(QStringLiteral("Operater : 00000000001")));
}

void TestReceipt40::companionControlCodes()
{
    QVariantMap opciTable;
    // All PR and PO columns start at 0, so only the ones set below count.
    for (int i = 1; i <= 10; ++i) {
        opciTable.insert(QStringLiteral("PR%1").arg(i), 0);
        opciTable.insert(QStringLiteral("PO%1").arg(i), 0);
    }
    opciTable["PR1"] = 27;
    opciTable["PR2"] = 64;
    opciTable["PO1"] = 29;
    opciTable["PO3"] = 86;  // a gap at PO2 is skipped
    opciTable["PO4"] = 300; // no single byte
    // The PR values in order become the prefix bytes, 27 and 64 giving 1B 40. PO1 and PO3 give 1D
    // 56: the zero at PO2 is skipped and 300, which fits no byte, is left out.
    const PrinterControl c = PrinterControl::fromOpciTable(opciTable);
    QCOMPARE(c.prefix, QByteArray("\x1b\x40"));
    QCOMPARE(c.suffix, QByteArray("\x1d\x56"));
    const QList<QByteArray> blocks = PrintajRn40(ReceiptInvoice::fromColumns(invoiceRow()),
                                                 ReceiptCompany::fromColumns(companyRow()), std::nullopt, c);
    QCOMPARE(blocks.first(), QByteArray("\x1b\x40\n\r"));
    QCOMPARE(blocks.last(), QByteArray("\x1d\x56\n\r"));
    // With no codes at all, the prefix is empty.
    QCOMPARE(PrinterControl::fromCodes({}, {}).prefix, QByteArray());
}

void TestReceipt40::certificateReceipt()
{
    ReceiptCompany company = ReceiptCompany::fromColumns(companyRow());
    // vrijediDo is set directly, while the Datum line still comes from PROM.
    company.vrijediDo = QStringLiteral("15.03.2021");
    const QList<QByteArray> blocks = PrintajCt40(company, QStringLiteral("Ana Anić"),
                                                 QStringLiteral("00000000001"), PrinterControl::plain());
    const QStringList want{
        "\n\n\n\n",
        blanks(10) + "POTVRDA O CERTIFIKATU",
        "",
        blanks(6) + "FISKAL certifikat instaliran",
        "",
        blanks(12) + "Datum: 15.03.2016",
        Dashes,
        blanks(5) + "Nositelj cartifikata i lozinka",
        Dashes,
        blanks(15) + "Obrt Marija",
        blanks(16) + "Ilica 12",
        blanks(14) + "10000 Zagreb",
        blanks(12) + "OIB: 12345678903",
        blanks(15) + "fiskal.pfx",
        blanks(12) + QString::fromUtf8("Lozinka: Šifra-č1"),
        blanks(4) + "Izdavatelj: Financijska agencija",
        blanks(9) + "Vrijedi do: 15.03.2021",
        Dashes,
        "",
        QString::fromUtf8("Operater : Ana Anić"),
        QString(9, QLatin1Char('\n')),
    };
    compareLines(textLines(blocks), want);
    const QStringList fallback =
        textLines(PrintajCt40(ReceiptCompany::fromColumns(companyRow()), std::nullopt,
                              QStringLiteral("00000000001"), PrinterControl::plain()));
    // Without an operator name, the OIB argument is printed. The operator line is second to last
    // because the last line is the suffix's nine line feeds.
    QCOMPARE(fallback[fallback.size() - 2], QStringLiteral("Operater : 00000000001"));
}

void TestReceipt40::certificateReceiptWithoutDate()
{
    QVariantMap opci = companyRow();
    opci.remove("PROM");
    const QStringList lines = textLines(
        PrintajCt40(ReceiptCompany::fromColumns(opci), std::nullopt, QString(), PrinterControl::plain()));
    // Without PROM the date line keeps its label alone and centred: 6 characters give (40 - 6) / 2
    // = 17 blanks, and "Vrijedi do:" likewise gets 15.
    QCOMPARE(lines[5], blanks(17) + "Datum:");
    QVERIFY(lines.contains(blanks(15) + "Vrijedi do:"));
}

void TestReceipt40::currencyByDate_data()
{
    QTest::addColumn<QString>("datVr");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("recapitulation");
    // The label switches from Kn to EUR on 01.01.2023 while the amount stays 338,00. The
    // recapitulation heading drops a blank before Osnovica, so it still fits 40 columns.
    QTest::newRow("2016: kuna") << "31.12.2016T14:05:09"
                                << "Naziv                           Iznos Kn"
                                << "UKUPNO Kn:                        338,00"
                                << "Vrsta poreza Stopa %   Osnovica Iznos Kn";
    QTest::newRow("last kuna day") << "31.12.2022T23:59:59"
                                   << "Naziv                           Iznos Kn"
                                   << "UKUPNO Kn:                        338,00"
                                   << "Vrsta poreza Stopa %   Osnovica Iznos Kn";
    QTest::newRow("first euro day") << "01.01.2023T00:00:00"
                                    << "Naziv                          Iznos EUR"
                                    << "UKUPNO EUR:                       338,00"
                                    << "Vrsta poreza Stopa %  Osnovica Iznos EUR";
    QTest::newRow("today") << "01.12.2026T10:30:00"
                           << "Naziv                          Iznos EUR"
                           << "UKUPNO EUR:                       338,00"
                           << "Vrsta poreza Stopa %  Osnovica Iznos EUR";
}

// The amounts are labelled in the currency of the invoice's date; the fixed-width lines keep 40 columns.
void TestReceipt40::currencyByDate()
{
    QFETCH(QString, datVr);
    QFETCH(QString, heading);
    QFETCH(QString, total);
    QFETCH(QString, recapitulation);
    QVariantMap row = invoiceRow();
    row.insert("DAT_VR", datVr);
    const QStringList lines =
        textLines(PrintajRn40(ReceiptInvoice::fromColumns(row), ReceiptCompany::fromColumns(companyRow()),
                              QStringLiteral("Marija"), PrinterControl::plain()));
    QVERIFY2(lines.contains(heading), qPrintable(lines.join('|')));
    QVERIFY2(lines.contains(total), qPrintable(lines.join('|')));
    QVERIFY2(lines.contains(recapitulation), qPrintable(lines.join('|')));
    for (const QString& l : {heading, total, recapitulation})
        QCOMPARE(l.size(), 40);
}

void TestReceipt40::qrCodeCommand_data()
{
    QTest::addColumn<QString>("jir");
    QTest::addColumn<QString>("zki");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("modules"); // of the smallest version at level L (ISO/IEC 18004, byte mode)
    QTest::newRow("JIR") << "12345678-1234-1234-1234-123456789012"
                         << "0123456789abcdef0123456789abcdef"
                         << QByteArray("https://porezna.gov.hr/rn?jir=12345678-1234-1234-1234-123456789012"
                                       "&datv=20161231_1405&izn=338,00")
                         << 37;
    // Without a JIR, the QR text carries zki= with the protective code in place of jir=; the date
    // and total stay the same.
    QTest::newRow("only the protective code")
        << ""
        << "0123456789abcdef0123456789abcdef"
        << QByteArray(
               "https://porezna.gov.hr/rn?zki=0123456789abcdef0123456789abcdef&datv=20161231_1405&izn=338,00")
        << 37;
}

// GS ( k as ESC/POS publishes it: 1D 28 6B pL pH cn fn [parameters], (pL + pH * 256) counting cn, fn and the
// parameters; cn = 49 (QR code); fn 65 model (n1 = 50: model 2, n2 = 0), 67 module size, 69 error
// correction (48: L), 80 store (m = 48, then the data), 81 print (m = 48).
void TestReceipt40::qrCodeCommand()
{
    QFETCH(QString, jir);
    QFETCH(QString, zki);
    QFETCH(QByteArray, text);
    QFETCH(int, modules);
    QVariantMap row = invoiceRow();
    row.insert("JIR", jir);
    row.insert("ZAST_KOD", zki);
    const QList<QByteArray> blocks =
        PrintajRn40(ReceiptInvoice::fromColumns(row), ReceiptCompany::fromColumns(companyRow()),
                    QStringLiteral("Marija"), PrinterControl::plain());
    // after the fiscal lines, before the suffix
    const QByteArray block = blocks[blocks.size() - 2];
    // The suffix is the last block, the QR block second to last, and the JIR line just before it.
    QVERIFY(blocks[blocks.size() - 3].startsWith("JIR:"));
    QVERIFY(block.endsWith("\n\r"));
    QByteArray b = block.chopped(2);
    QVERIFY(b.startsWith(QByteArray("\x1b\x61\x01", 3))); // centred
    QVERIFY(b.endsWith(QByteArray("\x1b\x61\x00", 3)));
    // Stripping the three centring bytes at each end leaves only GS ( k commands.
    b = b.mid(3).chopped(3);
    QList<QPair<char, QByteArray>> commands;
    while (!b.isEmpty()) {
        QVERIFY2(b.startsWith(QByteArray("\x1d\x28\x6b", 3)), qPrintable(b.toHex(' ')));
        // pL and pH give the length low byte first. It counts cn and fn, so the parameters are len
        // - 2 bytes starting at offset 7, and the next command starts 5 + len bytes on.
        const int len = quint8(b[3]) + 256 * quint8(b[4]);
        QVERIFY(b.size() >= 5 + len);
        QCOMPARE(quint8(b[5]), quint8(49));
        commands.append({b[6], b.mid(7, len - 2)});
        b = b.mid(5 + len);
    }
    QCOMPARE(commands.size(), 5);
    QCOMPARE(commands[0].first, char(65));
    QCOMPARE(commands[0].second, QByteArray("\x32\x00", 2));
    QCOMPARE(commands[1].first, char(67));
    const int dots = quint8(commands[1].second.at(0));
    QCOMPARE(commands[1].second.size(), 1);
    QVERIFY(dots >= 1 && dots <= 16);
    // at least 2 cm at the printer's 203 dpi, and no larger than needed
    QVERIFY2(modules * dots * 25.4 / 203 >= 20.0, qPrintable(QString::number(dots)));
    QVERIFY(modules * (dots - 1) * 25.4 / 203 < 20.0);
    QCOMPARE(commands[2].first, char(69));
    QCOMPARE(commands[2].second, QByteArray("\x30", 1));
    QCOMPARE(commands[3].first, char(80));
    // The store command carries m = 48 followed by the URL bytes unchanged.
    QCOMPARE(commands[3].second, QByteArray("\x30", 1) + text);
    QCOMPARE(commands[4].first, char(81));
    QCOMPARE(commands[4].second, QByteArray("\x30", 1));
}

void TestReceipt40::noQrCodeWithoutFiscalData()
{
    QVariantMap row = invoiceRow();
    row.insert("JIR", "");
    row.insert("ZAST_KOD", "");
    const QList<QByteArray> blocks =
        PrintajRn40(ReceiptInvoice::fromColumns(row), ReceiptCompany::fromColumns(companyRow()),
                    QStringLiteral("Marija"), PrinterControl::plain());
    // With no JIR and no protective code, the JIR line is followed directly by the suffix block
    // and no QR command is sent.
    QVERIFY(blocks[blocks.size() - 2].startsWith("JIR:"));
    for (const QByteArray& b : blocks)
        QVERIFY(!b.contains(QByteArray("\x1d\x28\x6b", 3)));
}

// QTEST_APPLESS_MAIN runs the tests without creating a QCoreApplication.
QTEST_APPLESS_MAIN(TestReceipt40)
#include "tst_receipt40.moc"
