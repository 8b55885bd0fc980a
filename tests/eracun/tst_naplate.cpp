// The month's report of payments on e-invoices, from the ledger to the signed documents and the
// register: which payments it carries, never one twice, late ones in the next report, and the reported
// ones changed since listed for correction.
#include "core/clock.h"
#include "core/errors.h"
#include "eizvjestajutil.h"
#include "eracun/naplate.h"
#include "fiscal/potpis.h"
#include "naplatefixture.h"
#include "receivables/prometna.h"

#include <QtTest>

using namespace tarvel;
using namespace tarvel::eracun;
using namespace naplatetest;

namespace {

const QDate Veljaca(2026, 2, 1);
const QDate Ozujak(2026, 3, 1);

// Finds a payment in the review by its ledger key, or returns null when the review leaves it out,
// so one helper serves both the presence checks and the absence checks. The pointer points into
// p.stavke and is valid only while p lives.
const StavkaNaplate* stavka(const PregledNaplata& p, qint64 kljuc)
{
    for (const StavkaNaplate& s : p.stavke)
        if (s.naplata.kljuc == kljuc)
            return &s;
    return nullptr;
}

} // namespace

// All tests share one temporary folder and one PKI, both made once in initTestCase. Each test
// builds its own LedgerDb, so no ledger or register rows carry over between tests.
class TestNaplate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Supplies the PKCS#12 file and password that the reports are signed with, and the CA that
    // provjeriDokumente checks the signatures against.
    fiscaltest::Pki m_pki;

    // Settings for a run: the output folder, the issuer's OIB and the signer (certificate file,
    // password). neuspjeliPotpisNeOstavljaNista copies these and changes only the password.
    PostavkeIzvjesca postavke(const QString& mapa) const
    {
        return {mapa, Tvrtka, {m_pki.p12Moderni(), fiscaltest::Pki::lozinka()}};
    }
    // Every document valid by the kit's schema check (one call) and signed as xmlsec1 verifies.
    void provjeriDokumente(const QStringList& files)
    {
        // An empty list would let the loops below pass without checking anything.
        QVERIFY(!files.isEmpty());
        const fiscaltest::Rezultat r = eizvjtest::validiraj(files);
        QVERIFY2(r.code == 0, r.out.constData());
        for (const QString& f : files) {
            // Each file is checked on its own, with the file name put in front of the error so a
            // failure shows which document broke.
            const fiscaltest::Rezultat v = eizvjtest::provjeriPotpis(f, m_pki.ca());
            QVERIFY2(v.code == 0, (f + ": " + v.err).toUtf8().constData());
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_pki.napravi(m_tmp.filePath("pki")));
        // The fixed clock makes the send timestamp in every document predictable: 09:30:15.250 is
        // written as 2026-03-10T09:30:15.2500 (checked in naknadnaNaplataUSljedecemIzvjescu). It
        // has to be set before any test writes.
        Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 30, 15, 250)));
    }
    void cleanupTestCase()
    {
        // The empty QDateTime clears the fixed time, and the signing library is shut down only
        // after every test has signed.
        Clock::setFixed({});
        fiscal::UgasiXmlSec();
    }

    // What February's report holds, and what it leaves out.
    void pregledMjeseca()
    {
        LedgerDb fx;
        const QString e1 = racun(fx, 1, QDate(2026, 1, 10));
        const QString e2 = racun(fx, 2, QDate(2026, 1, 20));
        // The empty fourth argument gives an invoice whose payment (papirnati) must stay out of
        // the report.
        const QString papir = racun(fx, 3, QDate(2026, 1, 20), QString());
        // A customer OIB the report refuses: its payment is listed, but as Neispravna with an
        // error about "OIB kupca", and it is not counted for reporting.
        const QString losOib =
            racun(fx, 4, QDate(2026, 1, 25), QStringLiteral("Z"), QStringLiteral("12345678901"));
        // A charge with no invoice behind it; the payment against it (rucni) must be left out.
        fx.charge(Kupac, QStringLiteral("RUCNO-1"), QDate(2026, 1, 5), 100, 20); // no invoice behind it

        // 125.5 becomes 12550 cents in the review.
        const qint64 uVeljaci = naplata(fx, e1, QDate(2026, 2, 3), 125.5, QStringLiteral("O"));
        // A payment with no method is reported with method "T".
        const qint64 bezNacina = naplata(fx, e2, QDate(2026, 2, 28), 10, QString());
        // Paid on 31 January and never reported, so February's review takes it as Naknadna.
        const qint64 uSijecnju = naplata(fx, e2, QDate(2026, 1, 31), 20);
        const qint64 uOzujku = naplata(fx, e1, QDate(2026, 3, 1), 30);
        const qint64 papirnati = naplata(fx, papir, QDate(2026, 2, 4), 40);
        const qint64 rucni = naplata(fx, QStringLiteral("RUCNO-1"), QDate(2026, 2, 4), 50);
        const qint64 stornirana = naplata(fx, e1, QDate(2026, 2, 10), 60);
        // The reversal and the payment it reverses must both stay out of the report.
        const qint64 storno = receivables::stornirajStavku(fx.db(), stornirana, QDate(2026, 2, 11));
        const qint64 neispravna = naplata(fx, losOib, QDate(2026, 2, 12), 70, QStringLiteral("T"), QDate(),
                                          QStringLiteral("12345678901"));

        // Any day of the month selects that month: 17 February gives mjesec == 1 February.
        const PregledNaplata p = pregledNaplata(fx.db(), QDate(2026, 2, 17), Tvrtka);
        QCOMPARE(p.mjesec, Veljaca);
        for (qint64 k : {uOzujku, papirnati, rucni, stornirana, storno})
            QVERIFY2(!stavka(p, k), qPrintable(QString::number(k)));

        const StavkaNaplate* s = stavka(p, uVeljaci);
        QVERIFY(s);
        QCOMPARE(s->stanje, StanjeNaplate::ZaPrijavu);
        QCOMPARE(s->naplata.brojDokumenta, QStringLiteral("1/POSL1/1"));
        QCOMPARE(s->naplata.datumIzdavanja, QDate(2026, 1, 10));
        QCOMPARE(s->naplata.oibIzdavatelja, Tvrtka);
        QCOMPARE(s->naplata.oibPrimatelja, Kupac);
        QCOMPARE(s->naplata.datumNaplate, QDate(2026, 2, 3));
        QCOMPARE(s->naplata.iznosCenti, 12550);
        QCOMPARE(s->naplata.nacin, QStringLiteral("O"));
        for (qint64 k : {bezNacina, uSijecnju, neispravna})
            QVERIFY2(stavka(p, k), qPrintable(QString::number(k)));
        QCOMPARE(stavka(p, bezNacina)->naplata.nacin, QStringLiteral("T"));
        QCOMPARE(stavka(p, uSijecnju)->stanje, StanjeNaplate::Naknadna);
        QCOMPARE(stavka(p, neispravna)->stanje, StanjeNaplate::Neispravna);
        QVERIFY(stavka(p, neispravna)->greska.contains(QStringLiteral("OIB kupca")));
        // Three to report: uVeljaci, bezNacina and uSijecnju. The Neispravna one is not counted,
        // so the total is 12550 + 1000 + 2000 = 15550 cents.
        QCOMPARE(p.brojZaPrijavu(), 3);
        QCOMPARE(p.centiZaPrijavu(), 12550 + 1000 + 2000);
        // Nothing has been reported yet, so nothing can be listed for correction.
        QVERIFY(p.zaIspravak.isEmpty());
    }

    // 250 payments: three documents of 100, 100 and 50, all valid and signed; a second run finds
    // nothing left to report.
    void dvjestoPedesetNaplata()
    {
        LedgerDb fx;
        const QString mapa = fx.dir.filePath(QStringLiteral("izvjesca"));
        qint64 centi = 0;
        // One transaction around the 250 inserts, committed before writing begins so the writer
        // sees all of them.
        data::Transaction unos(fx.db());
        for (int i = 0; i < 250; ++i) {
            // Issue dates cycle through 1 to 31 January, payment dates through 1 to 28 February,
            // and methods through T, O and Z.
            const QString br = racun(fx, i + 1, QDate(2026, 1, 1).addDays(i % 31));
            // Amounts run from 1.00 to 1 + 249 × 0.37 = 93.13. Each one is rounded to cents on its
            // own, the same way the sum read back from the documents is rounded.
            const double iznos = 1 + i * 0.37;
            centi += qRound64(iznos * 100);
            naplata(fx, br, Veljaca.addDays(i % 28), iznos,
                    QStringList{QStringLiteral("T"), QStringLiteral("O"), QStringLiteral("Z")}[i % 3]);
        }
        unos.commit();
        QVector<std::pair<int, int>> napredak;
        // The callback gets (documents done, documents in total) once per document. 250 payments
        // at up to 100 per document make three documents.
        const IshodPisanja prvi = zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa), [&](int d, int n) {
            napredak.append({d, n});
        });
        QCOMPARE(prvi.naplata, 250);
        QCOMPARE(napredak, (QVector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        const QStringList files = eizvjtest::xmlDatoteke(mapa);
        QCOMPARE(files, prvi.datoteke);
        // Documents are named by report month plus a three-digit number starting at 001.
        QCOMPARE(QFileInfo(files[0]).fileName(), QStringLiteral("naplate-2026-02-001.xml"));
        QCOMPARE(QFileInfo(files[2]).fileName(), QStringLiteral("naplate-2026-02-003.xml"));
        QVector<int> counts;
        qint64 zbroj = 0;
        for (const QString& f : files) {
            const QByteArray doc = fiscaltest::procitaj(f);
            counts << int(doc.count("<tns:Naplata>"));
            // Reads the text of every naplaceniIznos element up to the next '<' and adds it as
            // rounded cents. The total must equal the cents entered.
            for (qsizetype at = doc.indexOf("<tns:naplaceniIznos>"); at >= 0;
                 at = doc.indexOf("<tns:naplaceniIznos>", at + 1)) {
                const qsizetype from = at + qstrlen("<tns:naplaceniIznos>");
                zbroj += qRound64(doc.mid(from, doc.indexOf('<', from) - from).toDouble() * 100);
            }
        }
        QCOMPARE(counts, (QVector<int>{100, 100, 50}));
        QCOMPARE(zbroj, centi);
        provjeriDokumente(files);
        QCOMPARE(fx.count(QStringLiteral("EIZVJ")), 250);
        // One register row per payment and 250 distinct ledger keys: no payment is registered
        // twice.
        QCOMPARE(fx.scalar(QStringLiteral("SELECT count(DISTINCT KEYPROM) FROM EIZVJ")).toInt(), 250);

        // Again, for the same month and for the next: nothing is reported twice.
        const IshodPisanja drugi = zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa));
        // With every February payment already registered, the same month writes nothing and leaves
        // no empty file behind.
        QCOMPARE(drugi.naplata, 0);
        QVERIFY(drugi.datoteke.isEmpty());
        // March also finds nothing new to report.
        QCOMPARE(zapisiIzvjesca(fx.db(), Ozujak, postavke(mapa)).naplata, 0);
        QCOMPARE(eizvjtest::xmlDatoteke(mapa), files);
        QCOMPARE(fx.count(QStringLiteral("EIZVJ")), 250);
        const PregledNaplata p = pregledNaplata(fx.db(), Veljaca, Tvrtka);
        QCOMPARE(p.stavke.size(), 250);
        QCOMPARE(p.brojZaPrijavu(), 0);
        QCOMPARE(p.stavke.first().stanje, StanjeNaplate::Prijavljena);
        // The review still lists all 250, now as Prijavljena and with the name of the document
        // that carried each one.
        QVERIFY(p.stavke.first().datoteka.startsWith(QStringLiteral("naplate-2026-02-00")));
    }

    // February reported, then a February payment posted in March: it goes into March's report.
    void naknadnaNaplataUSljedecemIzvjescu()
    {
        LedgerDb fx;
        const QString mapa = fx.dir.filePath(QStringLiteral("izvjesca"));
        const QString br = racun(fx, 7, QDate(2026, 1, 15));
        naplata(fx, br, QDate(2026, 2, 5), 100);
        // February is reported first, so the February payment added next can only go into March.
        QCOMPARE(zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa)).naplata, 1);

        // Dated 20 February but, by the extra date argument, posted on 4 March, after February was
        // reported. March's review takes it as Naknadna.
        const qint64 kasna = naplata(fx, br, QDate(2026, 2, 20), 50, QStringLiteral("T"), QDate(2026, 3, 4));
        const qint64 ozujska = naplata(fx, br, QDate(2026, 3, 6), 25, QStringLiteral("Z"));
        const PregledNaplata p = pregledNaplata(fx.db(), Ozujak, Tvrtka);
        QVERIFY(stavka(p, kasna) && stavka(p, ozujska));
        QCOMPARE(stavka(p, kasna)->stanje, StanjeNaplate::Naknadna);
        QCOMPARE(stavka(p, ozujska)->stanje, StanjeNaplate::ZaPrijavu);
        QCOMPARE(p.brojZaPrijavu(), 2);

        const IshodPisanja ozujak = zapisiIzvjesca(fx.db(), Ozujak, postavke(mapa));
        QCOMPARE(ozujak.naplata, 2);
        QCOMPARE(ozujak.datoteke.size(), 1);
        // Numbering starts again at 001 for each month.
        QCOMPARE(QFileInfo(ozujak.datoteke[0]).fileName(), QStringLiteral("naplate-2026-03-001.xml"));
        const QByteArray doc = fiscaltest::procitaj(ozujak.datoteke[0]);
        QVERIFY(doc.contains("<tns:datumNaplate>2026-02-20</tns:datumNaplate>"));
        QVERIFY(doc.contains("<tns:datumNaplate>2026-03-06</tns:datumNaplate>"));
        QVERIFY(doc.contains("<tns:datumVrijemeSlanja>2026-03-10T09:30:15.2500</tns:datumVrijemeSlanja>"));
        provjeriDokumente(eizvjtest::xmlDatoteke(mapa));
        // February gets nothing more: the late payment now belongs to March.
        QCOMPARE(zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa)).naplata, 0);
        // The register records the month of the report that carried the payment, not the month it
        // was paid in.
        QCOMPARE(fx.scalar(QStringLiteral("SELECT MJESEC FROM EIZVJ WHERE KEYPROM = ?"), {kasna}).toString(),
                 QStringLiteral("2026-03"));
    }

    // A reported payment changed afterwards in the ledger is listed for the user to correct, and is
    // not reported again; marking it corrected takes it off the list.
    void promijenjenaPrijavljena_data()
    {
        QTest::addColumn<QString>("promjena");
        QTest::addColumn<QString>("razlog");
        // Each row pairs a change made to a reported payment with the exact reason text expected.
        // Amounts use a decimal comma and dates day.month.year.
        QTest::newRow("deleted") << "obrisi"
                                 << "obrisana u prometu";
        QTest::newRow("reversed") << "storniraj"
                                  << "stornirana (knjiženo 12.03.2026)";
        QTest::newRow("amount corrected") << "iznos"
                                          << "ispravljena: iznos 100,00 → 90,00";
        QTest::newRow("method corrected") << "nacin"
                                          << "ispravljena: način T → O";
        QTest::newRow("date corrected") << "datum"
                                        << "ispravljena: datum naplate 05.02.2026 → 06.02.2026";
    }
    void promijenjenaPrijavljena()
    {
        QFETCH(QString, promjena);
        QFETCH(QString, razlog);
        LedgerDb fx;
        const QString mapa = fx.dir.filePath(QStringLiteral("izvjesca"));
        const QString br = racun(fx, 9, QDate(2026, 1, 15));
        const qint64 k = naplata(fx, br, QDate(2026, 2, 5), 100);
        // A second reported payment that stays unchanged, so the list must name only the changed
        // one.
        const qint64 ostala = naplata(fx, br, QDate(2026, 2, 6), 7);
        // Both payments are reported before the change, which makes k a reported payment.
        QCOMPARE(zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa)).naplata, 2);

        if (promjena == "obrisi")
            QVERIFY(receivables::obrisiStavku(fx.db(), k));
        else if (promjena == "storniraj")
            QVERIFY(receivables::stornirajStavku(fx.db(), k, QDate(2026, 3, 12)) > 0);
        else if (promjena == "iznos")
            QVERIFY(data::updateLedgerEntry(fx.db(), k, {{QStringLiteral("DUGUJE"), 90.0}}));
        else if (promjena == "nacin")
            QVERIFY(data::updateLedgerEntry(fx.db(), k, {{QStringLiteral("NAC_NAPL"), QStringLiteral("O")}}));
        else
            QVERIFY(data::updateLedgerEntry(fx.db(), k, {{QStringLiteral("DAT_DOKUM"), QDate(2026, 2, 6)}}));

        // The correction list does not depend on the month asked for: February and March both show
        // it. The changed payment is not offered for reporting again.
        for (const QDate& mjesec : {Veljaca, Ozujak}) {
            const PregledNaplata p = pregledNaplata(fx.db(), mjesec, Tvrtka);
            QCOMPARE(p.zaIspravak.size(), 1);
            QCOMPARE(p.zaIspravak[0].prijava.keyProm, k);
            QCOMPARE(p.zaIspravak[0].razlog, razlog);
            QCOMPARE(p.brojZaPrijavu(), 0);
        }
        QCOMPARE(zapisiIzvjesca(fx.db(), Ozujak, postavke(mapa)).naplata, 0);
        // The register keeps the original two rows; no row is added or removed because of the
        // change.
        QCOMPARE(fx.count(QStringLiteral("EIZVJ")), 2);

        const PregledNaplata prije = pregledNaplata(fx.db(), Ozujak, Tvrtka);
        // Marking uses the register row's autokey, not the ledger key.
        QVERIFY(data::oznaciIspravljeno(fx.db(), prije.zaIspravak[0].prijava.autokey, QDate(2026, 3, 13)));
        QVERIFY(pregledNaplata(fx.db(), Ozujak, Tvrtka).zaIspravak.isEmpty());
        Q_UNUSED(ostala);
    }

    // A document an interrupted run renamed into place but never registered, and its unfinished copy,
    // are removed before the next run writes; registered ones and other files stay.
    void ostaciPrekinutogPisanja()
    {
        LedgerDb fx;
        const QString mapa = fx.dir.filePath(QStringLiteral("izvjesca"));
        const QString br = racun(fx, 3, QDate(2026, 1, 15));
        naplata(fx, br, QDate(2026, 2, 5), 100);
        QCOMPARE(zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa)).naplata, 1);
        naplata(fx, br, QDate(2026, 2, 6), 5);
        // Stands in for an interrupted run: document 002 renamed into place but never registered,
        // its unfinished temporary copy, and an unrelated user file.
        fiscaltest::zapisi(mapa + "/naplate-2026-02-002.xml", "<nedovrseno");
        fiscaltest::zapisi(mapa + "/naplate-2026-02-002.xml.Ab12Cd", "<nedo");
        fiscaltest::zapisi(mapa + "/biljeska.txt", "korisnikova");
        // opremiMapu returns the names it removed. Registered 001 and the non-report file stay.
        QCOMPARE(opremiMapu(fx.db(), mapa),
                 (QStringList{"naplate-2026-02-002.xml", "naplate-2026-02-002.xml.Ab12Cd"}));
        QCOMPARE(QDir(mapa).entryList(QDir::Files), (QStringList{"biljeska.txt", "naplate-2026-02-001.xml"}));
        const IshodPisanja i = zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa));
        QCOMPARE(i.naplata, 1);
        // The freed number 002 is used again for the new document.
        QCOMPARE(QFileInfo(i.datoteke.value(0)).fileName(), QStringLiteral("naplate-2026-02-002.xml"));
        provjeriDokumente(eizvjtest::xmlDatoteke(mapa));
    }

    // A signing that fails leaves no document and no register row.
    void neuspjeliPotpisNeOstavljaNista()
    {
        LedgerDb fx;
        const QString mapa = fx.dir.filePath(QStringLiteral("izvjesca"));
        data::Transaction unos(fx.db());
        // 150 payments make more than one document, so a failure cannot leave the first document
        // behind while the second fails.
        for (int i = 0; i < 150; ++i)
            naplata(fx, racun(fx, i + 1, QDate(2026, 1, 15)), QDate(2026, 2, 5), 10);
        unos.commit();
        PostavkeIzvjesca p = postavke(mapa);
        // A wrong password makes signing fail and zapisiIzvjesca throw TarvelError.
        p.potpisnik.lozinka = QStringLiteral("kriva");
        QVERIFY_THROWS_EXCEPTION(TarvelError, zapisiIzvjesca(fx.db(), Veljaca, p));
        QVERIFY(eizvjtest::xmlDatoteke(mapa).isEmpty());
        QCOMPARE(fx.count(QStringLiteral("EIZVJ")), 0);
        // With the right password all 150 are reported, which shows the failed run marked none of
        // them as reported.
        QCOMPARE(zapisiIzvjesca(fx.db(), Veljaca, postavke(mapa)).naplata, 150);
    }
};

// Runs the test slots with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestNaplate)
#include "tst_naplate.moc"
