// The e-invoice writer against the official rules (UBL 2.1 schemas, EN 16931, the Croatian rules):
// every document the table writes is checked by the validation kit in one run.
#include "core/errors.h"
#include "eracun/brojeracuna.h"
#include "eracun/eracun.h"
#include "eracun/izlaz.h"
#include "eracun/kpd.h"
#include "eracuntest.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvel;
using namespace tarvel::eracun;
using eracuntest::xpath;

// Lets Dokument be a QTest data column; dokumenti and prepreke fetch it by value.
Q_DECLARE_METATYPE(tarvel::eracun::Dokument)

namespace {

// Upper- and lower-case Croatian letters plus the five XML special characters, appended to free
// text to prove the writer escapes markup and keeps UTF-8.
const QString Specijalni = QStringLiteral("Čćžšđ ČĆŽŠĐ & < > \" '");

// The base rounds quantity × price to cents, and VAT rounds base × rate percent to cents. For
// example, 3 × 19.99 gives 59.97; then 59.97 × 5 = 299.85 rounds to 300, which is 3.00. The
// default KPD 26.20.11 is on the code list.
Stavka stavka(const QString& naziv, double kolicina, double cijena, double stopa,
              const QString& kpd = QStringLiteral("26.20.11"))
{
    Stavka s;
    s.naziv = naziv;
    s.kolicina = kolicina;
    s.jedinica = QStringLiteral("kom");
    s.cijena = cijena;
    s.osnovica = std::round(kolicina * cijena * 100) / 100;
    s.stopa = stopa;
    s.pdv = std::round(s.osnovica * stopa) / 100;
    s.kpd = kpd;
    return s;
}

// One unit at rate 0 with the given VAT category and exemption reason and KPD 85.59.09; prepreke
// requires both the category and a non-blank reason on such a line.
Stavka oslobodjena(const QString& naziv, double iznos, const QString& kategorija, const QString& razlog)
{
    Stavka s = stavka(naziv, 1, iznos, 0, QStringLiteral("85.59.09"));
    s.kategorija = kategorija;
    s.razlog = razlog;
    return s;
}

// An invoice from one VAT-registered business to another, paid by transfer.
Dokument osnovni()
{
    // One line: 2 × 612.5 = 1225.00 at 25 % gives 306.25 VAT and 1531.25 payable.
    Dokument d;
    d.brRac = QStringLiteral("17/POSL1/3 2026");
    d.datum = QDate(2026, 3, 16);
    d.vrijeme = QTime(9, 41, 5);
    d.dospijece = QDate(2026, 4, 15);
    d.prodavatelj = {QStringLiteral("Prodavatelj d.o.o."),
                     QStringLiteral("Ilica 1"),
                     QStringLiteral("10000"),
                     QStringLiteral("Zagreb"),
                     QStringLiteral("HR"),
                     QStringLiteral("12345678903"),
                     QStringLiteral("ured@prodavatelj.hr"),
                     QStringLiteral("01 2345 678")};
    // The IBAN is written with spaces; the document is expected to carry it as
    // HR1210010051863000160, with the spaces removed.
    d.iban = QStringLiteral("HR12 1001 0051 8630 0016 0");
    d.poslovnaGodina = 2026;
    d.kupac = {QStringLiteral("Kupac d.d."),
               QStringLiteral("Korzo 2"),
               QStringLiteral("51000"),
               QStringLiteral("Rijeka"),
               QStringLiteral("HR"),
               QStringLiteral("98765432106"),
               {},
               {}};
    d.operaterNaziv = QStringLiteral("Ana Anić");
    // The operator OIB is checked by prepreke; changing its last digit to 2 makes it fail.
    d.operaterOib = QStringLiteral("55555555551");
    d.stavke << stavka(QStringLiteral("Prijenosno računalo"), 2, 612.5, 25);
    return d;
}

Dokument petStavki()
{
    Dokument d = osnovni();
    // Rates 25, 5, 13, E-exempt and 25 on one invoice; the comment on its test row traces the
    // totals.
    d.stavke = {stavka(QStringLiteral("Računalo"), 1, 1000, 25),
                stavka(QStringLiteral("Knjiga"), 3, 19.99, 5, QStringLiteral("58.11.11")),
                stavka(QStringLiteral("Smještaj"), 2, 80.4, 13, QStringLiteral("55.10.00")),
                oslobodjena(QStringLiteral("Tečaj"), 300, QStringLiteral("E"),
                            QStringLiteral("Oslobođeno PDV-a prema čl. 39. st. 1. t. j) Zakona o PDV-u")),
                stavka(QStringLiteral("Miš"), 7, 12.35, 25)};
    return d;
}

// Turns an invoice into a credit note for it. The original number and date become the cancelled
// reference and a new number and date are set. Each line's base and VAT change sign while quantity
// and price stay. The first line's name gets a "Storno - " prefix unless there are no lines.
Dokument storno(Dokument d)
{
    d.vrsta = Vrsta::Odobrenje;
    d.storniraniBrRac = d.brRac;
    d.storniraniDatum = d.datum;
    d.brRac = QStringLiteral("18/POSL1/3 2026");
    d.datum = QDate(2026, 3, 20);
    d.vrijeme = QTime(14, 30, 0);
    for (Stavka& s : d.stavke) {
        s.osnovica = -s.osnovica;
        s.pdv = -s.pdv;
    }
    if (!d.stavke.isEmpty())
        d.stavke[0].naziv = QStringLiteral("Storno - ") + d.stavke[0].naziv;
    return d;
}

// Repeats the pattern until it has at least n characters, then cuts to exactly n. For example,
// "Čakovec " (8 characters) for 50 takes 7 copies, 56 characters, and keeps 50. The pattern must
// not be empty, or the loop never ends.
QString nDuljine(const QString& uzorak, int n)
{
    QString s;
    while (s.size() < n)
        s += uzorak;
    return s.left(n);
}

} // namespace

class TestERacun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths written by dokumenti, in order; pravilaPrihvacajuSve reads them, which relies on
    // QtTest running slots in declaration order.
    QStringList m_napisani;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void dokumenti_data();
    void dokumenti();
    // After dokumenti(): all of its documents in one run of the official rules.
    void pravilaPrihvacajuSve();

    void brojIDatoteka_data();
    void brojIDatoteka();

    void prepreke_data();
    void prepreke();
    void odbijeniNeZapisujuNista();
    void izlazZamjenjujeCijeluDatoteku();
    void kpdPopis();
};

void TestERacun::dokumenti_data()
{
    QTest::addColumn<Dokument>("d");
    QTest::addColumn<QString>("korijen");
    QTest::addColumn<QString>("ukupno");
    QTest::addColumn<QString>("pdv");

    // Expected payable and VAT amounts are compared as the XML text: two decimals with a point.
    QTest::newRow("jedna stavka 25 %") << osnovni() << "Invoice"
                                       << "1531.25"
                                       << "306.25";
    // 1000 + 59.97 + 160.80 + 300 + 86.45; VAT 250 + 3.00 + 20.90 + 0 + 21.61
    QTest::newRow("pet stavki 25/5/13/E/25") << petStavki() << "Invoice"
                                             << "1902.73"
                                             << "295.51";
    {
        // 0.01 at 25 % is 0.0025, which rounds to 0.00 VAT; payable 0.01.
        Dokument d = osnovni();
        d.stavke = {stavka(QStringLiteral("Čavao"), 1, 0.01, 25)};
        QTest::newRow("0,01") << d << "Invoice"
                              << "0.01"
                              << "0.00";
    }
    {
        Dokument d = osnovni();
        // 99999999.99 at 25 % is 2499999999.75 cents, which rounds to 25000000.00 VAT; payable
        // 124999999.99.
        d.stavke = {stavka(QStringLiteral("Zgrada"), 1, 99999999.99, 25)};
        QTest::newRow("99.999.999,99") << d << "Invoice"
                                       << "124999999.99"
                                       << "25000000.00";
    }
    {
        Dokument d = petStavki();
        for (Strana* s : {&d.prodavatelj, &d.kupac}) {
            s->naziv += Specijalni;
            s->ulica += Specijalni;
            s->mjesto += Specijalni;
        }
        d.kupac.email = QStringLiteral("kupac&<>\"'@primjer.hr");
        d.operaterNaziv += Specijalni;
        d.napomene << Specijalni;
        for (Stavka& s : d.stavke) {
            s.naziv += Specijalni;
            // Only the exempt line has a reason, so only it is extended; an empty reason stays
            // empty.
            s.razlog += s.razlog.isEmpty() ? QString() : Specijalni;
            // A unit outside ASCII on every line.
            s.jedinica = QStringLiteral("m²");
        }
        QTest::newRow("hrvatska slova i & < > \" '") << d << "Invoice"
                                                     << "1902.73"
                                                     << "295.51";
    }
    {
        // The widest texts the program stores: party name 100, company name 60, street 50, line 100.
        Dokument d = petStavki();
        d.prodavatelj.naziv = nDuljine(QStringLiteral("Đurđevac obrt "), 60);
        d.prodavatelj.ulica = nDuljine(QStringLiteral("Ulica žrtava "), 50);
        d.prodavatelj.mjesto = nDuljine(QStringLiteral("Čakovec "), 50);
        d.kupac.naziv = nDuljine(QStringLiteral("Šibenska tvornica "), 100);
        d.kupac.ulica = nDuljine(QStringLiteral("Ćićarijska "), 40);
        d.kupac.mjesto = nDuljine(QStringLiteral("Županja "), 34);
        for (Stavka& s : d.stavke)
            s.naziv = nDuljine(QStringLiteral("Opis stavke čćžšđ "), 100);
        d.brRac = QStringLiteral("999999/POSLOVNI/99999 2026");
        QTest::newRow("najdulji nazivi") << d << "Invoice"
                                         << "1902.73"
                                         << "295.51";
    }
    {
        Dokument d = osnovni();
        // A line of −1 × 100 subtracts 100 base and 25 VAT: 1225 − 100 = 1125 base, 306.25 − 25 =
        // 281.25 VAT, 1406.25 payable.
        d.stavke << stavka(QStringLiteral("Popust"), -1, 100, 25);
        QTest::newRow("stavka s negativnim iznosom") << d << "Invoice"
                                                     << "1406.25"
                                                     << "281.25";
    }
    {
        Dokument d = osnovni();
        // The AE line adds 5000 base with no VAT, so payable becomes 6531.25 while VAT stays
        // 306.25.
        d.stavke << oslobodjena(QStringLiteral("Građevinski radovi"), 5000, QStringLiteral("AE"),
                                QStringLiteral("Prijenos porezne obveze, čl. 75. st. 3. Zakona o PDV-u"));
        QTest::newRow("prijenos porezne obveze") << d << "Invoice"
                                                 << "6531.25"
                                                 << "306.25";
    }
    {
        // From 2027 a company outside the VAT system issues e-invoices too: every line outside VAT.
        Dokument d = osnovni();
        d.datum = QDate(2027, 2, 1);
        d.dospijece = QDate(2027, 3, 1);
        d.brRac = QStringLiteral("3/POSL1/1 2027");
        d.prodavateljUPdv = false;
        d.razlogIzvanPdv = QStringLiteral("Obveznik nije u sustavu PDV-a po čl. 90. st. 1. Zakona o PDV-u");
        // 4 × 50 at rate 0 gives 200.00 payable and no VAT; dokumenti also reads this reason back
        // from the first line.
        d.stavke = {stavka(QStringLiteral("Savjetovanje"), 4, 50, 0, QStringLiteral("70.20.11"))};
        QTest::newRow("izvan sustava PDV-a") << d << "Invoice"
                                             << "200.00"
                                             << "0.00";
    }
    {
        // The reason is the user's own text from the company screen: markup in it stays text.
        Dokument d = osnovni();
        d.datum = QDate(2027, 2, 1);
        d.dospijece = QDate(2027, 3, 1);
        d.brRac = QStringLiteral("4/POSL1/1 2027");
        d.prodavateljUPdv = false;
        // Markup, the CDATA end sequence and an already escaped entity. dokumenti expects the
        // reason to read back unchanged, so "&amp;" must come back as those five characters, not
        // as "&".
        d.razlogIzvanPdv = QStringLiteral("Nije u sustavu <PDV-a> & \"čl. 90.\" ]]> 'st. 1.' &amp;");
        d.stavke = {stavka(QStringLiteral("Savjetovanje"), 4, 50, 0, QStringLiteral("70.20.11"))};
        QTest::newRow("izvan sustava PDV-a, razlog s oznakama") << d << "Invoice"
                                                                << "200.00"
                                                                << "0.00";
    }
    {
        Dokument d = osnovni();
        d.isporuka = QDate(2026, 3, 14);
        // 1.5 hours at 40 gives 60 base, 15 VAT and 75 payable.
        d.stavke = {stavka(QStringLiteral("Usluga"), 1.5, 40, 25)};
        d.stavke[0].jedinica = QStringLiteral("sat");
        QTest::newRow("datum isporuke, sati") << d << "Invoice"
                                              << "75.00"
                                              << "15.00";
    }
    // Credit notes expect the same positive totals as the invoice they cancel, even though storno
    // negated every line.
    QTest::newRow("storno jedne stavke") << storno(osnovni()) << "CreditNote"
                                         << "1531.25"
                                         << "306.25";
    QTest::newRow("storno pet stavki") << storno(petStavki()) << "CreditNote"
                                       << "1902.73"
                                       << "295.51";
    {
        // A paper invoice of 2025 cancelled in 2026 for a customer who receives e-invoices: no KPD then.
        Dokument d = storno(osnovni());
        // The cancelled original is from 2025. Every KPD is cleared, and the row still expects no
        // obstacle for this credit note.
        d.storniraniBrRac = QStringLiteral("912/POSL1/3 2025");
        d.storniraniDatum = QDate(2025, 12, 30);
        for (Stavka& s : d.stavke)
            s.kpd.clear();
        QTest::newRow("storno računa iz 2025. bez KPD") << d << "CreditNote"
                                                        << "1531.25"
                                                        << "306.25";
    }
}

void TestERacun::dokumenti()
{
    QFETCH(Dokument, d);
    QFETCH(QString, korijen);
    QFETCH(QString, ukupno);
    QFETCH(QString, pdv);

    // No obstacle may be reported; if one is, the list is printed. The XML's fixed points are then
    // read back by XPath with cbc and cac bound.
    QVERIFY2(tarvel::eracun::prepreke(d).isEmpty(), qPrintable(tarvel::eracun::prepreke(d).join('\n')));
    const QByteArray xml = napisiERacun(d);
    QCOMPARE(xpath(xml, "local-name(/*)"), korijen);
    // cbc:ID is brojERacuna of the number, which drops the year part, as brojIDatoteka shows.
    QCOMPARE(xpath(xml, "/*/cbc:ID"), brojERacuna(d.brRac));
    QCOMPARE(xpath(xml, "/*/cbc:IssueDate"), d.datum.toString(Qt::ISODate));
    QCOMPARE(xpath(xml, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), ukupno);
    if (!d.prodavateljUPdv) // the reason reads back as the text the user wrote
        QCOMPARE(
            xpath(xml, "/*/cac:InvoiceLine[1]/cac:Item/cac:ClassifiedTaxCategory/cbc:TaxExemptionReason"),
            d.razlogIzvanPdv);
    QCOMPARE(xpath(xml, "/*/cac:TaxTotal/cbc:TaxAmount"), pdv);
    // The registration name is expected to be the customer name trimmed.
    QCOMPARE(xpath(xml, "/*/cac:AccountingCustomerParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName"),
             d.kupac.naziv.trimmed());
    // Only invoices carry payment means: the IBAN without spaces and a reference beginning "HR01
    // ". Credit notes instead reference the cancelled document's number and date.
    if (korijen == QLatin1String("Invoice")) {
        QCOMPARE(xpath(xml, "/*/cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID"),
                 QStringLiteral("HR1210010051863000160"));
        QVERIFY(xpath(xml, "/*/cac:PaymentMeans/cbc:PaymentID").startsWith(QLatin1String("HR01 ")));
    } else {
        QCOMPARE(xpath(xml, "/*/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"),
                 brojERacuna(d.storniraniBrRac));
        QCOMPARE(xpath(xml, "/*/cac:BillingReference/cac:InvoiceDocumentReference/cbc:IssueDate"),
                 d.storniraniDatum.toString(Qt::ISODate));
    }

    // Files are named 01.xml, 02.xml and so on, in the order the rows run, zero-padded to two
    // digits.
    const QString ime = QStringLiteral("%1.xml").arg(m_napisani.size() + 1, 2, 10, QLatin1Char('0'));
    QFile f(m_dir.filePath(ime));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();
    m_napisani << f.fileName();
}

void TestERacun::pravilaPrihvacajuSve()
{
    // Fails if dokumenti wrote nothing, as when this slot runs alone. Otherwise, one run of
    // validate-eracun over all the files must report no objection.
    QVERIFY(!m_napisani.isEmpty());
    const QString prigovori = eracuntest::prigovoriPravila(m_napisani);
    QVERIFY2(prigovori.isEmpty(), qPrintable(prigovori));
}

void TestERacun::brojIDatoteka_data()
{
    QTest::addColumn<QString>("brRac");
    QTest::addColumn<QDate>("datum");
    QTest::addColumn<QString>("broj");
    QTest::addColumn<QString>("datoteka");

    const QDate d(2026, 3, 16);
    // "bez godine" takes the year of datum for the file name. "razmaci" shows spaces removed
    // around and inside parts, so "POSL 1" becomes "POSL1". ":" and "*" become "-" like "/", so
    // "5/A:B*C/1" gives 5-A-B-C-1-2026.xml.
    QTest::newRow("s godinom") << "17/POSL1/3 2026" << d << "17/POSL1/3"
                               << "17-POSL1-3-2026.xml";
    QTest::newRow("bez godine") << "17/POSL1/3" << d << "17/POSL1/3"
                                << "17-POSL1-3-2026.xml";
    QTest::newRow("razmaci oko dijelova") << "  17/POSL 1/3   2026 " << d << "17/POSL1/3"
                                          << "17-POSL1-3-2026.xml";
    QTest::newRow("znakovi koje datoteka ne trpi") << "5/A:B*C/1 2026" << d << "5/A:B*C/1"
                                                   << "5-A-B-C-1-2026.xml";
}

void TestERacun::brojIDatoteka()
{
    QFETCH(QString, brRac);
    QFETCH(QDate, datum);
    QFETCH(QString, broj);
    QFETCH(QString, datoteka);
    QCOMPARE(brojERacuna(brRac), broj);
    QCOMPARE(datotekaERacuna(brRac, datum), datoteka);
}

void TestERacun::prepreke_data()
{
    QTest::addColumn<Dokument>("d");
    QTest::addColumn<QString>("uzrok");

    // Lines are numbered from 1 in the messages, so stavke[2] is reported as Stavka 3.
    Dokument d = petStavki();
    d.stavke[2].kpd.clear();
    QTest::newRow("stavka bez KPD") << d << "Stavka 3 nema KPD šifru.";
    d = petStavki();
    d.stavke[1].kpd = QStringLiteral("99.99.99");
    QTest::newRow("KPD koje nema na popisu")
        << d << "KPD šifra 99.99.99 u stavci 2 nije na popisu KPD šifara.";
    d = osnovni();
    d.kupac.oib.clear();
    QTest::newRow("kupac bez OIB") << d << "Kupac nema upisan OIB.";
    d = osnovni();
    d.kupac.oib = QStringLiteral("98765432107");
    QTest::newRow("OIB kupca s krivim kontrolnim brojem") << d << "OIB kupca (98765432107) nije ispravan.";
    d = osnovni();
    d.iban = QStringLiteral("HR1210010051863000161");
    QTest::newRow("IBAN s krivim kontrolnim brojem")
        << d << "IBAN tvrtke (HR1210010051863000161) nije ispravan: kontrolni broj ne odgovara.";
    d = osnovni();
    d.iban.clear();
    QTest::newRow("tvrtka bez IBAN") << d << "IBAN tvrtke nije upisan u općim podacima.";
    d = petStavki();
    d.stavke[3].kategorija.clear();
    QTest::newRow("stopa 0 % bez kategorije") << d << "Stavka 4 sa stopom PDV-a 0 % nema kategoriju PDV-a";
    d = petStavki();
    // A reason of only spaces counts as missing.
    d.stavke[3].razlog = QStringLiteral("   ");
    QTest::newRow("oslobođeno bez razloga") << d << "Stavka 4 sa stopom PDV-a 0 % nema razlog oslobođenja.";
    d = osnovni();
    d.operaterOib = QStringLiteral("55555555552");
    QTest::newRow("OIB operatera") << d << "OIB operatera nije upisan ili nije ispravan.";
    d = osnovni();
    // A seller outside VAT with a 25 % line left in is refused.
    d.prodavateljUPdv = false;
    d.razlogIzvanPdv = QStringLiteral("Nije u sustavu PDV-a");
    QTest::newRow("PDV na računu tvrtke izvan sustava PDV-a")
        << d << "Tvrtka nije u sustavu PDV-a, a stavka 1 ima PDV.";
    d = storno(osnovni());
    d.storniraniBrRac.clear();
    QTest::newRow("storno bez storniranog računa") << d << "Nije poznat račun koji se stornira";
}

void TestERacun::prepreke()
{
    QFETCH(Dokument, d);
    QFETCH(QString, uzrok);
    // The cause must appear both in the prepreke list and in the TarvelError that napisiERacun
    // throws with its fixed prefix, so writing applies the same checks.
    const QStringList p = tarvel::eracun::prepreke(d);
    QVERIFY2(p.join('\n').contains(uzrok), qPrintable(p.join('\n')));
    try {
        napisiERacun(d);
        QFAIL("written");
    } catch (const TarvelError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Račun se ne može izdati kao e-račun:")));
        QVERIFY2(e.message().contains(uzrok), qPrintable(e.message()));
    }
}

// A refused document leaves the outbox as it was, also an earlier version of the same invoice.
void TestERacun::odbijeniNeZapisujuNista()
{
    QTemporaryDir dir;
    const QString mapa = dir.filePath(QStringLiteral("izlaz"));
    Dokument d = petStavki();
    const QString put = zapisiUIzlaz(d, mapa);
    QCOMPARE(put, QDir(mapa).filePath(QStringLiteral("17-POSL1-3-2026.xml")));
    QFile f(put);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray prije = f.readAll();
    f.close();

    // The unary + turns each capture-less lambda into a plain function pointer, so the braced list
    // has one element type. Each break (no KPD, no customer OIB, bad IBAN check digit, unknown
    // KPD) must throw. The folder must then hold only the earlier file, unchanged byte for byte;
    // listing with QDir::Hidden also catches leftover temporary files.
    for (auto pokvari :
         {+[](Dokument& x) { x.stavke[0].kpd.clear(); }, +[](Dokument& x) { x.kupac.oib.clear(); },
          +[](Dokument& x) { x.iban = QStringLiteral("HR1210010051863000161"); },
          +[](Dokument& x) { x.stavke[4].kpd = QStringLiteral("00.00.00"); }}) {
        Dokument los = d;
        pokvari(los);
        QVERIFY_THROWS_EXCEPTION(TarvelError, zapisiUIzlaz(los, mapa));
        QCOMPARE(QDir(mapa).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("17-POSL1-3-2026.xml")});
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), prije);
        f.close();
    }

    // A refused document aimed at a folder that does not exist yet must not create the folder.
    QTemporaryDir prazna;
    Dokument los = osnovni();
    los.kupac.oib.clear();
    QVERIFY_THROWS_EXCEPTION(TarvelError, zapisiUIzlaz(los, prazna.filePath(QStringLiteral("izlaz"))));
    QVERIFY(!QFileInfo::exists(prazna.filePath(QStringLiteral("izlaz"))));
}

// Writing again (a correction before sending) replaces the file whole and leaves no temporary file.
void TestERacun::izlazZamjenjujeCijeluDatoteku()
{
    QTemporaryDir dir;
    Dokument d = osnovni();
    zapisiUIzlaz(d, dir.path());
    // The second write uses 2 × 700 = 1400 base and 350 VAT, so the file must then read 1750.00
    // payable, and the folder still holds only that one file.
    d.stavke[0].cijena = 700;
    d.stavke[0].osnovica = 1400;
    d.stavke[0].pdv = 350;
    const QString put = zapisiUIzlaz(d, dir.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("17-POSL1-3-2026.xml")});
    QFile f(put);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(xpath(f.readAll(), "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), QStringLiteral("1750.00"));

    // A folder that cannot be written is named in the error.
    QFile blok(dir.filePath(QStringLiteral("datoteka")));
    // blok is a regular file, so no folder can be made under it; the message must name the target
    // file 17-POSL1-3-2026.xml.
    QVERIFY(blok.open(QIODevice::WriteOnly));
    blok.close();
    try {
        zapisiUIzlaz(d, blok.fileName() + QStringLiteral("/izlaz"));
        QFAIL("written");
    } catch (const TarvelError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("17-POSL1-3-2026.xml")), qPrintable(e.message()));
    }
}

void TestERacun::kpdPopis()
{
    // The KPD list holds over 3000 codes. Surrounding spaces are accepted; a truncated code, an
    // unknown code and an empty string are not.
    QVERIFY(brojKpdSifara() > 3000);
    QVERIFY(jeKpdSifra(QStringLiteral("26.20.11")));
    QVERIFY(jeKpdSifra(QStringLiteral(" 62.10.11 ")));
    QVERIFY(!jeKpdSifra(QStringLiteral("26.20.1")));
    QVERIFY(!jeKpdSifra(QStringLiteral("99.99.99")));
    QVERIFY(!jeKpdSifra(QString()));
}

// GUI-less main: these tests only write and read XML.
QTEST_GUILESS_MAIN(TestERacun)
#include "tst_eracun.moc"
