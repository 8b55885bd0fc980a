/*
 * Gives each test its own database in a temporary program folder. The constructor sets the folder
 * and its subfolders, selects the test server, and fixes the clock and the executable file time.
 * It then creates the schema through TDM and inserts the company row in OPCI, the operator in
 * KOMINT and two customers in KUPCI, then reads the shared values. The destructor closes every
 * open table and destroys the TDM before releasing the fixed clock. The helpers run SQL on the
 * TDM's connection, and addInvoice() writes through FiskalTable.
 */
#pragma once

#include "../servers/postgresql.h"
#include "core/cipher.h"
#include "core/clock.h"
#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A fresh database in a temporary program folder with the company row, an operator and two customers
// (one with an e-mail address), the clock fixed at 11.12.2026 10:00:00.
struct BookFixture
{
    static constexpr const char* CompanyOib = "11111111119";
    static constexpr const char* OperatorOib = "12345678903";
    static constexpr const char* OperatorName = "Ana Operaterka";
    static constexpr const char* CustomerOib = "98765432106";
    static constexpr const char* CustomerName = "Kupac d.o.o.";
    static constexpr const char* CustomerMail = "nabava@kupac.hr";
    // This second customer's FNAZIV is three blanks, so it has no usable e-mail address.
    static constexpr const char* SilentOib = "69435151530";
    static constexpr const char* SilentName = "Tihi kupac j.d.o.o.";

    // short, because OPCI.IME_CERT holds at most 50 characters
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/tb-XXXXXX")};
    // Held by pointer so it is built only after paths and clock are set, and destroyed before the
    // clock is reset.
    std::unique_ptr<tarvel::data::TDM> dm;

    BookFixture()
    {
        // Set first, so everything opened afterwards works inside the temporary folder.
        tarvel::Paths::setProgramFolder(dir.path());
        for (const char* sub : {"baze", "xml", "xml_in", "xml_out"})
            QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(sub));
        useTestServer();
        tarvel::Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
        tarvel::data::TDM::setExecutableFileTime(4242);
        dm = std::make_unique<tarvel::data::TDM>();
        dm->create();
        // The parts of the sample invoice number "5/POSL1/3 2026" match this row's SKLAD, NAPLUR
        // and POSL_GOD. BR_RAC starts at 17.
        exec("INSERT INTO OPCI (NAZIV, OIB, OIB_OP, SKLAD, NAPLUR, POSL_GOD, BR_RAC, U_PDV, VR_OBVEZ, ULICA, "
             "K_BR, K_BR_D, PTT, MJESTO, PROM, ISPIS, EMAIL, ODG_IME, ODG_PREZ) VALUES ('Tvrtka d.o.o.', ?, "
             "?, "
             "'POSL1', '3', '2026', 17, 'Da', 'R1', 'Ilica', '12', 'a', '10000', 'Zagreb', '2016-03-15', "
             "'A4', 'racuni@tvrtka.hr', 'Iva', 'Ivić')",
             {QString::fromLatin1(CompanyOib), QString::fromLatin1(OperatorOib)});
        exec("INSERT INTO KOMINT (POR_BROJ, NAZIV_KOM) VALUES (?, ?)",
             {QString::fromLatin1(OperatorOib), QString::fromLatin1(OperatorName)});
        exec("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM, ULICA_KOM, PTT_KOM, FNAZIV) VALUES (?, ?, ?, ?, ?)",
             {QString::fromLatin1(CustomerOib), QString::fromLatin1(CustomerName),
              QStringLiteral("Vukovarska 5"), QStringLiteral("21000 Split"),
              QString::fromLatin1(CustomerMail)});
        exec("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM, FNAZIV) VALUES (?, ?, '   ')",
             {QString::fromLatin1(SilentOib), QString::fromLatin1(SilentName)});
        // OPCI is closed again after its shared values are read; tests change it through
        // setOpci().
        dm->readSharedValues();
        dm->OpcaTable->close();
    }

    ~BookFixture()
    {
        // Open tables are closed while the TDM still exists, before it is destroyed.
        for (tarvel::data::TableObject* t : dm->tables())
            if (t->active())
                t->close();
        dm.reset();
        // A null QDateTime is passed to undo the fixed time set in the constructor.
        tarvel::Clock::setFixed(QDateTime());
    }

    void exec(const char* sql, const QVariantList& binds = {})
    {
        // finish() is called on the returned query at once, so it holds no open result.
        tarvel::data::execSql(dm->connection(), QString::fromUtf8(sql), binds).finish();
    }
    QVariant scalar(const char* sql, const QVariantList& binds = {})
    {
        return tarvel::data::scalar(dm->connection(), QString::fromUtf8(sql), binds);
    }
    int count(const char* table)
    {
        // The table name is pasted into the SQL, not bound, so callers pass literal names only.
        return scalar((QByteArray("SELECT count(*) FROM ") + table).constData()).toInt();
    }
    // Reads OPCI's BR_RAC, which the constructor sets to 17.
    double counter() { return scalar("SELECT BR_RAC FROM OPCI").toDouble(); }
    void setOpci(const char* column, const QVariant& value)
    {
        // The column name is pasted into the SQL; only the value is bound.
        exec((QByteArray("UPDATE OPCI SET ") + column + " = ?").constData(), {value});
    }

    // A stored invoice; FISKAL is left open on it.
    qint64 addInvoice(const QVariantMap& columns)
    {
        tarvel::data::TableObject* f = dm->FiskalTable;
        // Opened only when needed; it stays open afterwards for the caller.
        if (!f->active())
            f->open();
        f->append();
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            f->setValue(it.key(), it.value());
        f->post();
        // AUTOKEY is read after post(), from the record just stored.
        return f->value(QStringLiteral("AUTOKEY")).toLongLong();
    }

    // An invoice of 100 at 25 % (125.00) to the customer, by the operator, recorded on 01.12.2026.
    static QVariantMap sampleInvoice(const QString& brRac = QStringLiteral("5/POSL1/3 2026"),
                                     const QString& jir = QString())
    {
        // OSNOVICA 100 at ST_PDV 25 gives PDV 25 and IZNOS 125. An empty jir leaves ZAST_KOD and
        // DATSAT null. Any jir brings a fixed ZAST_KOD and a DATSAT five seconds after DAT_VR.
        return {{"BR_RAC", brRac},
                {"OIB", QString::fromLatin1(OperatorOib)},
                {"OIB_OPER", QString::fromLatin1(OperatorOib)},
                {"OIB_KUP", QString::fromLatin1(CustomerOib)},
                {"NAZIV", QString::fromLatin1(CustomerName)},
                {"DAT_VR", "01.12.2026T10:30:00"},
                {"DATUM", QDate(2026, 12, 1)},
                {"VALUTA", QDate(2026, 12, 16)},
                {"NAC_PLAC", "G - Novčanice i kovanice"},
                {"NAK_DOST", "Ne"},
                {"PARAGON", ""},
                {"OPIS", "Usluga"},
                {"OSNOVICA", 100.0},
                {"ST_PDV", 25.0},
                {"PDV", 25.0},
                {"IZNOS", 125.0},
                {"kolicina", 1.0},
                {"JMJ", "kom"},
                {"cijena", 100.0},
                {"UKOSNOV", 100.0},
                {"UKPDV", 25.0},
                {"UKIZNOS", 125.0},
                {"STPDV1", 25.0},
                {"UKOSNOV1", 100.0},
                {"UKPDV1", 25.0},
                {"JIR", jir},
                {"ZAST_KOD", jir.isEmpty() ? QString() : QStringLiteral("abcdef0123456789abcdef0123456789")},
                {"DATSAT", jir.isEmpty() ? QVariant() : QVariant(QStringLiteral("01.12.2026T10:30:05"))},
                {"SPECNAMJ", "61873204959"},
                {"U_PDV", "Da"},
                {"SLIJED", "N"},
                {"BR_OZN", "POSL1"},
                {"SKLAD", "POSL1"},
                {"POSL_GOD", "2026"}};
    }
};
