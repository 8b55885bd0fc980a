// Protective code against the openssl command line; signed requests against xmlsec1 --verify.
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "fiscal/fiskalnostanje.h"
#include "fiscal/potpis.h"
#include "fiscal/zahtjev.h"
#include "fiscal/zastitnikod.h"
#include "fiscaltestutil.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>
#include <libxml/tree.h>

using namespace tarvel;
using namespace tarvel::fiscal;

// The tests share process-wide state through stanje(). cleanup() frees the request and key and
// clears the code after each test, so no test sees another's key or protective code. XmlSec is
// started once in initTestCase and shut down in cleanupTestCase.
class TestPotpis : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // This PKI is generated under the temporary folder in initTestCase. It supplies the CA and PEM
    // key used for checks, plus PKCS#12 files in modern, legacy and with-CA form.
    fiscaltest::Pki m_pki;
    // This is the program folder given to Paths. It holds the xml, xml_in and xml_out subfolders
    // that request, buffer and output files go to.
    QString m_folder;

    // This builds the reference protective code. openssl dgst -sha1 -sign returns the raw
    // signature bytes, and their MD5 is taken as lower-case hex. On failure it returns a marker
    // that can never equal a 32-digit hex code, so the comparison fails instead of matching an
    // empty result.
    QString zkiOpenssl(const QString& input)
    {
        const fiscaltest::Rezultat r =
            fiscaltest::pokreni("openssl", {"dgst", "-sha1", "-sign", m_pki.kljuc()}, {}, input.toUtf8());
        if (r.code != 0 || r.out.isEmpty())
            return QStringLiteral("<openssl failed>");
        return QString::fromLatin1(QCryptographicHash::hash(r.out, QCryptographicHash::Md5).toHex());
    }

    // The invoice uses one 25 % VAT rate, and the other four slots are zero. The base is total /
    // 1.25 and the VAT is the rest. For example, 1234.5 gives a base of 987.6 and VAT of 246.9.
    static RacunPodaci racun(const QString& brRac, double total, const QString& datVr)
    {
        RacunPodaci r;
        r.oibOperatera = QStringLiteral("98765432106");
        r.datVr = datVr;
        r.slijed = QStringLiteral("N");
        r.brRac = brRac;
        r.ukIznos = total;
        r.stPdv = {25, 0, 0, 0, 0};
        r.ukOsnov = {total / 1.25, 0, 0, 0, 0};
        r.ukPdv = {total - total / 1.25, 0, 0, 0, 0};
        r.nacPlac = QStringLiteral("K - Kartica");
        r.nakDost = QStringLiteral("Ne");
        return r;
    }
    // The certificate name passed here ends up in the signed message's KeyName, as
    // signedInvoiceVerifies checks.
    static TvrtkaPodaci tvrtka(const QString& cert = QStringLiteral("firma.p12"))
    {
        return {QStringLiteral("12345678901"), QStringLiteral("Da"), QStringLiteral("POS1"),
                QStringLiteral("1"), cert};
    }

    // Builds, reads back and parses an invoice request, as the fiscalization does before signing.
    static void pripremiRacun(const RacunPodaci& r, const TvrtkaPodaci& t)
    {
        // The steps run in this order: write the request file, read it back, then parse it into
        // stanje().dokument, which the later code, signing and dump steps work on.
        stanje().brojRacuna = r.brRac;
        Popunixmlracun(r, t);
        UcitajZahtjev();
        ParsirajZahtjev();
    }

    // --id-attr names the Id attribute of the request element vrsta in the f73 namespace, so
    // xmlsec1 can resolve the "#…Id" reference. Trust rests only on the test CA. An exit code of 0
    // means the signature verified.
    fiscaltest::Rezultat verify(const QString& file, const QString& vrsta)
    {
        return fiscaltest::pokreni("xmlsec1",
                                   {"--verify", "--id-attr:Id",
                                    QStringLiteral("http://www.apis-it.hr/fin/2012/types/f73:") + vrsta,
                                    "--trusted-pem", m_pki.ca(), file});
    }

    // libxml allocates the dump buffer. It is copied into the QByteArray and then released with
    // xmlFree.
    static QByteArray dokument()
    {
        xmlChar* buf = nullptr;
        int size = 0;
        xmlDocDumpMemory(stanje().dokument, &buf, &size);
        const QByteArray doc(reinterpret_cast<char*>(buf), size);
        xmlFree(buf);
        return doc;
    }

    // The request lines are written joined by CRLF, with a final CRLF, overwriting sent.xml on
    // every call.
    QString sent()
    {
        const QString path = m_tmp.filePath("sent.xml");
        fiscaltest::zapisi(path, stanje().linijeZahtjeva.join("\r\n").toUtf8() + "\r\n");
        return path;
    }

private Q_SLOTS:
    // The fixed clock makes date-based values reproducible, including file names.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_pki.napravi(m_tmp.filePath("pki")));
        m_folder = m_tmp.filePath("prog");
        for (const char* sub : {"xml", "xml_in", "xml_out"})
            QVERIFY(QDir().mkpath(m_folder + "/" + sub));
        Paths::setProgramFolder(m_folder);
        Clock::setFixed(QDateTime(QDate(2013, 3, 5), QTime(14, 25, 1)));
        InicijalizirajXmlSec();
    }
    void cleanupTestCase()
    {
        UgasiXmlSec();
        Clock::setFixed({});
    }
    void cleanup()
    {
        OslobodiZahtjev();
        if (stanje().KljucZKI) {
            oslobodiKljuc(stanje().KljucZKI);
            stanje().KljucZKI = nullptr;
        }
        stanje().ZastitniKod.clear();
    }

    // Three key encodings must load. A wrong password, a missing file and an empty name must each
    // yield null.
    void keyLoading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("loads");
        QTest::newRow("modern AES") << m_pki.p12Moderni() << fiscaltest::Pki::lozinka() << true;
        QTest::newRow("legacy RC2/3DES") << m_pki.p12Legacy() << fiscaltest::Pki::lozinka() << true;
        QTest::newRow("with its CA") << m_pki.p12Lanac() << fiscaltest::Pki::lozinka() << true;
        QTest::newRow("wrong password") << m_pki.p12Moderni() << "kriva" << false;
        QTest::newRow("missing file") << m_tmp.filePath("nema.p12") << fiscaltest::Pki::lozinka() << false;
        QTest::newRow("no certificate") << QString() << QString() << false;
    }
    void keyLoading()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(bool, loads);
        // UcitajKljuc returns null on failure. oslobodiKljuc below is called in every row,
        // including with null.
        _xmlSecKey* key = UcitajKljuc(file, password);
        QCOMPARE(key != nullptr, loads);
        if (key) {
            // the same key signs as the one the certificate was made with
            const QString input = QStringLiteral("1234567890105.03.2013 14:22:0727POS111234.50");
            QCOMPARE(IzracunajZastitniKod(input, key), zkiOpenssl(input));
        }
        oslobodiKljuc(key);
    }

    void protectiveCodeOfExample()
    {
        stanje().KljucZKI = UcitajKljuc(m_pki.p12Moderni(), fiscaltest::Pki::lozinka());
        QVERIFY(stanje().KljucZKI);
        pripremiRacun(racun("27/POS1/1", 1234.5, "05.03.2013T14:22:07"), tvrtka());
        // The input joins, with no separators, OIB "12345678901", the date-time with its 'T' made
        // a space, "27", "POS1", "1" and the amount with two decimals, "1234.50".
        QCOMPARE(ulazZastitnogKoda(stanje().dokument),
                 QStringLiteral("1234567890105.03.2013 14:22:0727POS111234.50"));
        DodajZastitniKod(stanje().dokument, stanje().KljucZKI);
        const QString expected = zkiOpenssl(QStringLiteral("1234567890105.03.2013 14:22:0727POS111234.50"));
        QCOMPARE(stanje().ZastitniKod, expected);
        // A 32-digit lower-case hex string is the length of an MD5 hex digest.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(expected).hasMatch());
        QVERIFY(dokument().contains("<tns:ZastKod>" + expected.toLatin1() + "</tns:ZastKod>"));
    }

    // Each expected input shows how the invoice number contributes. The first row shows that a
    // negative amount keeps its sign. "1000/POS1/1 2013" contributes "1000" and nothing of "
    // 2013". "5", which has no slash, contributes nothing before "POS1". "POS1" and "1" match the
    // company's premises and device values.
    void protectiveCodeTable_data()
    {
        QTest::addColumn<QString>("brRac");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("datVr");
        QTest::addColumn<QString>("input");
        QTest::newRow("cancelling") << "28/POS1/1" << -150.0 << "06.03.2013T09:00:00"
                                    << "1234567890106.03.2013 09:00:0028POS11-150.00";
        QTest::newRow("large") << "1000/POS1/1 2013" << 98765.43 << "31.12.2013T23:59:59"
                               << "1234567890131.12.2013 23:59:591000POS1198765.43";
        QTest::newRow("zero, no slash") << "5" << 0.0 << "01.01.2014T00:00:00"
                                        << "1234567890101.01.2014 00:00:00POS110.00";
    }
    // The legacy key is used here, so the table also covers the RC2/3DES encoding.
    void protectiveCodeTable()
    {
        QFETCH(QString, brRac);
        QFETCH(double, total);
        QFETCH(QString, datVr);
        QFETCH(QString, input);
        stanje().KljucZKI = UcitajKljuc(m_pki.p12Legacy(), fiscaltest::Pki::lozinka());
        QVERIFY(stanje().KljucZKI);
        pripremiRacun(racun(brRac, total, datVr), tvrtka());
        QCOMPARE(ulazZastitnogKoda(stanje().dokument), input);
        DodajZastitniKod(stanje().dokument, stanje().KljucZKI);
        QCOMPARE(stanje().ZastitniKod, zkiOpenssl(input));
    }

    // The request file is edited to carry ZastKod "abc" before it is read. DodajZastitniKod then
    // leaves both that element and the earlier stanje().ZastitniKod "prijasnji" untouched, and the
    // request text is still produced.
    void existingCodeKept()
    {
        stanje().KljucZKI = UcitajKljuc(m_pki.p12Moderni(), fiscaltest::Pki::lozinka());
        stanje().ZastitniKod = QStringLiteral("prijasnji");
        Popunixmlracun(racun("27/POS1/1", 10, "05.03.2013T14:22:07"), tvrtka());
        QByteArray file = fiscaltest::procitaj(datotekaZahtjeva());
        file.replace("<tns:ZastKod></tns:ZastKod>", "<tns:ZastKod>abc</tns:ZastKod>");
        fiscaltest::zapisi(datotekaZahtjeva(), file);
        UcitajZahtjev();
        ParsirajZahtjev();
        DodajZastitniKod(stanje().dokument, stanje().KljucZKI);
        QCOMPARE(stanje().ZastitniKod, QStringLiteral("prijasnji"));
        QVERIFY(!QString::fromUtf8(stanje().TekstZahtjeva).isEmpty());
        QVERIFY(dokument().contains("<tns:ZastKod>abc</tns:ZastKod>"));
    }

    // With a null key the code stays empty and the element is left empty. An empty company OIB
    // also yields no code, even when a key is loaded.
    void noKeyLeavesCodeEmpty()
    {
        pripremiRacun(racun("27/POS1/1", 10, "05.03.2013T14:22:07"), tvrtka());
        DodajZastitniKod(stanje().dokument, nullptr);
        QCOMPARE(stanje().ZastitniKod, QString());
        QCOMPARE(IzracunajZastitniKod(QString(), nullptr), QString());
        QVERIFY(dokument().contains("<tns:ZastKod/>"));
        // nor does an empty Oib give a code
        TvrtkaPodaci t = tvrtka();
        t.oib.clear();
        stanje().KljucZKI = UcitajKljuc(m_pki.p12Moderni(), fiscaltest::Pki::lozinka());
        pripremiRacun(racun("27/POS1/1", 10, "05.03.2013T14:22:07"), t);
        DodajZastitniKod(stanje().dokument, stanje().KljucZKI);
        QCOMPARE(stanje().ZastitniKod, QString());
    }

    // inBuffer is the number of certificates expected in buffer.txt. It is 2 only when the p12
    // also carries its CA. The sent message must hold exactly one certificate in every row.
    void signedInvoiceVerifies_data()
    {
        QTest::addColumn<QString>("p12");
        QTest::addColumn<int>("inBuffer");
        QTest::newRow("modern") << m_pki.p12Moderni() << 1;
        QTest::newRow("legacy") << m_pki.p12Legacy() << 1;
        QTest::newRow("with its CA") << m_pki.p12Lanac() << 2;
    }
    void signedInvoiceVerifies()
    {
        QFETCH(QString, p12);
        QFETCH(int, inBuffer);
        // KreirajPotpisniKontekst takes the signing key from these two values, so they must be set
        // before it is called.
        stanje().certifikat = p12;
        stanje().lozinka = fiscaltest::Pki::lozinka();
        stanje().KljucZKI = UcitajKljuc(p12, fiscaltest::Pki::lozinka());
        KreirajPotpisniKontekst();
        pripremiRacun(racun("27/POS1/1", 1234.5, "05.03.2013T14:22:07"),
                      tvrtka("C:\\Certs\\Đurđa & sin.pfx"));
        QCOMPARE(stanje().VrstaZahtjeva, QStringLiteral("RacunZahtjev"));
        DodajZastitniKod(stanje().dokument, stanje().KljucZKI);
        PotpisiZahtjev();

        const QString file = sent();
        const fiscaltest::Rezultat v = verify(file, "RacunZahtjev");
        QVERIFY2(v.code == 0, v.err.constData());
        QCOMPARE(fiscaltest::pokreni("xmllint", {"--noout", file}).code, 0);
        const QByteArray text = fiscaltest::procitaj(file);
        QCOMPARE(text.count("<X509Certificate>"), 1);
        QVERIFY(text.contains("<tns:ZastKod>" + stanje().ZastitniKod.toLatin1() + "</tns:ZastKod>"));
        QVERIFY(text.contains("<KeyName>C:\\Certs\\Đurđa &amp; sin.pfx</KeyName>"));

        const QByteArray buffer = fiscaltest::procitaj(Paths::file("buffer.txt"));
        QCOMPARE(buffer.count("<X509Certificate>"), inBuffer);
        // The output file is named after the invoice number with slashes turned to dashes:
        // 27/POS1/1 becomes 27-POS1-1.xml. Its bytes equal buffer.txt.
        QCOMPARE(fiscaltest::procitaj(Paths::file("xml_out/27-POS1-1.xml")), buffer);
        // Every newline in the buffer is part of a CRLF.
        QCOMPARE(buffer.count("\r\n"), buffer.count('\n'));
        QVERIFY2(verify(Paths::file("buffer.txt"), "RacunZahtjev").code == 0, "buffer.txt");

        // the certificate left in the message is the signing one
        const fiscaltest::Rezultat pem =
            fiscaltest::pokreni("openssl", {"x509", "-outform", "DER", "-in", m_pki.cert()});
        // All whitespace is stripped before searching, because the base64 certificate in the
        // message may be wrapped over several lines.
        QVERIFY(QString::fromLatin1(text)
                    .remove(QRegularExpression("\\s"))
                    .contains(QString::fromLatin1(pem.out.toBase64())));

        // a changed amount breaks the signature
        QByteArray tampered = text;
        tampered.replace("<tns:IznosUkupno>1234.50<", "<tns:IznosUkupno>1234.51<");
        // This confirms the replacement happened, so a failed verification can only come from the
        // changed amount.
        QVERIFY(tampered != text);
        const QString tamperedFile = m_tmp.filePath("tampered.xml");
        fiscaltest::zapisi(tamperedFile, tampered);
        QVERIFY(verify(tamperedFile, "RacunZahtjev").code != 0);
    }

    // A premises request is signed with the with-CA p12. The sent message still holds one
    // certificate. "Šetalište" may appear as UTF-8 or as character references. The output file is
    // named Prostor_ plus the start date.
    void signedPremisesVerifies()
    {
        stanje().certifikat = m_pki.p12Lanac();
        stanje().lozinka = fiscaltest::Pki::lozinka();
        KreirajPotpisniKontekst();
        ProstorPodaci p;
        p.oib = "12345678901";
        p.oznaka = "POS1";
        p.ulica = "Šetalište";
        p.kucniBroj = "1";
        p.brojPoste = "10000";
        p.naselje = "Zagreb";
        p.opcina = "Zagreb";
        p.radnoVrijeme = "0-24";
        p.datumPocetka = "05.03.2013";
        p.imeCert = "firma.p12";
        Popunixmlprostor(p);
        UcitajZahtjev();
        QCOMPARE(stanje().VrstaZahtjeva, QStringLiteral("PoslovniProstorZahtjev"));
        ParsirajZahtjev();
        PotpisiZahtjev();
        const QString file = sent();
        const fiscaltest::Rezultat v = verify(file, "PoslovniProstorZahtjev");
        QVERIFY2(v.code == 0, v.err.constData());
        QCOMPARE(fiscaltest::procitaj(file).count("<X509Certificate>"), 1);
        QVERIFY(QString::fromUtf8(fiscaltest::procitaj(file)).contains(QStringLiteral("Šetalište")) ||
                fiscaltest::procitaj(file).contains("&#x160;etali&#x161;te"));
        QCOMPARE(fiscaltest::procitaj(Paths::file("xml_out/Prostor_05.03.2013.xml")),
                 fiscaltest::procitaj(Paths::file("buffer.txt")));
    }

    // The jir column is what both jir.txt and detaljnaGreska must hold: "Greška - " followed by
    // the message. In the signing row the message's first letter is lower-cased there.
    void failures_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("jir");
        QTest::addColumn<QString>("message");
        QTest::newRow("signing key")
            << "key"
            << "Greška - Ne mogu učitati privatni ključ: certifikat nije upisan u "
               "opće podatke"
            << "Ne mogu učitati privatni ključ: certifikat nije upisan u opće podatke";
        QTest::newRow("no template") << "template"
                                     << "Greška - XML početni čvor nije nađen"
                                     << "XML početni čvor nije nađen";
        QTest::newRow("signing") << "sign"
                                 << "Greška - potpisivanje neuspješno"
                                 << "Potpisivanje neuspješno";
    }
    void failures()
    {
        QFETCH(QString, step);
        QFETCH(QString, jir);
        QFETCH(QString, message);
        QFile::remove(Paths::file("jir.txt"));
        // Only the key row leaves the certificate name empty, which makes KreirajPotpisniKontekst
        // throw.
        stanje().certifikat = step == "key" ? QString() : m_pki.p12Moderni();
        stanje().lozinka = fiscaltest::Pki::lozinka();
        try {
            KreirajPotpisniKontekst();
            Popunixmlracun(racun("27/POS1/1", 10, "05.03.2013T14:22:07"), tvrtka());
            QByteArray file = fiscaltest::procitaj(datotekaZahtjeva());
            if (step == "template")
                file.replace("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">", "<Signature>");
            if (step == "sign")
                file.replace("<Reference URI=\"#racunId\">", "<Reference URI=\"#nema\">");
            fiscaltest::zapisi(datotekaZahtjeva(), file);
            UcitajZahtjev();
            ParsirajZahtjev();
            PotpisiZahtjev();
            QFAIL("no error raised");
        } catch (const TarvelError& e) {
            QCOMPARE(e.message(), message);
        }
        // jir.txt was removed at the start, so its content must come from this failure.
        QCOMPARE(QString::fromUtf8(fiscaltest::procitaj(Paths::file("jir.txt"))), jir + "\r\n");
        QCOMPARE(stanje().detaljnaGreska, jir);
    }

    // A different certificate is placed at the same path. The second message then carries the new
    // certificate, which shows the key is taken from the file again on each
    // KreirajPotpisniKontekst.
    void replacedKeyFileIsReadAgain()
    {
        const QString path = m_tmp.filePath("zamjena.p12");
        QFile::remove(path);
        QVERIFY(QFile::copy(m_pki.p12Moderni(), path));
        stanje().certifikat = path;
        stanje().lozinka = fiscaltest::Pki::lozinka();
        KreirajPotpisniKontekst();
        pripremiRacun(racun("27/POS1/1", 10, "05.03.2013T14:22:07"), tvrtka());
        PotpisiZahtjev();
        QCOMPARE(verify(sent(), "RacunZahtjev").code, 0);
        // The parsed request is freed before the next pripremiRacun builds another.
        OslobodiZahtjev();

        // another certificate under the same name
        QFile::remove(path);
        // The p12 is built in the PKI folder from the strani-server key and certificate, under the
        // same password.
        QVERIFY(fiscaltest::openssl(m_pki.dir, {"pkcs12", "-export", "-inkey", "strani-server.key", "-in",
                                                "strani-server.pem", "-out", path, "-passout",
                                                "pass:" + fiscaltest::Pki::lozinka()}));
        KreirajPotpisniKontekst();
        pripremiRacun(racun("27/POS1/1", 10, "05.03.2013T14:22:07"), tvrtka());
        PotpisiZahtjev();
        const fiscaltest::Rezultat der =
            fiscaltest::pokreni("openssl", {"x509", "-outform", "DER", "-in", m_pki.stranaServerCert()});
        QVERIFY(QString::fromLatin1(fiscaltest::procitaj(sent()))
                    .remove(QRegularExpression("\\s"))
                    .contains(QString::fromLatin1(der.out.toBase64())));
        QVERIFY(verify(sent(), "RacunZahtjev").code != 0); // not issued by the trusted CA
        OslobodiZahtjev();

        // and a wrong password is refused even right after a good one
        stanje().lozinka = QStringLiteral("kriva");
        // The wrong password must be refused even though the same path loaded a moment ago.
        QVERIFY_THROWS_EXCEPTION(TarvelError, KreirajPotpisniKontekst());
    }

    // XmlSec is shut down and started again mid-run, and signing still verifies. cleanupTestCase's
    // shutdown then pairs with this start.
    void restartAfterShutdown()
    {
        UgasiXmlSec();
        InicijalizirajXmlSec();
        stanje().certifikat = m_pki.p12Moderni();
        stanje().lozinka = fiscaltest::Pki::lozinka();
        KreirajPotpisniKontekst();
        pripremiRacun(racun("27/POS1/1", 10, "05.03.2013T14:22:07"), tvrtka());
        PotpisiZahtjev();
        QCOMPARE(verify(sent(), "RacunZahtjev").code, 0);
    }
};

QTEST_GUILESS_MAIN(TestPotpis)
#include "tst_potpis.moc"
