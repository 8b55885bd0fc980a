// The texts of the fiscal QR code and the HUB-3 payment order, the HR01 reference and the IBAN check
// (both against python3-stdnum), and the currency of a document by its date.
#include "core/clock.h"
#include "core/currency.h"
#include "core/paymentcodes.h"

#include <QProcess>
#include <QtTest>

using namespace tarvel;

namespace {

// Fixed codes shared by the rows. Iban is also the payee account in nalog, so rows that replace it
// test the IBAN check inside hub3Text.
const QString Jir = QStringLiteral("1a2b3c4d-1a2b-1a2b-1a2b-1a2b3c4d5e6f");
const QString Zki = QStringLiteral("abcdef0123456789abcdef0123456789");
const QString Iban = QStringLiteral("HR1210010051863000160");

// Runs python3-stdnum over the lines of `input`; one answer line per input line.
QStringList stdnum(const QString& script, const QStringList& input)
{
    // Each input line is answered by one printed line, and the callers rely on that count.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    p.write(input.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closing the write channel ends stdin; without it, sys.stdin.read() in the script would wait
    // until the timeout.
    p.closeWriteChannel();
    // A missing interpreter or module only logs its error output; the caller then fails on the
    // number or text of the answers.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    // SkipEmptyParts drops the empty piece after the final newline, so one printed line gives
    // exactly one entry.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Builds an order with every field filled and the given amount; the tests change one field at a
// time from here.
codes::Hub3Nalog nalog(double amount)
{
    codes::Hub3Nalog n;
    n.amount = amount;
    n.payerName = QStringLiteral("Ivana Šimić");
    n.payerStreet = QStringLiteral("Vukovarska 5");
    n.payerPlace = QStringLiteral("21000 Split");
    n.payeeName = QStringLiteral("Tvrtka d.o.o.");
    n.payeeStreet = QStringLiteral("Ilica 12 a");
    n.payeePlace = QStringLiteral("10000 Zagreb");
    n.payeeIban = Iban;
    n.reference = QStringLiteral("7-3-20261");
    n.description = QStringLiteral("Račun 7/POSL1/3 2026");
    return n;
}

} // namespace

class TestPaymentCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears any fixed time set by currencyLabel or invoiceDate, so it does not carry over into
    // later tests.
    void cleanup() { Clock::setFixed({}); }

    // The QR text names the JIR when it is usable and the ZKI otherwise. The time is given as
    // date, hours and minutes, so 12:30:59 gives 20190905_1230, and the total has a comma and two
    // decimals with no grouping. With no usable code, including a ZKI one character short, the
    // text is empty.
    void fiscalQrText_data()
    {
        QTest::addColumn<QString>("jir");
        QTest::addColumn<QString>("zki");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("want");
        const QString at = QStringLiteral("&datv=20190905_1230&izn=");
        const QString base = QStringLiteral("https://porezna.gov.hr/rn?");
        QTest::newRow("JIR") << Jir << Zki << 1000000.0 << base + "jir=" + Jir + at + "1000000,00";
        QTest::newRow("only ZKI") << QString() << Zki << 125.0 << base + "zki=" + Zki + at + "125,00";
        // A JIR field holding an error message is not used as a JIR, and the ZKI takes its place.
        QTest::newRow("error text in place of the JIR") << QStringLiteral("Greška: s005 Neispravan potpis")
                                                        << Zki << 0.01 << base + "zki=" + Zki + at + "0,01";
        QTest::newRow("cancelling") << Jir << Zki << -125.5 << base + "jir=" + Jir + at + "-125,50";
        QTest::newRow("neither") << QString() << QString() << 10.0 << QString();
        QTest::newRow("a truncated code is none") << QString() << Zki.left(31) << 10.0 << QString();
    }
    void fiscalQrText()
    {
        QFETCH(QString, jir);
        QFETCH(QString, zki);
        QFETCH(double, total);
        QFETCH(QString, want);
        QCOMPARE(codes::fiscalQrText(jir, zki, QDateTime(QDate(2019, 9, 5), QTime(12, 30, 59)), total), want);
    }

    void iban_data()
    {
        QTest::addColumn<QString>("iban");
        QTest::newRow("Croatian") << Iban;
        QTest::newRow("with blanks, small letters") << QStringLiteral("hr12 1001 0051 8630 0016 0");
        QTest::newRow("wrong check digits") << QStringLiteral("HR1310010051863000160");
        QTest::newRow("one digit changed") << QStringLiteral("HR1210010051863000161");
        QTest::newRow("two digits swapped") << QStringLiteral("HR1210010051863001060");
        QTest::newRow("German") << QStringLiteral("DE89370400440532013000");
        QTest::newRow("too short") << QStringLiteral("HR12100100");
        QTest::newRow("letters in the check digits") << QStringLiteral("HRAB10010051863000160");
        QTest::newRow("empty") << QString();
    }
    // The same verdict as python3-stdnum's ISO 13616 check.
    void iban()
    {
        QFETCH(QString, iban);
        // The script reads only the first input line, so even the empty IBAN gives exactly one
        // answer: the input "\n" splits into two empty pieces, and the first prints False.
        const QStringList theirs = stdnum(QStringLiteral("import sys\nfrom stdnum import iban\n"
                                                         "for l in sys.stdin.read().split('\\n')[:1]:\n"
                                                         "    print(iban.is_valid(l))"),
                                          {iban});
        QCOMPARE(theirs.size(), 1);
        // Python prints True or False, so the verdict is compared against the text "True".
        QCOMPARE(codes::isValidIban(iban), theirs[0] == QLatin1String("True"));
    }

    void hr01Reference_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("parts"); // without the control digit
        // The number's digit groups are joined by '-', with the year added when it fits.
        // 123456789-123456789 with "-2026" and a control digit would reach 25 characters, so the
        // year is dropped; a 20-digit first group alone makes 21.
        QTest::newRow("stored with the year") << QStringLiteral("17/POSL1/3 2026") << 2026 << "17-3-2026";
        QTest::newRow("without the year") << QStringLiteral("1/P/12") << 2023 << "1-12-2023";
        QTest::newRow("long numbers")
            << QStringLiteral("123456789/POSL1/123456789") << 2026 << "123456789-123456789";
        QTest::newRow("too long for the device")
            << QStringLiteral("12345678901234567890/A/1") << 2026 << "12345678901234567890";
        QTest::newRow("no sequential digits") << QStringLiteral("A/B/C") << 2026 << QString();
    }
    // P1-P2-P3 with the ISO 7064 MOD 11,10 control digit over all digits, as python3-stdnum computes it.
    void hr01Reference()
    {
        QFETCH(QString, number);
        QFETCH(int, year);
        QFETCH(QString, parts);
        const QString ref = codes::hr01Reference(number, year);
        if (parts.isEmpty()) {
            QVERIFY(ref.isEmpty());
            return;
        }
        // The whole reference, control digit included, stays within 22 characters.
        QVERIFY2(ref.size() <= 22, qPrintable(ref));
        QCOMPARE(ref.chopped(1), parts);
        // The control digit runs over the digits only, so the dashes are removed before
        // python3-stdnum sees them. The script prints the digit it computes for all but the last
        // character, and is_valid for the whole.
        const QString digits = QString(ref).remove(QLatin1Char('-'));
        const QStringList theirs = stdnum(QStringLiteral("import sys\nfrom stdnum.iso7064 import mod_11_10\n"
                                                         "for l in sys.stdin.read().split():\n"
                                                         "    print(mod_11_10.calc_check_digit(l[:-1]), "
                                                         "mod_11_10.is_valid(l))"),
                                          {digits});
        // value(0) gives an empty text when the script printed nothing, so a failed run fails this
        // comparison instead of reading past the list.
        QCOMPARE(theirs.value(0), ref.right(1) + QStringLiteral(" True"));
    }

    // There are fourteen fields, each ended by LF. The amount is in cents, zero-padded to 15
    // digits, so 125.5 becomes 000000000012550.
    void hub3Text()
    {
        const QString want = QStringLiteral("HRVHUB30\nEUR\n000000000012550\nIvana Šimić\nVukovarska 5\n"
                                            "21000 Split\nTvrtka d.o.o.\nIlica 12 a\n10000 Zagreb\n"
                                            "HR1210010051863000160\nHR01\n7-3-20261\nOTHR\n"
                                            "Račun 7/POSL1/3 2026\n");
        QCOMPARE(codes::hub3Text(nalog(125.5)), want);
        QCOMPARE(codes::hub3Bytes(want).size(), want.size()); // one byte per character in ISO 8859-2
        // A character that ISO 8859-2 lacks comes out as '?', as the third one does here.
        QCOMPARE(codes::hub3Bytes(QStringLiteral("Šč€")), QByteArray("\xa9\xe8?"));
    }

    void hub3Fields_data()
    {
        QTest::addColumn<int>("field"); // line of the text
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("want");
        // A 100-character text longer than every limit; each field is cut to its own width, and a
        // blank left at the cut is trimmed.
        const QString hundred =
            QStringLiteral("Poljoprivredna zadruga Đurđevac i okolica ").repeated(3).left(100);
        QTest::newRow("payer name: 30") << 3 << hundred << hundred.left(30).trimmed();
        QTest::newRow("payer street: 27") << 4 << hundred << hundred.left(27).trimmed();
        QTest::newRow("payer place: 27") << 5 << hundred << hundred.left(27).trimmed();
        QTest::newRow("payee name: 25") << 6 << hundred << hundred.left(25).trimmed();
        QTest::newRow("payee street: 25") << 7 << hundred << hundred.left(25).trimmed();
        QTest::newRow("payee place: 27") << 8 << hundred << hundred.left(27).trimmed();
        QTest::newRow("description: 35") << 13 << hundred << hundred.left(35).trimmed();
        // An empty payer name still gives the order text, with an empty line in that place.
        QTest::newRow("no payer") << 3 << QString() << QString();
    }
    void hub3Fields()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, want);
        codes::Hub3Nalog n = nalog(1);
        // Indexed by line number in the text, with nullptr for lines no row changes: 3 to 8 are
        // the payer and payee lines, and 13 is the description.
        QString* fields[] = {nullptr,       nullptr,      nullptr,        &n.payerName,  &n.payerStreet,
                             &n.payerPlace, &n.payeeName, &n.payeeStreet, &n.payeePlace, nullptr,
                             nullptr,       nullptr,      nullptr,        &n.description};
        *fields[field] = value;
        const QStringList lines = codes::hub3Text(n).split(QLatin1Char('\n'));
        // Splitting text that ends in LF leaves an empty 15th piece after the 14 fields.
        QCOMPARE(lines.size(), 15); // 14 fields, each ended by LF
        QCOMPARE(lines[field], want);
    }

    // No order text is made for an amount that rounds to zero cents, for a negative amount, or for
    // a payee IBAN that is empty or fails the check.
    void hub3None_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("iban");
        QTest::newRow("zero") << 0.0 << Iban;
        QTest::newRow("half a cent") << 0.004 << Iban;
        QTest::newRow("cancelling") << -125.0 << Iban;
        QTest::newRow("no IBAN") << 10.0 << QString();
        QTest::newRow("wrong check digits") << 10.0 << QStringLiteral("HR1310010051863000160");
    }
    void hub3None()
    {
        QFETCH(double, amount);
        QFETCH(QString, iban);
        codes::Hub3Nalog n = nalog(amount);
        n.payeeIban = iban;
        QVERIFY(codes::hub3Text(n).isEmpty());
    }

    void hub3Amount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("want");
        QTest::newRow("one cent") << 0.01 << "000000000000001";
        QTest::newRow("a million") << 1000000.0 << "000000100000000";
        // In doubles, 1.15 * 100 is 114.99999999999999, so truncating would give 114; the amount
        // must be rounded to whole cents.
        QTest::newRow("binary fraction") << 1.15 << "000000000000115";
    }
    void hub3Amount()
    {
        QFETCH(double, amount);
        QFETCH(QString, want);
        QCOMPARE(codes::hub3Text(nalog(amount)).split(QLatin1Char('\n')).value(2), want);
    }

    // The label changes from Kn to EUR between 31 December 2022 and 1 January 2023. An invalid
    // date means today, taken from Clock, which currencyLabel fixes in 2026.
    void currencyLabel_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("want");
        QTest::newRow("last kuna day") << QDate(2022, 12, 31) << "Kn";
        QTest::newRow("first euro day") << QDate(2023, 1, 1) << "EUR";
        QTest::newRow("2016") << QDate(2016, 3, 15) << "Kn";
        QTest::newRow("today") << QDate() << "EUR";
    }
    void currencyLabel()
    {
        QFETCH(QDate, date);
        QFETCH(QString, want);
        Clock::setFixed(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
        QCOMPARE(currency::label(date), want);
    }
    void invoiceDate()
    {
        // invoiceDate reads both the fiscal form with 'T' and the form with a blank, and an empty
        // text falls back to the given date. labelToday follows Clock, so a fixed day in 2022
        // gives Kn.
        QCOMPARE(currency::invoiceDate(QStringLiteral("31.12.2022T23:59:59")), QDate(2022, 12, 31));
        QCOMPARE(currency::invoiceDate(QStringLiteral("2023-01-01 00:00:00")), QDate(2023, 1, 1));
        QCOMPARE(currency::invoiceDate(QString(), QDate(2021, 5, 5)), QDate(2021, 5, 5));
        Clock::setFixed(QDateTime(QDate(2022, 6, 1), QTime(10, 0)));
        QCOMPARE(currency::labelToday(), QStringLiteral("Kn"));
    }
};

QTEST_GUILESS_MAIN(TestPaymentCodes)
#include "tst_paymentcodes.moc"
