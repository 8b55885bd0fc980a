#pragma once

#include "data/schema.h"

#include <QSqlDatabase>
#include <QStringList>
#include <functional>
#include <future>

namespace tarvel::data {

// How deep the check looks at the file before it touches anything: the start-up check reads every
// page (quick_check), the menu's check also compares every index with its table (integrity_check).
enum class CheckDepth { Quick, Full };

// What a structure check did, for the caller to show.
struct CheckResult
{
    bool completed = false;  // every table rebuilt and VERZIJA written
    bool damaged = false;    // the file failed the integrity check: nothing was changed, no backup made
    QStringList damage;      // the first lines the integrity check reported
    bool backupMade = false; // baze/backup.db holds the rows as they were before the check
    QStringList rebuilt;     // tables dropped, created and filled again
    QStringList unchanged;   // tables already in this build's structure: left as they were, rows counted
    QStringList keptOld;     // tables whose rows could not be copied back: left exactly as they were
    QString stoppedAt;       // the table at which the check stopped (empty when it did not stop)
    QString error;           // the store's message for the stop
    QStringList details;     // one line per kept or failed table
    QStringList notices;     // completed, but worth telling: invoice numbers an older database holds twice
    bool ok() const { return completed; }
    QString message() const; // Croatian text for the message dialog; empty when completed
    QString notice() const;  // the notices as one text; empty when there are none
};

// The database check. A file that fails the integrity check is left exactly as it is (a rebuild would
// keep only what can still be read, and its backup would hold the same loss). A sound file is copied;
// a table already in this build's structure (columns and indexes) is only counted against the copy;
// every other table of the schema is dropped, created and filled again from the copy by column name,
// each row under its old row key (rowid, also in the tables without a key of their own); the rows
// are counted against the copy before the table's transaction commits, so a table whose rows cannot
// all be copied back stays as it was. The copy replaces baze/backup.db only when the whole check
// succeeded: the backup of the last good check is kept until the next good one.
class CheckBaze
{
public:
    using Progress = std::function<void(int position, int maximum, const QString& status)>;

    explicit CheckBaze(QSqlDatabase& db, Progress progress = {}, CheckDepth depth = CheckDepth::Quick);
    // The stamp written as VERZIJA at the end; the executable's file time unless set.
    void setVersionStamp(quint32 stamp);
    CheckResult run();

private:
    void report(int position, int maximum, const QString& status);
    // `beside`: the check's rows from a connection of its own, instead of reading them here.
    bool checkIntegrity(CheckResult& result, std::future<QStringList>* beside = nullptr);
    bool rebuildTable(const TableDef& t, bool hasSequence, CheckResult& result);
    void makeUniqueIndexes(CheckResult& result);
    CheckResult runOnServer(); // the same check on a PostgreSQL server, in one transaction
    QSqlDatabase& m_db;
    Progress m_progress;
    CheckDepth m_depth;
    quint32 m_stamp;
};

// The integrity check of a database file on a connection of its own: empty when the file is sound,
// otherwise the first lines the check reports (or the store's error when the file cannot be read).
QStringList integrityProblems(const QString& file, CheckDepth depth);

// Compacts the database file into file + "x" and puts the copy in the file's place (written back
// through the store, so a connection elsewhere never works on a replaced file). The main connection
// should be closed (TDM::compactAndRepair closes and reopens it). Fails, leaving the file as it was,
// when it is not a sound database or another connection is reading or writing it.
bool CompactAndRepair(const QString& file);

} // namespace tarvel::data
