// The benchmark database: 100,000 invoices from 2019 on, 20,000 customers, 500,000 ledger entries
// (every invoice's charge and payments of a quarter of it).
#include "benchdb.h"

#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <cstdio>

using namespace tarvel;
using namespace tarvel::data;

namespace tarvel::bench {

namespace {

// Prepares sql on db; a failed prepare goes to raiseStoreError with the driver's error. The
// returned query is bound and run repeatedly.
QSqlQuery prepare(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        raiseStoreError(q.lastError());
    return q;
}

// Runs a prepared query. A failed run goes to raiseStoreError, so generation stops at the first
// failing row.
void run(QSqlQuery& q)
{
    if (!q.exec())
        raiseStoreError(q.lastError());
}

} // namespace

// Pads to 11 digits with zeros. For example, i = 3 gives 10000000000 + 21 = 10000000021.
QString benchOib(int i)
{
    return QStringLiteral("%1").arg(10000000000LL + i * 7, 11, 10, QLatin1Char('0'));
}

void generateBenchDatabase(QSqlDatabase& db)
{
    // A fixed seed gives the same amounts and customers on every run.
    QRandomGenerator rnd(20240601);
    // All rows go into one transaction, committed at the end. An error thrown before then leaves
    // it uncommitted.
    Transaction t(db);
    QSqlQuery k =
        prepare(db, QStringLiteral("INSERT INTO KUPCI (NAZIV_KOM, ULICA_KOM, PTT_KOM, POR_BROJ, DANI, "
                                   "ZIRO) VALUES (?, ?, ?, ?, ?, ?)"));
    // DANI cycles through 15, 30, 45 and 60 by i % 4; for example, i = 5 gives 15 + 1·15 = 30.
    // ZIRO ends in i padded to 8 digits.
    for (int i = 0; i < Customers; ++i) {
        k.bindValue(0, QStringLiteral("Kupac %1 d.o.o. Čakovec").arg(i));
        k.bindValue(1, QStringLiteral("Ulica %1").arg(i % 400));
        k.bindValue(2, QStringLiteral("40000 Čakovec"));
        k.bindValue(3, benchOib(i));
        k.bindValue(4, 15 + i % 4 * 15);
        k.bindValue(5, QStringLiteral("HR12100000010%1").arg(i, 8, 10, QLatin1Char('0')));
        run(k);
    }
    QSqlQuery f =
        prepare(db, QStringLiteral(
                        "INSERT INTO FISKAL (OIB, NAZIV, U_PDV, DATSAT, DAT_VR, SLIJED, BR_RAC, BR_OZN, "
                        "OPIS, OSNOVICA, ST_PDV, PDV, IZNOS, OPIS2, OSNOVICA2, ST_PDV2, PDV2, IZNOS2, "
                        "UKOSNOV, UKPDV, UKIZNOS, UKOSNOV1, UKPDV1, STPDV1, NAC_PLAC, OIB_OPER, ZAST_KOD, "
                        "JIR, UUID, SKLAD, POSL_GOD, CIS_PORUKA, DATUM, OIB_KUP, kolicina, JMJ, cijena, "
                        "VALUTA, OBAVLJEN) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                        "?,?,?,?,?,?,?,?,?,?,?)"));
    QSqlQuery p =
        prepare(db, QStringLiteral("INSERT INTO PROMETNA (POR_BROJ, VK, DAT_KNJIZ, DAT_DOKUM, DAT_DOSP, "
                                   "BROJ_DOK, DUGUJE, POTRAZUJE, IZNOS, PDV, KEYFISKAL, OPIS) "
                                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QDate start(2019, 1, 1);
    int entries = 0;
    for (int i = 1; i <= Invoices; ++i) {
        // Sixty invoices per day. Invoices 1 to 59 fall on 1 January 2019, invoice 60 on the next
        // day, and invoice 100,000 on day 1,666.
        const QDate d = start.addDays(i / 60);
        const QString iso = d.toString(Qt::ISODate);
        // Base runs from 10.00 to 1009.99 in cent steps, with 25% VAT. For example, base 100 gives
        // VAT 25 and total 125; the second line adds 1.00 and 0.25, so the invoice totals come to
        // 126.25.
        const double base = 10 + rnd.bounded(100000) / 100.0;
        const double vat = base * 0.25;
        const QString customer = benchOib(int(rnd.bounded(Customers)));
        const QString number = QStringLiteral("%1/PP1/1").arg(i);
        // Holds 39 values, in the order of the 39 columns and placeholders of the FISKAL insert.
        const QVariantList v{QStringLiteral("12345678903"),
                             QStringLiteral("Kupac d.o.o."),
                             QStringLiteral("Da"),
                             d.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("T10:15:00"),
                             d.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("T10:15:00"),
                             QStringLiteral("P"),
                             number,
                             QStringLiteral("PP1"),
                             QStringLiteral("Usluga održavanja"),
                             base,
                             25.0,
                             vat,
                             base + vat,
                             QStringLiteral("Materijal"),
                             1.0,
                             25.0,
                             0.25,
                             1.25,
                             base + 1,
                             vat + 0.25,
                             base + vat + 1.25,
                             base + 1,
                             vat + 0.25,
                             25.0,
                             QStringLiteral("T"),
                             QStringLiteral("11111111119"),
                             QStringLiteral("0123456789abcdef0123456789abcdef"),
                             QStringLiteral("6a3c51e2-3f06-4e4c-9b7e-1c1d2a3b4c5d"),
                             QStringLiteral("0f2e6b1c-4d5a-4b3c-8e7f-a1b2c3d4e5f6"),
                             QStringLiteral("PP1"),
                             QString::number(d.year()),
                             QStringLiteral("Račun fiskaliziran"),
                             iso,
                             customer,
                             1.0,
                             QStringLiteral("kom"),
                             base,
                             d.addDays(15).toString(Qt::ISODate),
                             iso};
        for (int c = 0; c < v.size(); ++c)
            f.bindValue(c, v[c]);
        run(f);
        // Every invoice has its charge; payments fill the ledger up to its size.
        const int perInvoice = i <= Entries % Invoices ? Entries / Invoices + 1 : Entries / Invoices;
        for (int e = 0; e < perInvoice; ++e, ++entries) {
            const bool charge = e == 0;
            // The charge (VK Z) credits the invoice total including the second line and keys it by
            // i. Each payment (VK N) debits a quarter of base plus VAT and has no KEYFISKAL. For
            // base 100, the charge is 126.25 and the four payments of 31.25 make 125.
            const QVariantList pv{customer,
                                  charge ? QStringLiteral("Z") : QStringLiteral("N"),
                                  iso,
                                  iso,
                                  d.addDays(15).toString(Qt::ISODate),
                                  number,
                                  charge ? 0.0 : (base + vat) / 4,
                                  charge ? base + vat + 1.25 : 0.0,
                                  base,
                                  vat,
                                  charge ? QVariant(i) : QVariant(),
                                  charge ? QStringLiteral("Račun") : QStringLiteral("Uplata")};
            for (int c = 0; c < pv.size(); ++c)
                p.bindValue(c, pv[c]);
            run(p);
        }
    }
    t.commit();
}

// An existing database file is left untouched and false is returned.
bool ensureBenchDatabase(const QString& folder)
{
    Paths::setProgramFolder(folder);
    TDM::setExecutableFileTime(1);
    if (QFileInfo::exists(Paths::databaseFile()))
        return false;
    TDM tdm;
    tdm.create();
    QElapsedTimer t;
    t.start();
    generateBenchDatabase(tdm.connection());
    std::printf("generated %d invoices, %d customers, %d ledger entries in %.1f s\n", Invoices, Customers,
                Entries, t.elapsed() / 1000.0);
    // The result of the check is not looked at; only its side effect on the indexes matters here.
    tdm.checkDatabase(); // the indexes, as a first start of the program leaves them
    return true;
}

} // namespace tarvel::bench
