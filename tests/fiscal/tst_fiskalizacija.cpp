// FiskalizirajRacun and PrijaviProstor end to end: the data module's FISKAL and OPCI rows, the
// stand-in fiscal service, the files and the notices.
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/opci.h"
#include "data/store.h"
#include "data/tdm.h"
#include "fiscal/fiskalizacija.h"
#include "fiscal/fiskalnostanje.h"
#include "fiscal/potpis.h"
#include "fiscal/prijenos.h"
#include "fiscaltestutil.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::fiscal;
using tarvel::data::procitajOpci;
using tarvel::data::TableObject;
using tarvel::data::TDM;

namespace {

// Collects what fiscalization would show: notices, confirmations as JIR/ZKI/duration triples, and
// an ordered list of button and timer events. The initial flags match the idle screen, so tests
// can check that a run leaves it as it found it.
struct Prikaz : FiskalniPrikaz
{
    QStringList obavijesti;
    QStringList potvrde;
    QStringList dogadjaji;
    bool gumb = true;
    bool timer = true;
    bool kursor = false;
    bool labele = false;
    void napredak(bool v) override { labele = v; }
    void cekanje(bool v) override { kursor = v; }
    // Only disabling is logged. The final value of gumb tells whether the button was turned back
    // on.
    void gumbFiskaliziraj(bool v) override
    {
        gumb = v;
        if (!v)
            dogadjaji << "gumb iskljucen";
    }
    // Both directions are logged in order, and tests expect "timer stop" to be the first event of
    // a run.
    void statusniTimer(bool v) override
    {
        timer = v;
        dogadjaji << (v ? "timer" : "timer stop");
    }
    void obavijest(const QString& t) override { obavijesti << t; }
    // Three entries per confirmation, in call order.
    void potvrda(const QString& jir, const QString& zki, const QString& trajanje) override
    {
        potvrde << jir << zki << trajanje;
    }
};

} // namespace

class TestFiskalizacija : public QObject
{
    Q_OBJECT

    // short, because OPCI.IME_CERT holds at most 50 characters
    QTemporaryDir m_tmp{QDir::tempPath() + QStringLiteral("/tf-XXXXXX")};
    // Built once in initTestCase and shared by every test function.
    fiscaltest::Pki m_pki;
    // One server process for the whole class. init resets its mode before each test.
    fiscaltest::CisServer m_server;
    // Created in initTestCase with the test object as parent, so it is deleted along with it.
    TDM* m_tdm = nullptr;

    // Computes the ZKI independently: an RSA-SHA1 signature of the UTF-8 input made with the
    // signing key by openssl dgst, then the MD5 of the signature bytes as 32 lowercase hex digits.
    // RSA PKCS#1 v1.5 signing is deterministic, so equal input gives an equal code. The tests'
    // input is OIB 12345678901, then "05.03.2013 14:22:07", then 27, POS1, 1 and 125.00
    // concatenated.
    QString zkiOpenssl(const QString& input)
    {
        const fiscaltest::Rezultat r =
            fiscaltest::pokreni("openssl", {"dgst", "-sha1", "-sign", m_pki.kljuc()}, {}, input.toUtf8());
        return QString::fromLatin1(QCryptographicHash::hash(r.out, QCryptographicHash::Md5).toHex());
    }

    // Fills the single OPCI row and leaves the table open. With BR_RAC 28, invoice 27/POS1/1 goes
    // out as on time and 20/POS1/1 as a late delivery.
    void postaviOpci(const QString& oib, const QString& cert)
    {
        TableObject* o = m_tdm->OpcaTable;
        if (!o->active())
            o->open();
        o->first();
        if (o->isEmpty())
            o->append();
        else
            o->edit();
        o->setValue("NAZIV", "Test d.o.o.");
        o->setValue("OIB", oib);
        o->setValue("SKLAD", "POS1");
        o->setValue("NAPLUR", "1");
        o->setValue("U_PDV", "Da");
        o->setValue("BR_RAC", 28.0);
        o->setValue("IME_CERT", cert);
        o->post();
    }

    // Appends an invoice and leaves FISKAL on it.
    void noviRacun(const QString& brRac, double total = 125, const QString& jir = {})
    {
        TableObject* f = m_tdm->FiskalTable;
        if (!f->active())
            f->open();
        // One number, one invoice: this test's invoice takes the place of an earlier test's.
        data::execSql(m_tdm->connection(), "DELETE FROM FISKAL WHERE BR_RAC = ?", {brRac}).finish();
        // Re-reads the table after the SQL delete so the dataset no longer shows the removed row.
        f->refresh();
        f->append();
        f->setValue("OIB", "98765432106");
        f->setValue("OIB_OPER", "98765432106");
        // The issue time is fixed about three minutes before the fixed clock, which keeps DAT_VR
        // and DATSAT apart.
        f->setValue("DAT_VR", "05.03.2013T14:22:07");
        f->setValue("SLIJED", "N");
        f->setValue("BR_RAC", brRac);
        // The total is split at 25% VAT: 125 gives a base of 100 and VAT of 25.
        f->setValue("UKIZNOS", total);
        f->setValue("UKOSNOV1", total / 1.25);
        f->setValue("UKPDV1", total - total / 1.25);
        f->setValue("STPDV1", 25.0);
        f->setValue("NAC_PLAC", "G - Novčanice i kovanice");
        f->setValue("NAK_DOST", "Ne");
        // Lets a test start from an invoice whose JIR column already holds something, such as an
        // earlier error text.
        if (!jir.isEmpty())
            f->setValue("JIR", jir);
        f->post();
        // Leaves the cursor on the new row, which FiskalizirajRacun takes as the invoice to send.
        f->last();
    }

    // Points the production service, the test service and the network probe at cisHost, with the
    // PKI's CA as trusted CA. The 3000 ms timeout is set after procitaj because reading replaces
    // the whole settings object. It also makes the server's 10 s stalls fail quickly.
    void ini(const QString& cisHost)
    {
        fiscaltest::zapisi(Paths::settingsFile(),
                           QStringLiteral("[CIS]\nPRODUKCIJA=%1\nTEST=%1\nCA=%2\n[MREZA]\nPROBA=%1\n")
                               .arg(cisHost, m_pki.ca())
                               .toUtf8());
        postavke() = CisPostavke::procitaj();
        postavke().vremenskoOgranicenjeMs = 3000;
    }

    // Column of the current FISKAL row as text.
    QString red(const char* column) const { return m_tdm->FiskalTable->asString(QLatin1String(column)); }

private Q_SLOTS:
    // The PKI comes first because the server needs its files. The program folder and its
    // subfolders exist before the data module is created, and the clock is fixed so DATSAT is
    // always 14:25:01. The server is up before the first init reads its address.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_pki.napravi(m_tmp.filePath("pki")));
        const QString folder = m_tmp.filePath("prog");
        for (const char* sub : {"baze", "xml", "xml_in", "xml_out"})
            QVERIFY(QDir().mkpath(folder + "/" + sub));
        Paths::setProgramFolder(folder);
        Clock::setFixed(QDateTime(QDate(2013, 3, 5), QTime(14, 25, 1)));
        QVERIFY(m_server.start(m_tmp.filePath("cis"), m_pki.serverCert(), m_pki.serverKljuc(), m_pki.ca()));
        m_tdm = new TDM(this);
        m_tdm->create();
    }
    // Before each test function: settings pointing at the working server, the OPCI row with the
    // chain PKCS#12, fiscalization opened with that file and password, and a fixed JIR answer.
    // cleanup closes fiscalization, so tests that change any of this need no undo.
    void init()
    {
        ini(m_server.address());
        postaviOpci("12345678901", m_pki.p12Lanac());
        otvoriFiskalizaciju(m_pki.p12Lanac(), fiscaltest::Pki::lozinka());
        m_server.setMode({{"mode", "jir"}, {"jir", "a1b2c3d4-0000-4000-8000-000000000001"}});
    }
    void cleanup() { zatvoriFiskalizaciju(); }
    void cleanupTestCase()
    {
        m_server.stop();
        Clock::setFixed({});
    }

    // Checks the successful path from several sides: the row's columns, the ZKI matched against
    // openssl, the confirmation triple, jir.txt ending in CRLF, a finished state, a display
    // restored to idle, and a protective code cleared after the run.
    void latestInvoiceGetsJir()
    {
        noviRacun("27/POS1/1");
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(p.obavijesti, QStringList());
        QCOMPARE(red("JIR"), QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001"));
        QCOMPARE(red("CIS_PORUKA"), QStringLiteral("Fiskalizacija provedena"));
        QCOMPARE(red("NAK_DOST"), QStringLiteral("Ne"));
        QCOMPARE(red("DATSAT"), QStringLiteral("05.03.2013T14:25:01"));
        QCOMPARE(red("UUID").size(), 36);
        const QString zki = zkiOpenssl("1234567890105.03.2013 14:22:0727POS11125.00");
        QCOMPARE(red("ZAST_KOD"), zki);
        QCOMPARE(p.potvrde.size(), 3);
        QCOMPARE(p.potvrde.at(0), red("JIR"));
        QCOMPARE(p.potvrde.at(1), zki);
        QVERIFY(QRegularExpression("^Trajanje: (0|[1-9][0-9]*) msec$").match(p.potvrde.at(2)).hasMatch());
        QCOMPARE(fiscaltest::procitaj(Paths::file("jir.txt")),
                 QByteArray("a1b2c3d4-0000-4000-8000-000000000001\r\n"));
        QVERIFY(stanje().zavrseno);
        QVERIFY(p.gumb && p.timer && !p.kursor && !p.labele);
        QCOMPARE(p.dogadjaji.first(), QStringLiteral("timer stop"));
        QVERIFY(p.dogadjaji.contains("gumb iskljucen"));
        QVERIFY(stanje().ZastitniKod.isEmpty());

        // On the server side, the client certificate was verified, the production path was used,
        // and the request's IdPoruke equals the stored UUID. The posted request carries one
        // X509Certificate element while buffer.txt holds two.
        const QJsonObject entry = m_server.log().last();
        QVERIFY(entry["verified"].toBool());
        QCOMPARE(entry["path"].toString(), "/FiskalizacijaService");
        const QByteArray posted = m_server.request(entry["n"].toInt());
        QVERIFY(posted.contains("<tns:NakDost>false</tns:NakDost>"));
        QVERIFY(posted.contains(("<tns:IdPoruke>" + red("UUID") + "</tns:IdPoruke>").toUtf8()));
        QCOMPARE(posted.count("<X509Certificate>"), 1);
        QCOMPARE(fiscaltest::procitaj(Paths::file("buffer.txt")).count("<X509Certificate>"), 2);
        // Request and answer files are named after the invoice number with '/' replaced by '-'.
        QVERIFY(QFile::exists(Paths::file("xml_out/27-POS1-1.xml")));
        QVERIFY(QFile::exists(Paths::file("xml_in/27-POS1-1.xml")));

        // a second run sends nothing and changes nothing
        const qsizetype sent = m_server.log().size();
        const QString uuid = red("UUID");
        Prikaz q;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, q);
        QCOMPARE(q.obavijesti, QStringList{"Račun je već fiskaliziran!"});
        QCOMPARE(m_server.log().size(), sent);
        QCOMPARE(red("UUID"), uuid);
        QVERIFY(q.potvrde.isEmpty());
        QVERIFY(stanje().zavrseno && q.timer && q.gumb);
    }

    // An invoice number below the OPCI counter is flagged as a late delivery, both in the row and
    // in the request.
    void olderInvoiceIsLateDelivery()
    {
        noviRacun("20/POS1/1");
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(red("NAK_DOST"), QStringLiteral("Da"));
        QVERIFY(
            m_server.request(m_server.log().last()["n"].toInt()).contains("<tns:NakDost>true</tns:NakDost>"));
        QCOMPARE(red("CIS_PORUKA"), QStringLiteral("Fiskalizacija provedena"));
    }

    // A JIR column holding an error text does not count as fiscalized: exactly one new request
    // goes out, and the JIR is replaced.
    void earlierErrorIsSentAgain()
    {
        noviRacun("27/POS1/1", 50, "Greška: staro");
        const qsizetype sent = m_server.log().size();
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(m_server.log().size(), sent + 1);
        QCOMPARE(red("JIR"), QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001"));
    }

    // The error message is longer than 60 characters. CIS_PORUKA keeps its first 60 characters
    // with the "Greška: " prefix, while the notice and jir.txt carry it whole. UUID, ZKI and
    // DATSAT are stored even without a JIR.
    void errorAnswerStoredAndCut()
    {
        const QString poruka =
            "Neispravan potpis poruke, certifikat nije izdan od strane FINA-e ili je istekao";
        m_server.setMode({{"mode", "greska"}, {"poruka", poruka}});
        noviRacun("27/POS1/1");
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(red("JIR"), QString());
        QCOMPARE(red("CIS_PORUKA"), ("Greška: " + poruka).left(60));
        QCOMPARE(red("UUID").size(), 36);
        QCOMPARE(red("ZAST_KOD").size(), 32);
        QCOMPARE(red("DATSAT"), QStringLiteral("05.03.2013T14:25:01"));
        QCOMPARE(p.obavijesti, QStringList{"XML računa poslan u CIS PU. Rezultat: \n\nGreška: " + poruka});
        QCOMPARE(QString::fromUtf8(fiscaltest::procitaj(Paths::file("jir.txt"))),
                 "Greška: " + poruka + "\r\n");
        QVERIFY(p.potvrde.isEmpty());
    }

    void unreachableKeepsCode_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("refused") << "refused";
        QTest::newRow("no answer") << "hang";
        QTest::newRow("not xml") << "notxml";
    }
    // For "refused", listening on a free port and then closing it yields a port where connections
    // are refused. "hang" and "notxml" make the server wait 10 s, longer than the 3 s timeout. In
    // every case the row keeps the ZKI, UUID and DATSAT without a JIR, and the notice shows the
    // ZKI so the invoice can still be printed.
    void unreachableKeepsCode()
    {
        QFETCH(QString, how);
        if (how == "refused") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            ini(QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()));
            probe.close();
        } else {
            m_server.setMode({{"mode", how}, {"seconds", 10}});
        }
        noviRacun("27/POS1/1");
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(red("JIR"), QString());
        QCOMPARE(red("CIS_PORUKA"), QStringLiteral("Greška u kominikaciji sa CIS-om"));
        const QString zki = zkiOpenssl("1234567890105.03.2013 14:22:0727POS11125.00");
        QCOMPARE(red("ZAST_KOD"), zki);
        QCOMPARE(red("UUID").size(), 36);
        QCOMPARE(red("DATSAT"), QStringLiteral("05.03.2013T14:25:01"));
        QCOMPARE(
            p.obavijesti,
            QStringList{
                "Račun nije fiskaliziran, ali ga možete ispisati. Pokušajte ga fiskalizirati kasnije.\n\n"
                "ZKI generiran :\n\n" +
                zki + "\n\n"});
        QVERIFY(stanje().zavrseno && p.gumb && p.timer && !p.kursor);
        QVERIFY(stanje().ZastitniKod.isEmpty());
    }

    // Fiscalization is closed first because init opened it with a certificate. Without one, no key
    // loads, nothing is sent and no ZKI is stored.
    void noCertificate()
    {
        zatvoriFiskalizaciju();
        postaviOpci("12345678901", QString());
        otvoriFiskalizaciju(QString(), QString());
        QVERIFY(!stanje().KljucZKI);
        noviRacun("27/POS1/1");
        const qsizetype sent = m_server.log().size();
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(m_server.log().size(), sent);
        QCOMPARE(red("CIS_PORUKA"), QStringLiteral("Greška u kominikaciji sa CIS-om"));
        QCOMPARE(red("ZAST_KOD"), QString());
        QCOMPARE(p.obavijesti,
                 QStringList{"Račun nije fiskaliziran. Greška u komunikaciji sa serverom ili certifikatom. "
                             "\n\nGreška - Ne mogu učitati privatni ključ: certifikat nije upisan u opće "
                             "podatke"});
        QCOMPARE(QString::fromUtf8(fiscaltest::procitaj(Paths::file("jir.txt"))),
                 QStringLiteral("Greška - Ne mogu učitati privatni ključ: certifikat nije upisan u opće "
                                "podatke\r\n"));
    }

    // The book opened while the certificate file was away: the key for the protective code did not
    // load. Once the file is back, the fiscalization loads it again; no request leaves without a code.
    void keyMissingWhenTheBookOpenedIsLoadedAgain()
    {
        zatvoriFiskalizaciju();
        const QString cert = m_tmp.filePath("k.p12");
        // QFile::copy does not overwrite an existing file, so any copy left behind is removed
        // first.
        QFile::remove(cert);
        postaviOpci("12345678901", cert);
        otvoriFiskalizaciju(cert, fiscaltest::Pki::lozinka());
        QVERIFY(!stanje().KljucZKI);
        QVERIFY(QFile::copy(m_pki.p12Lanac(), cert));
        noviRacun("27/POS1/1");
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        const QString zki = zkiOpenssl("1234567890105.03.2013 14:22:0727POS11125.00");
        QCOMPARE(red("ZAST_KOD"), zki);
        QCOMPARE(red("CIS_PORUKA"), QStringLiteral("Fiskalizacija provedena"));
        QCOMPARE(p.potvrde.value(1), zki);
        const QByteArray posted = m_server.request(m_server.log().last()["n"].toInt());
        QVERIFY(posted.contains("<tns:ZastKod>" + zki.toLatin1() + "</tns:ZastKod>"));
        // Removed again so the next run starts without the file.
        QFile::remove(cert);
    }

    // A certificate that cannot be used: nothing is sent, the invoice stays unfiscalized and the
    // notice says why.
    void unusableCertificateNamesTheCause_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing file") << "nema.p12" << fiscaltest::Pki::lozinka() << "datoteka ne postoji";
        QTest::newRow("wrong password") << "lanac.p12"
                                        << "kriva"
                                        << "pogrešna lozinka";
        QTest::newRow("not PKCS#12") << "potpis.pem" << fiscaltest::Pki::lozinka() << "datoteka nije PKCS#12";
    }
    // Each unusable file or password stops the run before any request. The notice and jir.txt both
    // carry the same cause text.
    void unusableCertificateNamesTheCause()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, cause);
        zatvoriFiskalizaciju();
        const QString cert = m_pki.dir + "/" + file;
        postaviOpci("12345678901", cert);
        otvoriFiskalizaciju(cert, password);
        noviRacun("27/POS1/1");
        const qsizetype sent = m_server.log().size();
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(m_server.log().size(), sent);
        QCOMPARE(red("JIR"), QString());
        QCOMPARE(red("ZAST_KOD"), QString());
        QCOMPARE(red("CIS_PORUKA"), QStringLiteral("Greška u kominikaciji sa CIS-om"));
        const QString detail = "Greška - Ne mogu učitati privatni ključ: " + cause;
        QCOMPARE(p.obavijesti,
                 QStringList{"Račun nije fiskaliziran. Greška u komunikaciji sa serverom ili certifikatom. "
                             "\n\n" +
                             detail});
        QCOMPARE(QString::fromUtf8(fiscaltest::procitaj(Paths::file("jir.txt"))), detail + "\r\n");
    }

    // With MaticniOIB as the company OIB, the request goes to the test service path.
    void makerOibUsesTestService()
    {
        postaviOpci(MaticniOIB, m_pki.p12Moderni());
        noviRacun("27/POS1/1");
        Prikaz p;
        FiskalizirajRacun(*m_tdm, m_tdm->FiskalTable, p);
        QCOMPARE(m_server.log().last()["path"].toString(), "/FiskalizacijaServiceTest");
        QCOMPARE(red("CIS_PORUKA"), QStringLiteral("Fiskalizacija provedena"));
    }

    // Returns the index of the first required field that is empty or only blanks, or -1. Trace:
    // blank radnoVrijeme gives 6, an empty ulica then wins with 1, and a blank oib with 0. Field 4
    // is empty from the start, yet -1 is returned, so it is not required.
    void requiredPremisesFields()
    {
        ProstorPodaci p{"12345678901", "POS1",   "Ulica", "1",          "",    "10000",
                        "Zagreb",      "Zagreb", "0-24",  "05.03.2013", false, "x"};
        QCOMPARE(prvoPraznoObaveznoPolje(p), -1);
        p.radnoVrijeme = "  ";
        QCOMPARE(prvoPraznoObaveznoPolje(p), 6);
        p.ulica = "";
        QCOMPARE(prvoPraznoObaveznoPolje(p), 1);
        p.oib = " ";
        QCOMPARE(prvoPraznoObaveznoPolje(p), 0);
    }

    void premisesRegistration_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("probeUp");
        QTest::addColumn<QString>("result");
        QTest::newRow("registered") << "prostor" << true << "Poslovni prostor prijavljen";
        QTest::newRow("rejected, probe down") << "prostor-greska" << false << "Greška: Neispravan prostor";
    }
    // When the probe points at a closed port, registration still goes ahead, with a connection
    // notice first. The true flag in ProstorPodaci shows up as OznakaZatvaranja Z, and the empty
    // house-number suffix leaves KucniBrojDodatak out. No ZKI key stays loaded afterwards.
    void premisesRegistration()
    {
        QFETCH(QString, mode);
        QFETCH(bool, probeUp);
        QFETCH(QString, result);
        zatvoriFiskalizaciju();
        QTcpServer probe;
        if (!probeUp) {
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            postavke().proba = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
        }
        m_server.setMode({{"mode", mode}});
        ProstorPodaci p{"12345678901", "POS1",   "Šetalište", "1",          "",   "10000",
                        "Zagreb",      "Zagreb", "0-24",      "05.03.2013", true, m_pki.p12Legacy()};
        Prikaz prikaz;
        QCOMPARE(PrijaviProstor(p, fiscaltest::Pki::lozinka(), prikaz), result);
        QStringList expected;
        if (!probeUp)
            expected << "S Internet vezom nešto nije u radu. Ispravite grešku i pokušajte kasnije.";
        expected << "XML poslan u CIS PU. Rezultat: \n\n" + result;
        QCOMPARE(prikaz.obavijesti, expected);
        const QJsonObject entry = m_server.log().last();
        QVERIFY(entry["verified"].toBool());
        QCOMPARE(entry["kind"].toString(), "PoslovniProstorZahtjev");
        const QByteArray posted = m_server.request(entry["n"].toInt());
        QVERIFY(posted.contains("<tns:OznakaZatvaranja>Z</tns:OznakaZatvaranja>"));
        QVERIFY(!posted.contains("KucniBrojDodatak"));
        QCOMPARE(QString::fromUtf8(fiscaltest::procitaj(Paths::file("jir.txt"))), result + "\r\n");
        QVERIFY(QFile::exists(Paths::file("xml_in/Prostor_05.03.2013.xml")));
        QVERIFY(!prikaz.kursor);
        QVERIFY(!stanje().KljucZKI);
    }

    // Builds the premises data from the stored OPCI row with the closing flag off. datumPocetka
    // comes from the fixed clock. The street is trimmed in the request file, and Đ, Š and & are
    // written as &#272;, &#352; and &amp;.
    void premisesFromStoredCompany()
    {
        zatvoriFiskalizaciju();
        QCOMPARE(QString::fromLatin1(MaticniOIB), QString::fromLatin1(TDM::MaticniOIB));
        TableObject* o = m_tdm->OpcaTable;
        o->edit();
        o->setValue("OIB", MaticniOIB);
        o->setValue("ULICA", " Ulica Đure & Šime ");
        o->setValue("K_BR", "12");
        o->setValue("K_BR_D", "b");
        o->setValue("PTT", "31000");
        o->setValue("MJESTO", "Osijek");
        o->setValue("OPCINA", "Osijek");
        o->setValue("RAD_VR", "Pon-Sub 7-21");
        o->setValue("IME_CERT", m_pki.p12Moderni());
        o->post();
        m_server.setMode({{"mode", "prostor"}});
        const ProstorPodaci p = prostorIz(procitajOpci(*m_tdm), false);
        QCOMPARE(prvoPraznoObaveznoPolje(p), -1);
        QCOMPARE(p.datumPocetka, QStringLiteral("05.03.2013"));
        Prikaz prikaz;
        QCOMPARE(PrijaviProstor(p, fiscaltest::Pki::lozinka(), prikaz),
                 QStringLiteral("Poslovni prostor prijavljen"));
        const QJsonObject entry = m_server.log().last();
        QCOMPARE(entry["path"].toString(), "/FiskalizacijaServiceTest");
        QVERIFY(entry["verified"].toBool());
        const QByteArray file = fiscaltest::procitaj(datotekaZahtjeva());
        QVERIFY(file.contains("<tns:Ulica>Ulica &#272;ure &amp; &#352;ime</tns:Ulica>"));
        QVERIFY(file.contains("<tns:KucniBrojDodatak>b</tns:KucniBrojDodatak>"));
        QVERIFY(!file.contains("OznakaZatvaranja"));
    }

    // A wrong password throws TarvelError before anything is sent. The cause still goes to
    // jir.txt, and the wait cursor is not left on.
    void premisesWithBadPassword()
    {
        zatvoriFiskalizaciju();
        ProstorPodaci p{"12345678901", "POS1",   "Ulica", "1",          "",    "10000",
                        "Zagreb",      "Zagreb", "0-24",  "05.03.2013", false, m_pki.p12Moderni()};
        Prikaz prikaz;
        const qsizetype sent = m_server.log().size();
        QVERIFY_THROWS_EXCEPTION(TarvelError, PrijaviProstor(p, "kriva", prikaz));
        QCOMPARE(m_server.log().size(), sent);
        QCOMPARE(QString::fromUtf8(fiscaltest::procitaj(Paths::file("jir.txt"))),
                 QStringLiteral("Greška - Ne mogu učitati privatni ključ: pogrešna lozinka\r\n"));
        QVERIFY(!prikaz.kursor);
    }
};

QTEST_GUILESS_MAIN(TestFiskalizacija)
#include "tst_fiskalizacija.moc"
