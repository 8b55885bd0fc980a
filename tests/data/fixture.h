/*
 * Helpers shared by the database tests: literal table layouts, a temporary program folder per
 * test, an independent database connection and a raw file reader. expectedTables holds each
 * table's expected columns, expectedColumns looks one up, and RawDb::createLiteral builds tables
 * from those lists so tests can make older files and compare what the store creates against the
 * same text. Construct ProgramFolder first in each test, because it points Paths at its folder and
 * selects the test server before any TDM or RawDb opens a file. Each RawDb registers a uniquely
 * named connection, so several can be open on one file at once.
 */
#pragma once

#include "../servers/postgresql.h"
#include "core/paths.h"
#include "data/dialect.h"
#include "data/tdm.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The column lists of the tables as the store reports them (name and declared type), written
// out here rather than taken from the schema code, so a slip there shows.
inline QList<std::pair<QString, QString>> expectedTables()
{
    // Column list shared by KUPCI and KOMINT; both entries below use this one string, so editing
    // it changes the expected layout of both tables.
    const QString party = QStringLiteral(
        "NAZIV_KOM TEXT(100),ULICA_KOM TEXT(40),PTT_KOM TEXT(40),DJELATNOST TEXT(3),TELEFON TEXT(40),"
        "TELEFAX TEXT(40),V_KAM TEXT(1),KAMATA DOUBLE,ZIRO TEXT(40),FNAZIV TEXT(40),FADRESA TEXT(40),"
        "FGRAD TEXT(40),OPASKA TEXT(40),KO1 TEXT(40),KO2 TEXT(40),DANI INTEGER,KM DOUBLE,NARUDZBA TEXT(20),"
        "DATUM_NAR DATE,POR_BROJ TEXT(16),REFERENT TEXT(2),OZN_ADR TEXT(1),OZ2 TEXT(1),OZ3 TEXT(1),OZ4 "
        "TEXT(1),"
        "POPUST DOUBLE,BANKA TEXT(2),OBCINA TEXT(4),PDV TEXT(2),ERACUN TEXT(1)");
    // Column list shared by OPZSTAT and OTVORENE, used the same way as the one above.
    const QString open = QStringLiteral(
        "AUTOKEY INTEGER,VK TEXT(1),POR_BROJ TEXT(16),RBR DOUBLE,BROJ_DOK TEXT(30),DAT_DOKUM DATE,"
        "DAT_DOSP DATE,BRDANA DOUBLE,IZNOS DOUBLE,PDV DOUBLE,UKIZNOS DOUBLE,PLIZNOS DOUBLE,NEPLIZNOS DOUBLE");
    return {
        {QStringLiteral("CJENIK"),
         QStringLiteral("ID INTEGER,NAZIV TEXT(100),JMJ TEXT(4),CIJENA DOUBLE,STOPA DOUBLE,CIJENA_SA DOUBLE,"
                        "KPD TEXT(12),PDV_KAT TEXT(2),PDV_RAZLOG TEXT(100)")},
        {QStringLiteral("PDV"), QStringLiteral("ID INTEGER,STOPA DOUBLE,OSNOVICA DOUBLE,PDV DOUBLE")},
        {QStringLiteral("POSTA"), QStringLiteral("BNAZ TEXT(25),NOVIBR TEXT(5)")},
        {QStringLiteral("FISKAL"),
         QStringLiteral(
             "OIB TEXT(16),NAZIV TEXT(50),U_PDV TEXT(10),DATSAT TEXT(19),DAT_VR TEXT(19),SLIJED TEXT(10),"
             "BR_RAC TEXT(20),BR_OZN TEXT(20),"
             "OPIS TEXT(100),OSNOVICA DOUBLE,ST_PDV DOUBLE,PDV DOUBLE,IZNOS DOUBLE,"
             "OPIS2 TEXT(100),OSNOVICA2 DOUBLE,ST_PDV2 DOUBLE,PDV2 DOUBLE,IZNOS2 DOUBLE,"
             "OPIS3 TEXT(100),OSNOVICA3 DOUBLE,ST_PDV3 DOUBLE,PDV3 DOUBLE,IZNOS3 DOUBLE,"
             "OPIS4 TEXT(100),OSNOVICA4 DOUBLE,ST_PDV4 DOUBLE,PDV4 DOUBLE,IZNOS4 DOUBLE,"
             "OPIS5 TEXT(100),OSNOVICA5 DOUBLE,ST_PDV5 DOUBLE,PDV5 DOUBLE,IZNOS5 DOUBLE,"
             "UKOSNOV DOUBLE,UKPDV DOUBLE,UKIZNOS DOUBLE,"
             "UKOSNOV1 DOUBLE,UKPDV1 DOUBLE,STPDV1 DOUBLE,UKOSNOV2 DOUBLE,UKPDV2 DOUBLE,STPDV2 DOUBLE,"
             "UKOSNOV3 DOUBLE,UKPDV3 DOUBLE,STPDV3 DOUBLE,UKOSNOV4 DOUBLE,UKPDV4 DOUBLE,STPDV4 DOUBLE,"
             "UKOSNOV5 DOUBLE,UKPDV5 DOUBLE,STPDV5 DOUBLE,"
             "NAC_PLAC TEXT(30),OIB_OPER TEXT(11),ZAST_KOD TEXT(32),JIR TEXT(36),UUID TEXT(36),"
             "NAK_DOST TEXT(10),PARAGON TEXT(10),SPECNAMJ TEXT(30),SKLAD TEXT(8),POSL_GOD TEXT(30),"
             "CIS_PORUKA TEXT(60),AUTOKEY INTEGER,DATUM DATE,OIB_KUP TEXT(16),"
             "kolicina DOUBLE,JMJ TEXT(4),kolicina2 DOUBLE,JMJ2 TEXT(4),kolicina3 DOUBLE,JMJ3 TEXT(4),"
             "kolicina4 DOUBLE,JMJ4 TEXT(4),kolicina5 DOUBLE,JMJ5 TEXT(4),"
             "cijena DOUBLE,cijena2 DOUBLE,cijena3 DOUBLE,cijena4 DOUBLE,cijena5 DOUBLE,"
             "VALUTA DATE,OBAVLJEN DATE,ERACUN TEXT(1),STORNO_OD DOUBLE,"
             "KPD TEXT(12),PDV_KAT TEXT(2),PDV_RAZLOG TEXT(100),KPD2 TEXT(12),PDV_KAT2 TEXT(2),"
             "PDV_RAZLOG2 TEXT(100),KPD3 TEXT(12),PDV_KAT3 TEXT(2),PDV_RAZLOG3 TEXT(100),"
             "KPD4 TEXT(12),PDV_KAT4 TEXT(2),PDV_RAZLOG4 TEXT(100),KPD5 TEXT(12),PDV_KAT5 TEXT(2),"
             "PDV_RAZLOG5 TEXT(100)")},
        {QStringLiteral("OPCI"),
         QStringLiteral(
             "NAZIV TEXT(60),OIB TEXT(11),OIB_OP TEXT(11),SKLAD TEXT(8),ULICA TEXT(50),K_BR TEXT(3),"
             "K_BR_D TEXT(3),PTT TEXT(5),MJESTO TEXT(50),OPCINA TEXT(50),RAD_VR TEXT(200),PROM DATE,"
             "BR_RAC DOUBLE,POSL_GOD TEXT(4),U_PDV TEXT(2),VR_OBVEZ TEXT(2),IME_CERT TEXT(50),"
             "PASS_CERT TEXT(50),ISPIS TEXT(2),PATH_MJE TEXT(255),GLAVNI_PRINTER TEXT(255),NAPLUR TEXT(255),"
             "OPZ_FAKT DATE,OPZ_DOSP DATE,FOOTER TEXT,EMAIL TEXT(60),TEL TEXT(60),FAX TEXT(60),"
             "ODG_IME TEXT(60),ODG_PREZ TEXT(60),TOUCH TEXT(1),eHOST TEXT(50),eUSERNAME TEXT(50),"
             "ePASSWORD TEXT(50),ePORT TEXT(4),ZIRO TEXT(40),PDV_RAZLOG TEXT(100)")},
        {QStringLiteral("KUPCI"), party},
        {QStringLiteral("KOMINT"), party},
        {QStringLiteral("PROMETNA"),
         QStringLiteral(
             "AUTOKEY INTEGER,POR_BROJ TEXT(16),VK TEXT(1),DAT_KNJIZ DATE,DAT_DOKUM DATE,DAT_DVO DATE,"
             "DAT_DOSP DATE,BROJ_DOK TEXT(30),DUGUJE DOUBLE,POTRAZUJE DOUBLE,IZNOS DOUBLE,PDV DOUBLE,"
             "NALOG TEXT(20),KEYFISKAL DOUBLE,OPIS TEXT(40),NAC_NAPL TEXT(1)")},
        {QStringLiteral("PRIVR"),
         QStringLiteral(
             "AUTOKEY INTEGER,POR_BROJ TEXT(16),VK TEXT(1),DAT_KNJIZ DATE,DAT_DOKUM DATE,DAT_DVO DATE,"
             "DAT_DOSP DATE,BROJ_DOK TEXT(30),IZNOS DOUBLE,PDV DOUBLE,DUGUJE DOUBLE,POTRAZUJE DOUBLE,"
             "NALOG TEXT(7),OPIS TEXT(40),NAC_NAPL TEXT(1)")},
        {QStringLiteral("OPZSTAT"), open},
        {QStringLiteral("OTVORENE"), open},
        {QStringLiteral("ZATTAB"),
         QStringLiteral("AUTOKEY INTEGER,DAT_DOKUM DATE,BROJ_DOK TEXT(30),DAT_DOSP DATE,DUGOVANJE DOUBLE,"
                        "ZATVARANJE DOUBLE")},
        {QStringLiteral("EIZVJ"),
         QStringLiteral(
             "AUTOKEY INTEGER,KEYPROM INTEGER,POR_BROJ TEXT(16),BROJ_DOK TEXT(30),DATOTEKA TEXT(60),"
             "MJESEC TEXT(7),DATSAT TEXT(19),BROJ_RAC TEXT(100),DAT_IZD DATE,OIB_IZD TEXT(11),"
             "OIB_KUP TEXT(16),DAT_NAPL DATE,IZNOS DOUBLE,NACIN TEXT(1),ISPRAVLJENO DATE")},
    };
}

// Linear search through the whole list on every call. An unknown table yields an empty string, so
// createLiteral gets no real columns and its CREATE fails with a warning.
inline QString expectedColumns(const QString& table)
{
    for (const auto& t : expectedTables())
        if (t.first == table)
            return t.second;
    return QString();
}

// A temporary program folder for one test, with its baze folder. On the test server, Postavke.ini
// names it in [BAZA] and its database starts empty, as a new file does.
struct ProgramFolder
{
    // Deletes the folder and everything in it when the ProgramFolder is destroyed. It is declared
    // first, so it exists before the constructor body reads its path.
    QTemporaryDir dir;
    ProgramFolder()
    {
        // From here on, Paths resolves the settings, database and backup files under this
        // temporary folder, which is why db() reads Paths instead of building a path itself.
        tarvel::Paths::setProgramFolder(dir.path());
        // Created up front so a database file can be written into it; the first-start test deletes
        // it again to show that create() makes it itself.
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        useTestServer();
    }
    QString db() const { return tarvel::Paths::databaseFile(); }
};

// A connection of its own on a database file, as another program or workstation would hold it.
class RawDb
{
public:
    // On the test server it connects there, unless `embedded` asks for the file itself.
    explicit RawDb(const QString& file, bool embedded = false)
    {
        // Qt keys connections by name and tests hold several RawDbs at once, so each instance gets
        // a fresh name: raw_1, raw_2 and so on. The static counter is never reset within a run.
        static int n = 0;
        m_name = QStringLiteral("raw_%1").arg(++n);
        // On the server the file argument is not used; the connection goes to the server database
        // set up by ProgramFolder.
        if (onServer() && !embedded) {
            QSqlDatabase db = serverConnection(m_name);
            // With a 100 ms lock wait, a conflicting lock makes a statement fail quickly instead
            // of blocking the test.
            QSqlQuery(db).exec(QStringLiteral("SET lock_timeout = 100"));
        } else {
            // Embedded case: a plain SQLite connection on the file itself.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(file);
            // With a 100 ms busy timeout, a file locked by another connection makes statements
            // fail almost at once. The busy and compaction tests depend on such conflicts showing
            // up as failures.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
            // qFatal aborts the whole test run, because nothing after this line can work without
            // the connection.
            if (!db.open())
                qFatal("cannot open %s", qPrintable(file));
        }
    }
    ~RawDb()
    {
        {
            // The inner scope destroys this handle before removeDatabase runs; if a handle were
            // still alive, Qt would warn that the connection is in use.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // false means the connection is not opened again; the handle refers to the one the constructor
    // opened.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    bool exec(const QString& sql, const QVariantList& binds = {}) const
    {
        QSqlQuery q(db());
        // The text is passed through Dialect::statement so one SQL string serves both backends.
        // Positional placeholders are then bound in the order of binds.
        q.prepare(tarvel::data::Dialect::of(db()).statement(sql));
        for (const QVariant& b : binds)
            q.addBindValue(b);
        // On failure the statement and driver error are logged and false is returned; callers
        // either wrap the call in QVERIFY or ignore the result while seeding data.
        if (!q.exec()) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) const
    {
        QSqlQuery q(db());
        q.prepare(tarvel::data::Dialect::of(db()).statement(sql));
        for (const QVariant& b : binds)
            q.addBindValue(b);
        // A failed statement and an empty result both give an invalid QVariant, so toInt() yields
        // 0 and toString() an empty string. Only the first column of the first row is read.
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }
    QStringList column(const QString& sql) const
    {
        QStringList out;
        QSqlQuery q(db());
        // Executed directly, without binds. A failure is logged, and the loop then finds no rows,
        // so an empty list comes back.
        if (!q.exec(tarvel::data::Dialect::of(db()).statement(sql)))
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Creates a table from a literal column list, leaving out the named columns.
    bool createLiteral(const QString& table, const QStringList& leaveOut = {}) const
    {
        QStringList cols;
        // Splitting on commas works because no type in the lists contains a comma, e.g. "NAZIV
        // TEXT(100)" stays one item.
        for (const QString& c : expectedColumns(table).split(QLatin1Char(','))) {
            // The column name is the text before the first space.
            const QString name = c.section(QLatin1Char(' '), 0, 0);
            if (leaveOut.contains(name))
                continue;
            // Key columns become AUTOINCREMENT keys so the file keeps a counter for them: FISKAL's
            // "AUTOKEY INTEGER" becomes "AUTOKEY INTEGER PRIMARY KEY AUTOINCREMENT", so a deleted
            // highest key is never given out again.
            if (name == QLatin1String("AUTOKEY") || name == QLatin1String("ID"))
                cols << name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            else
                cols << c;
        }
        return exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(QLatin1Char(','))));
    }

private:
    QString m_name;
};

// A missing or unreadable file and an empty file both return an empty array. Tests compare whole
// contents to prove a file was left byte for byte as it was.
inline QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
