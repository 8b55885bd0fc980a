// The signed payment report as a document: checked by the kit's schema check and by xmlsec1.
#include "core/errors.h"
#include "core/oib.h"
#include "eizvjestajutil.h"
#include "eracun/eizvjestaj.h"
#include "fiscal/potpis.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::eracun;

namespace {

// Appends the digit from oibControlDigit to the ten given digits, so the issuer and recipient OIBs
// built below pass the OIB check unless a test row replaces them.
QString oib(const QString& firstTen)
{
    return firstTen + QString::number(oibControlDigit(firstTen));
}

// Payment number i has key i and document "i/POSL1/3". Its issue date falls in January 2026 and
// its payment date in February, both shifted by i % 28 days so even 100 payments stay inside their
// months. For example, i = 30 gives issue 3 Jan and payment 3 Feb. The default 12550 cents is
// reported as 125.50.
Naplata naplata(int i, const QString& nacin = NacinTransakcijski, qint64 centi = 12550)
{
    Naplata n;
    n.kljuc = i;
    n.brojDokumenta = QStringLiteral("%1/POSL1/3").arg(i);
    n.datumIzdavanja = QDate(2026, 1, 1).addDays(i % 28);
    n.oibIzdavatelja = oib(QStringLiteral("1234567890"));
    n.oibPrimatelja = oib(QStringLiteral("9876543210"));
    n.datumNaplate = QDate(2026, 2, 1).addDays(i % 28);
    n.iznosCenti = centi;
    n.nacin = nacin;
    return n;
}

// Sending time with milliseconds; the documents are expected to carry it as
// 2026-03-02T08:04:02.1230, with four fraction digits.
const QDateTime Slanje(QDate(2026, 3, 2), QTime(8, 4, 2, 123));

} // namespace

class TestEizvjestaj : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Test PKI made once in initTestCase under the temporary directory; its CA PEM is what xmlsec1
    // is told to trust.
    fiscaltest::Pki m_pki;

    // The signer for every valid document: the PKI's PKCS#12 file and its password.
    Potpisnik potpisnik() const { return {m_pki.p12Moderni(), fiscaltest::Pki::lozinka()}; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_pki.napravi(m_tmp.filePath("pki")));
    }
    void cleanupTestCase() { fiscal::UgasiXmlSec(); }

    // Every document of the table passes the schema in one call, and each signature verifies.
    void dokumenti()
    {
        struct Slucaj
        {
            const char* ime;
            QVector<Naplata> naplate;
        };
        // Fills one document up to the limit NaplataPoDokumentu, with the method cycling by i % 3:
        // i = 1 gives NacinObracunski, 2 gives NacinOstalo, 3 gives NacinTransakcijski.
        QVector<Naplata> sto;
        for (int i = 1; i <= NaplataPoDokumentu; ++i)
            sto << naplata(i, QStringList{NacinTransakcijski, NacinObracunski, NacinOstalo}[i % 3]);
        // A document number with a Croatian letter and all five XML special characters; the final
        // check expects &, < and > escaped while both quotes stay literal inside element text.
        Naplata posebni = naplata(7);
        posebni.brojDokumenta = QStringLiteral("7/Š&<>\"'/1");
        const QVector<Slucaj> slucajevi{
            {"jedna", {naplata(1)}},
            {"sto", sto},
            {"iznosi", {naplata(2, NacinObracunski, 1), naplata(3, NacinOstalo, 9999999999LL)}},
            {"posebni-znakovi", {posebni}},
        };
        const QString folder = m_tmp.filePath("dokumenti");
        QVERIFY(QDir().mkpath(folder));
        QStringList files;
        // Each case gets its own file named from its id, its payment count checked by counting
        // Naplata elements, and its signature verified on its own; the schema check waits until
        // every file exists so the kit runs once.
        for (const Slucaj& s : slucajevi) {
            const QString id = QStringLiteral("naplate-%1").arg(QLatin1String(s.ime));
            const QByteArray doc = dokumentNaplata(id, Slanje, s.naplate, potpisnik());
            const QString file = folder + "/" + id + ".xml";
            fiscaltest::zapisi(file, doc);
            files << file;
            QCOMPARE(doc.count("<tns:Naplata>"), s.naplate.size());
            const fiscaltest::Rezultat v = eizvjtest::provjeriPotpis(file, m_pki.ca());
            QVERIFY2(v.code == 0, (file + ": " + v.err).toUtf8().constData());
        }
        const fiscaltest::Rezultat r = eizvjtest::validiraj(files);
        QVERIFY2(r.code == 0, r.out.constData());
        // The kit must exit 0 and also print one ": PASS" per file, so a file the kit silently
        // skipped still fails the count.
        QCOMPARE(r.out.count(": PASS"), files.size());

        // The extreme amounts: 1 cent prints as 0.01 and 9999999999 cents as 99999999.99. The
        // root's namespaced id must equal the Reference URI, which provjeriPotpis resolves through
        // --id-attr.
        const QByteArray iznosi = fiscaltest::procitaj(folder + "/naplate-iznosi.xml");
        QVERIFY(iznosi.contains("<tns:naplaceniIznos>0.01</tns:naplaceniIznos>"));
        QVERIFY(iznosi.contains("<tns:naplaceniIznos>99999999.99</tns:naplaceniIznos>"));
        QVERIFY(iznosi.contains("<tns:datumVrijemeSlanja>2026-03-02T08:04:02.1230</tns:datumVrijemeSlanja>"));
        QVERIFY(iznosi.contains("tns:id=\"naplate-iznosi\""));
        QVERIFY(iznosi.contains("<ds:Reference URI=\"#naplate-iznosi\">"));
        QVERIFY(iznosi.contains("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"));
        QVERIFY(iznosi.contains("http://www.w3.org/2000/09/xmldsig#enveloped-signature"));
        QVERIFY(fiscaltest::procitaj(folder + "/naplate-posebni-znakovi.xml")
                    .contains("<tns:brojDokumenta>7/Š&amp;&lt;&gt;\"'/1</tns:brojDokumenta>"));
    }

    // The signature covers what is reported: a changed amount no longer verifies.
    void promijenjenIznosNePolaziProvjeru()
    {
        const QString file = m_tmp.filePath("izmijenjen.xml");
        QByteArray doc =
            dokumentNaplata(QStringLiteral("izmijenjen"), Slanje, QVector<Naplata>{naplata(1)}, potpisnik());
        fiscaltest::zapisi(file, doc);
        QCOMPARE(eizvjtest::provjeriPotpis(file, m_pki.ca()).code, 0);
        QVERIFY(doc.contains(">125.50<"));
        // Edits 125.50 to 12.55 in the signed bytes without signing again; verification must then
        // fail, showing the amount lies inside the signed content.
        doc.replace(">125.50<", ">12.55<");
        fiscaltest::zapisi(file, doc);
        QVERIFY(eizvjtest::provjeriPotpis(file, m_pki.ca()).code != 0);
    }

    void odbijeno_data()
    {
        QTest::addColumn<QVector<Naplata>>("naplate");
        QTest::addColumn<QString>("uzrok");
        // Each row breaks one field of an otherwise valid payment and names a fragment the thrown
        // TarvelError message must contain.
        Naplata oibTvrtke = naplata(1);
        // This issuer OIB is expected to be refused; it sits second after a valid payment, so the
        // check must look past the first entry.
        oibTvrtke.oibIzdavatelja = QStringLiteral("12345678901");
        Naplata oibKupca = naplata(1);
        // A customer OIB with an "HR" prefix, 13 characters, is refused rather than stripped.
        oibKupca.oibPrimatelja = QStringLiteral("HR") + oib(QStringLiteral("9876543210"));
        Naplata stariRacun = naplata(1);
        // Issued the day before 2026; the message names 01.01.2026 as the first accepted issue
        // date.
        stariRacun.datumIzdavanja = QDate(2025, 12, 31);
        Naplata nula = naplata(1, NacinTransakcijski, 0);
        Naplata nacin = naplata(1, QStringLiteral("X"));
        Naplata bezBroja = naplata(1);
        bezBroja.brojDokumenta.clear();
        // Running from 0 to NaplataPoDokumentu inclusive yields one payment more than the limit;
        // the empty row below expects the same range message, so both ends of the count are
        // refused.
        QVector<Naplata> previse;
        for (int i = 0; i <= NaplataPoDokumentu; ++i)
            previse << naplata(i + 1);
        QTest::newRow("company OIB") << QVector<Naplata>{naplata(2), oibTvrtke} << "OIB tvrtke (12345678901)";
        QTest::newRow("customer OIB") << QVector<Naplata>{oibKupca} << "OIB kupca";
        QTest::newRow("invoice of 2025") << QVector<Naplata>{stariRacun} << "od 01.01.2026";
        QTest::newRow("zero amount") << QVector<Naplata>{nula} << "veći od nule";
        QTest::newRow("unknown method") << QVector<Naplata>{nacin} << "\"X\"";
        QTest::newRow("no number") << QVector<Naplata>{bezBroja} << "nema broj";
        QTest::newRow("101 payments") << previse << "od 1 do 100";
        QTest::newRow("none") << QVector<Naplata>{} << "od 1 do 100";
    }
    void odbijeno()
    {
        QFETCH(QVector<Naplata>, naplate);
        QFETCH(QString, uzrok);
        try {
            // Must throw TarvelError; reaching QFAIL means a document was built from bad input.
            dokumentNaplata(QStringLiteral("x"), Slanje, naplate, potpisnik());
            QFAIL("a document was built");
        } catch (const TarvelError& e) {
            QVERIFY2(e.message().contains(uzrok), qPrintable(e.message()));
        }
    }

    void potpisnikNeValja_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("uzrok");
        // A wrong password for an existing file and a missing file both fail while loading the
        // key: the test expects one common message prefix plus the row's cause.
        QTest::newRow("wrong password") << m_pki.p12Moderni() << "kriva"
                                        << "lozinka";
        QTest::newRow("missing file")
            << m_tmp.filePath("nema.p12") << fiscaltest::Pki::lozinka() << "ne postoji";
    }
    void potpisnikNeValja()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, uzrok);
        try {
            dokumentNaplata(QStringLiteral("x"), Slanje, QVector<Naplata>{naplata(1)}, {file, password});
            QFAIL("signed without a key");
        } catch (const TarvelError& e) {
            QVERIFY2(e.message().startsWith("Ne mogu učitati privatni ključ") && e.message().contains(uzrok),
                     qPrintable(e.message()));
        }
    }
};

// GUI-less main: these tests build and check documents without any widgets.
QTEST_GUILESS_MAIN(TestEizvjestaj)
#include "tst_eizvjestaj.moc"
