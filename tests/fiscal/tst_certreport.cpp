// TCertReport: the certificate confirmation on prepared pages and, once, as a PDF read back with
// pdftotext and pdfinfo.
#include "../fiscal/fiscaltestutil.h"
#include "core/cipher.h"
#include "core/paths.h"
#include "data/opci.h"
#include "data/tdm.h"
#include "fiscal/certreport.h"
#include "reports/report.h"
#include "util/reportexport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace tarvel;
using namespace tarvel::fiscal;
using tarvel::reports::PreparedItem;
using tarvel::reports::PreparedPage;

namespace {

// Sample data with non-ASCII letters, an '&', blanks around the street, and a registration date
// (prom) different from the expiry (istek), so each printed line can be traced to its field.
PodaciCertifikata primjer()
{
    PodaciCertifikata p;
    p.prom = QDate(2013, 3, 5);
    p.naziv = QStringLiteral("Obrt Šime & kći");
    p.ulica = QStringLiteral("  Šetalište kapetana Radića ");
    p.kBr = QStringLiteral("12");
    p.kBrD = QStringLiteral("b");
    p.ptt = QStringLiteral("31000");
    p.mjesto = QStringLiteral("Osijek");
    p.oib = QStringLiteral("12345678903");
    p.imeCert = QStringLiteral("C:/Certifikati/FISKAL 1.pfx");
    p.passCert = QStringLiteral("Tajna&Lozinka1");
    p.istek = QDateTime(QDate(2018, 3, 5), QTime(12, 0), Qt::UTC);
    return p;
}

// The texts of the page's title band, top to bottom and, on one line, left to right.
QStringList redovi(const PreparedPage& page)
{
    // Only text items of the title band are kept. Footer items and items of other bands are left
    // out.
    std::vector<const PreparedItem*> items;
    for (const PreparedItem& i : page.items)
        if (i.band == reports::BandType::Title && i.kind == PreparedItem::Kind::Text)
            items.push_back(&i);
    // Items whose tops differ by at most 0.5 count as one line and are ordered left to right;
    // otherwise the higher one comes first. For example, tops 40.0 and 40.3 with lefts 20 and 60
    // give "Datum:" before the date. stable_sort keeps page order for full ties.
    std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
        return a->rect.top() < b->rect.top() - 0.5 ||
               (std::abs(a->rect.top() - b->rect.top()) <= 0.5 && a->rect.left() < b->rect.left());
    });
    QStringList out;
    // Starting far above any real item makes the first item always open a new line.
    double top = -100;
    for (const PreparedItem* i : items) {
        // An item on the same line as the previous one is joined with '|', which gives entries
        // like "31000|Osijek".
        if (std::abs(i->rect.top() - top) <= 0.5)
            out.last() += QLatin1Char('|') + i->text;
        else
            out << i->text;
        top = i->rect.top();
    }
    return out;
}

// Waits up to 30 s and logs stderr on a timeout or a non-zero exit, but still returns whatever
// stdout produced, so the caller's checks show the content.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qWarning() << program << args << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestCertReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected lines show the street trimmed, followed by kBr and kBrD joined with blanks, ptt
    // and mjesto sharing a line, and a rule of 76 dashes. The footer is found by name and must be
    // centred and lie below 250 mm on an A4 page measured in millimetres.
    void onePortraitPageInOrder()
    {
        TCertReport report(primjer());
        const reports::PreparedReport r = report.prepare();
        QCOMPARE(r.pageCount(), 1);
        QCOMPARE(r.pages[0].size(), QSizeF(210, 297));
        const QString crta(76, QLatin1Char('-'));
        QCOMPARE(redovi(r.pages[0]),
                 (QStringList{"POTVRDA O CERTIFIKATU", "FISKAL CERTIFIKAT INSTALIRAN NA RAČUNALO",
                              "Datum:|05.03.2013", crta, "NOSITELJ CERTIFIKATA I LOZINKA", "Obrt Šime & kći",
                              "Šetalište kapetana Radića 12 b", "31000|Osijek", "OIB:|12345678903",
                              "C:/Certifikati/FISKAL 1.pfx", "Lozinka: Tajna&Lozinka1",
                              "Vrijedi do: 05.03.2018", crta}));
        const PreparedItem* footer = r.pages[0].find("podnozje");
        QVERIFY(footer);
        QCOMPARE(footer->band, reports::BandType::PageFooter);
        QVERIFY(footer->alignment & Qt::AlignHCenter);
        QVERIFY(footer->rect.top() > 250);
        // nothing spills over the page
        for (const PreparedItem& i : r.pages[0].items)
            QVERIFY2(i.rect.right() <= 210 - 20 + 0.01 && i.rect.bottom() <= 297, qPrintable(i.text));
    }

    // Rows cover an empty kBrD, which still leaves the blank after the house number, a three-digit
    // year printed zero-padded to four digits, and an invalid date, which prints no date.
    void values_data()
    {
        QTest::addColumn<QDate>("prom");
        QTest::addColumn<QString>("kBrD");
        QTest::addColumn<QString>("adresa");
        QTest::addColumn<QString>("datum");
        QTest::newRow("2013, suffix") << QDate(2013, 3, 5) << "b"
                                      << "Šetalište kapetana Radića 12 b"
                                      << "05.03.2013";
        QTest::newRow("empty suffix keeps the blank") << QDate(2013, 12, 31) << ""
                                                      << "Šetalište kapetana Radića 12 "
                                                      << "31.12.2013";
        QTest::newRow("year 999") << QDate(999, 1, 1) << ""
                                  << "Šetalište kapetana Radića 12 "
                                  << "01.01.0999";
        QTest::newRow("never registered") << QDate() << "a"
                                          << "Šetalište kapetana Radića 12 a"
                                          << "";
    }
    void values()
    {
        QFETCH(QDate, prom);
        QFETCH(QString, kBrD);
        QFETCH(QString, adresa);
        QFETCH(QString, datum);
        PodaciCertifikata p = primjer();
        p.prom = prom;
        p.kBrD = kBrD;
        TCertReport report(p);
        const reports::PreparedReport r = report.prepare();
        QCOMPARE(r.pageCount(), 1);
        QCOMPARE(r.pages[0].find("adresa")->text, adresa);
        // For an invalid date the "datum" item may be missing. A missing item counts as empty
        // text, so the "never registered" row passes either way.
        QCOMPARE(r.pages[0].find("datum") ? r.pages[0].find("datum")->text : QString(), datum);
        // the registration date has nothing to do with the certificate's validity
        QCOMPARE(r.pages[0].find("vrijediDo")->text, QStringLiteral("Vrijedi do: 05.03.2018"));
    }

    // "Vrijedi do" is the certificate's own notAfter, as openssl reads it from the file; a file that
    // cannot be read says why.
    void expiryFromTheCertificate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("modern PKCS#12") << "moderni.p12" << fiscaltest::Pki::lozinka() << "";
        QTest::newRow("legacy RC2 PKCS#12") << "legacy.p12" << fiscaltest::Pki::lozinka() << "";
        QTest::newRow("wrong password") << "moderni.p12"
                                        << "kriva"
                                        << "Vrijedi do: nepoznato (pogrešna lozinka)";
        QTest::newRow("missing file")
            << "nema.p12" << fiscaltest::Pki::lozinka() << "Vrijedi do: nepoznato (datoteka ne postoji)";
        QTest::newRow("PEM, not PKCS#12")
            << "potpis.pem" << fiscaltest::Pki::lozinka() << "Vrijedi do: nepoznato (datoteka nije PKCS#12)";
    }
    // A fresh PKI is built in a temporary folder. For readable files the expected date is
    // openssl's notAfter as a local date, so near midnight UTC it can differ from the date openssl
    // prints. The file path and the enciphered password go through the stored OPCI row and
    // procitajOpci/izOpci, so the report gets its data the way the program does.
    void expiryFromTheCertificate()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/tc-XXXXXX"));
        QVERIFY(tmp.isValid());
        fiscaltest::Pki pki;
        QVERIFY(pki.napravi(tmp.filePath("pki")));
        if (expected.isEmpty()) {
            const QDateTime notAfter = fiscaltest::istekCertifikata(pki.cert());
            QVERIFY(notAfter.isValid());
            expected = "Vrijedi do: " + notAfter.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
        }
        // The data module is created under a temporary program folder that already has its baze
        // subfolder.
        QVERIFY(QDir().mkpath(tmp.filePath("prog/baze")));
        Paths::setProgramFolder(tmp.filePath("prog"));
        data::TDM dm;
        dm.create();
        data::TableObject* o = dm.OpcaTable;
        o->open();
        o->first();
        // Edits the first OPCI row if there is one, and appends one when the table is empty.
        o->isEmpty() ? o->append() : o->edit();
        o->setValue("IME_CERT", pki.dir + "/" + file);
        // The password is stored enciphered. izOpci gives back the clear text, as
        // readsStoredCompanyWithClearPassword checks.
        o->setValue("PASS_CERT", encipherPassword(password));
        o->post();
        o->close();
        TCertReport report(PodaciCertifikata::izOpci(data::procitajOpci(dm, data::Lozinke::S)));
        QCOMPARE(report.prepare().pages[0].find("vrijediDo")->text, expected);
    }

    // Default-constructed data still yields one page with the fixed headings, the "Lozinka: "
    // prefix with nothing after it, and the footer.
    void printedWithoutData()
    {
        TCertReport report{PodaciCertifikata{}};
        const reports::PreparedReport r = report.prepare();
        QCOMPARE(r.pageCount(), 1);
        QVERIFY(r.pages[0].containsText("POTVRDA O CERTIFIKATU"));
        QVERIFY(r.pages[0].containsText("Lozinka: "));
        QVERIFY(r.pages[0].find("podnozje"));
    }

    // K_BR_D is stored empty, so the address ends with a blank after "12". IME_CERT is a Windows
    // path that does not exist here, so the expiry line names the missing file.
    void readsStoredCompanyWithClearPassword()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.filePath("baze")));
        Paths::setProgramFolder(tmp.path());
        data::TDM dm;
        dm.create();
        data::TableObject* o = dm.OpcaTable;
        o->open();
        o->first();
        if (o->isEmpty())
            o->append();
        else
            o->edit();
        const PodaciCertifikata e = primjer();
        o->setValue("NAZIV", e.naziv);
        o->setValue("ULICA", e.ulica);
        o->setValue("K_BR", e.kBr);
        o->setValue("K_BR_D", QString());
        o->setValue("PTT", e.ptt);
        o->setValue("MJESTO", e.mjesto);
        o->setValue("OIB", e.oib);
        o->setValue("IME_CERT", e.imeCert);
        o->setValue("PASS_CERT", encipherPassword(QStringLiteral("Čvrsta lozinka")));
        o->setValue("PROM", QDate(2013, 3, 5));
        o->post();
        o->close();

        const PodaciCertifikata p = PodaciCertifikata::izOpci(data::procitajOpci(dm, data::Lozinke::S));
        // Reading the stored data leaves the table closed.
        QVERIFY(!o->active());
        QCOMPARE(p.passCert, QStringLiteral("Čvrsta lozinka"));
        QCOMPARE(p.prom, QDate(2013, 3, 5));
        TCertReport report(p);
        const reports::PreparedReport r = report.prepare();
        QCOMPARE(r.pages[0].find("lozinka")->text, QStringLiteral("Lozinka: Čvrsta lozinka"));
        QCOMPARE(r.pages[0].find("adresa")->text, QStringLiteral("Šetalište kapetana Radića 12 "));
        QCOMPARE(r.pages[0].find("vrijediDo")->text,
                 QStringLiteral("Vrijedi do: nepoznato (datoteka ne postoji)"));
    }

    // Exports to a real PDF and reads it back with pdfinfo and pdftotext, which must be on PATH.
    void pdfReadsBack()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString pdf = tmp.filePath("potvrda.pdf");
        TCertReport report(primjer());
        util::ReportExport(report, pdf);
        const QString info = run("pdfinfo", {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        const auto size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // 595.28 × 841.89 points is A4 (210 × 297 mm at 72 points per inch). The tolerance of 0.5
        // allows for rounding.
        QVERIFY(qAbs(size.captured(1).toDouble() - 595.28) < 0.5 &&
                qAbs(size.captured(2).toDouble() - 841.89) < 0.5);
        // the PDF keeps the font's ligatures ("fi" as U+FB01); compatibility normalisation undoes them
        const QString text =
            run("pdftotext", {"-layout", pdf, "-"}).normalized(QString::NormalizationForm_KC);
        for (const QString& line :
             {QStringLiteral("POTVRDA O CERTIFIKATU"),
              QStringLiteral("FISKAL CERTIFIKAT INSTALIRAN NA RAČUNALO"),
              QStringLiteral("NOSITELJ CERTIFIKATA I LOZINKA"), QStringLiteral("Obrt Šime & kći"),
              QStringLiteral("Šetalište kapetana Radića 12 b"), QStringLiteral("12345678903"),
              QStringLiteral("C:/Certifikati/FISKAL 1.pfx"), QStringLiteral("Lozinka: Tajna&Lozinka1"),
              QStringLiteral("Vrijedi do: 05.03.2018"), QStringLiteral("05.03.2013"),
              QStringLiteral("Osijek")})
            QVERIFY2(text.contains(line), qPrintable(line + "\n" + text));
        // top to bottom as laid out
        QVERIFY(text.indexOf("POTVRDA O CERTIFIKATU") < text.indexOf("NOSITELJ"));
        // Order is checked by where each text first occurs in the layout output.
        QVERIFY(text.indexOf("NOSITELJ") < text.indexOf("Lozinka:"));
        QVERIFY(text.indexOf("Lozinka:") < text.indexOf("Vrijedi do:"));
        QVERIFY(text.indexOf("Vrijedi do:") < text.indexOf("čuvajte"));
    }
};

QTEST_MAIN(TestCertReport)
#include "tst_certreport.moc"
