/*
 * Qt Test suite for the receivables ledger. It covers per-document sums and customer totals, query
 * bounds, kuna amounts read by reference date, reversal and deletion of entries, and posting batch
 * lines from PRIVR into PROMETNA. It also covers the columns built for a batch line, the choice of
 * batch mode, and the Zatvaranje closing allocation. Each test builds its own LedgerDb fixture and
 * writes entries through the fixture's charge/payment helpers or through the batch API. It then
 * reads them back through the library functions and compares descriptions, totals or row counts.
 * init pins Clock before every test function, so calls that take no reference date see the same
 * day each run.
 */
#include "core/errors.h"
#include "ledgerfixture.h"
#include "receivables/prometna.h"
#include "receivables/zatvaranje.h"

#include <QTest>

using namespace tarvel;
using namespace tarvel::data;
using namespace tarvel::receivables;

namespace {

// Most tests read this customer's card. writeEntries puts "@"-prefixed entries on Drugi, so a test
// can prove that other customers' entries stay out.
const QString Kupac = QStringLiteral("12345678903");
const QString Drugi = QStringLiteral("69435151530");

// A malformed string gives an invalid QDate, which is the same value the charge helper receives
// for "no due date".
QDate iso(const QString& s)
{
    return QDate::fromString(s, Qt::ISODate);
}

// "Z R1 2026-01-10 125 25 [due]" a charge, "N R1 2026-01-20 125" a payment; "@" before the kind puts the
// entry on another customer.
void writeEntries(LedgerDb& fx, const QStringList& entries)
{
    // Fields are split on single spaces, so an entry string cannot carry a description. The field
    // count alone decides whether PDV and a due date are given.
    for (const QString& line : entries) {
        QStringList f = line.split(QLatin1Char(' '));
        QString oib = Kupac;
        // The "@" is stripped before the kind is compared, so "@Z" and "Z" take the same branch
        // and differ only in customer.
        if (f[0].startsWith(QLatin1Char('@'))) {
            oib = Drugi;
            f[0] = f[0].mid(1);
        }
        // Any kind other than "Z" is written as a payment. A payment uses only document, date and
        // amount, and ignores further fields.
        if (f[0] == QLatin1String("Z"))
            fx.charge(oib, f[1], iso(f[2]), f[3].toDouble(), f.value(4, QStringLiteral("0")).toDouble(),
                      f.size() > 5 ? iso(f[5]) : QDate());
        else
            fx.payment(oib, f[1], iso(f[2]), f[3].toDouble());
    }
}

// "R1 -50.00 card close": the document, its balance, open on the card, offered by the closing.
QStringList describe(const QVector<DocumentSums>& docs)
{
    // A settled document has neither flag, so it reads "R1 0.00". The balance is always printed
    // with two decimals, so -50 becomes "-50.00".
    QStringList out;
    for (const DocumentSums& d : docs)
        out << QStringLiteral("%1 %2%3%4")
                   .arg(d.brojDok)
                   .arg(d.saldo(), 0, 'f', 2)
                   .arg(d.openOnCard() ? QStringLiteral(" card") : QString())
                   .arg(d.openForClosing() ? QStringLiteral(" close") : QString());
    return out;
}

} // namespace

// QtTest runs these private slots in declaration order, with init before and cleanup after each
// test function and each data row.
class TestLedger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reads that take no reference date, such as saldaKupca in the reversal tests, use this fixed
    // 2026-12-12, which is after the kuna changeover.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 0))); }
    // Puts an invalid QDateTime back, so the pinned time does not carry past this test function.
    void cleanup() { Clock::setFixed(QDateTime()); }

    void documentSums_data();
    void documentSums();
    void bounds_data();
    void bounds();
    void entriesInDueOrderConverted();
    void reversal_data();
    void reversal();
    void reversalOfReversalRestores();
    void deletionOfOnlyEntryEmptiesTheCard();
    void cancelledInvoiceReversedOnce();
    void postingMovesGivenLinesOnce();
    void failedPostingLeavesBatchWhole();
    void batchLineColumns_data();
    void batchLineColumns();
    void paymentMethodReachesTheLedger_data();
    void paymentMethodReachesTheLedger();
    void batchMode_data();
    void batchMode();
    void closingOffers();
    void closing_data();
    void closing();
    void closingTableReplacedWhole();
};

// Each row gives entries in writeEntries syntax, a reference date, the expected describe() output,
// and the customer's balance and charged total.
void TestLedger::documentSums_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QDate>("reference");
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<double>("customerSaldo");
    QTest::addColumn<double>("customerFakturirano");

    const QDate today(2026, 12, 12);
    QTest::newRow("125,00 invoice and its payment settle")
        << QStringList{"Z R1 2026-01-10 125 25", "N R1 2026-01-20 125"} << today << QStringList{"R1 0.00"}
        << 0.0 << 125.0;
    QTest::newRow("invoice unpaid") << QStringList{"Z R1 2026-01-10 125 25"} << today
                                    << QStringList{"R1 125.00 card close"} << 125.0 << 125.0;
    QTest::newRow("unmatched payment is a negative document")
        << QStringList{"Z R1 2026-01-10 125 25", "N X9 2026-02-01 50"} << today
        << QStringList{"R1 125.00 card close", "X9 -50.00 card close"} << 75.0 << 125.0;
    // 10 − 9.996 = 0.004 rounds to 0.00, so the document counts as settled on the card and in the
    // closing.
    QTest::newRow("0,004 remainder settles on the card and is not offered")
        << QStringList{"Z R1 2026-01-10 10 0", "N R1 2026-01-11 9.996"} << today << QStringList{"R1 0.00"}
        << 0.0 << 10.0;
    // 10 − 9.995 = 0.005 shows as 0.01 open on the card and in the customer balance, yet the
    // closing does not offer it.
    QTest::newRow("0,005 is not offered by the closing")
        << QStringList{"Z R1 2026-01-10 10 0", "N R1 2026-01-11 9.995"} << today
        << QStringList{"R1 0.01 card"} << 0.01 << 10.0;
    // In doubles 0.1 + 0.2 is not exactly 0.3, so this row settles only if the sums are kept or
    // rounded in cents.
    QTest::newRow("0,1 + 0,2 settle 0,30")
        << QStringList{"Z R1 2026-01-10 0.3 0", "N R1 2026-01-11 0.1", "N R1 2026-01-12 0.2"} << today
        << QStringList{"R1 0.00"} << 0.0 << 0.3;
    // A payment with no charge is its own document with a negative balance, and the charged total
    // stays 0.
    QTest::newRow("prepayment of 20,00 is listed")
        << QStringList{"N P1 2026-03-01 20"} << today << QStringList{"P1 -20.00 card close"} << -20.0 << 0.0;
    // The other customer's 999 charge and 5 payment are ignored, and R1 of Kupac keeps 100.
    QTest::newRow("other customers do not count")
        << QStringList{"@Z R1 2026-01-10 999 0", "Z R1 2026-01-10 100 0", "@N R7 2026-01-10 5"} << today
        << QStringList{"R1 100.00 card close"} << 100.0 << 100.0;
    // R9 comes before R10 although "R10" sorts first as text, so the order is order of appearance.
    QTest::newRow("documents in the order they appeared")
        << QStringList{"Z R9 2026-01-10 10 0", "Z R10 2026-01-11 20 0", "N R9 2026-01-12 5"} << today
        << QStringList{"R9 5.00 card close", "R10 20.00 card close"} << 25.0 << 30.0;
    // With the reference after the changeover, the 2022 charge of 753.45 is read as 100.00, so the
    // euro payment of 100 settles it and the charged total is 100.
    QTest::newRow("kuna invoice paid in euro after the changeover settles")
        << QStringList{"Z K1 2022-12-15 753.45 150.69", "N K1 2023-01-10 100"} << today
        << QStringList{"K1 0.00"} << 0.0 << 100.0;
    // The converted charge of 100 kuna must come out as 13.27 to match the payment. A second
    // rounding step would break the settlement.
    QTest::newRow("kuna document sum rounded once")
        << QStringList{"Z K1 2022-12-15 100 0", "N K1 2023-01-10 13.27"} << today << QStringList{"K1 0.00"}
        << 0.0 << 13.27;
    // With the reference still in 2022, amounts stay in kuna: 753.45 − 100 = 653.45.
    QTest::newRow("a report before the changeover keeps kuna")
        << QStringList{"Z K1 2022-12-15 753.45 150.69", "N K1 2022-12-20 100"} << QDate(2022, 12, 31)
        << QStringList{"K1 653.45 card close"} << 653.45 << 753.45;
}

void TestLedger::documentSums()
{
    QFETCH(QStringList, entries);
    QFETCH(QDate, reference);
    QFETCH(QStringList, documents);
    QFETCH(double, customerSaldo);
    QFETCH(double, customerFakturirano);
    LedgerDb fx;
    writeEntries(fx, entries);
    // Only the customer and the reference date are bounded, so every kind and date of that
    // customer is included.
    LedgerBounds b;
    b.customer = Kupac;
    b.referenceDate = reference;
    // The data:: qualifier is needed because, inside this member, an unqualified documentSums
    // names the test slot itself.
    const auto docs = data::documentSums(fx.db(), b);
    QCOMPARE(describe(docs), documents);
    const LedgerTotals t = totalsOf(docs);
    QCOMPARE(t.saldo(), customerSaldo);
    // potrazuje is the charged side, which the data column calls customerFakturirano.
    QCOMPARE(t.potrazuje, customerFakturirano);

    // The card's open list is the documents open in whole cents.
    const KarticaSalda k = saldaKupca(fx.db(), Kupac, reference);
    int open = 0;
    for (const QString& d : documents)
        open += d.contains(QLatin1String(" card"));
    QCOMPARE(k.otvoreni().size(), open);
    // The balances are compared in whole cents, so no double rounding enters the check.
    QCOMPARE(k.kupac.saldoCents, t.saldoCents);
}

// An empty kind means both charges and payments. An invalid date leaves that bound open.
void TestLedger::bounds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDate>("documentFrom");
    QTest::addColumn<QDate>("documentTo");
    QTest::addColumn<QDate>("dueTo");
    QTest::addColumn<bool>("allCustomers");
    QTest::addColumn<QStringList>("documents");

    // Charges R1 (due 10.01.), R2 (no due date), R3 (due 10.03.); payments on R1 on 20.01. and 20.02.
    const QDate none;
    // Only the 40 payment of 20.01. falls up to 31.01., so R1 shows −40.
    QTest::newRow("payments up to a date")
        << "N" << none << QDate(2026, 1, 31) << none << false << QStringList{"R1 -40.00 card close"};
    // The 30 payment stored late on 28.02. still falls inside February.
    QTest::newRow("payments inside document-date bounds")
        << "N" << QDate(2026, 2, 1) << QDate(2026, 2, 28) << none << false
        << QStringList{"R1 -30.00 card close"};
    // R1 is due exactly on the bound and is kept. R2 has no due date and R3 is due in March.
    QTest::newRow("charges due up to a date skip those without one")
        << "Z" << none << none << QDate(2026, 1, 10) << false << QStringList{"R1 100.00 card close"};
    // The documents issued by 05.01. are R1, R2 and the other customer's O1 of 01.01.
    QTest::newRow("charges issued up to a date, every customer")
        << "Z" << none << QDate(2026, 1, 5) << none << true
        << QStringList{"R1 100.00 card close", "R2 50.00 card close", "O1 7.00 card close"};
    // R1 is 100 − 40 − 30 = 30, and R2 and R3 are unpaid.
    QTest::newRow("everything") << "" << none << none << none << false
                                << QStringList{"R1 30.00 card close", "R2 50.00 card close",
                                               "R3 70.00 card close"};
}

void TestLedger::bounds()
{
    QFETCH(QString, kind);
    QFETCH(QDate, documentFrom);
    QFETCH(QDate, documentTo);
    QFETCH(QDate, dueTo);
    QFETCH(bool, allCustomers);
    QFETCH(QStringList, documents);
    LedgerDb fx;
    fx.charge(Kupac, QStringLiteral("R1"), QDate(2026, 1, 2), 100, 20, QDate(2026, 1, 10));
    fx.charge(Kupac, QStringLiteral("R2"), QDate(2026, 1, 5), 50, 10);
    fx.charge(Kupac, QStringLiteral("R3"), QDate(2026, 2, 2), 70, 14, QDate(2026, 3, 10));
    fx.payment(Kupac, QStringLiteral("R1"), QDate(2026, 1, 20), 40);
    // A date stored with its time still counts on its day.
    fx.payment(Kupac, QStringLiteral("R1"), QDate(2026, 2, 20), 30);
    // DUGUJE = 30 picks out only the second payment, so the other rows keep plain dates.
    data::execSql(fx.db(),
                  QStringLiteral("UPDATE PROMETNA SET DAT_DOKUM = '2026-02-28 23:10:00' WHERE DUGUJE = 30"))
        .finish();
    // This customer is only reached when the customer bound is left empty.
    fx.charge(QStringLiteral("00000000001"), QStringLiteral("O1"), QDate(2026, 1, 1), 7, 0);

    LedgerBounds b;
    if (!allCustomers)
        b.customer = Kupac;
    b.kind = kind;
    b.documentFrom = documentFrom;
    b.documentTo = documentTo;
    b.dueTo = dueTo;
    QStringList got = describe(data::documentSums(fx.db(), b));
    // Both lists are sorted, because the test fixes no order across customers.
    if (allCustomers)
        got.sort();
    QStringList want = documents;
    if (allCustomers)
        want.sort();
    QCOMPARE(got, want);
}

void TestLedger::entriesInDueOrderConverted()
{
    LedgerDb fx;
    // B is a 2022 kuna charge due 01.12.2022. A is issued later but due earlier, on 30.11.2022.
    fx.charge(Kupac, QStringLiteral("B"), QDate(2022, 11, 1), 753.45, 150.69, QDate(2022, 12, 1));
    fx.charge(Kupac, QStringLiteral("A"), QDate(2023, 2, 1), 40, 8, QDate(2022, 11, 30));
    fx.payment(Kupac, QStringLiteral("A"), QDate(2023, 2, 5), 40);
    // The other customer's charge must come first, which shows the order is by customer before due
    // date.
    fx.charge(QStringLiteral("00000000001"), QStringLiteral("C"), QDate(2023, 1, 1), 5, 1, QDate(2023, 1, 1));
    LedgerBounds b;
    // Only charges are asked for, so A's payment is not among the three entries.
    b.kind = VkZaduzenje;
    b.referenceDate = QDate(2023, 3, 31);
    const auto entries = ledgerEntries(fx.db(), b, EntryOrder::CustomerByDue);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].porBroj, QStringLiteral("00000000001"));
    QCOMPARE(entries[1].brojDok, QStringLiteral("A"));
    QCOMPARE(entries[2].brojDok, QStringLiteral("B"));
    // B's 753.45 gross and 150.69 PDV read as 100.00 and 20.00, and iznos is the net amount, 100 −
    // 20 = 80.
    QCOMPARE(entries[2].potrazuje, 100.0);
    QCOMPARE(entries[2].pdv, 20.0);
    QCOMPARE(entries[2].iznos, 80.0);
    // As stored when the reference date is before the changeover, and for a single entry.
    b.referenceDate = QDate(2022, 12, 31);
    QCOMPARE(ledgerEntries(fx.db(), b, EntryOrder::CustomerByDue)[2].potrazuje, 753.45);
    // The entry read by autokey keeps the stored kuna amount, even though the list with a later
    // reference converts it.
    QCOMPARE(ledgerEntry(fx.db(), entries[2].autokey)->potrazuje, 753.45);
}

void TestLedger::reversal_data()
{
    QTest::addColumn<QString>("opis");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<double>("saldo");
    // "Storno - " is 9 characters and the description is 31, giving exactly 40 with nothing cut.
    QTest::newRow("invoice charge: 40 characters, the full width")
        << "Račun izdan 12.12.2026T10:15:30"
        << "Storno - Račun izdan 12.12.2026T10:15:30" << false << 0.0;
    // The prefixed text is cut at 40 characters, trailing space included.
    QTest::newRow("longer description cut to 40")
        << "Zaduženje po ugovoru br. 17 za studeni"
        << "Storno - Zaduženje po ugovoru br. 17 za " << false << 0.0;
    // The charge is reversed while its 125 payment stays, so the customer balance becomes −125.
    QTest::newRow("after the payment the document is overpaid") << "Račun"
                                                                << "Storno - Račun" << true << -125.0;
}

void TestLedger::reversal()
{
    QFETCH(QString, opis);
    QFETCH(QString, expected);
    QFETCH(bool, paid);
    QFETCH(double, saldo);
    LedgerDb fx;
    // The charge is due 02.12. and booked in November, so the reversal's dates can be told apart
    // from its booking date.
    const qint64 charge =
        fx.charge(Kupac, QStringLiteral("R1"), QDate(2026, 11, 2), 125, 25, QDate(2026, 12, 2), opis);
    // No WHERE is used: only the charge exists yet, and these values let the test see which of
    // them the reversal copies.
    data::execSql(fx.db(),
                  QStringLiteral("UPDATE PROMETNA SET DAT_DVO = DAT_DOKUM, KEYFISKAL = 7, NALOG = '12'"))
        .finish();
    // The payment is written after the UPDATE, so it keeps the fixture's default columns.
    if (paid)
        fx.payment(Kupac, QStringLiteral("R1"), QDate(2026, 11, 20), 125);
    const qint64 key = stornirajStavku(fx.db(), charge, QDate(2026, 12, 12));
    // The reversal is a new row, so its key is larger than the charge's.
    QVERIFY(key > charge);
    const auto r = ledgerEntry(fx.db(), key);
    QVERIFY(r.has_value());
    QCOMPARE(r->opis, expected);
    QVERIFY(r->opis.size() <= 40);
    QCOMPARE(r->vk, QStringLiteral("Z"));
    QCOMPARE(r->brojDok, QStringLiteral("R1"));
    // All amounts are negated: 125 gross = 100 net + 25 PDV.
    QCOMPARE(r->potrazuje, -125.0);
    QCOMPARE(r->iznos, -100.0);
    QCOMPARE(r->pdv, -25.0);
    QCOMPARE(r->duguje, 0.0);
    // The document, due and DVO dates come from the original row. Only the booking date comes from
    // the argument.
    QCOMPARE(r->datDokum, QDate(2026, 11, 2));
    QCOMPARE(r->datDosp, QDate(2026, 12, 2));
    QCOMPARE(r->datDvo, QDate(2026, 11, 2));
    QCOMPARE(r->datKnjiz, QDate(2026, 12, 12));
    // The reversal takes neither the order number nor the fiscal key: KEYFISKAL becomes −1 and
    // NALOG empty.
    QCOMPARE(r->nalog, QString());
    QCOMPARE(r->keyFiskal, qint64(-1));
    QCOMPARE(saldaKupca(fx.db(), Kupac).kupac.saldo(), saldo);
    // An unknown key writes nothing and returns −1.
    QCOMPARE(stornirajStavku(fx.db(), 999999, QDate(2026, 12, 12)), qint64(-1));
}

void TestLedger::reversalOfReversalRestores()
{
    LedgerDb fx;
    // The payment is written before its charge. The order of writing does not affect the balance.
    const qint64 pay = fx.payment(Kupac, QStringLiteral("R1"), QDate(2026, 11, 20), 60, QStringLiteral("5"));
    fx.charge(Kupac, QStringLiteral("R1"), QDate(2026, 11, 2), 100, 20);
    // Reversing the 60 payment leaves the whole 100 charge open.
    const qint64 rev = stornirajStavku(fx.db(), pay, QDate(2026, 12, 12));
    QCOMPARE(saldaKupca(fx.db(), Kupac).kupac.saldo(), 100.0);
    // Reversing the reversal negates the amounts again. The expected result is kind N with DUGUJE
    // 60, and the balance goes back to 100 − 60 = 40.
    const qint64 back = stornirajStavku(fx.db(), rev, QDate(2026, 12, 12));
    QCOMPARE(ledgerEntry(fx.db(), back)->duguje, 60.0);
    QCOMPARE(ledgerEntry(fx.db(), back)->vk, QStringLiteral("N"));
    QCOMPARE(saldaKupca(fx.db(), Kupac).kupac.saldo(), 40.0);
}

void TestLedger::deletionOfOnlyEntryEmptiesTheCard()
{
    LedgerDb fx;
    const qint64 only = fx.charge(Kupac, QStringLiteral("R1"), QDate(2026, 11, 2), 100, 20);
    // The first delete removes the row. The second finds nothing and returns false.
    QVERIFY(obrisiStavku(fx.db(), only));
    QVERIFY(!obrisiStavku(fx.db(), only));
    const KarticaSalda k = saldaKupca(fx.db(), Kupac);
    QVERIFY(k.dokumenti.isEmpty());
    QCOMPARE(k.kupac.saldoCents, qint64(0));
    // With the only entry gone, the card has no documents and zero totals, not a stale row.
    QCOMPARE(k.kupac.potrazuje, 0.0);
}

void TestLedger::cancelledInvoiceReversedOnce()
{
    LedgerDb fx;
    const qint64 charge = fx.charge(Kupac, QStringLiteral("17/P1/1 2026"), QDate(2026, 11, 2), 125, 25);
    // The fiscal key 41 is what ties the charge to the invoice that stornirajZaduzenjeRacuna looks
    // for.
    data::execSql(fx.db(), QStringLiteral("UPDATE PROMETNA SET KEYFISKAL = 41 WHERE AUTOKEY = ?"), {charge})
        .finish();
    QCOMPARE(stornirajZaduzenjeRacuna(fx.db(), 40, QDate(2026, 12, 12)), qint64(-1)); // no charge
    const qint64 rev = stornirajZaduzenjeRacuna(fx.db(), 41, QDate(2026, 12, 12));
    // The invoice's charge is reversed with a new, larger key and a negated amount.
    QVERIFY(rev > charge);
    QCOMPARE(ledgerEntry(fx.db(), rev)->potrazuje, -125.0);
    // A second cancellation of the same invoice returns −1, and the table still holds only the
    // charge and one reversal.
    QCOMPARE(stornirajZaduzenjeRacuna(fx.db(), 41, QDate(2026, 12, 12)), qint64(-1));
    QCOMPARE(fx.count(QStringLiteral("PROMETNA")), 2);

    // Reversed on the card first: the cancellation writes nothing more.
    LedgerDb fy;
    const qint64 c2 = fy.charge(Kupac, QStringLiteral("18/P1/1 2026"), QDate(2026, 11, 2), 50, 10);
    // This UPDATE has no WHERE, but only the one charge exists yet.
    data::execSql(fy.db(), QStringLiteral("UPDATE PROMETNA SET KEYFISKAL = 42"), {}).finish();
    // The card reversal comes first. The invoice cancellation that follows must then find the
    // charge already reversed and add no third row.
    stornirajStavku(fy.db(), c2, QDate(2026, 12, 1));
    QCOMPARE(stornirajZaduzenjeRacuna(fy.db(), 42, QDate(2026, 12, 12)), qint64(-1));
    QCOMPARE(fy.count(QStringLiteral("PROMETNA")), 2);
}

namespace {

// Adds one payment line (kind N, dated 01.12.2026) to the batch table for Kupac and returns its
// key. The amount is a QVariant so a test can pass a null.
qint64 batchLine(LedgerDb& fx, const QString& dok, const QVariant& duguje, const QString& nalog = QString())
{
    return appendBatchLines(fx.db(), {{{QStringLiteral("POR_BROJ"), Kupac},
                                       {QStringLiteral("VK"), QStringLiteral("N")},
                                       {QStringLiteral("DAT_DOKUM"), QDate(2026, 12, 1)},
                                       {QStringLiteral("BROJ_DOK"), dok},
                                       {QStringLiteral("DUGUJE"), duguje},
                                       {QStringLiteral("NALOG"), nalog},
                                       {QStringLiteral("OPIS"), QStringLiteral("Uplata ") + dok}}})
        .first();
}

} // namespace

void TestLedger::postingMovesGivenLinesOnce()
{
    LedgerDb fx;
    // a carries an order number. b has a null amount. c is never posted and must stay in the
    // batch.
    const qint64 a = batchLine(fx, QStringLiteral("R1"), 10.0, QStringLiteral("1234567"));
    const qint64 b = batchLine(fx, QStringLiteral("R2"), QVariant());
    const qint64 c = batchLine(fx, QStringLiteral("R3"), 30.0);
    // The key 999 is not in the batch and is skipped, so the count is the two lines actually
    // moved.
    QCOMPARE(knjiziStavke(fx.db(), {a, b, 999}, QDate(2026, 12, 12)), 2);
    QCOMPARE(fx.count(QStringLiteral("PRIVR")), 1);
    // Only c remains, which shows that posted lines are removed from PRIVR.
    QCOMPARE(fx.scalar(QStringLiteral("SELECT AUTOKEY FROM PRIVR")).toLongLong(), c);
    // Default bounds filter nothing, so these are all ledger entries.
    const auto posted = ledgerEntries(fx.db(), LedgerBounds{});
    QCOMPARE(posted.size(), 2);
    QCOMPARE(posted[0].brojDok, QStringLiteral("R1"));
    QCOMPARE(posted[0].nalog, QStringLiteral("1234567"));
    QCOMPARE(posted[0].datKnjiz, QDate(2026, 12, 12));
    QCOMPARE(posted[0].datDokum, QDate(2026, 12, 1));
    // A payment line has no due date, and posting adds none.
    QCOMPARE(posted[0].datDosp, QDate());
    QCOMPARE(posted[0].opis, QStringLiteral("Uplata R1"));
    // An empty amount is written as 0.
    QCOMPARE(fx.scalar(QStringLiteral("SELECT DUGUJE FROM PROMETNA WHERE BROJ_DOK = 'R2'")), QVariant(0.0));
    // A payment writes its amount only to DUGUJE, and POTRAZUJE is 0.
    QCOMPARE(fx.scalar(QStringLiteral("SELECT POTRAZUJE FROM PROMETNA WHERE BROJ_DOK = 'R1'")),
             QVariant(0.0));
    // Posted lines get −1 as their fiscal key.
    QCOMPARE(posted[1].keyFiskal, qint64(-1));
    // Posting the same keys again moves nothing.
    QCOMPARE(knjiziStavke(fx.db(), {a, b}, QDate(2026, 12, 12)), 0);
    QCOMPARE(fx.count(QStringLiteral("PROMETNA")), 2);
}

void TestLedger::failedPostingLeavesBatchWhole()
{
    LedgerDb fx;
    const qint64 a = batchLine(fx, QStringLiteral("R1"), 10.0);
    const qint64 b = batchLine(fx, QStringLiteral("BAD"), 20.0);
    const qint64 c = batchLine(fx, QStringLiteral("R3"), 30.0);
    // On a server the refusal is a CHECK constraint; otherwise it is a SQLite temp trigger using
    // RAISE(ABORT). Either way, inserting BROJ_DOK 'BAD' fails partway through the batch.
    if (onServer())
        data::execSql(fx.db(),
                      QStringLiteral("ALTER TABLE PROMETNA ADD CONSTRAINT refuse CHECK (BROJ_DOK <> 'BAD')"))
            .finish();
    else
        data::execSql(fx.db(),
                      QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON PROMETNA WHEN "
                                     "NEW.BROJ_DOK = 'BAD' BEGIN SELECT RAISE(ABORT, 'odbijeno'); END"))
            .finish();
    // The failure comes out as a TarvelError. The two checks after it show the batch moves all or
    // nothing: the three lines stay in PRIVR and PROMETNA stays empty, although a was inserted
    // before b.
    QVERIFY_THROWS_EXCEPTION(TarvelError, knjiziStavke(fx.db(), {a, b, c}, QDate(2026, 12, 12)));
    QCOMPARE(fx.count(QStringLiteral("PRIVR")), 3);
    QCOMPARE(fx.count(QStringLiteral("PROMETNA")), 0);
    // The connection is usable afterwards and the batch posts once the cause is gone.
    data::execSql(fx.db(), onServer() ? QStringLiteral("ALTER TABLE PROMETNA DROP CONSTRAINT refuse")
                                      : QStringLiteral("DROP TRIGGER refuse"))
        .finish();
    // The same keys then post in full, and the batch table is emptied.
    QCOMPARE(knjiziStavke(fx.db(), {a, b, c}, QDate(2026, 12, 12)), 3);
    QCOMPARE(fx.count(QStringLiteral("PRIVR")), 0);
}

void TestLedger::batchLineColumns_data()
{
    // The mode is stored as int and cast back to BatchMode in the test. Expected holds only the
    // columns each mode must set.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariantMap>("expected");
    // Payment: the amount goes to DUGUJE, IZNOS is 0, the due date is null, the OIB comes back
    // without its trailing spaces, and an empty method becomes "T".
    QTest::newRow("payment") << int(BatchMode::Naplata)
                             << QVariantMap{{"VK", "N"},         {"DUGUJE", 125.0},
                                            {"IZNOS", 0.0},      {"DAT_DOSP", QVariant()},
                                            {"POR_BROJ", Kupac}, {"NALOG", "77"},
                                            {"NAC_NAPL", "T"}};
    // Charge: 125 goes to POTRAZUJE, and IZNOS is the net 125 − 25 = 100. The due and document
    // dates are kept, and the method stays empty.
    QTest::newRow("charge") << int(BatchMode::Zaduzenje)
                            << QVariantMap{{"VK", "Z"},
                                           {"POTRAZUJE", 125.0},
                                           {"PDV", 25.0},
                                           {"IZNOS", 100.0},
                                           {"DAT_DOSP", QDate(2026, 4, 15)},
                                           {"DAT_DOKUM", QDate(2026, 3, 15)},
                                           {"NAC_NAPL", ""}};
}

void TestLedger::batchLineColumns()
{
    QFETCH(int, mode);
    QFETCH(QVariantMap, expected);
    StavkaUnos u;
    // The two trailing spaces test that the OIB is trimmed on the payment row.
    u.oib = Kupac + QStringLiteral("  ");
    u.datDokum = QDate(2026, 3, 15);
    u.datDosp = QDate(2026, 4, 15);
    u.brojDok = QStringLiteral("R1");
    u.nalog = QStringLiteral("77");
    u.opis = QStringLiteral("Opis");
    u.iznos = 125;
    u.pdv = 25;
    const QVariantMap c = stavkaColumns(BatchMode(mode), u);
    // Only the listed keys are compared, so other columns the function adds do not fail the test.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(c.value(it.key()), it.value());
    // Each mode must leave out the opposite amount column entirely, not write it as 0.
    QVERIFY(mode == int(BatchMode::Naplata) ? !c.contains("POTRAZUJE") : !c.contains("DUGUJE"));
}

// The method chosen on a batch line is the one the ledger keeps: through the line's columns, the
// posting, a correction read back and a reversal.
void TestLedger::paymentMethodReachesTheLedger_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    // An empty choice is stored as "T", and a lower-case "z" is stored upper-cased.
    QTest::newRow("none chosen") << ""
                                 << "T";
    QTest::newRow("transaction account") << "T"
                                         << "T";
    QTest::newRow("settlement") << "O"
                                << "O";
    QTest::newRow("other") << "z"
                           << "Z";
}

void TestLedger::paymentMethodReachesTheLedger()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    LedgerDb fx;
    StavkaUnos u;
    u.oib = Kupac;
    u.datDokum = QDate(2026, 3, 15);
    u.brojDok = QStringLiteral("R1");
    u.iznos = 40;
    u.nacin = chosen;
    // The line goes through the same column builder as batchLineColumns, then into the batch.
    const QVector<qint64> keys = appendBatchLines(fx.db(), {stavkaColumns(BatchMode::Naplata, u)});
    QCOMPARE(knjiziStavke(fx.db(), keys, QDate(2026, 3, 16)), 1);
    const auto posted = ledgerEntries(fx.db(), LedgerBounds{});
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted[0].nacNapl, stored);
    // unosFromEntry must give back the stored method when an entry is read for correction.
    QCOMPARE(unosFromEntry(posted[0]).nacin, stored);
    // The reversal of the posted payment must carry the same method.
    const qint64 storno = stornirajStavku(fx.db(), posted[0].autokey, QDate(2026, 3, 20));
    QCOMPARE(ledgerEntry(fx.db(), storno)->nacNapl, stored);
}

void TestLedger::batchMode_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("firstVk");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("switched");
    // Each row gives the chosen mode, the kind of the batch's first line, the expected mode and
    // whether a switch is reported.
    const int n = int(BatchMode::Naplata), z = int(BatchMode::Zaduzenje);
    QTest::newRow("payments over charges") << n << "Z" << z << true;
    QTest::newRow("charges over payments") << z << "N" << n << true;
    // An empty first kind means an empty batch, so the choice stands.
    QTest::newRow("empty batch keeps the choice") << n << "" << n << false;
    QTest::newRow("same kind") << z << "Z" << z << false;
}

void TestLedger::batchMode()
{
    QFETCH(int, chosen);
    QFETCH(QString, firstVk);
    QFETCH(int, mode);
    QFETCH(bool, switched);
    // s starts opposite to the expected value, so the check fails if batchModeFor never writes it.
    bool s = !switched;
    QCOMPARE(int(batchModeFor(BatchMode(chosen), firstVk, &s)), mode);
    QCOMPARE(s, switched);
}

void TestLedger::closingOffers()
{
    LedgerDb fx;
    fx.charge(Kupac, QStringLiteral("A"), QDate(2026, 2, 1), 100, 20, QDate(2026, 3, 1));
    fx.charge(Kupac, QStringLiteral("B"), QDate(2026, 1, 15), 50, 10);
    // 10.005 − 10 leaves 0.005, which the closing must not offer.
    fx.charge(Kupac, QStringLiteral("C"), QDate(2026, 1, 1), 10.005, 0);
    fx.payment(Kupac, QStringLiteral("C"), QDate(2026, 1, 2), 10);
    fx.payment(Kupac, QStringLiteral("P"), QDate(2026, 1, 20), 20);
    // D's 5 payment predates its 8 charge, leaving 3. The row still takes the charge's document
    // and due dates.
    fx.payment(Kupac, QStringLiteral("D"), QDate(2026, 1, 5), 5);
    fx.charge(Kupac, QStringLiteral("D"), QDate(2026, 1, 3), 8, 0, QDate(2026, 2, 3));
    const auto rows = stavkeZatvaranja(saldaKupca(fx.db(), Kupac).dokumenti);
    QStringList got;
    for (const auto& r : rows)
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(r.brojDok, r.datDokum.toString(Qt::ISODate), r.datDosp.toString(Qt::ISODate))
                   .arg(izCenti(r.dugovanje), 0, 'f', 2);
    // C (0,005) is left out; D takes the dates of its charge, B has no due date, P its own date twice.
    QCOMPARE(got, (QStringList{"D 2026-01-03 2026-02-03 3.00", "B 2026-01-15  50.00",
                               "P 2026-01-20 2026-01-20 -20.00", "A 2026-02-01 2026-03-01 100.00"}));
    // The starting total in cents is 3 + 50 − 20 + 100 = 133.00, and C's half cent is not in it.
    QCOMPARE(Zatvaranje(rows).pocetno(), qint64(13300));
}

void TestLedger::closing_data()
{
    // Documents are "number:balance" in date order; steps: "=amount" confirms the amount, "auto" is F7,
    // "mark N" is Space on row N, "undo" is Esc after confirming. Expected: the shares per row ("-" for
    // none), the remaining amount, and the result of the last marking.
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shares");
    QTest::addColumn<double>("remaining");
    QTest::addColumn<int>("lastMark");

    // none (−1) means no marking step ran, which matches closing's initial mark value.
    const int none = -1, marked = int(Zatvaranje::Oznaka::Oznacena),
              unmarked = int(Zatvaranje::Oznaka::Odznacena), empty = int(Zatvaranje::Oznaka::NemaIznosa);
    const QStringList ba{"B:50", "A:100"};
    // Automatic allocation fills rows in order: B takes its 50, and A takes the remaining 70.
    QTest::newRow("120 automatically: B 50 then A 70")
        << ba << QStringList{"=120", "auto"} << QStringList{"50.00", "70.00"} << 0.0 << none;
    // Confirming an amount equal to one row's balance marks that row at once, without an "auto"
    // step.
    QTest::newRow("exactly 100,00 marks A at once")
        << ba << QStringList{"=100"} << QStringList{"-", "100.00"} << 0.0 << none;
    // 200 covers both rows (150), and 50 remains.
    QTest::newRow("200 over A and B leaves 50")
        << ba << QStringList{"=200", "auto"} << QStringList{"50.00", "100.00"} << 50.0 << none;
    // Without a confirmed amount, auto allocates the whole 150 starting total.
    QTest::newRow("automatic before confirming distributes the total")
        << ba << QStringList{"auto"} << QStringList{"50.00", "100.00"} << 0.0 << none;
    // The −20 prepayment adds to what is left: 110 + 20 = 130 = B 50 + A 80.
    QTest::newRow("a prepayment raises the remaining amount")
        << QStringList{"B:50", "P:-20", "A:100"} << QStringList{"=110", "auto"}
        << QStringList{"50.00", "-20.00", "80.00"} << 0.0 << none;
    // Marking A by hand gives it only the 80 left. Marking B afterwards finds nothing remaining
    // and reports NemaIznosa.
    QTest::newRow("by hand: less than the balance gives what is left")
        << ba << QStringList{"=80", "mark 1", "mark 0"} << QStringList{"-", "80.00"} << 0.0 << empty;
    // B 50, then A 70, then unmarking B returns its 50 to the remaining amount.
    QTest::newRow("space on a marked row gives its share back")
        << ba << QStringList{"=120", "mark 0", "mark 1", "mark 0"} << QStringList{"-", "70.00"} << 50.0
        << unmarked;
    QTest::newRow("marked by hand") << ba << QStringList{"=30", "mark 0"} << QStringList{"30.00", "-"} << 0.0
                                    << marked;
    // A is marked first and keeps 100, and auto gives B only the 20 left.
    QTest::newRow("automatic leaves marked rows as they are")
        << ba << QStringList{"=120", "mark 1", "auto"} << QStringList{"20.00", "100.00"} << 0.0 << marked;
    // Undo clears every share, and the remaining amount goes back to the 150 starting total.
    QTest::newRow("undo returns to the initial total")
        << ba << QStringList{"=120", "auto", "undo"} << QStringList{"-", "-"} << 150.0 << none;
    // Allocation in cents makes 0.10 + 0.20 come out to exactly 0.30 with 0.00 left.
    QTest::newRow("cents add up") << QStringList{"B:0.1", "A:0.2"} << QStringList{"=0.3", "auto"}
                                  << QStringList{"0.10", "0.20"} << 0.0 << none;
}

void TestLedger::closing()
{
    QFETCH(QStringList, documents);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shares);
    QFETCH(double, remaining);
    QFETCH(int, lastMark);
    QVector<ZatvaranjeStavka> rows;
    for (const QString& d : documents) {
        ZatvaranjeStavka s;
        s.brojDok = d.section(QLatin1Char(':'), 0, 0);
        // Balances are turned into integer cents before they reach Zatvaranje.
        s.dugovanje = uCente(d.section(QLatin1Char(':'), 1).toDouble());
        rows << s;
    }
    Zatvaranje z(rows);
    // mark stays −1 unless a "mark N" step runs, and then holds only the result of the last one.
    int mark = -1;
    for (const QString& step : steps) {
        // A step is taken as "mark N" when it is none of "=", "auto" or "undo". N is read from the
        // second word.
        if (step.startsWith(QLatin1Char('=')))
            z.potvrdiIznos(step.mid(1).toDouble());
        else if (step == QLatin1String("auto"))
            z.automatski();
        else if (step == QLatin1String("undo"))
            z.ponisti();
        else
            mark = int(z.oznaci(step.section(QLatin1Char(' '), 1).toInt()));
    }
    QStringList got;
    for (const auto& s : z.stavke())
        got << (s.zatvaranje ? QString::number(izCenti(*s.zatvaranje), 'f', 2) : QStringLiteral("-"));
    QCOMPARE(got, shares);
    QCOMPARE(izCenti(z.preostalo()), remaining);
    QCOMPARE(mark, lastMark);

    // Payment lines are built for the marked rows with a fixed customer, date, nine-character
    // order number and method "O".
    const auto lines =
        z.stavkeNaplate(Kupac, QDate(2026, 12, 1), QStringLiteral("123456789"), QStringLiteral("O"));
    // n walks the lines in row order, so line n must belong to the n-th marked row.
    int n = 0;
    for (int i = 0; i < z.stavke().size(); ++i) {
        if (!z.stavke()[i].oznacena())
            continue;
        const QVariantMap& l = lines.at(n++);
        QCOMPARE(l.value("BROJ_DOK").toString(), z.stavke()[i].brojDok);
        QCOMPARE(l.value("OPIS").toString(), QStringLiteral("Plaćanje računa ") + z.stavke()[i].brojDok);
        QCOMPARE(l.value("DUGUJE").toDouble(), izCenti(*z.stavke()[i].zatvaranje));
        QCOMPARE(l.value("VK").toString(), QStringLiteral("N"));
        // The nine-character order number comes back as its first seven characters.
        QCOMPARE(l.value("NALOG").toString(), QStringLiteral("1234567"));
        QCOMPARE(l.value("POR_BROJ").toString(), Kupac);
        QCOMPARE(l.value("NAC_NAPL").toString(), QStringLiteral("O"));
    }
    // Unmarked rows must produce no lines, so the line count equals the number of marked rows.
    QCOMPARE(lines.size(), n);
}

void TestLedger::closingTableReplacedWhole()
{
    LedgerDb fx;
    fillClosingTable(fx.db(), {{QDate(2026, 1, 1), QStringLiteral("A"), QDate(), 10.0}});
    // The second fill must drop A from the first fill, not append to it.
    fillClosingTable(fx.db(), {{QDate(2026, 1, 2), QStringLiteral("B"), QDate(2026, 2, 2), 20.0},
                               {QDate(2026, 1, 3), QStringLiteral("C"), QDate(), -5.0}});
    QStringList left;
    for (const auto& row :
         data::readRows(fx.db(), QStringLiteral("SELECT BROJ_DOK FROM ZATTAB ORDER BY AUTOKEY")))
        left << row[0].toString();
    QCOMPARE(left, (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    // An invalid QDate is stored as NULL.
    QVERIFY(fx.scalar(QStringLiteral("SELECT DAT_DOSP FROM ZATTAB WHERE BROJ_DOK = 'C'")).isNull());
    emptyClosingTable(fx.db());
    QCOMPARE(fx.count(QStringLiteral("ZATTAB")), 0);
}

// Runs the suite under a QCoreApplication. The .moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
