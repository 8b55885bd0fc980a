#pragma once

#include "data/checkbaze.h"
#include "data/oporavak.h"
#include "data/prijenos.h"
#include "data/tableobject.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <functional>
#include <optional>

namespace tarvel::data {

struct StoreSettings;

// The one data module of the run: the connection, one table object per table, and the values the
// whole run shares. Created once at start-up after the main window; reached through TDM::instance().
class TDM : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* MaticniOIB = "61873204959";

    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;
    static TDM* instance();

    // Creation steps 1 to 6: opens baze/fiskal.db under the program folder (creating it and all tables
    // on a first start), runs the structure check once per build, reads the shared values.
    // A database that cannot be opened raises TarvelError and is never overwritten. A structure check
    // that did not complete raises TarvelError with its message after the shared values are read
    // (lastCheck() holds the details).
    void create();

    QSqlDatabase& connection();
    bool isOpen() const;
    void closeConnection();
    // Opens the store [BAZA] in Postavke.ini names: the file baze/fiskal.db, or a PostgreSQL server.
    // Raises TarvelError when the file cannot be opened as a database or the server cannot be reached
    // (the message names the server); nothing falls back to a local file.
    void openConnection();
    // Asked once when the server wants a password the secret store does not hold (server, user);
    // nullopt: the user gave none. Set by the main window.
    using ServerPasswordPrompt =
        std::function<std::optional<QString>(const QString& server, const QString& user)>;
    static void setServerPasswordPrompt(ServerPasswordPrompt prompt);

    TableObject* OpcaTable;
    TableObject* KomitentiTable; // KOMINT: operators, and the parties of the companion mode
    TableObject* KupciTable;     // KUPCI: customers
    TableObject* FiskalTable;
    TableObject* CjenikTable;
    TableObject* PostaTable;
    TableObject* PDVTable;
    TableObject* PrometnaTable;
    TableObject* PrivrTable;
    TableObject* OPZTable;
    TableObject* OtvoreneTable;
    QList<TableObject*> tables() const;
    // The party table object of the table `name` ("KOMINT" or "KUPCI"), for the screens that hold the
    // run's current party table as a name; another name raises TarvelError.
    TableObject* partyTable(const QString& name) const;
    // A table object of its own over `table`, owned by `owner` and set up like the data module's
    // (sort, display formats, lookups): for a screen whose search or sort must not move the rows other
    // screens see. While it lives the idle refresh reads it again with the module's objects.
    TableObject* ownTable(const QString& table, QObject* owner);
    QList<TableObject*> screenTables() const; // the screens' own objects still alive

    // Shared values of the run.
    QString operatorOib;
    QString receiptPrinter;
    bool testniCIS = false;
    bool companionMode = false;
    QString companionDatabase; // trimmed PATH_MJE
    QString operatorLabelText; // "Operater: ..." for the main window

    // Steps 3 to 6 again (after the company data or the operator changed): reads OPCI and KOMINT and
    // sets the shared values above; OpcaTable is left open.
    void readSharedValues();
    static QString operatorLabelFor(const QString& operatorName); // empty name: "Molim prijavite operatera !"

    // The structure check on the main connection (table objects that are open are closed before and
    // opened again after it), and the menu's compaction: closes the main connection, compacts
    // baze/fiskal.db and opens the connection again. The start-up check reads every page first
    // (CheckDepth::Quick); the menu's check runs the full integrity check.
    CheckResult checkDatabase(CheckDepth depth = CheckDepth::Full);
    // The menu's recovery of a damaged file: closes the connection, recovers baze/fiskal.db into a new
    // file (the damaged one kept beside it), opens the new one and runs the structure check on it.
    RecoveryResult recoverDatabase();
    bool compactAndRepair();
    // "Prijenos baze na poslužitelj": copies the embedded database to the empty server database
    // `target` names (prenesiNaPosluzitelj) and, when every count matches, works on the server from then
    // on (its structure check runs at once); otherwise goes on with the file as before.
    TransferResult transferToServer(const StoreSettings& target, const std::optional<QString>& password);
    const CheckResult& lastCheck() const { return m_lastCheck; }
    bool checkRanAtCreate() const { return m_checkRan; }

    // Postavke.ini [POSTAVKE] VERZIJA and the executable's file time it is compared with.
    static quint32 dosDateTime(const QDateTime& t); // packed DOS date-time, local time
    static quint32 executableFileTime();
    static void setExecutableFileTime(std::optional<quint32> stamp); // for tests; nullopt: the real file
    static double storedVersion(); // creates Postavke.ini with 0 when missing
    static void writeStoredVersion(double stamp);

    // How long a statement waits for another workstation's lock before it fails as TableBusy.
    static void setBusyTimeout(int milliseconds);

    // Progress of long work (database check) for the main window's progress bar and status panel.
    std::function<void(int position, int maximum, const QString& status)> progress;

Q_SIGNALS:
    void sharedValuesChanged();

private:
    void useDriver(const QString& driver);
    void openServer(const StoreSettings& settings);
    QSqlDatabase m_db;
    QString m_connectionName;
    QList<QPointer<TableObject>> m_screenTables;
    CheckResult m_lastCheck;
    bool m_checkRan = false;
    bool m_createdFile = false;
};

// One unit of work on the main connection: commits in commit(), rolls back when left without it.
// The outermost unit holds the store's write lock from its start (BEGIN IMMEDIATE), so what it reads
// is still true when it writes, on every workstation; a lock that stays taken longer than the busy
// time-out raises TableBusy. Nested units are savepoints: an inner unit left without commit undoes
// only its own writes. A unit that is rolled back reads again every table object that changed rows
// inside it (or was read again inside it, see note()) and puts it back on the row it was on, in browse
// state: nobody holds rows that were never stored.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase& db);
    ~Transaction();
    void commit();

    // `t` starts changing rows (or holds rows read) inside the open unit of `db`, if there is one.
    // Table objects call it themselves before they write.
    static void note(QSqlDatabase& db, TableObject* t);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QSqlDatabase& m_db;
    bool m_done = false;
    bool m_outer = false;
    QString m_name;
    bool m_counted = false;
};

} // namespace tarvel::data
