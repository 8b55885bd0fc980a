// Storing an invoice to a customer who receives e-invoices: the e-invoice in the outbox with the row,
// the refusals that store nothing, corrections, the mark "sent", the cancellation's credit note. Every
// document the tests leave in an outbox is checked by the official rules in one run at the end.
#include "entryfixture.h"
#include "eracun/brojeracuna.h"
#include "invoicing/eracunracuna.h"
#include "invoicing/invoiceentry.h"
#include "invoicing/knjigaracuna.h"

#include <QProcess>
#include <QTest>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

using namespace tarvel;
using namespace tarvel::invoicing;

namespace {

const QString Outbox = QStringLiteral("eracun");

// A customer who receives e-invoices and a company that can issue them.
struct ERacunFixture : EntryFixture
{
    ERacunFixture()
    {
        exec("UPDATE KUPCI SET ERACUN = 'D', ULICA_KOM = 'Korzo 2', PTT_KOM = '51000 Rijeka'");
        exec("UPDATE OPCI SET ULICA = 'Ilica', K_BR = '1', PTT = '10000', MJESTO = 'Zagreb', "
             "ZIRO = 'HR1723600001101234565'");
    }
    QString outbox(const QString& file = {}) const { return dir.filePath(Outbox + QLatin1Char('/') + file); }
    QStringList outboxFiles() const { return QDir(outbox()).entryList(QDir::Files | QDir::Hidden); }
    QByteArray read(const QString& file) const
    {
        QFile f(outbox(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Three lines: 25 %, 13 % and an exempt one; paid by transfer, to the fixture's customer.
InvoiceEntry entry()
{
    InvoiceEntry e;
    e.oib = QString::fromLatin1(EntryFixture::CustomerOib);
    e.name = QString::fromLatin1(EntryFixture::CustomerName);
    e.date = QDate(2026, 12, 10);
    e.time = QTime(9, 15, 30);
    e.brRac = QStringLiteral("17/POSL1/3 2026");
    e.nacPlac = QString::fromUtf8(CustomerDefaultPayment);
    e.nakDost = QStringLiteral("Ne");
    e.valuta = QDate(2027, 1, 10);
    auto line = [&](int i, const char* opis, double qty, double price, double rate, const char* kpd) {
        InvoiceLine& l = e.lines[i];
        l.description = QString::fromUtf8(opis);
        l.unit = QStringLiteral("kom");
        l.quantity = qty;
        l.price = price;
        const LineAmounts a = computeLine(baseFromPrice(price, qty), rate);
        l.base = a.base;
        l.rate = rate;
        l.vat = a.vat;
        l.gross = a.gross;
        l.kpd = QString::fromLatin1(kpd);
    };
    line(0, "Servis računala & mreže", 2, 45.5, 25, "33.12.11");
    line(1, "Smještaj", 1, 80, 13, "55.10.00");
    line(2, "Tečaj", 1, 300, 0, "85.59.09");
    e.lines[2].vatCategory = QStringLiteral("E");
    e.lines[2].exemptionReason = QStringLiteral("Oslobođeno prema čl. 39. Zakona o PDV-u");
    return e;
}

QString xpath(const QByteArray& xml, const char* izraz)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "e.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        return QStringLiteral("<nije XML>");
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathRegisterNs(ctx, BAD_CAST "cbc",
                       BAD_CAST "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");
    xmlXPathRegisterNs(ctx, BAD_CAST "cac",
                       BAD_CAST "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST izraz, ctx);
    QString out;
    if (r) {
        xmlChar* s = xmlXPathCastToString(r);
        out = QString::fromUtf8(reinterpret_cast<const char*>(s));
        xmlFree(s);
        xmlXPathFreeObject(r);
    }
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return out;
}

QString cents(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

class TestERacunStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keep; // every document written, for the rules at the end
    QStringList m_kept;

    void keep(const ERacunFixture& fx, const QString& file)
    {
        const QString to = m_keep.filePath(QStringLiteral("%1-%2").arg(m_kept.size()).arg(file));
        QVERIFY(QFile::copy(fx.outbox(file), to));
        m_kept << to;
    }

private Q_SLOTS:
    void whichInvoicesAreWritten_data();
    void whichInvoicesAreWritten();
    void printedAndElectronicAgree();
    void refusalsStoreNothing_data();
    void refusalsStoreNothing();
    void failedStoreLeavesNoDocument();
    void correctionRewritesUntilSent();
    void correctionThatIsNoEInvoiceLeavesOutbox();
    void cancellationWritesCreditNote();
    void writeAgainOnDemand();
    // After the others: what they wrote, in one run of the official rules.
    void officialRulesAcceptAll();
};

void TestERacunStore::whichInvoicesAreWritten_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("uPdv");
    QTest::addColumn<bool>("eInvoice");

    const QString transfer = QString::fromUtf8(CustomerDefaultPayment);
    const QDate d2026(2026, 12, 10), d2025(2025, 12, 31), d2027(2027, 1, 4);
    QTest::newRow("marked customer, transfer, 2026") << "D" << transfer << d2026 << "Da" << true;
    QTest::newRow("customer without the mark") << "" << transfer << d2026 << "Da" << false;
    QTest::newRow("paid in cash") << "D"
                                  << "G - Novčanice i kovanice" << d2026 << "Da" << false;
    QTest::newRow("paid by card") << "D"
                                  << "K - Kartica" << d2026 << "Da" << false;
    QTest::newRow("dated 2025") << "D" << transfer << d2025 << "Da" << false;
    QTest::newRow("company outside VAT, 2026") << "D" << transfer << d2026 << "Ne" << false;
    QTest::newRow("company outside VAT, 2027") << "D" << transfer << d2027 << "Ne" << true;
}

void TestERacunStore::whichInvoicesAreWritten()
{
    QFETCH(QString, mark);
    QFETCH(QString, payment);
    QFETCH(QDate, date);
    QFETCH(QString, uPdv);
    QFETCH(bool, eInvoice);

    ERacunFixture fx;
    fx.exec("UPDATE KUPCI SET ERACUN = ?", {mark});
    fx.exec("UPDATE OPCI SET U_PDV = ?, PDV_RAZLOG = 'Nije u sustavu PDV-a, čl. 90. st. 1. Zakona o PDV-u'",
            {uPdv});
    InvoiceEntry e = entry();
    e.nacPlac = payment;
    e.date = date;
    if (uPdv == QLatin1String("Ne"))
        for (InvoiceLine& l : e.lines) {
            const LineAmounts a = computeLine(l.base, 0);
            l.rate = 0;
            l.vat = a.vat;
            l.gross = a.gross;
        }
    const StoreResult r = InvoiceStore(*fx.dm).store(e, EntryVariant::Customer, EntryMode::New);
    QCOMPARE(fx.count("FISKAL"), 1);
    const QString file = eracun::datotekaERacuna(r.brRac, date);
    QCOMPARE(fx.outboxFiles(), eInvoice ? QStringList{file} : QStringList{});
    QCOMPARE(fx.scalar("SELECT coalesce(ERACUN, '') FROM FISKAL").toString(),
             eInvoice ? QStringLiteral("Z") : QString());
    if (eInvoice)
        keep(fx, file);
}

void TestERacunStore::printedAndElectronicAgree()
{
    ERacunFixture fx;
    const StoreResult r = InvoiceStore(*fx.dm).store(entry(), EntryVariant::Customer, EntryMode::New);
    QCOMPARE(r.brRac, QStringLiteral("17/POSL1/3 2026"));
    const QByteArray xml = fx.read(QStringLiteral("17-POSL1-3-2026.xml"));
    const QVariantMap row = rowValues(*fx.dm->FiskalTable);
    QCOMPARE(xpath(xml, "/*/cbc:ID"), QStringLiteral("17/POSL1/3"));
    QCOMPARE(xpath(xml, "/*/cbc:IssueDate"), QStringLiteral("2026-12-10"));
    QCOMPARE(xpath(xml, "/*/cbc:IssueTime"), QStringLiteral("09:15:30"));
    QCOMPARE(xpath(xml, "/*/cbc:DueDate"), row.value("VALUTA").toDate().toString(Qt::ISODate));
    QCOMPARE(xpath(xml, "/*/cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount"),
             cents(row.value("UKOSNOV").toDouble()));
    QCOMPARE(xpath(xml, "/*/cac:TaxTotal/cbc:TaxAmount"), cents(row.value("UKPDV").toDouble()));
    QCOMPARE(xpath(xml, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"),
             cents(row.value("UKIZNOS").toDouble()));
    QCOMPARE(xpath(xml, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), QStringLiteral("504.15"));
    // each VAT group of the print is a group of the e-invoice, with the same base and tax
    for (int g = 1; g <= 3; ++g) {
        const QString rate = QString::number(row.value(QStringLiteral("STPDV%1").arg(g)).toDouble());
        const QByteArray path =
            QStringLiteral("/*/cac:TaxTotal/cac:TaxSubtotal[cac:TaxCategory/cbc:Percent='%1']")
                .arg(rate)
                .toUtf8();
        QCOMPARE(xpath(xml, (path + "/cbc:TaxableAmount").constData()),
                 cents(row.value(QStringLiteral("UKOSNOV%1").arg(g)).toDouble()));
        QCOMPARE(xpath(xml, (path + "/cbc:TaxAmount").constData()),
                 cents(row.value(QStringLiteral("UKPDV%1").arg(g)).toDouble()));
    }
    QCOMPARE(xpath(xml, "/*/cac:InvoiceLine[1]/cac:Item/cbc:Name"),
             QStringLiteral("Servis računala & mreže"));
    QCOMPARE(xpath(xml, "/*/cac:InvoiceLine[1]/cbc:InvoicedQuantity"), QStringLiteral("2"));
    QCOMPARE(xpath(xml, "/*/cac:InvoiceLine[1]/cac:Price/cbc:PriceAmount"), QStringLiteral("45.5"));
    QCOMPARE(xpath(xml, "/*/cac:InvoiceLine[3]/cac:Item/cac:ClassifiedTaxCategory/cbc:ID"),
             QStringLiteral("E"));
    QCOMPARE(xpath(xml, "/*/cac:AccountingSupplierParty/cac:SellerContact/cbc:Name"),
             QString::fromLatin1(EntryFixture::OperatorName));
    QCOMPARE(xpath(xml, "/*/cac:AccountingCustomerParty/cac:Party/cac:PostalAddress/cbc:CityName"),
             QStringLiteral("Rijeka"));
    keep(fx, QStringLiteral("17-POSL1-3-2026.xml"));
}

void TestERacunStore::refusalsStoreNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("line"); // a line whose KPD code is changed, 0 for none
    QTest::addColumn<QString>("kpd");
    QTest::addColumn<QString>("cause");

    QTest::newRow("line without KPD") << QString() << 2 << QString() << "Stavka 2 nema KPD šifru.";
    QTest::newRow("KPD not on the list") << QString() << 1 << "12.34.56"
                                         << "KPD šifra 12.34.56 u stavci 1 nije na popisu KPD šifara.";
    QTest::newRow("customer OIB with a wrong check digit")
        << "UPDATE KUPCI SET POR_BROJ = '98765432107'" << 0 << QString()
        << "OIB kupca (98765432107) nije ispravan.";
    QTest::newRow("IBAN with wrong check digits")
        << "UPDATE OPCI SET ZIRO = 'HR1723600001101234566'" << 0 << QString()
        << "IBAN tvrtke (HR1723600001101234566) nije ispravan: kontrolni broj ne odgovara.";
    QTest::newRow("no IBAN") << "UPDATE OPCI SET ZIRO = NULL" << 0 << QString()
                             << "IBAN tvrtke nije upisan u općim podacima.";
}

void TestERacunStore::refusalsStoreNothing()
{
    QFETCH(QString, sql);
    QFETCH(int, line);
    QFETCH(QString, kpd);
    QFETCH(QString, cause);

    ERacunFixture fx;
    InvoiceEntry e = entry();
    if (!sql.isEmpty())
        fx.exec(sql.toUtf8().constData());
    if (sql.contains(QLatin1String("POR_BROJ")))
        e.oib = QStringLiteral("98765432107");
    if (line > 0)
        e.lines[line - 1].kpd = kpd;
    try {
        InvoiceStore(*fx.dm).store(e, EntryVariant::Customer, EntryMode::New);
        QFAIL("stored");
    } catch (const TarvelError& err) {
        QVERIFY2(err.message().startsWith(QStringLiteral("Račun se ne može izdati kao e-račun:")),
                 qPrintable(err.message()));
        QVERIFY2(err.message().contains(cause), qPrintable(err.message()));
    }
    QCOMPARE(fx.count("FISKAL"), 0);
    QCOMPARE(fx.count("PROMETNA"), 0);
    QCOMPARE(fx.counter(), 17.0);
    QCOMPARE(fx.outboxFiles(), QStringList{});
}

void TestERacunStore::failedStoreLeavesNoDocument()
{
    ERacunFixture fx;
    fx.failWrites("PROMETNA", "INSERT");
    QVERIFY_THROWS_EXCEPTION(TarvelError,
                             InvoiceStore(*fx.dm).store(entry(), EntryVariant::Customer, EntryMode::New));
    QCOMPARE(fx.count("FISKAL"), 0);
    QCOMPARE(fx.outboxFiles(), QStringList{});
    fx.allowWrites("PROMETNA", "INSERT");

    // an outbox that cannot be written: the invoice is not stored either, and the message names the file
    QFile block(fx.dir.filePath(Outbox));
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    try {
        InvoiceStore(*fx.dm).store(entry(), EntryVariant::Customer, EntryMode::New);
        QFAIL("stored");
    } catch (const TarvelError& err) {
        QVERIFY2(err.message().contains(QStringLiteral("17-POSL1-3-2026.xml")), qPrintable(err.message()));
    }
    QCOMPARE(fx.count("FISKAL"), 0);
    QCOMPARE(fx.count("PROMETNA"), 0);
    QCOMPARE(fx.counter(), 17.0);
}

void TestERacunStore::correctionRewritesUntilSent()
{
    ERacunFixture fx;
    InvoiceStore store(*fx.dm);
    store.store(entry(), EntryVariant::Customer, EntryMode::New);
    const QString file = QStringLiteral("17-POSL1-3-2026.xml");

    InvoiceEntry e = entry();
    e.lines[1] = InvoiceLine{};
    store.store(e, EntryVariant::Customer, EntryMode::Edit);
    QCOMPARE(fx.outboxFiles(), QStringList{file});
    QCOMPARE(xpath(fx.read(file), "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), QStringLiteral("413.75"));

    oznaciPoslan(*fx.dm, true);
    QCOMPARE(fx.scalar("SELECT ERACUN FROM FISKAL").toString(), QStringLiteral("P"));
    const QByteArray sent = fx.read(file);
    try {
        store.store(entry(), EntryVariant::Customer, EntryMode::Edit);
        QFAIL("changed");
    } catch (const TarvelError& err) {
        QVERIFY2(err.message().contains(QStringLiteral("predan posredniku")), qPrintable(err.message()));
    }
    QCOMPARE(fx.read(file), sent);
    QCOMPARE(fx.scalar("SELECT UKIZNOS FROM FISKAL").toDouble(), 413.75);
    keep(fx, file);
}

void TestERacunStore::correctionThatIsNoEInvoiceLeavesOutbox()
{
    ERacunFixture fx;
    InvoiceStore store(*fx.dm);
    store.store(entry(), EntryVariant::Customer, EntryMode::New);
    QCOMPARE(fx.outboxFiles().size(), 1);
    InvoiceEntry e = entry();
    e.nacPlac = QStringLiteral("G - Novčanice i kovanice");
    store.store(e, EntryVariant::Customer, EntryMode::Edit);
    QCOMPARE(fx.outboxFiles(), QStringList{});
    QCOMPARE(fx.scalar("SELECT coalesce(ERACUN, '') FROM FISKAL").toString(), QString());
}

void TestERacunStore::cancellationWritesCreditNote()
{
    ERacunFixture fx;
    const StoreResult r = InvoiceStore(*fx.dm).store(entry(), EntryVariant::Customer, EntryMode::New);
    fx.exec("UPDATE FISKAL SET ERACUN = 'P'");
    fx.dm->FiskalTable->refresh();
    QVERIFY(fx.dm->FiskalTable->moveToKey(r.autokey));

    const QString brRac = StornirajRacun(*fx.dm);
    QCOMPARE(brRac, QStringLiteral("18/POSL1/3 2026"));
    QCOMPARE(fx.scalar("SELECT STORNO_OD FROM FISKAL WHERE BR_RAC = ?", {brRac}).toLongLong(), r.autokey);
    QCOMPARE(fx.scalar("SELECT ERACUN FROM FISKAL WHERE BR_RAC = ?", {brRac}).toString(),
             QStringLiteral("Z"));
    const QString file = QStringLiteral("18-POSL1-3-2026.xml");
    QCOMPARE(fx.outboxFiles(), (QStringList{QStringLiteral("17-POSL1-3-2026.xml"), file}));
    const QByteArray xml = fx.read(file);
    QCOMPARE(xpath(xml, "local-name(/*)"), QStringLiteral("CreditNote"));
    QCOMPARE(xpath(xml, "/*/cbc:ID"), QStringLiteral("18/POSL1/3"));
    QCOMPARE(xpath(xml, "/*/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"),
             QStringLiteral("17/POSL1/3"));
    QCOMPARE(xpath(xml, "/*/cac:BillingReference/cac:InvoiceDocumentReference/cbc:IssueDate"),
             QStringLiteral("2026-12-10"));
    QCOMPARE(xpath(xml, "/*/cbc:IssueDate"), QStringLiteral("2026-12-11")); // cancelled today
    QCOMPARE(xpath(xml, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), QStringLiteral("504.15"));
    keep(fx, file);
}

void TestERacunStore::writeAgainOnDemand()
{
    ERacunFixture fx;
    InvoiceStore(*fx.dm).store(entry(), EntryVariant::Customer, EntryMode::New);
    const QString file = QStringLiteral("17-POSL1-3-2026.xml");
    const QByteArray first = fx.read(file);
    QVERIFY(QFile::remove(fx.outbox(file)));
    QCOMPARE(posaljiERacun(*fx.dm), fx.outbox(file));
    QCOMPARE(fx.read(file), first);

    // a cash invoice is no e-invoice, whatever the customer's mark
    InvoiceEntry e = entry();
    e.nacPlac = QStringLiteral("G - Novčanice i kovanice");
    InvoiceStore(*fx.dm).store(e, EntryVariant::Customer, EntryMode::New);
    try {
        posaljiERacun(*fx.dm);
        QFAIL("written");
    } catch (const TarvelError& err) {
        QVERIFY2(err.message().contains(QStringLiteral("nije e-račun")), qPrintable(err.message()));
    }
    QCOMPARE(fx.outboxFiles(), QStringList{file});
}

void TestERacunStore::officialRulesAcceptAll()
{
    QVERIFY(!m_kept.isEmpty());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(TARVEL_FIXTURES "/validation/validate-eracun"),
                                                QStringLiteral("--no-warnings")} +
                                        m_kept);
    QVERIFY(p.waitForFinished(600000));
    const QString out = QString::fromUtf8(p.readAll());
    QVERIFY2(p.exitCode() == 0, qPrintable(out));
    for (const QString& f : m_kept)
        QVERIFY2(out.contains(f + QStringLiteral(": PASS")), qPrintable(out));
}

QTEST_MAIN(TestERacunStore)
#include "tst_eracunstore.moc"
