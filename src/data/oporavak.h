#pragma once

#include <QList>
#include <QString>

namespace tarvel::data {

// What the recovery of a damaged database did: the rows each table had as far as the damaged file
// could still tell, and the rows the recovered file holds.
struct RecoveryResult
{
    struct Count
    {
        QString table;
        qint64 before = -1; // -1: the damaged file could not count them
        qint64 after = -1;
    };
    bool ok = false;
    QString error;           // why it failed; the database file is then left as it was
    QString damagedCopy;     // where the damaged file now lies (beside the new one)
    QString method;          // ".recover", or ".dump" where the command line cannot recover
    QList<Count> counts;     // the tables of the schema, in their order
    qint64 lostAndFound = 0; // rows the recovery found but could not place in their table
    QString report() const;  // Croatian text for the message dialog
};

// Recovers what can be read of a damaged database file into a new file through the `.recover`
// command of the sqlite3 command line (its `.dump` with the row keys where `.recover` is missing), then puts
// the new file in its place and keeps the damaged one beside it under a name with the date and time. The
// connection to the file must be closed.
RecoveryResult recoverDatabase(const QString& file);

// The sqlite3 command line the recovery runs; found on PATH (or beside the program) unless set.
QString sqliteShell();
void setSqliteShell(const QString& path); // tests; empty: look it up again

} // namespace tarvel::data
