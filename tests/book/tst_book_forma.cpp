// "Knjiga računa" driven by keys and clicks: the data module's rows, the message dialog's script, the
// previews the book prepares, the stand-in fiscal service and a local SMTP server.
#include "../eracun/eracuntest.h"
#include "../fiscal/fiscaltestutil.h"
#include "app/poruka.h"
#include "bookfixture.h"
#include "core/errors.h"
#include "fiscal/prijenos.h"
#include "invoicing/entryservices.h"
#include "invoicing/formaracuna.h"
#include "invoicing/formaracunaunos.h"
#include "invoicing/receiptjob.h"
#include "reports/preview.h"
#include "util/reportexport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace tarvel;
using namespace tarvel::invoicing;
using app::Poruka;

namespace {

// Clicks the field so it takes the focus, then Ctrl+A selects whatever it holds, so the typed text
// replaces the old value instead of being added to it.
void typeInto(QWidget* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// Runs `fn` on the next modal dialog of class `cls` that opens, as a person at it would; without a
// class, on the next one that is not the book (an entry window). It waits long enough for a busy
// machine and gives up before a later test's dialog could be taken for it.
void onModalOf(const char* cls, std::function<void(QDialog*)> fn)
{
    // Shared with the poll so every rescheduled copy counts down the same 30 seconds from when the
    // handler was set, not from its own start.
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    // The poll reschedules itself, so it holds a shared pointer to its own function; each
    // QTimer::singleShot gets a copy that stays valid after this function returns.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [cls, fn, deadline, poll] {
        // The key or click that opens a modal blocks inside its exec() loop, so the handler has to
        // be queued before that. The timers then fire inside the dialog's own event loop.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            d && d->isVisible() &&
            (cls ? d->inherits(cls) : !d->inherits("tarvel::invoicing::TFormaRacuna"))) {
            // Runs once, for the first matching dialog only. It does not reschedule, so a later
            // dialog in the same test needs a new onModalOf call.
            fn(d);
            return;
        }
        // Keeps polling every 20 ms until the deadline. After 30 s it stops quietly, and the
        // test's own checks then show that nothing was done.
        if (!deadline->hasExpired())
            QTimer::singleShot(20, *poll);
    };
    // Started on a timer and never called directly, so the test can go on to the key press that
    // opens the dialog.
    QTimer::singleShot(20, *poll);
}

// Takes the next modal that is not the book itself. In these tests that is the entry window opened
// by F3, Return or F12.
void onNextModal(std::function<void(QDialog*)> fn)
{
    onModalOf(nullptr, std::move(fn));
}

} // namespace

// Each test builds a fresh BookFixture in init(). The PKI, the fiscal server and the preview
// script are built once in initTestCase and shared by all tests.
class TestBookForma : public QObject
{
    Q_OBJECT

    std::unique_ptr<BookFixture> fx;
    // Holds for the whole run and collects the reports the book prepares instead of showing them.
    // init() clears it, so previews() holds only the current test's reports.
    std::unique_ptr<reports::TPregledForma::Script> m_prints; // the book's previews, for the whole run
    // Returns a reference into m_prints, so it is valid only until cleanupTestCase resets that
    // object.
    const std::vector<reports::PreparedReport>& previews() const { return m_prints->reports(); }
    // The directory for the generated certificates and the fiscal server's files. It is removed
    // when the test object is destroyed.
    QTemporaryDir m_pkiDir{QDir::tempPath() + QStringLiteral("/tp-XXXXXX")};
    // Used as XDG_CONFIG_HOME, so the settings the book reads and writes stay in a throwaway
    // directory.
    QTemporaryDir m_config;
    // Makes the CA, the server certificate and the client PKCS#12 chain used by withCertificate.
    fiscaltest::Pki m_pki;
    // The fiscal server the book posts to. init() points the settings file at its address, and its
    // log and request() let tests read what was posted.
    fiscaltest::CisServer m_cis;
    // One {JIR, ZKI} pair for each call of the confirmation hook set in initTestCase. It is
    // cleared in init().
    QList<QStringList> potvrde;

    // Returns nullptr if the window never becomes active, and callers check that with
    // QVERIFY(book). Tests that skip the check would crash on the first use instead.
    std::unique_ptr<TFormaRacuna> openBook(QWidget* parent = nullptr)
    {
        auto f = std::make_unique<TFormaRacuna>(parent);
        f->show();
        f->activateWindow();
        // Waits for activation so that key clicks on the book reach it and not an inactive window.
        if (!QTest::qWaitForWindowActive(f.get()))
            return nullptr;
        // Lets the events queued while the book opens run before the test looks at the model and
        // the messages.
        QCoreApplication::processEvents();
        return f;
    }
    // Names a certificate in the settings. Without these two entries the fiscalization and
    // confirmation buttons stay disabled and no unfiscalized notice appears, as
    // listColumnsAndModel checks.
    void withCertificate()
    {
        fx->setOpci("IME_CERT", m_pki.p12Lanac());
        // The password is stored in its enciphered form, the form the book expects to read back.
        fx->setOpci("PASS_CERT", encipherPassword(fiscaltest::Pki::lozinka()));
    }
    // Reads a column of FiskalTable's current row. It follows the book's selection, so it gives
    // the row the list or the last action left current.
    QString col(const char* c) { return fx->dm->FiskalTable->asString(QLatin1String(c)); }
    // tests/servers/smtp_server.py on 127.0.0.1 without a login, writing what it takes into `mail`;
    // the company's mail server is set to it.
    bool startSmtp(QProcess& smtp, const QTemporaryDir& mail)
    {
        // Starts the server script from the source tree. It reports on standard output the line
        // "READY <port>" once it listens.
        smtp.start("/usr/bin/python3", {TARVEL_SOURCE_DIR "/tests/servers/smtp_server.py", "--mode", "plain",
                                        "--no-auth", "--out", mail.path()});
        if (!smtp.waitForStarted())
            return false;
        QDeadlineTimer deadline(15000);
        // Polls in 200 ms steps for at most 15 s until a whole line is readable, since the server
        // may take a moment to bind.
        while (!smtp.canReadLine() && !deadline.hasExpired())
            smtp.waitForReadyRead(200);
        const QByteArray ready = smtp.readLine().trimmed();
        // Any other first line, or none in time, means the server did not come up, and the
        // caller's QVERIFY fails.
        if (!ready.startsWith("READY "))
            return false;
        fx->setOpci("eHOST", "127.0.0.1");
        // mid(6) skips "READY " (six characters), so the line "READY 2525" sets port "2525".
        fx->setOpci("ePORT", QString::fromLatin1(ready.mid(6)));
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before anything reads the settings, so every later Paths lookup resolves under
        // m_config.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QVERIFY(m_pki.napravi(m_pkiDir.filePath("pki")));
        QVERIFY(m_cis.start(m_pkiDir.filePath("cis"), m_pki.serverCert(), m_pki.serverKljuc(), m_pki.ca()));
        // From here on the server answers every fiscalization with this fixed JIR. Tests compare
        // against the same string.
        m_cis.setMode({{"mode", "jir"}, {"jir", "a1b2c3d4-0000-4000-8000-000000000001"}});
        m_prints = std::make_unique<reports::TPregledForma::Script>();
        // Replaces the on-screen confirmation with a recorder, so a fiscalization in a test never
        // waits for a person.
        EntryServices::current().confirmation = [this](QWidget*, const data::TableObject&, const QString& jir,
                                                       const QString& zki, const QString&) {
            potvrde << QStringList{jir, zki};
        };
        // An empty idle watcher, so the book's calls to it do nothing. oibChoiceAndShellHooks
        // swaps in its own for one test.
        EntryServices::current().idleWatcher = [](bool) {};
    }
    void init()
    {
        // A new fixture per test gives every test an empty invoice book and fresh company
        // settings.
        fx = std::make_unique<BookFixture>();
        // Writes both the production and test CIS addresses, and the network probe, to the local
        // server with its CA, so no setting can reach a real service.
        fiscaltest::zapisi(Paths::settingsFile(),
                           QStringLiteral("[CIS]\nPRODUKCIJA=%1\nTEST=%1\nCA=%2\n[MREZA]\nPROBA=%1\n")
                               .arg(m_cis.address(), m_pki.ca())
                               .toUtf8());
        // The settings are read again after the file is written. Otherwise fiscal::postavke()
        // would keep the previous state.
        fiscal::postavke() = fiscal::CisPostavke::procitaj();
        // A 5 s limit, so a fiscal server that does not answer fails the test soon instead of
        // hanging it.
        fiscal::postavke().vremenskoOgranicenjeMs = 5000;
        m_prints->clear();
        potvrde.clear();
    }
    void cleanup()
    {
        // Drops the fixture before the next init builds a new one, so the old data module does not
        // outlive its test.
        fx.reset();
        fx = nullptr;
    }
    void cleanupTestCase()
    {
        // Drops the preview script before the server stops, once all tests have run.
        m_prints.reset();
        m_cis.stop();
    }

    void listColumnsAndModel()
    {
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026"));
        fx->addInvoice(BookFixture::sampleInvoice("6/POSL1/3 2026"));
        Poruka::Script script;
        auto book = openBook();
        QVERIFY(book);
        // Checks the model's consistency rules for as long as it lives, through the model changes
        // below, and reports a broken rule as a QtTest failure.
        QAbstractItemModelTester tester(book->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(book->windowTitle(), QStringLiteral("Knjiga računa"));
        // 17 columns when not in companion mode. Column 3 is the customer's OIB and column 16 the
        // e-invoice state that other tests read by index.
        QCOMPARE(book->model()->columnCount(), 17);
        QCOMPARE(book->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("OIB kupca"));
        QCOMPARE(book->model()->headerData(15, Qt::Horizontal).toString(),
                 QStringLiteral("Poruka CIS-a Porezne uprave"));
        QCOMPARE(book->model()->headerData(16, Qt::Horizontal).toString(), QStringLiteral("e-račun"));
        // With two invoices the book opens on row 1, the newer one, so the current record is
        // 6/POSL1/3 2026.
        QCOMPARE(book->list()->currentIndex().row(), 1); // the last invoice
        QCOMPARE(col("BR_RAC"), QStringLiteral("6/POSL1/3 2026"));
        // no certificate: no fiscalization, no certificate confirmation, no notice
        QVERIFY(!book->button("Fiskaliziraj - F10")->isEnabled());
        QVERIFY(!book->button("Potvrda certifikata - F2")->isEnabled());
        QVERIFY(script.texts().isEmpty());
        // Up moves the list, and with it FiskalTable's current record, which col() reads.
        QTest::keyClick(book->list(), Qt::Key_Up);
        QCOMPARE(col("BR_RAC"), QStringLiteral("5/POSL1/3 2026"));
        // Escape closes the book, and closing also deactivates FiskalTable.
        QTest::keyClick(book.get(), Qt::Key_Escape);
        QVERIFY(!book->isVisible());
        QVERIFY(!fx->dm->FiskalTable->active());
    }

    // Every heading and every value of a typical row whole, with no column cut to the default width.
    void columnsShowHeadingsAndValuesWhole()
    {
        // Every field is filled with a long but realistic value, so a column sized only by its
        // heading would be too narrow.
        QVariantMap inv =
            BookFixture::sampleInvoice("1234/POSL1/3 2026", "a1b2c3d4-0000-4000-8000-000000000001");
        inv["NAZIV"] = QStringLiteral("Obrt za usluge Marija Kovačević");
        inv["NAC_PLAC"] = QStringLiteral("T - Transakcijski račun - IBAN");
        inv["ZAST_KOD"] = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90");
        inv["DATSAT"] = QStringLiteral("01.12.2026T10:30:05");
        inv["CIS_PORUKA"] = QStringLiteral("Fiskalizacija provedena");
        inv["UKIZNOS"] = 123456.78;
        fx->addInvoice(inv);
        Poruka::Script script;
        auto book = openBook();
        QVERIFY(book);
        // Measured with a bold header font, so the check holds if the header is drawn bold.
        QFont bold = book->list()->horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics heading(bold), cell(book->list()->font());
        for (int c = 0; c < book->model()->columnCount(); ++c) {
            const QString title = book->model()->headerData(c, Qt::Horizontal).toString();
            const QString value = book->model()->index(0, c).data().toString();
            const int w = book->list()->columnWidth(c);
            // Each column must fit its heading and row 0's value with 8 pixels to spare. The
            // failure message names the column, and for values the value too.
            QVERIFY2(w >= heading.horizontalAdvance(title) + 8, qPrintable(title));
            QVERIFY2(w >= cell.horizontalAdvance(value) + 8, qPrintable(title + ": " + value));
        }
    }

    void deleteNewestLowersTheCounter()
    {
        // The counter holds the next number, 18. Deleting 17, the highest, must give it back, so
        // it goes to 17.
        fx->setOpci("BR_RAC", 18.0);
        fx->addInvoice(BookFixture::sampleInvoice("16/POSL1/3 2026"));
        fx->addInvoice(BookFixture::sampleInvoice("17/POSL1/3 2026"));
        // The one scripted answer confirms the deletion question.
        Poruka::Script script({true});
        auto book = openBook();
        // The book opens on the newest row, so Delete removes 17/POSL1/3 2026.
        QTest::keyClick(book->list(), Qt::Key_Delete);
        QCOMPARE(script.texts(), QStringList{"Stvarno želite obrisati račun: 17/POSL1/3 2026 ?"});
        QCOMPARE(fx->counter(), 17.0);
        QCOMPARE(fx->count("FISKAL"), 1);
        QCOMPARE(book->model()->rowCount(), 1);
    }

    void deleteOlderKeepsTheCounter()
    {
        // The same counter of 18, but here an older invoice is deleted.
        fx->setOpci("BR_RAC", 18.0);
        fx->addInvoice(BookFixture::sampleInvoice("16/POSL1/3 2026"));
        fx->addInvoice(BookFixture::sampleInvoice("17/POSL1/3 2026"));
        Poruka::Script script({true});
        auto book = openBook();
        // Up moves to 16/POSL1/3 2026. Deleting it leaves the counter at 18, since 17 is still
        // issued.
        QTest::keyClick(book->list(), Qt::Key_Up);
        QTest::keyClick(book->list(), Qt::Key_Delete);
        QCOMPARE(script.texts(), QStringList{"Stvarno želite obrisati račun: 16/POSL1/3 2026 ?"});
        QCOMPARE(fx->counter(), 18.0);
        // The only invoice left is 17, so the delete removed the current row and no other.
        QCOMPARE(fx->scalar("SELECT BR_RAC FROM FISKAL").toString(), QStringLiteral("17/POSL1/3 2026"));
    }

    // A number part that is no number: asked twice, the counter untouched.
    void deleteWithoutNumberAsksTwice()
    {
        // With "A" before the first slash there is no number to compare with the counter, so the
        // counter stays at 18.
        fx->setOpci("BR_RAC", 18.0);
        fx->addInvoice(BookFixture::sampleInvoice("A/POSL1/3 2026"));
        // Two answers for the two questions asked. Both confirm, and the invoice is deleted.
        Poruka::Script script({true, true});
        auto book = openBook();
        QTest::mouseClick(book->button("Briši / Storno - Del"), Qt::LeftButton);
        QCOMPARE(script.texts().size(), 2);
        QCOMPARE(fx->count("FISKAL"), 0);
        QCOMPARE(fx->counter(), 18.0);
    }

    void cancelFiscalizedInvoice()
    {
        fx->setOpci("BR_RAC", 18.0);
        // A fiscalized invoice with JIR "jir-17", total 125, base 100 and VAT 25. Its AUTOKEY is
        // kept to check it later.
        const qint64 original = fx->addInvoice(BookFixture::sampleInvoice("17/POSL1/3 2026", "jir-17"));
        // A ledger charge of 125 on the same document, linked to the invoice by KEYFISKAL, so the
        // cancellation's counter-entry can be checked.
        fx->exec(
            "INSERT INTO PROMETNA (POR_BROJ, VK, BROJ_DOK, POTRAZUJE, KEYFISKAL) VALUES (?, 'Z', ?, 125, ?)",
            {BookFixture::CustomerOib, "17/POSL1/3 2026", original});
        // Confirms the notice that a cancellation will be made, then declines to fiscalize the new
        // invoice, so no JIR is requested.
        Poruka::Script script({true, false}); // cancel: yes; fiscalize: no
        auto book = openBook();
        QTest::keyClick(book->list(), Qt::Key_Delete);
        QCOMPARE(
            script.texts(),
            QStringList({"Račun je fiskaliziran i ne smije se brisati!\r\rIzvršiti će se storno kreiranjem i "
                         "fiskaliziranjem računa s minus iznosom",
                         "Fiskalizirate račun broj 18/POSL1/3 2026 ?"}));
        // Nothing is deleted. A second invoice is added, number 18 from the counter, and the
        // counter moves to 19.
        QCOMPARE(fx->count("FISKAL"), 2);
        QCOMPARE(fx->counter(), 19.0);
        QCOMPARE(col("BR_RAC"), QStringLiteral("18/POSL1/3 2026"));
        QCOMPARE(col("NAZIV"), QStringLiteral("Storno - Kupac d.o.o."));
        QCOMPARE(col("OPIS"), QStringLiteral("Storno - Usluga"));
        // The totals are the original's negated: base 100 becomes -100, VAT 25 becomes -25 and the
        // total 125 becomes -125.
        QCOMPARE(fx->dm->FiskalTable->asDouble("UKOSNOV"), -100.0);
        QCOMPARE(fx->dm->FiskalTable->asDouble("UKPDV"), -25.0);
        QCOMPARE(fx->dm->FiskalTable->asDouble("UKIZNOS"), -125.0);
        QCOMPARE(fx->dm->FiskalTable->asDouble("STPDV1"), -25.0);
        QCOMPARE(fx->dm->FiskalTable->asDouble("UKOSNOV1"), -100.0);
        // Rates and unit prices are not negated; only the amounts change sign.
        QCOMPARE(fx->dm->FiskalTable->asDouble("ST_PDV"), 25.0); // line rates stay
        QCOMPARE(fx->dm->FiskalTable->asDouble("cijena"), 100.0);
        // The cancellation is a new invoice, not fiscalized yet, so it has no JIR and no
        // protection code of its own.
        QCOMPARE(col("JIR"), QString());
        QCOMPARE(col("ZAST_KOD"), QString());
        // Dated by the fixture's clock at 11.12.2026 10:00, not by the cancelled invoice's date.
        QCOMPARE(col("DAT_VR"), QStringLiteral("11.12.2026T10:00:00"));
        QCOMPARE(fx->dm->FiskalTable->asDate("DATUM"), QDate(2026, 12, 11));
        QCOMPARE(col("OIB_KUP"), QString::fromLatin1(BookFixture::CustomerOib));
        // The cancellation is recorded as paid in cash, whatever payment method the original had.
        QCOMPARE(col("NAC_PLAC"), QStringLiteral("G - Novčanice i kovanice"));
        // the cancelled invoice is untouched, and its charge is reversed on the same document, so the
        // customer owes nothing for it
        QCOMPARE(fx->scalar("SELECT UKIZNOS FROM FISKAL WHERE AUTOKEY = ?", {original}).toDouble(), 125.0);
        // A second ledger row of -125 on the same document: 125 - 125 sums to 0.
        QCOMPARE(fx->count("PROMETNA"), 2);
        QCOMPARE(fx->scalar("SELECT SUM(POTRAZUJE) FROM PROMETNA WHERE BROJ_DOK = ?", {"17/POSL1/3 2026"})
                     .toDouble(),
                 0.0);
    }

    // "Storno - " before a name that fills its column: cut to the width, the invoice still stored.
    void cancelWithLongName()
    {
        fx->setOpci("BR_RAC", 18.0); // the cancellation takes 18: 17 is the cancelled invoice's number
        QVariantMap inv = BookFixture::sampleInvoice("17/POSL1/3 2026", "jir-17");
        // A name of 50 characters, the column's length as the cut below shows.
        inv["NAZIV"] = QString(50, QLatin1Char('N'));
        fx->addInvoice(inv);
        Poruka::Script script({true, false});
        auto book = openBook();
        // The Delete button takes the same path as the Del key.
        QTest::mouseClick(book->button("Briši / Storno - Del"), Qt::LeftButton);
        QCOMPARE(fx->count("FISKAL"), 2);
        // "Storno - " is 9 characters, and 9 + 41 = 50, so the name is cut to the stored width and
        // the insert does not fail.
        QCOMPARE(col("NAZIV"), QStringLiteral("Storno - ") + QString(41, QLatin1Char('N')));
    }

    // Before 2026 a transfer invoice was exempt, so an old book reads as it did.
    void bankTransferBefore2026IsNotRedNorCounted()
    {
        withCertificate();
        // A transfer invoice with both its time and its record date in 2025, without a JIR.
        QVariantMap t = BookFixture::sampleInvoice("5/POSL1/3 2025");
        t["NAC_PLAC"] = "T - Transakcijski račun";
        t["DAT_VR"] = "01.12.2025T10:30:00";
        t["DATUM"] = QDate(2025, 12, 1);
        fx->addInvoice(t);
        // A fiscalized invoice, so the book has a row that is plainly done.
        fx->addInvoice(BookFixture::sampleInvoice("6/POSL1/3 2026", "jir-6"));
        {
            // A block scope, so this book and its script are destroyed before the book is opened
            // again below.
            Poruka::Script script;
            auto book = openBook();
            QTest::qWait(50);
            QCOMPARE(script.texts(), QStringList());
            // Neither row is coloured: the 2025 transfer is not due and the other has a JIR.
            for (int r = 0; r < 2; ++r)
                QVERIFY(!book->model()->data(book->model()->index(r, 0), Qt::ForegroundRole).isValid());
            // The certificate alone enables fiscalization, even when no invoice is due.
            QVERIFY(book->button("Fiskaliziraj - F10")->isEnabled());
        }
        // A 2026 invoice without a JIR makes the book both show the notice and colour the row.
        fx->addInvoice(BookFixture::sampleInvoice("7/POSL1/3 2026"));
        Poruka::Script script;
        auto book = openBook();
        QTest::qWait(50);
        // Exactly one notice at opening, for the one due invoice, not one per row.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(script.texts()[0].startsWith("Imate nefiskaliziranih računa! \rMolimo Vas"));
        // Rows keep their insertion order, so the new invoice is row 2.
        QCOMPARE(book->model()->data(book->model()->index(2, 0), Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::red));
    }

    // The one rule "must this invoice be fiscalized?" for the book's colour (read from the row) and the
    // notice at opening (the same rule in SQL, read from its partial index): they agree on every case.
    void fiscalizationRuleInTheBook_data()
    {
        // The case's DAT_VR text, DATUM record date, payment method, e-invoice mark, and whether
        // the invoice must be fiscalized.
        QTest::addColumn<QString>("datVr");
        QTest::addColumn<QDate>("datum");
        QTest::addColumn<QString>("nacPlac");
        QTest::addColumn<QString>("eracun");
        QTest::addColumn<bool>("mora");
        const QString t = QStringLiteral("T - Transakcijski račun - IBAN");
        const QString g = QStringLiteral("G - Novčanice i kovanice");
        const QDate d26(2026, 12, 1), d25(2025, 12, 1);
        QTest::newRow("transfer 2026 to a consumer") << "01.12.2026T10:30:00" << d26 << t << "" << true;
        // One second into 2026 is already due, so the boundary is the start of the year.
        QTest::newRow("transfer 1.1.2026") << "01.01.2026T00:00:01" << QDate(2026, 1, 1) << t << "" << true;
        QTest::newRow("transfer 2025") << "01.12.2025T10:30:00" << d25 << t << "" << false;
        // A transfer issued in 2025 but recorded in 2026 is not due, so DAT_VR decides the year
        // when it is present.
        QTest::newRow("transfer 31.12.2025 recorded in 2026")
            << "31.12.2025T23:59:59" << QDate(2026, 1, 2) << t << "" << false;
        // Cash is due in both years, so the year only matters for transfers.
        QTest::newRow("cash 2025") << "01.12.2025T10:30:00" << d25 << g << "" << true;
        QTest::newRow("cash 2026") << "01.12.2026T10:30:00" << d26 << g << "" << true;
        // "Z" and "P" both exempt an otherwise due 2026 transfer.
        QTest::newRow("e-invoice written") << "01.12.2026T10:30:00" << d26 << t << "Z" << false;
        QTest::newRow("e-invoice sent") << "01.12.2026T10:30:00" << d26 << t << "P" << false;
        // With no DAT_VR text the year comes from DATUM: 2026 is due, 2025 is not.
        QTest::newRow("transfer, no time text, 2026") << "" << d26 << t << "" << true;
        QTest::newRow("transfer, no time text, 2025") << "" << d25 << t << "" << false;
    }
    void fiscalizationRuleInTheBook()
    {
        QFETCH(QString, datVr);
        QFETCH(QDate, datum);
        QFETCH(QString, nacPlac);
        QFETCH(QString, eracun);
        QFETCH(bool, mora);
        withCertificate();
        QVariantMap r = BookFixture::sampleInvoice();
        r["DAT_VR"] = datVr;
        r["DATUM"] = datum;
        r["NAC_PLAC"] = nacPlac;
        r["ERACUN"] = eracun;
        // The invoice under test goes in first so that it is row 0. The fiscalized one after it is
        // row 1.
        fx->addInvoice(r);
        fx->addInvoice(BookFixture::sampleInvoice("6/POSL1/3 2026", "jir-6"));
        Poruka::Script script;
        auto book = openBook();
        QTest::qWait(50);
        // The notice at opening comes from the SQL form of the rule, and the colour from the row
        // form. Both are checked on the same case.
        QCOMPARE(script.texts().size(), mora ? 1 : 0);
        if (mora)
            QVERIFY(script.texts()[0].startsWith("Imate nefiskaliziranih računa! \rMolimo Vas"));
        QCOMPARE(book->model()->data(book->model()->index(0, 0), Qt::ForegroundRole).value<QColor>(),
                 mora ? QColor(Qt::red) : QColor());
        // The fiscalized row must stay uncoloured in every case.
        QVERIFY(!book->model()->data(book->model()->index(1, 0), Qt::ForegroundRole).isValid());
    }

    // A transfer invoice to a consumer dated today (2026) goes to the fiscal service at issue like a
    // cash one, with the payment method "T", and its print carries the JIR and the fiscal QR code.
    void transferToConsumerIsFiscalizedAtIssueAndPrinted()
    {
        withCertificate();
        // Answers yes to fiscalizing and yes to printing, the two questions that follow storing.
        Poruka::Script script({true, true});
        auto book = openBook();
        bool stored = false;
        // The handler is set before F3, which opens the entry window modally.
        onNextModal([&](QDialog* w) {
            // For a new invoice the payment method starts at the bank transfer entry.
            QCOMPARE(w->findChild<QComboBox*>("nacPlac")->currentText(),
                     QStringLiteral("T - Transakcijski račun - IBAN"));
            typeInto(w->findChild<QLineEdit*>("oib"), QString::fromLatin1(BookFixture::CustomerOib));
            typeInto(w->findChild<QLineEdit*>("opis1"), QStringLiteral("Najam"));
            typeInto(w->findChild<QLineEdit*>("cijena1"), QStringLiteral("100"));
            // Two Tabs move the focus away from the price field, so it takes the typed value
            // before F9.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
            // The window closing after F9 shows that the invoice was stored; a refused store would
            // leave it open.
            stored = !w->isVisible();
        });
        QTest::keyClick(book.get(), Qt::Key_F3);
        QVERIFY(stored);
        // 17 is the number the fixture's counter hands out for the first new invoice.
        QCOMPARE(script.texts(), QStringList({"Fiskalizirate račun broj 17/POSL1/3 2026 ?",
                                              "Ispisujete račun broj 17/POSL1/3 2026 ?"}));
        const QString jir = QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001");
        QCOMPARE(col("JIR"), jir);
        QVERIFY(col("NAC_PLAC").startsWith("T"));
        QVERIFY(col("ERACUN").isEmpty());
        // The request body the fiscal server saw last, found by the "n" of its last log entry.
        const QByteArray posted = m_cis.request(m_cis.log().last()["n"].toInt());
        QVERIFY2(posted.contains("<tns:NacinPlac>T</tns:NacinPlac>"), posted.constData());
        // Once fiscalized, the new row is no longer coloured.
        QVERIFY(!book->model()->data(book->model()->index(0, 0), Qt::ForegroundRole).isValid());

        // The print as the customer gets it: its text and its QR code read back by other programs.
        QCOMPARE(previews().size(), size_t(1));
        QTemporaryDir out;
        const QString pdf = out.filePath("racun.pdf");
        // Writes the prepared report as a PDF, the form it is sent in.
        util::ReportExport(previews()[0], pdf);
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(60000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(jir));
        QProcess ppm;
        // Renders one page at 300 dpi in grey, written as racun.pgm, so the code reader gets a
        // sharp image.
        ppm.start("pdftoppm", {"-r", "300", "-gray", "-singlefile", pdf, out.filePath("racun")});
        QVERIFY(ppm.waitForFinished(60000));
        QProcess zbar;
        // Only QR decoding is enabled, and the output is the raw payload.
        zbar.start("zbarimg", {"-q", "--raw", "-Sdisable", "-Sqrcode.enable", out.filePath("racun.pgm")});
        QVERIFY(zbar.waitForFinished(60000));
        const QString qr = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        // The failure message shows what was decoded.
        QVERIFY2(qr.contains(jir), qPrintable(qr));
    }

    // An e-invoice goes through the e-invoice exchange: the book neither offers nor sends it to the
    // fiscal service.
    void eInvoiceIsNotSentToTheFiscalService()
    {
        withCertificate();
        QVariantMap r = BookFixture::sampleInvoice();
        r["NAC_PLAC"] = "T - Transakcijski račun - IBAN";
        // "Z" marks an e-invoice that has been written, which takes it out of fiscalization.
        r["ERACUN"] = "Z";
        fx->addInvoice(r);
        // The number of requests the server had logged before the book opened, to prove that none
        // is added.
        const int sent = m_cis.log().size();
        Poruka::Script script;
        auto book = openBook();
        QTest::qWait(50);
        // No notice at opening, so the e-invoice does not count as unfiscalized.
        QCOMPARE(script.texts(), QStringList());
        QTest::keyClick(book.get(), Qt::Key_F10);
        // F10 answers with one message that names the invoice as an e-invoice and asks nothing.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts()[0].contains("je e-račun"), qPrintable(script.texts()[0]));
        QCOMPARE(m_cis.log().size(), sent);
        QCOMPARE(col("JIR"), QString());
    }

    void showUnfiscalized()
    {
        // One fiscalized invoice, one not, and one unfiscalized with an empty OIB field. Three
        // rows in the default view.
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026", "jir-5"));
        fx->addInvoice(BookFixture::sampleInvoice("6/POSL1/3 2026"));
        QVariantMap noOib = BookFixture::sampleInvoice("7/POSL1/3 2026");
        noOib["OIB"] = QString();
        fx->addInvoice(noOib);
        Poruka::Script script;
        auto book = openBook();
        QCOMPARE(book->model()->rowCount(), 3);
        // Index 1 shows the unfiscalized, index 0 the fiscalized and index 2 all, as the row
        // counts show.
        book->showChoice()->setCurrentIndex(1); // "Nefiskalizirano"
        QCOMPARE(book->model()->rowCount(), 1);
        // Each choice and prefix reads its index, not every invoice of the book.
        auto plan = [] { return data::TDM::instance()->FiskalTable->queryPlan(); };
        QVERIFY2(plan().contains(QLatin1String("FISKAL_NEFISKALIZIRANO")), qPrintable(plan()));
        QCOMPARE(col("BR_RAC"), QStringLiteral("6/POSL1/3 2026"));
        book->showChoice()->setCurrentIndex(0);
        QCOMPARE(book->model()->rowCount(), 1);
        QCOMPARE(col("BR_RAC"), QStringLiteral("5/POSL1/3 2026"));
        QVERIFY2(plan().contains(QLatin1String("FISKAL_FISKALIZIRANO")), qPrintable(plan()));
        book->showChoice()->setCurrentIndex(2);
        QCOMPARE(book->model()->rowCount(), 3);
        // name prefix, Croatian letters without regard to case; entering the box empties it
        typeInto(book->nameBox(), QStringLiteral("kup"));
        // "kup" matches the customer's name whatever the case. The row with the empty OIB drops
        // out, leaving 2 of 3.
        QCOMPARE(book->model()->rowCount(), 2); // the empty OIB is left out once a text is typed
        QVERIFY2(plan().contains(QLatin1String("FISKAL_NAZIV_F")), qPrintable(plan()));
        // Adding "x" gives "kupx", which no name starts with.
        QTest::keyClicks(book->nameBox(), "x");
        QCOMPARE(book->model()->rowCount(), 0);
        book->list()->setFocus();
        // The box empties when the mouse enters it from elsewhere, and the filter goes with it,
        // back to all 3.
        QTest::mouseClick(book->nameBox(), Qt::LeftButton);
        QCOMPARE(book->nameBox()->text(), QString());
        QCOMPARE(book->model()->rowCount(), 3);
        // An OIB prefix filters the same way, on its own index.
        typeInto(book->oibBox(), QStringLiteral("9876"));
        QCOMPARE(book->model()->rowCount(), 2);
        QVERIFY2(plan().contains(QLatin1String("FISKAL_OIB_KUP")), qPrintable(plan()));
    }

    // The certificate's own expiry, read from the file when the book opens.
    void certificateExpiryIsWarned_data()
    {
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<QString>("warning");
        QTest::newRow("10 days left") << 10
                                      << "Certifikat za fiskalizaciju vrijedi do %1. Na vrijeme "
                                         "zatražite novi certifikat.";
        QTest::newRow("40 days left") << 40 << "";
        QTest::newRow("expired yesterday") << -1
                                           << "Certifikat za fiskalizaciju istekao je %1. Računi se ne "
                                              "mogu fiskalizirati dok ne upišete novi certifikat.";
    }
    void certificateExpiryIsWarned()
    {
        QFETCH(int, daysLeft);
        QFETCH(QString, warning);
        // The certificate's expiry date in local time, so the fixed clock and the expected text
        // use the same calendar day.
        const QDate expiry = fiscaltest::istekCertifikata(m_pki.cert()).toLocalTime().date();
        QVERIFY(expiry.isValid());
        // Sets the clock daysLeft days before expiry at 10:00. For -1 that is the day after
        // expiry.
        Clock::setFixed(QDateTime(expiry.addDays(-daysLeft), QTime(10, 0)));
        withCertificate();
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026", "jir-5"));
        Poruka::Script script;
        auto book = openBook();
        QVERIFY(book);
        // Waits for the warning to appear, or for none, as the case expects.
        QTRY_COMPARE(script.texts().size(), warning.isEmpty() ? 0 : 1);
        // A short extra wait, so a second, late message would also show up in the comparison.
        QTest::qWait(50);
        QCOMPARE(script.texts(),
                 warning.isEmpty() ? QStringList() : QStringList{warning.arg(expiry.toString("dd.MM.yyyy"))});
    }

    void emailWithoutAddressNamesTheCustomer()
    {
        QVariantMap inv = BookFixture::sampleInvoice();
        // This customer has no e-mail address in the register.
        inv["OIB_KUP"] = QString::fromLatin1(BookFixture::SilentOib);
        fx->addInvoice(inv);
        Poruka::Script script;
        auto book = openBook();
        // F7 is the e-mail key. Without an address it only shows the message naming the customer.
        QTest::keyClick(book.get(), Qt::Key_F7);
        QCOMPARE(script.texts(),
                 QStringList{"Slanje na eMail za Tihi kupac j.d.o.o. nije moguće pošto ne postoji "
                             "upisana eMail adresa u podacima o kupcu !"});
        // No PDF is produced when there is no one to send it to.
        QVERIFY(!QFile::exists(Paths::file("xml/RACUN.PDF")));
    }

    // The A4 invoice as a PDF to the local SMTP server; its text read back with pdftotext.
    // The attachment is the invoice as it prints: in customer mode with A5 the customer's A5 layout,
    // which names the customer.
    void emailSendsThePdf_data()
    {
        QTest::addColumn<QString>("ispis");
        QTest::newRow("A4") << "A4";
        QTest::newRow("A5") << "A5";
    }
    void emailSendsThePdf()
    {
        QFETCH(QString, ispis);
        // Selects the print layout, which also decides the PDF attached.
        fx->setOpci("ISPIS", ispis);
        QTemporaryDir mail;
        QProcess smtp;
        QVERIFY(startSmtp(smtp, mail));
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026", "a1b2-jir"));
        // The one answer confirms sending to the address shown.
        Poruka::Script script({true});
        auto book = openBook();
        QTest::keyClick(book.get(), Qt::Key_F7);
        QCOMPARE(
            script.texts(),
            QStringList(
                {"Račun će biti poslan na adresu nabava@kupac.hr\r\rNastavljate slanje ?",
                 "Račun broj 5/POSL1/3 2026 uspješno poslan na e-mail adresu kupca. Možete nastaviti rad."}));
        // The server writes one JSON file per message received, and this is the first.
        QFile json(mail.filePath("msg-1.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject m = QJsonDocument::fromJson(json.readAll()).object();
        // Closes the server's input and waits up to 5 s for it to end once its file has been read.
        smtp.closeWriteChannel();
        smtp.waitForFinished(5000);
        QCOMPARE(m["headers"].toObject()["Subject"].toString(), QStringLiteral("Dostava racuna"));
        QVERIFY(m["headers"].toObject()["To"].toString().contains("nabava@kupac.hr"));
        QVERIFY(m["headers"].toObject()["From"].toString().contains("Iva Ivić"));
        QByteArray pdf;
        QString body;
        for (const QJsonValue& p : m["parts"].toArray()) {
            // Each part's data is base64. The part named RACUN.PDF is the attachment, and the
            // other parts are joined as the body text.
            const QByteArray data = QByteArray::fromBase64(p.toObject()["data"].toString().toLatin1());
            if (p.toObject()["filename"].toString() == "RACUN.PDF")
                pdf = data;
            else
                body += QString::fromUtf8(data);
        }
        QVERIFY(body.contains("Nas racun br. 5/POSL1/3 2026 nalazi se u prilogu. Srdacan pozdrav. "));
        // The attachment is checked to be a PDF by its leading marker.
        QVERIFY(pdf.startsWith("%PDF"));
        const QString file = mail.filePath("got.pdf");
        fiscaltest::zapisi(file, pdf);
        const fiscaltest::Rezultat text = fiscaltest::pokreni("pdftotext", {"-layout", file, "-"});
        QCOMPARE(text.code, 0);
        const QString t = QString::fromUtf8(text.out);
        // The expected strings cover company, number, customer, JIR and total, plus operator and
        // rate. Amounts use the decimal comma, as 125,00.
        for (const char* want : {"Tvrtka d.o.o.", "Račun broj:", "5/POSL1/3 2026", "Kupac d.o.o.", "a1b2-jir",
                                 "125,00", "Operater: Ana Operaterka", "25,00%"})
            QVERIFY2(t.contains(QString::fromUtf8(want)), want);
    }

    // An e-invoice in the book: its state in the last column, written again with F8, marked as handed
    // to the intermediary with F11 (and back), and e-mailed with its XML beside the PDF.
    void eInvoiceInTheBook()
    {
        // Every customer is marked for e-invoices with 'D', so the book offers e-invoice actions
        // for them.
        fx->exec("UPDATE KUPCI SET ERACUN = 'D'");
        fx->setOpci("ZIRO", "HR1723600001101234565");
        QVariantMap paper = BookFixture::sampleInvoice("4/POSL1/3 2026", "a1b2-jir");
        fx->addInvoice(paper);
        QVariantMap e = BookFixture::sampleInvoice("5/POSL1/3 2026");
        e["NAC_PLAC"] = QStringLiteral("T - Transakcijski račun - IBAN");
        e["KPD"] = QStringLiteral("33.12.11");
        e["ERACUN"] = QStringLiteral("Z");
        fx->addInvoice(e);
        // The outbox file name replaces the slashes and the space in "5/POSL1/3 2026" with dashes.
        const QString outbox = Paths::file("eracun/5-POSL1-3-2026.xml");
        QVERIFY(!QFile::exists(outbox));

        Poruka::Script script({true, true, true});
        auto book = openBook();
        // Reads column 16, the e-invoice state: empty for a paper invoice, "zapisan" for "Z",
        // "poslan" for "P".
        auto state = [&](int row) { return book->model()->index(row, 16).data().toString(); };
        QCOMPARE(state(0), QString());
        QCOMPARE(state(1), QStringLiteral("zapisan"));
        // The book opens on the newest row, the e-invoice.
        QCOMPARE(col("BR_RAC"), QStringLiteral("5/POSL1/3 2026"));

        // F8 writes the e-invoice XML to the outbox again.
        QTest::keyClick(book.get(), Qt::Key_F8);
        QVERIFY(QFile::exists(outbox));
        QVERIFY2(script.texts().value(0).startsWith(
                     QStringLiteral("E-račun broj 5/POSL1/3 2026 zapisan je u datoteku")),
                 qPrintable(script.texts().value(0)));

        // F11 asks whether the intermediary has taken the e-invoice. The yes answer turns "Z" into
        // "P".
        QTest::keyClick(book.get(), Qt::Key_F11);
        QCOMPARE(script.texts().value(1),
                 QStringLiteral("Je li posrednik preuzeo e-račun broj 5/POSL1/3 2026 ?"));
        QCOMPARE(fx->scalar("SELECT ERACUN FROM FISKAL WHERE BR_RAC = '5/POSL1/3 2026'").toString(),
                 QStringLiteral("P"));
        QCOMPARE(state(1), QStringLiteral("poslan"));
        // A second F11 on a "P" invoice asks to take the mark back. The yes returns it to "Z".
        QTest::keyClick(book.get(), Qt::Key_F11);
        QVERIFY(script.texts().value(2).contains(QStringLiteral("Vraćate oznaku")));
        QCOMPARE(state(1), QStringLiteral("zapisan"));

        // a paper invoice has no e-invoice to write or mark
        book->list()->setCurrentIndex(book->model()->index(0, 0));
        QCOMPARE(col("BR_RAC"), QStringLiteral("4/POSL1/3 2026"));
        // On a paper invoice F11 and F8 only say it is not an e-invoice, and no file is written.
        QTest::keyClick(book.get(), Qt::Key_F11);
        QCOMPARE(script.texts().value(3), QStringLiteral("Račun broj 4/POSL1/3 2026 nije e-račun."));
        QTest::keyClick(book.get(), Qt::Key_F8);
        QVERIFY(script.texts().value(4).contains(QStringLiteral("nije e-račun")));
        QVERIFY(!QFile::exists(Paths::file("eracun/4-POSL1-3-2026.xml")));

        // the e-mail of the e-invoice carries both documents
        QVERIFY(QFile::remove(outbox));
        book->list()->setCurrentIndex(book->model()->index(1, 0));
        QTemporaryDir mail;
        QProcess smtp;
        QVERIFY(startSmtp(smtp, mail));
        // A new script for the mail's confirmation and result message. The result is the second
        // text.
        Poruka::Script mailScript({true});
        QTest::keyClick(book.get(), Qt::Key_F7);
        QVERIFY2(mailScript.texts().value(1).contains(QStringLiteral("uspješno poslan")),
                 qPrintable(mailScript.texts().join('|')));
        QFile json(mail.filePath("msg-1.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject m = QJsonDocument::fromJson(json.readAll()).object();
        smtp.closeWriteChannel();
        smtp.waitForFinished(5000);
        QStringList names;
        QByteArray xml;
        for (const QJsonValue& p : m["parts"].toArray()) {
            names << p.toObject()["filename"].toString();
            if (p.toObject()["filename"].toString().endsWith(".xml"))
                xml = QByteArray::fromBase64(p.toObject()["data"].toString().toLatin1());
        }
        // Three parts in order: the body with no file name, the PDF and the XML named as in the
        // outbox.
        QCOMPARE(names, (QStringList{QString(), "RACUN.PDF", "5-POSL1-3-2026.xml"}));
        QFile written(outbox);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The attached XML is byte for byte the file written during the send.
        QCOMPARE(xml, written.readAll());
        // The document ID holds the invoice number without the " 2026" part.
        QVERIFY(xml.contains("<cbc:ID>5/POSL1/3</cbc:ID>"));
    }

    // A business customer's invoice from the entry window to the outbox, as a person does it: the
    // customer by OIB, two lines from the real price list, one quantity typed, "Zapamti - F9". The file
    // that lands in the outbox is checked by the official rules. With TARVEL_SCREENSHOTS set (under
    // xvfb-run) the entry window, the price list and the book are saved there to be looked at.
    void eInvoiceWalkThrough()
    {
        const QString shots = qEnvironmentVariable("TARVEL_SCREENSHOTS");
        // Does nothing unless TARVEL_SCREENSHOTS is set. It then saves the whole window holding
        // the widget as a PNG named after the step.
        auto shoot = [&](QWidget* w, const char* name) {
            if (!shots.isEmpty())
                w->window()->grab().save(shots + QLatin1Char('/') + QLatin1String(name) +
                                         QStringLiteral(".png"));
        };
        fx->exec("UPDATE KUPCI SET ERACUN = 'D'");
        fx->setOpci("ZIRO", "HR1723600001101234565");
        // The first price-list row: 40 net per hour at 25%, 50 gross.
        fx->exec("INSERT INTO CJENIK (NAZIV, JMJ, CIJENA, STOPA, CIJENA_SA, KPD) VALUES "
                 "('Održavanje računalne mreže', 'sat', 40, 25, 50, '33.12.11')");
        // The second row: 300 at 0%, in VAT category "E" with its exemption reason.
        fx->exec("INSERT INTO CJENIK (NAZIV, JMJ, CIJENA, STOPA, CIJENA_SA, KPD, PDV_KAT, PDV_RAZLOG) VALUES "
                 "('Tečaj za djelatnike', 'kom', 300, 0, 300, '85.59.09', 'E', "
                 "'Oslobođeno PDV-a, čl. 39. st. 1. t. j) Zakona o PDV-u')");
        Poruka::Script script;
        auto book = openBook();
        QVERIFY(book);
        // Queues the handler for the price list before the button that opens it is clicked, since
        // the list opens modally and blocks the click.
        auto pickRow = [&](int row, bool shot) {
            onModalOf("tarvel::master::TCjenikForma", [&, row, shot](QDialog* list) {
                QVERIFY(QTest::qWaitForWindowActive(list));
                auto* grid = list->findChild<QTableView*>("grid");
                // Waits until both price-list rows are loaded before choosing one.
                QTRY_VERIFY(grid->model()->rowCount() == 2);
                grid->setFocus();
                // Selects the wanted row in column 1, so Return chooses that entry.
                grid->setCurrentIndex(grid->model()->index(row, 1));
                if (shot)
                    shoot(list, "eracun-cjenik");
                QTest::keyClick(grid, Qt::Key_Return); // "Izbor - Ent"
            });
        };
        bool stored = false;
        onModalOf("tarvel::invoicing::TFormaRacunaUnosKup", [&](QDialog* w) {
            // Its destructor rejects the entry window if it is still open, so a failed check's
            // early return does not leave exec() waiting and stall the test.
            struct Closes // a failed check must not leave the window waiting for a person
            {
                QDialog* w;
                ~Closes()
                {
                    if (w->isVisible())
                        w->reject();
                }
            } closes{w};
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto* oib = w->findChild<QLineEdit*>("oib");
            // Focus is set and waited for, so the typed text and the Tab go to the OIB field.
            oib->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), oib);
            typeInto(oib, QString::fromLatin1(BookFixture::CustomerOib));
            QTest::keyClick(oib, Qt::Key_Tab);
            // Tab out of the OIB fills the customer name from the register.
            QCOMPARE(w->findChild<QLineEdit*>("naziv")->text(),
                     QString::fromLatin1(BookFixture::CustomerName));
            pickRow(0, true);
            // The first line's price-list button. pickRow's handler picks row 0, and its KPD code
            // fills the line.
            QTest::mouseClick(w->findChild<QToolButton*>("cjenik1"), Qt::LeftButton);
            QCOMPARE(w->findChild<QLineEdit*>("kpd1")->text(), QStringLiteral("33.12.11"));
            // back in the entry window when the list has closed (the offscreen platform has no window
            // manager to give the focus back)
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto* qty = w->findChild<QLineEdit*>("kolicina1");
            // With the price known, the focus moves to the line's quantity, where 3 is typed over
            // the default.
            QTRY_COMPARE(QApplication::focusWidget(), qty); // the price is known: the quantity is next
            QTest::keyClick(qty, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(qty, QStringLiteral("3"));
            QTest::keyClick(qty, Qt::Key_Tab);
            pickRow(1, false);
            QTest::mouseClick(w->findChild<QToolButton*>("cjenik2"), Qt::LeftButton);
            // The second line takes category "E" from the chosen row.
            QCOMPARE(w->findChild<QLineEdit*>("kat2")->text(), QStringLiteral("E"));
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTRY_COMPARE(QApplication::focusWidget(), w->findChild<QLineEdit*>("kolicina2"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The total is 3 × 50 + 300 = 450, with the second line's quantity left as it was.
            QCOMPARE(w->findChild<QLabel*>("ukupno")->text(), QStringLiteral("450,00"));
            shoot(w, "eracun-unos");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
            stored = !w->isVisible();
        });
        QTest::keyClick(book.get(), Qt::Key_F3);
        QVERIFY(stored);
        // An e-invoice is stored with no question, since it is neither fiscalized nor offered for
        // printing here.
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
        QCOMPARE(fx->count("FISKAL"), 1);
        QCOMPARE(col("ERACUN"), QStringLiteral("Z"));
        QCOMPARE(col("KPD"), QStringLiteral("33.12.11"));
        QCOMPARE(col("PDV_KAT2"), QStringLiteral("E"));
        QCOMPARE(book->model()->index(0, 16).data().toString(), QStringLiteral("zapisan"));
        // Scrolls to the state column so the screenshot shows it.
        book->list()->scrollTo(book->model()->index(0, 16));
        shoot(book.get(), "eracun-knjiga");

        const QString file = Paths::file("eracun/17-POSL1-3-2026.xml");
        QVERIFY(QFile::exists(file));
        // Checks the written file against the e-invoice rules. An empty result means no rule
        // objected.
        const QString objections = eracuntest::prigovoriPravila({file});
        QVERIFY2(objections.isEmpty(), qPrintable(objections));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        QVERIFY(xml.contains("<cbc:PayableAmount currencyID=\"EUR\">450.00</cbc:PayableAmount>"));
        // The quantity of 3 hours carries the unit code for "sat".
        QVERIFY(xml.contains("<cbc:InvoicedQuantity unitCode=\"HUR\">3</cbc:InvoicedQuantity>"));
    }

    // A cancellation stored before cancellations named what they cancel: "Pošalji e-račun" asks which
    // invoice it cancels among the customer's earlier ones with the same total, and writes the credit
    // note only once one is confirmed.
    void olderCancellationAsksWhatItCancels_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        // Each answer list is consumed from the first, to the questions in the order they are
        // asked.
        QTest::addColumn<QString>("cancelled"); // empty: none chosen
        QTest::newRow("the later one") << QList<bool>{true} << "6/POSL1/3 2026";
        QTest::newRow("the earlier one") << QList<bool>{false, true} << "4/POSL1/3 2026";
        QTest::newRow("none") << QList<bool>{false, false} << "";
    }
    void olderCancellationAsksWhatItCancels()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(QString, cancelled);
        fx->exec("UPDATE KUPCI SET ERACUN = 'D'");
        const QString transfer = QStringLiteral("T - Transakcijski račun - IBAN");
        // Invoice 4 is the fixture's sample at the old date, so it and invoice 6 share the
        // cancellation's total.
        QVariantMap inv = BookFixture::sampleInvoice("4/POSL1/3 2026");
        inv["NAC_PLAC"] = transfer;
        fx->addInvoice(inv);
        inv["BR_RAC"] = QStringLiteral("5/POSL1/3 2026");
        // Invoice 5 has another total, so it is never offered.
        inv["UKIZNOS"] = 250.0; // another total: not offered
        fx->addInvoice(inv);
        inv["BR_RAC"] = QStringLiteral("6/POSL1/3 2026");
        inv["UKIZNOS"] = 125.0;
        // Invoice 6 is later than 4 and is offered first.
        inv["DAT_VR"] = QStringLiteral("03.12.2026T09:00:00");
        fx->addInvoice(inv);
        QVariantMap storno = BookFixture::sampleInvoice("7/POSL1/3 2026");
        storno["NAC_PLAC"] = transfer;
        storno["NAZIV"] = QStringLiteral("Storno - Kupac d.o.o.");
        storno["DAT_VR"] = QStringLiteral("05.12.2026T11:00:00");
        // Negates every amount of the cancellation, as a cancellation stores them, with no
        // STORNO_OD link to what it cancels.
        for (const char* c :
             {"OSNOVICA", "PDV", "IZNOS", "UKOSNOV", "UKPDV", "UKIZNOS", "UKOSNOV1", "UKPDV1"})
            storno[c] = -storno[c].toDouble();
        fx->addInvoice(storno);

        // One more yes is added after the case's answers.
        Poruka::Script script(answers + QList<bool>{true});
        auto book = openBook();
        QCOMPARE(col("BR_RAC"), QStringLiteral("7/POSL1/3 2026"));
        // F8 writes the e-invoice. For a cancellation with no link it first asks which invoice it
        // cancels.
        QTest::keyClick(book.get(), Qt::Key_F8);
        // The questions run from the latest candidate to the earliest, each with that invoice's
        // date.
        QStringList asked{"Stornira li račun broj 7/POSL1/3 2026 račun broj 6/POSL1/3 2026 od 03.12.2026 ?",
                          "Stornira li račun broj 7/POSL1/3 2026 račun broj 4/POSL1/3 2026 od 01.12.2026 ?"};
        const QString file = Paths::file("eracun/7-POSL1-3-2026.xml");
        // With no invoice chosen: a message after both questions, no file, and STORNO_OD left
        // NULL.
        if (cancelled.isEmpty()) {
            QCOMPARE(script.texts(),
                     asked << "Nije izabran račun koji stornira račun broj 7/POSL1/3 2026, pa se "
                              "e-račun (odobrenje) ne može napisati.");
            QVERIFY(!QFile::exists(file));
            QVERIFY(fx->scalar("SELECT STORNO_OD FROM FISKAL WHERE BR_RAC = '7/POSL1/3 2026'").isNull());
            return;
        }
        // Only as many questions as answers given are compared: one yes ends the questions at 6.
        QCOMPARE(script.texts().mid(0, answers.size()), asked.mid(0, answers.size()));
        // The choice is stored as STORNO_OD pointing at the chosen invoice's AUTOKEY.
        QCOMPARE(fx->scalar("SELECT b.BR_RAC FROM FISKAL s JOIN FISKAL b ON b.AUTOKEY = s.STORNO_OD "
                            "WHERE s.BR_RAC = '7/POSL1/3 2026'")
                     .toString(),
                 cancelled);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        // A cancellation is written as a credit note, not an invoice.
        QCOMPARE(eracuntest::xpath(xml, "local-name(/*)"), QStringLiteral("CreditNote"));
        QCOMPARE(eracuntest::xpath(xml, "/*/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"),
                 cancelled.section(' ', 0, 0));
    }

    void emailNothingForReceiptPrinter()
    {
        // With ISPIS set to this value, F7 has nothing to send.
        fx->setOpci("ISPIS", "40");
        fx->addInvoice(BookFixture::sampleInvoice());
        Poruka::Script script({true});
        auto book = openBook();
        QTest::keyClick(book.get(), Qt::Key_F7);
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(!script.texts()[0].contains("uspješno"));
        // The confirmation answer is still unused, so no question about sending was asked. Only a
        // single message appeared, and it was not the success one.
        QCOMPARE(script.remaining(), 1);
        QVERIFY(!QFile::exists(Paths::file("xml/RACUN.PDF")));
    }

    void daysLog()
    {
        // Recorded on a day other than the fixture's today.
        fx->addInvoice(BookFixture::sampleInvoice()); // recorded 01.12.2026
        Poruka::Script script;
        auto book = openBook();
        QTest::keyClick(book.get(), Qt::Key_F5);
        QCOMPARE(script.texts(),
                 QStringList{"Na današnji dan nemate izdanih računa pa ispis dnevnika nije moguć. "
                             "Možete nastaviti rad."});
        // No day's log was prepared, and the button stays enabled for a later try.
        QVERIFY(previews().empty());
        QVERIFY(book->button("Tiskaj dnevnik računa - F5")->isEnabled());

        QVariantMap today = BookFixture::sampleInvoice("6/POSL1/3 2026");
        today["DATUM"] = QDate(2026, 12, 11);
        // DATUM is the fixture's today and DAT_VR is not, so the log chooses by DATUM.
        today["DAT_VR"] = "20.11.2026T08:00:00"; // recorded today, whatever date it carries
        fx->addInvoice(today);
        QTest::keyClick(book.get(), Qt::Key_F5);
        QCOMPARE(previews().size(), size_t(1));
        QVERIFY(previews()[0].text().contains("Dnevnik izdanih računa"));
        QVERIFY(previews()[0].text().contains("6/POSL1/3 2026"));
        // Only invoices recorded today are in the log.
        QVERIFY(!previews()[0].text().contains("5/POSL1/3 2026"));
    }

    void printBySize_data()
    {
        QTest::addColumn<QString>("ispis");
        QTest::addColumn<QString>("oib");
        QTest::addColumn<double>("usedHeight");
        QTest::addColumn<QString>("marker");
        QTest::newRow("A4") << "A4" << BookFixture::CompanyOib << 0.0 << "Tvrtka d.o.o.";
        QTest::newRow("A4 special company") << "A4"
                                            << "47029583166" << 0.0 << "[naziv tvrtke OIB-a 47029583166]";
        // For A5 the page uses 148.5, half of 297, the height of an A4 sheet in millimetres. For
        // A4 it is 0.
        QTest::newRow("A5") << "A5" << BookFixture::CompanyOib << 297.0 / 2 << "Tvrtka d.o.o.";
    }
    void printBySize()
    {
        QFETCH(QString, ispis);
        QFETCH(QString, oib);
        QFETCH(double, usedHeight);
        QFETCH(QString, marker);
        fx->setOpci("ISPIS", ispis);
        fx->setOpci("OIB", oib);
        fx->addInvoice(BookFixture::sampleInvoice());
        Poruka::Script script;
        auto book = openBook();
        QTest::keyClick(book.get(), Qt::Key_F6);
        QCOMPARE(previews().size(), size_t(1));
        // The first page's setup tells the A5 half page from a full A4 page.
        QCOMPARE(previews()[0].pages[0].setup.usedHeight, usedHeight);
        QVERIFY(previews()[0].text().contains(marker));
        QVERIFY(script.texts().isEmpty()); // no certificate named: no notice
        QVERIFY(book->button("Tiskaj račun - F6")->isEnabled());
        // Printing leaves the settings table closed.
        QVERIFY(!fx->dm->OpcaTable->active());
    }

    void certificateConfirmationOnA4()
    {
        withCertificate();
        fx->setOpci("ISPIS", "A4");
        fx->addInvoice(BookFixture::sampleInvoice());
        Poruka::Script script;
        auto book = openBook();
        QVERIFY(book->button("Potvrda certifikata - F2")->isEnabled());
        // F2 prepares the certificate confirmation as a preview, as the setting is A4 here.
        QTest::keyClick(book.get(), Qt::Key_F2);
        QCOMPARE(previews().size(), size_t(1));
        // The prepared text contains the certificate password.
        QVERIFY(previews()[0].text().contains(fiscaltest::Pki::lozinka()));
    }

    void printOnReceiptPrinter()
    {
        withCertificate();
        fx->setOpci("ISPIS", "40");
        fx->setOpci("GLAVNI_PRINTER", "Blagajna");
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026", "jir-5"));
        QStringList jobs; // the printer of each receipt job
        QString selected = QStringLiteral("Uredski");
        QStringList selections;
        // Replaces the receipt hooks for this scope: printing records the printer name, and
        // selection records and switches the chosen printer.
        ReceiptServices::Replace services;
        services->printRaw = [&](const QString& printer, const QString&, const QList<QByteArray>&) {
            jobs << printer;
        };
        services->selectedPrinter = [&] { return selected; };
        services->selectPrinter = [&](const QString& n) {
            selections << n;
            selected = n;
            return true;
        };
        Poruka::Script script;
        auto book = openBook();
        // F6 prints the invoice and F2 the confirmation, two receipt jobs.
        QTest::keyClick(book.get(), Qt::Key_F6);
        QTest::keyClick(book.get(), Qt::Key_F2);
        // Both jobs go to the printer named in GLAVNI_PRINTER.
        QCOMPARE(jobs, QStringList({"Blagajna", "Blagajna"}));
        // Each job selects that printer first and then selects the one chosen before it again, so
        // there are two selections per job.
        QCOMPARE(selections, QStringList({"Blagajna", "Uredski", "Blagajna", "Uredski"}));
        QCOMPARE(selected, QStringLiteral("Uredski"));
        // Receipt jobs go to printRaw, so no preview is prepared.
        QVERIFY(previews().empty());
    }

    void companionCaptionOnce()
    {
        // Companion mode changes the book's columns, its party table and the main window's
        // caption.
        fx->dm->companionMode = true;
        fx->addInvoice(BookFixture::sampleInvoice());
        QWidget mainWindow;
        mainWindow.setWindowTitle(QStringLiteral("Evidencija računa i naplate"));
        Poruka::Script script;
        for (int i = 0; i < 2; ++i) {
            // Opened with a parent window twice, to check that the caption is extended only once.
            auto book = openBook(&mainWindow);
            // 15 columns instead of 17.
            QCOMPARE(book->model()->columnCount(), 15); // no "OIB kupca"
            QCOMPARE(book->partyTableName(), QStringLiteral("KOMINT"));
            book->reject();
        }
        // After two openings the suffix appears once.
        QCOMPARE(mainWindow.windowTitle(), QStringLiteral("Evidencija računa i naplate za mjenjačnice"));
    }

    // A new invoice in the entry window, then the offer to fiscalize (the stand-in answers with a JIR),
    // "Potvrda", and the offer to print.
    void newInvoiceIsOfferedFiscalizationThenPrinting()
    {
        withCertificate();
        fx->dm->companionMode = true;
        // Yes to fiscalizing, yes to printing.
        Poruka::Script script({true, true});
        auto book = openBook();
        bool stored = false;
        onNextModal([&](QDialog* w) {
            typeInto(w->findChild<QLineEdit*>("opis1"), QStringLiteral("Mjenjacki posao"));
            // The base and the rate are typed, so the entry window works out the rest of the line.
            typeInto(w->findChild<QLineEdit*>("osnovica1"), QStringLiteral("80"));
            typeInto(w->findChild<QLineEdit*>("stopa1"), QStringLiteral("25"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
            stored = !w->isVisible();
        });
        QTest::keyClick(book.get(), Qt::Key_F3);
        QVERIFY(stored);
        QCOMPARE(fx->count("FISKAL"), 1);
        QCOMPARE(script.texts(), QStringList({"Fiskalizirate račun broj 17/POSL1/3 2026 ?",
                                              "Ispisujete račun broj 17/POSL1/3 2026 ?"}));
        QCOMPARE(col("JIR"), QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001"));
        // The confirmation hook ran once, with the stored JIR and protection code.
        QCOMPARE(potvrde.size(), 1);
        QCOMPARE(potvrde[0][0], col("JIR"));
        QCOMPARE(potvrde[0][1], col("ZAST_KOD"));
        QCOMPARE(previews().size(), size_t(1));
        // The print is the invoice just fiscalized, since it carries the JIR.
        QVERIFY(previews()[0].text().contains("a1b2c3d4-0000-4000-8000-000000000001"));
        // The waiting label is hidden again once fiscalizing is done.
        QVERIFY(!book->waitLabel()->isVisible());
        QVERIFY(book->button("Fiskaliziraj - F10")->isEnabled());
    }

    void changeShowsFiscalizedInViewMode()
    {
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026", "jir-5"));
        Poruka::Script script;
        auto book = openBook();
        QString caption;
        bool saveEnabled = true;
        // Records the entry window's caption and whether storing is possible, then closes it
        // without storing.
        onNextModal([&](QDialog* w) {
            caption = w->windowTitle();
            saveEnabled = static_cast<TFormaRacunaUnos*>(w)->saveButton()->isEnabled();
            w->reject();
        });
        // Return on a fiscalized row opens the entry window only to look at it, after the message.
        QTest::keyClick(book->list(), Qt::Key_Return);
        QCOMPARE(script.texts(), QStringList{"Račun je fiskaliziran i ne smije se mijenjati!"});
        QVERIFY(!caption.isEmpty());
        QVERIFY(!saveEnabled);
        // Looking changed nothing.
        QCOMPARE(fx->count("FISKAL"), 1);
    }

    void copyMakesANewInvoice()
    {
        fx->dm->companionMode = true;
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026", "jir-5"));
        Poruka::Script script({true});
        auto book = openBook();
        // Stores the copy at once, from whatever widget has the focus, or the window itself if
        // none does.
        onNextModal([](QDialog* w) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_F9);
        });
        // F12 copies the current invoice after the one confirming answer.
        QTest::keyClick(book.get(), Qt::Key_F12);
        QCOMPARE(script.texts().value(0),
                 QStringLiteral("Stvarno želite kopirati račun br. 5/POSL1/3 2026 \ri iz njega "
                                "napraviti novi s istim podacima ?"));
        QCOMPARE(fx->count("FISKAL"), 2);
        // The copy takes number 17 from the counter, not the original's number, and has no JIR.
        QCOMPARE(col("BR_RAC"), QStringLiteral("17/POSL1/3 2026"));
        QCOMPARE(col("JIR"), QString());
        // The counter moves on by one, to 18.
        QCOMPARE(fx->counter(), 18.0);
        QCOMPARE(script.texts().size(), 1); // no certificate: no offer to fiscalize
    }

    void oibChoiceAndShellHooks()
    {
        QStringList events;
        EntryServices::Replace services;
        // Each hook appends to events, so the order of the book's calls can be compared.
        services->idleWatcher = [&](bool on) { events << (on ? "idle on" : "idle off"); };
        services->clearServiceLabel = [&] { events << "service label"; };
        // Stands in for choosing a customer from the register, and returns the fixture customer's
        // OIB and name.
        services->chooseParty = [&](QWidget*, data::TableObject* t, const QString&) {
            events << "register " + t->tableName();
            return ChosenParty{QString::fromLatin1(BookFixture::CustomerOib),
                               QString::fromLatin1(BookFixture::CustomerName)};
        };
        fx->addInvoice(BookFixture::sampleInvoice("5/POSL1/3 2026"));
        QVariantMap other = BookFixture::sampleInvoice("6/POSL1/3 2026");
        other["OIB_KUP"] = QString::fromLatin1(BookFixture::SilentOib);
        fx->addInvoice(other);
        {
            Poruka::Script script;
            auto book = openBook();
            // The choose button fills the OIB box and filters the list to that customer's one row.
            QTest::mouseClick(book->oibChoose(), Qt::LeftButton);
            QCOMPARE(book->oibBox()->text(), QString::fromLatin1(BookFixture::CustomerOib));
            QCOMPARE(book->model()->rowCount(), 1);
            // Closes the book inside the scope, so all its hook calls are made before the
            // comparison.
            book->reject();
        }
        // Idle watching is on only while the register is chosen from. The service label is cleared
        // last.
        QCOMPARE(events, QStringList({"idle on", "register KUPCI", "idle off", "service label"}));
        // On close the book leaves FiskalTable inactive and without its OIB filter.
        QVERIFY(!fx->dm->FiskalTable->active());
        QVERIFY(fx->dm->FiskalTable->filter().isEmpty());
    }

    // Left without storing: no offer at all.
    void newInvoiceLeftWithoutStoring()
    {
        withCertificate();
        Poruka::Script script;
        auto book = openBook();
        // Closes the entry window without storing, so nothing is asked after it.
        onNextModal([](QDialog* w) { w->reject(); });
        QTest::keyClick(book.get(), Qt::Key_F3);
        QCOMPARE(fx->count("FISKAL"), 0);
        QVERIFY(script.texts().isEmpty());
    }
};

// Builds a widget QApplication, since the tests open real windows and dialogs, and runs every
// private slot in order.
QTEST_MAIN(TestBookForma)
#include "tst_book_forma.moc"
