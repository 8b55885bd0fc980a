// The report computed from a small ledger in a real database, and the document written from it.
#include "../servers/postgresql.h"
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

QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

struct Baza
{
    QTemporaryDir dir;
    std::unique_ptr<data::TDM> tdm;
    Baza()
    {
        Paths::setProgramFolder(dir.path());
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        useTestServer();
        data::TDM::setExecutableFileTime(1);
        tdm = std::make_unique<data::TDM>();
        tdm->create();
        master::osigurajOpciRed(*tdm);
    }
    ~Baza()
    {
        tdm.reset();
        data::TDM::setExecutableFileTime(std::nullopt);
    }
    QSqlDatabase& db() { return tdm->connection(); }
    void kupac(const QString& oib, const QString& naziv)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES (?, ?)"));
        q.addBindValue(oib);
        q.addBindValue(naziv);
        QVERIFY(q.exec());
    }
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

QByteArray procitaj(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestOpzLedger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dokumentIzKnjige();
    void kunskaKnjigaUEurima();
};

void TestOpzLedger::dokumentIzKnjige()
{
    Baza b;
    const master::OpciPodaci t = opzTvrtka();
    QSqlQuery q(b.db());
    q.prepare(
        QStringLiteral("UPDATE OPCI SET NAZIV = ?, OIB = ?, MJESTO = ?, ULICA = ?, K_BR = ?, EMAIL = ?, "
                       "ODG_IME = ?, ODG_PREZ = ?, TEL = ?, FAX = ''"));
    for (const QString& v : {t.naziv, t.oib, t.mjesto, t.ulica, t.kBr, t.email, t.odgIme, t.odgPrez, t.tel})
        q.addBindValue(v);
    QVERIFY(q.exec());
    b.kupac(QStringLiteral("12345678903"), QStringLiteral("Čistoća d.o.o."));
    b.kupac(QStringLiteral("DE123456789"), QStringLiteral("Müller & Söhne GmbH"));
    b.kupac(QStringLiteral("55555555551"), QStringLiteral("Kovač & Žužić j.d.o.o."));

    // Partly paid by D2 (a later payment does not count), paid, unpaid, issued after D1.
    b.z("12345678903", "1/P1/1", "10.01.2014", "09.02.2014", 1000, 250);
    b.n("12345678903", "1/P1/1", "01.03.2014", 500);
    b.n("12345678903", "1/P1/1", "05.05.2014", 250);
    b.z("12345678903", "2/P1/1", "20.01.2014", "19.02.2014", 400, 100);
    b.n("12345678903", "2/P1/1", "25.02.2014", 500);
    b.z("12345678903", "3/P1/1", "15.02.2014", "31.03.2014", 80, 20);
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
    b.tdm->OpcaTable->open();
    u.tvrtka = master::procitajOpci(*b.tdm->OpcaTable);
    u.datumi = datumi;
    u.redovi = data::procitajOpzStat(b.db());
    u.datum = QDateTime(d("15.04.2014"), QTime(10, 20, 30));
    u.identifikator = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString path = b.dir.filePath(QStringLiteral("OPZ-1-31.03.2014.xml"));
    opz::GenerirajOPZXml(path, u);

    const QList<QByteArray> w = procitaj(path).split('\n');
    const QList<QByteArray> e =
        procitaj(QStringLiteral(TARVEL_FIXTURES "/opz/OPZ-1-31.03.2014.xml")).split('\n');
    for (int i = 0; i < qMin(w.size(), e.size()); ++i)
        QVERIFY2(w[i] == e[i], qPrintable(QStringLiteral("line %1: %2 instead of %3")
                                              .arg(i + 1)
                                              .arg(QString::fromLatin1(w[i]), QString::fromLatin1(e[i]))));
    QCOMPARE(w.size(), e.size());
    QString err;
    QCOMPARE(xmllint({QStringLiteral("--noout"), path}, &err), 0);
    QVERIFY2(xmllint({QStringLiteral("--noout"), QStringLiteral("--schema"), opzSchema(), path}, &err) == 0,
             qPrintable(err));
}

void TestOpzLedger::kunskaKnjigaUEurima()
{
    // Kuna entries of 2022 reported at 31.01.2023 are in euro, the payment converted the same way.
    Baza b;
    b.kupac(QStringLiteral("12345678903"), QStringLiteral("Kupac d.o.o."));
    b.z("12345678903", "1/P1/1", "15.11.2022", "15.12.2022", 602.76, 150.69);
    b.n("12345678903", "1/P1/1", "20.12.2022", 376.73);
    b.z("12345678903", "2/P1/1", "01.12.2022", "31.12.2022", 60.28, 15.07);
    b.n("12345678903", "2/P1/1", "10.01.2023", 10.00); // euro, after the changeover
    opz::PopuniOPZStat(*b.tdm, {d("31.12.2022"), d("31.01.2023")});
    const QVector<data::OpzStatRed> r = data::procitajOpzStat(b.db());
    // The second invoice, 75,35 kn, is settled by its payment of 10,00 EUR and gives no row.
    QCOMPARE(r.size(), 1);
    QCOMPARE(opz::iznosXml(opz::uCente(r[0].ukIznos)), QStringLiteral("100.00"));
    QCOMPARE(opz::iznosXml(opz::uCente(r[0].iznos)), QStringLiteral("80.00"));
    QCOMPARE(opz::iznosXml(opz::uCente(*r[0].plIznos)), QStringLiteral("50.00"));
    QCOMPARE(opz::iznosXml(opz::uCente(r[0].neplIznos)), QStringLiteral("50.00"));
}

QTEST_GUILESS_MAIN(TestOpzLedger)
#include "tst_opzledger.moc"
