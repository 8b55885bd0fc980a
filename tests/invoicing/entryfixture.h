/*
 * Builds, for each test, a store in a fresh temporary program folder with one OPCI row, one KOMINT
 * operator and one KUPCI customer, and replaces the entry windows' services with recording stubs.
 * The constructor's order matters: the program folder, the baze folder, the test server and the
 * fixed clock are all set before TDM is created, and the seed rows are written before
 * readSharedValues reads them. The stubs append to the recording lists and counters and return
 * whatever nextParty or nextArticle holds at the moment of the call, so a test sets those before
 * it triggers a choice. The helpers run SQL on the store's own connection, add and drop failing
 * triggers, and turn the ledger into text.
 */
#pragma once

#include "../servers/postgresql.h"
#include "core/clock.h"
#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"
#include "invoicing/entryservices.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// One fresh database in a temporary program folder, with a company row, an operator and a customer,
// and the clock fixed at 11.12.2026 10:00:00.
struct EntryFixture
{
    // Written both as OPCI.OIB_OP and as a KOMINT row, so the configured operator can also be
    // found as a party.
    static constexpr const char* OperatorOib = "12345678903";
    static constexpr const char* OperatorName = "Ana Operaterka";
    // Exists only in KUPCI, so only a window that reads customers finds it by OIB.
    static constexpr const char* CustomerOib = "98765432106";
    static constexpr const char* CustomerName = "Kupac d.o.o.";

    // Constructed first, so its path exists before the constructor body points the program folder
    // at it, and destroyed last.
    QTemporaryDir dir;
    tarvel::invoicing::EntryServices::Replace services; // the windows' services, for the fixture's life
    std::unique_ptr<tarvel::data::TDM> dm;
    QList<bool> idleSwitches; // every switch of the idle watcher, in order
    // partyTables and partyPositions each gain one entry per chooseParty call, in call order: the
    // table name asked for and the position passed in. partyChoices counts the same calls.
    QList<QString> partyTables;
    QList<QString> partyPositions;
    int partyChoices = 0;
    int articleChoices = 0;
    // The stubs return these on every call until a test changes them; a default-constructed value
    // stands for a chooser closed without a choice.
    tarvel::invoicing::ChosenParty nextParty;
    tarvel::invoicing::ChosenArticle nextArticle;

    EntryFixture()
    {
        // The program folder has to point at the temporary directory before TDM exists; the baze
        // subfolder is created up front so create() below finds it.
        tarvel::Paths::setProgramFolder(dir.path());
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        useTestServer();
        // Every date the tests expect follows from this value: today is 2026-12-11 and the day
        // before is 2026-12-10.
        tarvel::Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
        tarvel::data::TDM::setExecutableFileTime(4242);
        dm = std::make_unique<tarvel::data::TDM>();
        dm->create();
        // BR_RAC 17 is the next invoice number. A new invoice is expected to take 17/POSL1/3 2026
        // and move the counter to 18, while Esc or a failed store leaves it at 17.
        exec("INSERT INTO OPCI (NAZIV, OIB, OIB_OP, SKLAD, NAPLUR, POSL_GOD, BR_RAC, U_PDV) "
             "VALUES ('Tvrtka d.o.o.', '11111111119', ?, 'POSL1', '3', '2026', 17, 'Da')",
             {QString::fromLatin1(OperatorOib)});
        exec("INSERT INTO KOMINT (POR_BROJ, NAZIV_KOM) VALUES (?, ?)",
             {QString::fromLatin1(OperatorOib), QString::fromLatin1(OperatorName)});
        exec("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES (?, ?)",
             {QString::fromLatin1(CustomerOib), QString::fromLatin1(CustomerName)});
        // Reads the OPCI row just inserted. Its table object is then closed, so tests can check
        // that the windows leave OPCI closed.
        dm->readSharedValues();
        dm->OpcaTable->close();

        *services = tarvel::invoicing::EntryServices::defaults();
        services->idleWatcher = [this](bool on) { idleSwitches << on; };
        // The table pointer is read only for its name; the returned party is nextParty as it
        // stands at call time.
        services->chooseParty = [this](QWidget*, tarvel::data::TableObject* t, const QString& position) {
            partyPositions << position;
            ++partyChoices;
            partyTables << t->tableName();
            return nextParty;
        };
        services->chooseArticle = [this](QWidget*) {
            ++articleChoices;
            return nextArticle;
        };
    }

    // Releases the store first, then clears the fixed clock with a null QDateTime so the fixed
    // time does not carry into the next test.
    ~EntryFixture()
    {
        dm.reset();
        tarvel::Clock::setFixed(QDateTime());
    }

    void exec(const char* sql, const QVariantList& binds = {})
    {
        // finish() is called at once because the result is never read.
        tarvel::data::execSql(dm->connection(), QString::fromUtf8(sql), binds).finish();
    }
    QVariant scalar(const char* sql, const QVariantList& binds = {})
    {
        return tarvel::data::scalar(dm->connection(), QString::fromUtf8(sql), binds);
    }
    int count(const char* table)
    {
        // The table name is concatenated into the SQL unquoted, so only fixed table names belong
        // here.
        return scalar((QByteArray("SELECT count(*) FROM ") + table).constData()).toInt();
    }
    // BR_RAC of the single OPCI row: 17 after the constructor, 18 after one new invoice is stored.
    double counter() { return scalar("SELECT BR_RAC FROM OPCI").toDouble(); }

    // A stored invoice, positioned as the current row of FISKAL (open, as the book holds it).
    qint64 addInvoice(const QVariantMap& columns)
    {
        // Each map entry is written with setValue, using its key as the column name. AUTOKEY is
        // read back only after post().
        tarvel::data::TableObject* f = dm->FiskalTable;
        if (!f->active())
            f->open();
        f->append();
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            f->setValue(it.key(), it.value());
        f->post();
        return f->value(QStringLiteral("AUTOKEY")).toLongLong();
    }

    // An invoice of 100 at 25 % dated 01.12.2026 10:30:00.
    static QVariantMap sampleInvoice(const QString& jir = QString())
    {
        // The totals agree: a base of 100 at 25 % gives VAT 25 and a gross of 125, repeated in the
        // line, UK and rate-1 columns. ZAST_KOD is filled only when a jir is given, so
        // sampleInvoice() yields an unfiscalized invoice.
        return {{"BR_RAC", "5/POSL1/3 2026"},
                {"OIB", QString::fromLatin1(OperatorOib)},
                {"OIB_OPER", QString::fromLatin1(OperatorOib)},
                {"NAZIV", QString::fromLatin1(OperatorName)},
                {"DAT_VR", "01.12.2026T10:30:00"},
                {"DATUM", QDate(2026, 12, 1)},
                {"NAC_PLAC", "K - Kartica"},
                {"NAK_DOST", "Ne"},
                {"OPIS", "Usluga"},
                {"OSNOVICA", 100.0},
                {"ST_PDV", 25.0},
                {"PDV", 25.0},
                {"IZNOS", 125.0},
                {"UKOSNOV", 100.0},
                {"UKPDV", 25.0},
                {"UKIZNOS", 125.0},
                {"STPDV1", 25.0},
                {"UKOSNOV1", 100.0},
                {"UKPDV1", 25.0},
                {"JIR", jir},
                {"ZAST_KOD", jir.isEmpty() ? QString() : QStringLiteral("abcdef0123456789abcdef0123456789")},
                {"SPECNAMJ", "61873204959"},
                {"U_PDV", "Da"},
                {"SLIJED", "N"},
                {"BR_OZN", "POSL1"}};
    }

    // Makes every write of the given kind to `table` fail inside the store, as a full disk or a broken
    // file would.
    // Every `kind` (INSERT, UPDATE) on `table` fails with "disk I/O error" until allowWrites().
    void failWrites(const char* table, const char* kind)
    {
        // The trigger and its function share one name: failWrites("PROMETNA", "INSERT") gives
        // fail_PROMETNA_INSERT, and allowWrites builds the same name to drop both.
        const QByteArray name = QByteArray("fail_") + table + "_" + kind;
        // PostgreSQL needs a plpgsql trigger function created before the trigger that calls it.
        // The inner quotes are doubled because the body is itself a quoted string.
        if (onServer()) {
            exec(("CREATE FUNCTION " + name +
                  "() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RAISE EXCEPTION ''disk I/O error''; END'")
                     .constData());
            exec(("CREATE TRIGGER " + name + " BEFORE " + kind + " ON " + table +
                  " FOR EACH ROW EXECUTE FUNCTION " + name + "()")
                     .constData());
            return;
        }
        // Without the server the trigger body is written inline; RAISE(ABORT, ...) in a BEFORE
        // trigger aborts the statement with that message, which is SQLite's form.
        exec(("CREATE TRIGGER " + name + " BEFORE " + kind + " ON " + table +
              " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                 .constData());
    }
    void allowWrites(const char* table, const char* kind)
    {
        // Must be called with the same arguments as failWrites. On the server the trigger is
        // dropped before the function it uses.
        const QByteArray name = QByteArray("fail_") + table + "_" + kind;
        if (onServer()) {
            exec(("DROP TRIGGER " + name + " ON " + table).constData());
            exec(("DROP FUNCTION " + name).constData());
            return;
        }
        exec(("DROP TRIGGER " + name).constData());
    }
    // Every ledger entry's charge and posting date, in the order of their keys.
    QString ledgerText()
    {
        // One entry gives e.g. "125/2026-12-11"; entries are joined by commas, and no entries give
        // an empty string.
        QStringList out;
        for (const QVector<QVariant>& r : tarvel::data::readRows(
                 dm->connection(),
                 QStringLiteral("SELECT POTRAZUJE, DAT_KNJIZ FROM PROMETNA ORDER BY AUTOKEY")))
            out << r[0].toString() + QLatin1Char('/') + r[1].toString();
        return out.join(QLatin1Char(','));
    }
};
