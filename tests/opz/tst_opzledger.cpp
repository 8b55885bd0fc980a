// The report computed from a small ledger in a real database, and the document written from it.
#include "../servers/postgresql.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/ledger.h"
#include "data/opzstat.h"
#include "data/tdm.h"
#include "master/opci.h"
#include "opz/opzxml.h"
#include "opz/popuni.h"
#include "opzfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvel;

namespace {

// Parses dd.MM.yyyy test dates. An invalid text gives a null QDate.
QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// Returns the file's bytes, or an empty array when it can't be opened. An empty result thus also
// shows a missing file.
QByteArray procitaj(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database created fresh in a temporary program folder, with the OPCI row present. Ledger rows
// are added through the same append the program uses.
struct Baza
{
    QTemporaryDir dir;
    std::unique_ptr<data::TDM> tdm;
    Baza()
    {
        // Points the program folder at the temporary directory, so the database under "baze" and
        // any files stay inside it.
        Paths::setProgramFolder(dir.path());
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        useTestServer();
        // Set before the TDM is created and cleared in the destructor, so it only applies while
        // this fixture lives.
        data::TDM::setExecutableFileTime(1);
        tdm = std::make_unique<data::TDM>();
        tdm->create();
        master::osigurajOpciRed(*tdm);
    }
    ~Baza()
    {
        // The TDM is destroyed first, while the file time it was created with is still set, and
        // only then is the setting cleared.
        tdm.reset();
        data::TDM::setExecutableFileTime(std::nullopt);
    }
    QSqlDatabase& db() { return tdm->connection(); }
    void tvrtka()
    {
        // Fills the company fields the document needs from the shared fixture, bound in the same
        // order as the SET list.
        const master::OpciPodaci t = opzTvrtka();
        QSqlQuery q(db());
        q.prepare(
            QStringLiteral("UPDATE OPCI SET NAZIV = ?, OIB = ?, MJESTO = ?, ULICA = ?, K_BR = ?, EMAIL = ?, "
                           "ODG_IME = ?, ODG_PREZ = ?, TEL = ?, FAX = ''"));
        for (const QString& v :
             {t.naziv, t.oib, t.mjesto, t.ulica, t.kBr, t.email, t.odgIme, t.odgPrez, t.tel})
            q.addBindValue(v);
        QVERIFY(q.exec());
    }
    // The report computed for the dates and written as a document; its text.
    QByteArray dokument(const opz::OpzDatumi& datumi)
    {
        // Recomputes and reads back the rows, then writes the document under its proposed name.
        // The name depends only on the first date, so a later call overwrites the same file.
        opz::PopuniOPZStat(*tdm, datumi);
        opz::OpzXmlUlaz u;
        // The company row is read through its table, which is opened just for this and closed
        // again.
        tdm->OpcaTable->open();
        u.tvrtka = data::procitajOpci(*tdm);
        tdm->OpcaTable->close();
        u.datumi = datumi;
        u.redovi = data::procitajOpzStat(db());
        const QString path = dir.filePath(opz::predlozenoImeOpzXml(datumi.izdaniDo));
        opz::GenerirajOPZXml(path, u);
        QString err;
        // Validates against the form's schema. On failure the error is logged and an empty array
        // is returned, so callers test validity with isEmpty().
        if (xmllint({QStringLiteral("--noout"), QStringLiteral("--schema"), opzSchema(), path}, &err) != 0) {
            qWarning("%s", qPrintable(err));
            return {};
        }
        return procitaj(path);
    }
    void kupac(const QString& oib, const QString& naziv)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES (?, ?)"));
        q.addBindValue(oib);
        q.addBindValue(naziv);
        QVERIFY(q.exec());
    }
    // An invoice row: gross iznos + pdv goes into POTRAZUJE.
    void z(const char* oib, const char* broj, const char* datum, const char* dosp, double iznos, double pdv)
    {
        data::appendLedgerEntry(db(), {{"POR_BROJ", oib},
                                       {"VK", "Z"},
                                       {"BROJ_DOK", broj},
                                       {"DAT_DOKUM", d(datum)},
                                       {"DAT_DOSP", d(dosp)},
                                       {"IZNOS", iznos},
                                       {"PDV", pdv},
                                       {"POTRAZUJE", iznos + pdv},
                                       {"DUGUJE", 0}});
    }
    // A payment row. IZNOS and PDV are written as 0, so only DUGUJE carries the amount.
    void n(const char* oib, const char* broj, const char* datum, double iznos)
    {
        data::appendLedgerEntry(db(), {{"POR_BROJ", oib},
                                       {"VK", "N"},
                                       {"BROJ_DOK", broj},
                                       {"DAT_DOKUM", d(datum)},
                                       {"DUGUJE", iznos},
                                       {"POTRAZUJE", 0},
                                       {"IZNOS", 0},
                                       {"PDV", 0}});
    }
};

} // namespace

class TestOpzLedger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dokumentIzKnjige();
    void kunskaKnjigaUEurima();
    void neuspjeloRacunanjeCuvaStari();
    void godisnjiITromjesecni2025();
};

void TestOpzLedger::dokumentIzKnjige()
{
    Baza b;
    b.tvrtka();
    b.kupac(QStringLiteral("12345678903"), QStringLiteral("Čistoća d.o.o."));
    b.kupac(QStringLiteral("DE123456789"), QStringLiteral("Müller & Söhne GmbH"));
    b.kupac(QStringLiteral("55555555551"), QStringLiteral("Kovač & Žužić j.d.o.o."));

    // Partly paid by D2 (a later payment does not count), paid, unpaid, issued after D1.
    b.z("12345678903", "1/P1/1", "10.01.2014", "09.02.2014", 1000, 250);
    // The 500 paid by 30.04.2014 counts. The 250 on 05.05.2014 is after the second date, so 750
    // stays unpaid.
    b.n("12345678903", "1/P1/1", "01.03.2014", 500);
    b.n("12345678903", "1/P1/1", "05.05.2014", 250);
    b.z("12345678903", "2/P1/1", "20.01.2014", "19.02.2014", 400, 100);
    // Pays 400 + 100 = 500 in full before the first date, so 2/P1/1 gets no row.
    b.n("12345678903", "2/P1/1", "25.02.2014", 500);
    b.z("12345678903", "3/P1/1", "15.02.2014", "31.03.2014", 80, 20);
    // Issued on 02.04.2014, after the first date 31.03.2014, so it is left out.
    b.z("12345678903", "8/P1/1", "02.04.2014", "20.04.2014", 80, 20);
    // Paid only after D2; another invoice due after D2.
    b.z("DE123456789", "4/P1/1", "05.03.2014", "04.04.2014", 2000, 500);
    b.n("DE123456789", "4/P1/1", "10.05.2014", 2500);
    b.z("DE123456789", "9/P1/1", "20.03.2014", "19.05.2014", 100, 0);
    // Overpaid, cancelled by a reversal, unpaid: only the last is listed, counted as the fourth.
    b.z("55555555551", "7/P1/1", "05.01.2014", "04.02.2014", 100, 25);
    b.n("55555555551", "7/P1/1", "01.02.2014", 130);
    b.z("55555555551", "5/P1/1", "01.02.2014", "03.03.2014", 600, 150);
    b.z("55555555551", "5/P1/1", "01.02.2014", "03.03.2014", -600, -150);
    b.z("55555555551", "6/P1/1", "10.03.2014", "09.04.2014", 800, 200);

    const opz::OpzDatumi datumi{d("31.03.2014"), d("30.04.2014")};
    opz::PopuniOPZStat(*b.tdm, datumi);
    QCOMPARE(data::procitajOpzDatume(b.db()), std::pair(datumi.izdaniDo, datumi.nenaplaceniDo));

    opz::OpzXmlUlaz u;
    u.tvrtka = data::procitajOpci(*b.tdm);
    u.datumi = datumi;
    u.redovi = data::procitajOpzStat(b.db());
    // The date and identifier are fixed, so the output can be compared with the stored fixture
    // byte for byte.
    u.datum = QDateTime(d("15.04.2014"), QTime(10, 20, 30));
    u.identifikator = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString path = b.dir.filePath(QStringLiteral("OPZ-1-31.03.2014.xml"));
    opz::GenerirajOPZXml(path, u);

    const QList<QByteArray> w = procitaj(path).split('\n');
    const QList<QByteArray> e =
        procitaj(QStringLiteral(TARVEL_FIXTURES "/opz/OPZ-1-31.03.2014.xml")).split('\n');
    // Compares line by line, so a failure names the first differing line. The line counts are
    // compared after the loop.
    for (int i = 0; i < qMin(w.size(), e.size()); ++i)
        QVERIFY2(w[i] == e[i], qPrintable(QStringLiteral("line %1: %2 instead of %3")
                                              .arg(i + 1)
                                              .arg(QString::fromLatin1(w[i]), QString::fromLatin1(e[i]))));
    QCOMPARE(w.size(), e.size());
    QString err;
    // First a plain well-formedness check, then validation against the schema.
    QCOMPARE(xmllint({QStringLiteral("--noout"), path}, &err), 0);
    QVERIFY2(xmllint({QStringLiteral("--noout"), QStringLiteral("--schema"), opzSchema(), path}, &err) == 0,
             qPrintable(err));
}

void TestOpzLedger::kunskaKnjigaUEurima()
{
    // Kuna entries of 2022 reported at 31.01.2023 are in euro, the payment converted the same way.
    Baza b;
    b.kupac(QStringLiteral("12345678903"), QStringLiteral("Kupac d.o.o."));
    // Gross 753.45 kn, which the report must show as 100.00 EUR. The net 602.76 becomes 80.00.
    b.z("12345678903", "1/P1/1", "15.11.2022", "15.12.2022", 602.76, 150.69);
    // The kuna payment is converted too: 376.73 kn becomes 50.00, leaving 50.00 unpaid.
    b.n("12345678903", "1/P1/1", "20.12.2022", 376.73);
    b.z("12345678903", "2/P1/1", "01.12.2022", "31.12.2022", 60.28, 15.07);
    b.n("12345678903", "2/P1/1", "10.01.2023", 10.00); // euro, after the changeover
    opz::PopuniOPZStat(*b.tdm, {d("31.12.2022"), d("31.01.2023")});
    // Amounts are read back as stored and turned into cents and the XML text form for comparison.
    const QVector<data::OpzStatRed> r = data::procitajOpzStat(b.db());
    // The second invoice, 75,35 kn, is settled by its payment of 10,00 EUR and gives no row.
    QCOMPARE(r.size(), 1);
    QCOMPARE(opz::iznosXml(opz::uCente(r[0].ukIznos)), QStringLiteral("100.00"));
    QCOMPARE(opz::iznosXml(opz::uCente(r[0].iznos)), QStringLiteral("80.00"));
    QCOMPARE(opz::iznosXml(opz::uCente(*r[0].plIznos)), QStringLiteral("50.00"));
    QCOMPARE(opz::iznosXml(opz::uCente(r[0].neplIznos)), QStringLiteral("50.00"));
}

void TestOpzLedger::neuspjeloRacunanjeCuvaStari()
{
    // A store error in the middle of writing the rows leaves the previous report and its dates whole.
    Baza b;
    b.kupac(QStringLiteral("12345678903"), QStringLiteral("Kupac d.o.o."));
    b.z("12345678903", "1/P1/1", "10.01.2014", "09.02.2014", 100, 25);
    b.z("12345678903", "2/P1/1", "20.02.2014", "19.03.2014", 200, 50);
    b.z("12345678903", "3/P1/1", "25.02.2014", "20.03.2014", 300, 75);
    opz::PopuniOPZStat(*b.tdm, {d("31.03.2014"), d("30.04.2014")});
    // A complete earlier report of three rows, with its dates, exists before the failing run.
    QCOMPARE(data::procitajOpzStat(b.db()).size(), 3);

    // The store refuses the third row of the new report, as a full disk would.
    QSqlQuery q(b.db());
    // On the server the constraint is NOT VALID, so the stored rows with RBR 2 and 3 aren't
    // checked. Only new inserts with RBR of 2 or more are refused.
    QVERIFY(q.exec(onServer()
                       ? QStringLiteral("ALTER TABLE OPZSTAT ADD CONSTRAINT odbij CHECK (RBR < 2) NOT VALID")
                       : QStringLiteral("CREATE TRIGGER odbij BEFORE INSERT ON OPZSTAT WHEN NEW.RBR >= 2 "
                                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    // The failure must surface as a TarvelError, not be swallowed.
    QVERIFY_THROWS_EXCEPTION(TarvelError, opz::PopuniOPZStat(*b.tdm, {d("30.06.2014"), d("31.07.2014")}));
    const QVector<data::OpzStatRed> poslije = data::procitajOpzStat(b.db());
    // The old rows and dates are still there after the error, so the rows and the dates are
    // replaced together or not at all.
    QCOMPARE(poslije.size(), 3);
    QCOMPARE(poslije[2].brojDok, QStringLiteral("3/P1/1"));
    QCOMPARE(data::procitajOpzDatume(b.db()), std::pair(d("31.03.2014"), d("30.04.2014")));
}

void TestOpzLedger::godisnjiITromjesecni2025()
{
    Baza b;
    b.tvrtka();
    b.kupac(QStringLiteral("12345678903"), QStringLiteral("Kupac d.o.o."));
    // Due in 2025, paid on 02.01.2026; due in 2026; paid in part in June; issued in 2026.
    b.z("12345678903", "1/P1/1", "10.11.2025", "10.12.2025", 100, 25);
    // Paid on 02.01.2026, after 31.12.2025. In the annual report R9 is 0.00 and R10 is 125.00.
    b.n("12345678903", "1/P1/1", "02.01.2026", 125);
    b.z("12345678903", "2/P1/1", "01.12.2025", "15.01.2026", 40, 10);
    b.z("12345678903", "3/P1/1", "05.03.2025", "04.04.2025", 800, 200);
    // The June payment counts for the annual report (31.12.2025) but not for the quarterly one,
    // whose second date is 30.04.2025.
    b.n("12345678903", "3/P1/1", "10.06.2025", 50);
    b.z("12345678903", "4/P1/1", "02.01.2026", "01.02.2026", 80, 20);

    // The annual form uses 31.12.2025 as both dates.
    const QByteArray godisnji = b.dokument({d("31.12.2025"), d("31.12.2025")});
    QVERIFY(!godisnji.isEmpty()); // valid against the form's schema
    QCOMPARE(data::procitajOpzStat(b.db()).size(), 2);
    QVERIFY(godisnji.contains("<DatumOd>2025-01-01</DatumOd>\r\n<DatumDo>2025-12-31</DatumDo>"));
    QVERIFY(godisnji.contains("<NaDan>2025-12-31</NaDan>\r\n<NisuNaplaceniDo>2025-12-31</NisuNaplaceniDo>"));
    // R5 counts days from the due date 04.04.2025 to 31.12.2025: 26 in April plus 245 from May to
    // December, which is 271.
    QVERIFY(
        godisnji.contains("<R2>3/P1/1</R2>\r\n<R3>2025-03-05</R3>\r\n<R4>2025-04-04</R4>\r\n<R5>271</R5>\r\n"
                          "<R6>800.00</R6>\r\n<R7>200.00</R7>\r\n<R8>1000.00</R8>\r\n<R9>50.00</R9>\r\n"
                          "<R10>950.00</R10>"));
    QVERIFY(
        godisnji.contains("<R2>1/P1/1</R2>\r\n<R3>2025-11-10</R3>\r\n<R4>2025-12-10</R4>\r\n<R5>21</R5>\r\n"
                          "<R6>100.00</R6>\r\n<R7>25.00</R7>\r\n<R8>125.00</R8>\r\n<R9>0.00</R9>\r\n"
                          "<R10>125.00</R10>"));
    // 2/P1/1 is due after 31.12.2025, and 4/P1/1 is issued after it. Neither is listed.
    QVERIFY(!godisnji.contains("<R2>2/P1/1</R2>"));
    QVERIFY(!godisnji.contains("<R2>4/P1/1</R2>"));

    // The quarterly dates of a report for an earlier quarter still work: the first quarter of 2025.
    const QByteArray tromjesecni = b.dokument({d("31.03.2025"), d("30.04.2025")});
    QVERIFY(!tromjesecni.isEmpty());
    QVERIFY(tromjesecni.contains("<DatumOd>2025-01-01</DatumOd>\r\n<DatumDo>2025-03-31</DatumDo>"));
    QVERIFY(
        tromjesecni.contains("<R2>3/P1/1</R2>\r\n<R3>2025-03-05</R3>\r\n<R4>2025-04-04</R4>\r\n<R5>26</R5>"));
    QVERIFY(tromjesecni.contains("<R9>0.00</R9>\r\n<R10>1000.00</R10>"));
    // Only 3/P1/1 was issued by 31.03.2025, so one row remains.
    QCOMPARE(data::procitajOpzStat(b.db()).size(), 1);
}

QTEST_GUILESS_MAIN(TestOpzLedger)
#include "tst_opzledger.moc"
