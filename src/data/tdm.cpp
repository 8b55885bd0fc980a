/*
 * Opens the run's one main connection, either to a local SQLite file or to a PostgreSQL server as
 * the stored settings say, and builds one configured table object per table over it. create() runs
 * the structure check when the file is new, a table is missing, or the stored version differs from
 * the executable's DOS file time. The maintenance calls close the open table objects, reconnect,
 * and open them again afterwards. Transaction maps nested units onto BEGIN and savepoints, and
 * keeps a per-connection record in a static map so that the table objects touched inside a
 * rolled-back unit can be restored. State shared by every instance sits in file-scope globals: the
 * first instance, the test stamp, the busy time-out, the connection counter and the password
 * prompt.
 */
#include "data/tdm.h"

#include "core/errors.h"
#include "core/paths.h"
#include "data/opci.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/storesettings.h"
#include "data/tajne.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace tarvel::data {

namespace {

// Only the first TDM constructed registers here; later instances leave it alone, and it is cleared
// only when that first one is destroyed.
TDM* g_instance = nullptr;
// When set, executableFileTime() returns this stamp without reading the executable.
std::optional<quint32> g_exeStamp;
// Milliseconds, used as the SQLite busy time-out connect option and as the PostgreSQL
// lock_timeout. It is read when a connection opens, so a change affects only later openings.
int g_busyTimeout = 2000;
// Gives each TDM a distinct Qt connection name, because connection names must be unique; the
// second instance gets "tarvel_main_2".
std::atomic<int> g_connections{0};
TDM::ServerPasswordPrompt g_passwordPrompt;

const QString SettingsKey = QStringLiteral("POSTAVKE/VERZIJA");

LookupDef customerName(const QString& name)
{
    // Every lookup built in setUp shares this definition over KUPCI, POR_BROJ and NAZIV_KOM; only
    // the field name passed in differs.
    return LookupDef{name,
                     QStringLiteral("POR_BROJ"),
                     QStringLiteral("KUPCI"),
                     QStringLiteral("POR_BROJ"),
                     QStringLiteral("NAZIV_KOM"),
                     60};
}

// Closes the open table objects and gives them, to be opened again afterwards.
QList<TableObject*> closeActive(const QList<TableObject*>& tables)
{
    // Only the objects that were active are returned, so callers reopen exactly those and never
    // open one a screen had closed.
    QList<TableObject*> open;
    for (TableObject* t : tables)
        if (t->active()) {
            open << t;
            t->close();
        }
    return open;
}

// The sort, display formats and lookups every table object over `t`'s table starts with.
TableObject* setUp(TableObject* t)
{
    const QString table = t->tableName();
    const QString amount = QStringLiteral("###,###,##0.00");
    auto formats = [t](std::initializer_list<const char*> columns, const QString& mask) {
        for (const char* c : columns)
            t->setDisplayFormat(QString::fromLatin1(c), mask);
    };
    // A table not named in this chain gets no sort, no display format and no lookup.
    if (table == QLatin1String("FISKAL")) {
        t->setSort(QStringLiteral("AUTOKEY"));
        const QString invoiceAmount = QStringLiteral("###,###,###,##0.00");
        // Each base gets the wider invoice mask on five columns; for PDV these are PDV and PDV2 to
        // PDV5.
        for (const char* base : {"OSNOVICA", "PDV", "IZNOS"}) {
            t->setDisplayFormat(QString::fromLatin1(base), invoiceAmount);
            for (int i = 2; i <= 5; ++i)
                t->setDisplayFormat(QString::fromLatin1(base) + QString::number(i), invoiceAmount);
        }
        formats({"UKOSNOV", "UKPDV", "UKIZNOS"}, invoiceAmount);
        // These totals are numbered from 1, so UKOSNOV and UKOSNOV1 both get the mask. UKIZNOS has
        // only its unnumbered column formatted.
        for (int i = 1; i <= 5; ++i) {
            t->setDisplayFormat(QStringLiteral("UKOSNOV") + QString::number(i), invoiceAmount);
            t->setDisplayFormat(QStringLiteral("UKPDV") + QString::number(i), invoiceAmount);
        }
    } else if (table == QLatin1String("CJENIK")) {
        formats({"CIJENA", "CIJENA_SA"}, amount);
        t->setDisplayFormat(QStringLiteral("STOPA"), QStringLiteral("#0 %"));
    } else if (table == QLatin1String("PROMETNA")) {
        formats({"DUGUJE", "POTRAZUJE", "IZNOS", "PDV"}, amount);
        t->addLookup(customerName(QStringLiteral("NAZIV_KUP")));
    } else if (table == QLatin1String("PRIVR")) {
        formats({"DUGUJE", "POTRAZUJE"}, amount);
        t->addLookup(customerName(QStringLiteral("NAZIV_KOM")));
    } else if (table == QLatin1String("OPZSTAT")) {
        formats({"IZNOS", "PDV", "UKIZNOS", "PLIZNOS", "NEPLIZNOS"}, amount);
        t->addLookup(customerName(QStringLiteral("NAZIV_KUP")));
    }
    return t;
}

} // namespace

TDM::TDM(QObject* parent) : QObject(parent)
{
    m_connectionName = QStringLiteral("tarvel_main_%1").arg(++g_connections);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);

    // Each table object keeps a pointer to the m_db member rather than a copy, so it follows the
    // connection when useDriver replaces it.
    auto make = [this](const char* table) {
        return setUp(new TableObject(&m_db, QString::fromLatin1(table), this));
    };
    OpcaTable = make("OPCI");
    KomitentiTable = make("KOMINT");
    KupciTable = make("KUPCI");
    FiskalTable = make("FISKAL");
    CjenikTable = make("CJENIK");
    PostaTable = make("POSTA");
    PDVTable = make("PDV");
    PrometnaTable = make("PROMETNA");
    PrivrTable = make("PRIVR");
    OPZTable = make("OPZSTAT");
    OtvoreneTable = make("OTVORENE");

    if (!g_instance)
        g_instance = this;
}

TDM::~TDM()
{
    // Table objects are closed before the connection. The handle is reset before removeDatabase
    // because Qt expects no QSqlDatabase object to be using a connection when it is removed.
    for (TableObject* t : tables())
        t->close();
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    if (g_instance == this)
        g_instance = nullptr;
}

TDM* TDM::instance()
{
    return g_instance;
}

TableObject* TDM::ownTable(const QString& table, QObject* owner)
{
    auto* t = setUp(new TableObject(&m_db, table, owner));
    // Pointers to objects whose screens were destroyed are pruned here, so the list does not grow
    // as screens come and go.
    m_screenTables.removeIf([](const QPointer<TableObject>& p) { return p.isNull(); });
    m_screenTables << t;
    return t;
}

QList<TableObject*> TDM::screenTables() const
{
    QList<TableObject*> alive;
    for (const QPointer<TableObject>& t : m_screenTables)
        if (t)
            alive << t.data();
    return alive;
}

QList<TableObject*> TDM::tables() const
{
    // Holds the eleven module objects in a fixed order; objects made by ownTable are not included.
    return {OpcaTable, KomitentiTable, KupciTable, FiskalTable, CjenikTable,  PostaTable,
            PDVTable,  PrometnaTable,  PrivrTable, OPZTable,    OtvoreneTable};
}

TableObject* TDM::partyTable(const QString& name) const
{
    if (name == QLatin1String("KOMINT"))
        return KomitentiTable;
    if (name == QLatin1String("KUPCI"))
        return KupciTable;
    // The comparison is case-sensitive; any other name, including "komint", throws.
    throw TarvelError(ErrorKind::Other, QStringLiteral("Nepoznata tablica komitenata: ") + name);
}

QSqlDatabase& TDM::connection()
{
    return m_db;
}

bool TDM::isOpen() const
{
    return m_db.isOpen();
}

void TDM::closeConnection()
{
    if (m_db.isOpen())
        m_db.close();
}

void TDM::setBusyTimeout(int milliseconds)
{
    g_busyTimeout = milliseconds;
}

void TDM::setServerPasswordPrompt(ServerPasswordPrompt prompt)
{
    g_passwordPrompt = std::move(prompt);
}

void TDM::useDriver(const QString& driver)
{
    // Keeping the same driver keeps the connection and its settings. Otherwise the connection is
    // re-registered under the same name, and the table objects see the new one through &m_db.
    if (m_db.driverName() == driver)
        return;
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
}

void TDM::openConnection()
{
    // An open connection is reused as it is, whichever store it reaches.
    if (m_db.isOpen())
        return;
    const StoreSettings settings = StoreSettings::read();
    if (settings.server()) {
        openServer(settings);
        return;
    }
    useDriver(Dialect::sqlite().driverName());
    const QString file = Paths::databaseFile();
    const QFileInfo info(file);
    // This is recorded before open() because opening SQLite creates a missing file; create() uses
    // the flag to force the structure check.
    m_createdFile = !info.exists();
    // A folder or other non-file at the path is refused rather than opened.
    if (info.exists() && !info.isFile())
        throw TarvelError(
            ErrorKind::Other,
            QStringLiteral("Baza podataka %1 se ne može otvoriti: to nije datoteka.").arg(file));
    // The containing folder is made, and made private, only when the file is new.
    if (m_createdFile && !Paths::makePrivateFolder(info.absolutePath()))
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("Mapa %1 se ne može napraviti.").arg(info.absolutePath()));
    m_db.setDatabaseName(file);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeout));
    if (!m_db.open()) {
        const QString text = m_db.lastError().text();
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("Baza podataka %1 se ne može otvoriti: %2").arg(file, text));
    }
    if (m_createdFile)
        Paths::makePrivate(file);
    // Opening reads nothing; a file that is not a database shows itself on the first read.
    try {
        scalar(m_db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const TarvelError& e) {
        m_db.close();
        // TableBusy is kept so callers can tell a file locked by another workstation from a broken
        // one; every other kind becomes Other.
        throw TarvelError(e.kind() == ErrorKind::TableBusy ? ErrorKind::TableBusy : ErrorKind::Other,
                          QStringLiteral("Baza podataka %1 se ne može otvoriti: %2").arg(file, e.message()));
    }
    // Only the SQLite path registers these functions; openServer does not call this.
    registerStoreFunctions(m_db);
}

void TDM::openServer(const StoreSettings& settings)
{
    useDriver(Dialect::postgresql().driverName());
    if (const QString why = settings.invalidReason(); !why.isEmpty())
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("Poslužitelj baze podataka nije ispravno zadan. ") + why);
    m_db.setHostName(settings.host);
    m_db.setPort(settings.port);
    m_db.setDatabaseName(settings.database);
    m_db.setUserName(settings.user);
    m_db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=tarvelstat"));
    // A server that trusts this workstation needs no password; one that asks gets the one kept in the
    // secret store, else the user is asked once and it is kept there.
    bool opened = m_db.open();
    // A password is judged needed only when the driver's error text contains "password" in any
    // case. An error without that word skips the password steps and falls through to the failure.
    auto needsPassword = [this] {
        return m_db.lastError().text().contains(QLatin1String("password"), Qt::CaseInsensitive);
    };
    // The stored password is tried first, and the prompt only if the server still refuses and a
    // prompt is set. A typed password is kept only after it opened the connection, so a wrong one
    // is never stored.
    if (!opened && needsPassword()) {
        std::optional<QString> password = lozinkaPosluzitelja(settings.secretEntry());
        bool typed = false;
        if (password) {
            m_db.setPassword(*password);
            opened = m_db.open();
        }
        if (!opened && needsPassword() && g_passwordPrompt) {
            password = g_passwordPrompt(settings.serverName(), settings.user);
            typed = password.has_value();
            if (typed) {
                m_db.setPassword(*password);
                opened = m_db.open();
            }
        }
        if (opened && typed)
            spremiLozinkuPosluzitelja(settings.secretEntry(), *password);
    }
    if (!opened) {
        const QString text = m_db.lastError().text().trimmed();
        // The password is cleared from the connection object before the error leaves.
        m_db.setPassword(QString());
        throw TarvelError(
            ErrorKind::Other,
            QStringLiteral("Poslužitelj baze podataka %1 nije dostupan: %2\nProgram ne radi bez "
                           "njega. Provjerite mrežu, poslužitelj i odjeljak [BAZA] u Postavke.ini.")
                .arg(settings.serverName(), text));
    }
    try {
        // A lock another workstation holds longer than the busy time-out fails as TableBusy, as on SQLite.
        execSql(m_db, QStringLiteral("SET lock_timeout = %1").arg(g_busyTimeout)).finish();
        execSql(m_db, QStringLiteral("SET client_min_messages = warning")).finish();
        // On the server, an empty table list plays the role of a new file and makes create() run
        // the check.
        m_createdFile = Dialect::postgresql().tables(m_db).isEmpty();
    } catch (const TarvelError& e) {
        m_db.close();
        throw TarvelError(
            e.kind(),
            QStringLiteral("Poslužitelj baze podataka %1: %2").arg(settings.serverName(), e.message()));
    }
}

void TDM::create()
{
    // With completed set, lastCheck() describes a completed check when no check runs during this
    // call.
    m_checkRan = false;
    m_lastCheck = CheckResult();
    m_lastCheck.completed = true;
    // Everything is closed and reopened, so create() can run again on a live module, as
    // transferToServer does.
    for (TableObject* t : tables())
        t->close();
    closeConnection();
    openConnection();

    // A new file, a table missing or a new build: the check brings the file to this build's tables.
    bool missing = false;
    const QStringList present = Dialect::of(m_db).tables(m_db);
    // Schema names are uppercased before they are looked up in the dialect's list of tables.
    for (const TableDef& t : schema())
        if (!present.contains(t.name.toUpper()))
            missing = true;
    // The stamp is cast to double to compare with the ini value. A fresh Postavke.ini holds 0,
    // which differs from any nonzero stamp, so the check runs. If the executable cannot be found
    // its stamp is 0, and against a stored 0 no check runs.
    if (m_createdFile || missing || storedVersion() != double(executableFileTime())) {
        m_checkRan = true;
        CheckBaze check(m_db, progress, CheckDepth::Quick);
        m_lastCheck = check.run();
    }

    try {
        // A read failure is rethrown only when the check succeeded. Otherwise it is swallowed, and
        // the check's own message is thrown just below.
        readSharedValues();
    } catch (const TarvelError&) {
        // A check that stopped may have left OPCI or KOMINT unreadable; its own message says why.
        if (m_lastCheck.ok())
            throw;
    }
    if (!m_lastCheck.ok())
        throw TarvelError(ErrorKind::Other, m_lastCheck.message());
}

QString TDM::operatorLabelFor(const QString& operatorName)
{
    if (operatorName.isEmpty())
        return QStringLiteral("Operater: Molim prijavite operatera !");
    return QStringLiteral("Operater: ") + operatorName;
}

void TDM::readSharedValues()
{
    OpcaTable->open(); // and left open, as the main window expects it
    OpcaTable->first();
    const OpciPodaci opci = procitajOpci(*this);
    companionDatabase = opci.pathMje.trimmed();
    operatorOib = opci.oibOp;
    receiptPrinter = opci.glavniPrinter;
    // The OIB is trimmed first, so blanks around the stored value do not matter.
    testniCIS = opci.oib.trimmed() == QLatin1String(MaticniOIB);

    QString name;
    bool found = false;
    // An empty or all-blank OIB skips the search, and the label asks for a login. A separate
    // temporary object over KOMINT is used, so KomitentiTable does not move.
    if (!operatorOib.trimmed().isEmpty()) {
        TableObject operators(&m_db, QStringLiteral("KOMINT"));
        operators.open();
        found = operators.locate(QStringLiteral("POR_BROJ"), operatorOib);
        if (found)
            name = operators.asString(QStringLiteral("NAZIV_KOM"));
        operators.close();
    }
    operatorLabelText = found ? QStringLiteral("Operater: ") + name : operatorLabelFor(QString());

    // Companion mode needs a non-empty path that names an existing file; a path that names a
    // folder gives false.
    companionMode = !companionDatabase.isEmpty() && QFileInfo(companionDatabase).isFile();
    Q_EMIT sharedValuesChanged();
}

CheckResult TDM::checkDatabase(CheckDepth depth)
{
    // The active objects are closed before the check; openConnection() does nothing when the
    // connection is already open.
    const QList<TableObject*> reopen = closeActive(tables());
    openConnection();
    CheckBaze check(m_db, progress, depth);
    m_lastCheck = check.run();
    for (TableObject* t : reopen)
        t->open();
    return m_lastCheck;
}

RecoveryResult TDM::recoverDatabase()
{
    // On the server, the result carries an error and nothing is closed or touched.
    if (Dialect::of(m_db).postgres()) {
        RecoveryResult r;
        r.error = QStringLiteral(
            "Baza podataka je na poslužitelju; njezin oporavak radi administrator poslužitelja.");
        return r;
    }
    for (TableObject* t : tables())
        t->close();
    closeConnection();
    // Recovery works on the closed file, and the connection is reopened whatever the result. The
    // module's objects closed above stay closed here, except OpcaTable, which readSharedValues
    // opens.
    RecoveryResult r = data::recoverDatabase(Paths::databaseFile());
    openConnection();
    if (r.ok) {
        CheckBaze check(m_db, progress, CheckDepth::Full);
        m_lastCheck = check.run();
        readSharedValues();
    }
    return r;
}

bool TDM::compactAndRepair()
{
    // On the server, a failed VACUUM returns false instead of throwing, and no table object is
    // closed.
    if (Dialect::of(m_db).postgres()) {
        // The server keeps its own files: it reclaims the space of deleted rows and renews the figures
        // its planner reads, while the other workstations keep working.
        openConnection();
        try {
            execSql(m_db, QStringLiteral("VACUUM (ANALYZE)")).finish();
            return true;
        } catch (const TarvelError&) {
            return false;
        }
    }
    const QList<TableObject*> reopen = closeActive(tables());
    closeConnection();
    // Compaction works on the closed file; the connection and the objects that were active are
    // restored even when it fails.
    const bool ok = CompactAndRepair(Paths::databaseFile());
    openConnection();
    for (TableObject* t : reopen)
        t->open();
    return ok;
}

TransferResult TDM::transferToServer(const StoreSettings& target, const std::optional<QString>& password)
{
    if (Dialect::of(m_db).postgres()) {
        TransferResult r;
        r.error = QStringLiteral("program već radi s bazom na poslužitelju");
        return r;
    }
    const QList<TableObject*> reopen = closeActive(tables());
    closeConnection();
    const TransferResult r = prenesiNaPosluzitelj(
        Paths::databaseFile(), target, password, [this](qint64 done, qint64 total, const QString& t) {
            // Progress is scaled to 0..1000 in 64 bits, so done 3 of total 4 gives 750; a total of
            // 0 gives 0.
            if (progress)
                progress(int(total > 0 ? done * 1000 / total : 0), 1000,
                         QStringLiteral("Pričekajte....prijenos baze: ") + t);
        });
    // An all-zero call resets the progress bar once the transfer ends.
    if (progress)
        progress(0, 0, QString());
    if (r.ok) {
        // On success, create() reconnects through openConnection, which reads the settings again,
        // and makes the check decision anew.
        create();
        return r;
    }
    // On failure the file connection is reopened, along with the objects that were active before.
    openConnection();
    for (TableObject* t : reopen)
        t->open();
    return r;
}

quint32 TDM::dosDateTime(const QDateTime& t)
{
    const QDateTime local = t.toLocalTime();
    const QDate d = local.date();
    const QTime tm = local.time();
    // Years before 1980 cannot be packed and give 0.
    if (d.year() < 1980)
        return 0;
    // Packing puts the year offset in 7 bits, the month in 4 bits, the day in 5 bits, then the
    // hour, minute and seconds/2. A year offset of 46, month 3 and day 15 give (46<<9)|(3<<5)|15 =
    // 23663 in the high half. 14:30:46 gives (14<<11)|(30<<5)|23 = 29655 in the low half, so odd
    // seconds are lost.
    const quint32 date = quint32(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    const quint32 time = quint32((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
    return (date << 16) | time;
}

quint32 TDM::executableFileTime()
{
    if (g_exeStamp)
        return *g_exeStamp;
    // Without a QCoreApplication the path is empty, the file does not exist, and the stamp is 0.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QFileInfo info(exe);
    return info.exists() ? dosDateTime(info.lastModified()) : 0;
}

void TDM::setExecutableFileTime(std::optional<quint32> stamp)
{
    g_exeStamp = stamp;
}

double TDM::storedVersion()
{
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    // A missing Postavke.ini is created holding 0 and made private, so the next call finds a file.
    if (!QFileInfo::exists(Paths::settingsFile())) {
        ini.setValue(SettingsKey, 0);
        ini.sync();
        Paths::makePrivate(Paths::settingsFile());
    }
    bool ok = false;
    // A decimal comma is accepted, so "1234,0" reads as 1234.0; text that does not parse reads as
    // 0.
    const double v =
        ini.value(SettingsKey).toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0.0;
}

void TDM::writeStoredVersion(double stamp)
{
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    const bool created = !QFileInfo::exists(Paths::settingsFile());
    // Written with no decimals, rounded, so a stamp of 1234.6 is stored as "1235".
    ini.setValue(SettingsKey, QString::number(stamp, 'f', 0));
    ini.sync();
    if (created)
        Paths::makePrivate(Paths::settingsFile());
}

namespace {
// The counter is shared by every connection, so savepoint names are unique within the process.
std::atomic<int> g_savepoints{0};
}

namespace {

// The table objects that changed rows inside the open units of a connection, each with the row it was
// on before, from the outermost unit to the innermost.
struct UnitRecord
{
    struct Entry
    {
        QPointer<TableObject> table;
        // A negative key means there is no row to return to, and the restore then skips moveToKey.
        qint64 keyBefore;
    };
    std::vector<Entry> entries;
    // Each value indexes entries; the last one marks where the innermost open unit begins.
    std::vector<size_t> starts; // where each open unit's entries begin
};

std::map<QString, UnitRecord>& unitRecords()
{
    // Keyed by connection name, so units on different connections keep separate records.
    static std::map<QString, UnitRecord> records;
    return records;
}

} // namespace

void Transaction::note(QSqlDatabase& db, TableObject* t)
{
    auto it = unitRecords().find(db.connectionName());
    // Outside any unit nothing is recorded.
    if (it == unitRecords().end() || it->second.starts.empty())
        return;
    UnitRecord& r = it->second;
    // Only the innermost unit's entries are searched. A table already noted by an outer unit is
    // noted again here with its current key, so an inner rollback returns it to where the inner
    // unit found it. A repeat inside the same unit keeps the first key.
    for (size_t i = r.starts.back(); i < r.entries.size(); ++i)
        if (r.entries[i].table == t)
            return;
    r.entries.push_back({t, t->currentKey()});
}

Transaction::Transaction(QSqlDatabase& db) : m_db(db)
{
    // The outermost unit takes the store's write lock at once (waiting for another workstation's
    // unit to end): a unit that first reads and later writes would otherwise meet a writer in between
    // and fail, or write from values that were no longer true.
    m_outer = !inTransaction(m_db);
    if (m_outer) {
        // On the server a lock not granted within the busy time-out is asked for once more before
        // the unit reports the data busy.
        const QStringList begin = Dialect::of(m_db).beginUnit();
        for (int attempt = 0;; ++attempt) {
            execSql(m_db, begin.first()).finish();
            try {
                for (int i = 1; i < begin.size(); ++i)
                    execSql(m_db, begin[i]).finish();
                break;
            } catch (const TarvelError& e) {
                execSql(m_db, QStringLiteral("ROLLBACK")).finish();
                if (attempt > 0 || e.kind() != ErrorKind::TableBusy)
                    throw;
            }
        }
    } else {
        m_name = QStringLiteral("tarvel_unit_%1").arg(++g_savepoints);
        execSql(m_db, QStringLiteral("SAVEPOINT ") + m_name).finish();
    }
    UnitRecord& r = unitRecords()[m_db.connectionName()];
    // The outermost unit discards whatever an earlier unit on this connection left behind.
    if (m_outer)
        r = {};
    r.starts.push_back(r.entries.size());
    m_counted = true;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_outer) {
            execSql(m_db, QStringLiteral("ROLLBACK")).finish();
        } else {
            // ROLLBACK TO keeps the savepoint, so RELEASE then removes it and the enclosing
            // transaction continues.
            execSql(m_db, QStringLiteral("ROLLBACK TO ") + m_name).finish();
            execSql(m_db, QStringLiteral("RELEASE ") + m_name).finish();
        }
    } catch (const TarvelError&) {
        // The connection is gone or already rolled back; nothing is left to undo.
    }
    UnitRecord& r = unitRecords()[m_db.connectionName()];
    if (!m_counted || r.starts.empty())
        return;
    // The start is clamped so that entries shorter than the recorded start cannot be sliced past
    // their end.
    const size_t start = std::min(r.starts.back(), r.entries.size());
    r.starts.pop_back();
    std::vector<UnitRecord::Entry> touched(r.entries.begin() + qsizetype(start), r.entries.end());
    // This unit's entries are removed before the restore, so any note() made during the refresh
    // goes to the enclosing unit rather than to this finished one.
    r.entries.resize(start);
    for (const UnitRecord::Entry& e : touched) {
        // Objects that were destroyed or closed are skipped. The others drop their pending edits,
        // read again, and return to their earlier row.
        if (!e.table || !e.table->active())
            continue;
        try {
            e.table->cancel();
            e.table->refresh();
            if (e.keyBefore >= 0)
                e.table->moveToKey(e.keyBefore);
        } catch (const TarvelError&) {
            // The store itself is failing; the error that ended the unit is the one to report.
        }
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    // If the statement throws, m_done stays false and the destructor rolls the unit back.
    execSql(m_db, m_outer ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_name).finish();
    m_done = true;
    UnitRecord& r = unitRecords()[m_db.connectionName()];
    if (!r.starts.empty())
        r.starts.pop_back();
    // An inner commit keeps its entries in the outer unit, so a later rollback of the outer unit
    // still restores those tables.
    if (m_outer)
        r.entries.clear();
}

} // namespace tarvel::data
