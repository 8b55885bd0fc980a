#pragma once

#include "data/storesettings.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tarvel::data {

// What the move of the embedded database to a server did, table by table.
struct TransferResult
{
    struct Count
    {
        QString table;
        qint64 source = 0; // rows in the file
        qint64 target = 0; // rows on the server after the copy
    };
    bool ok = false;        // every table copied, every count equal, [BAZA] switched
    QString error;          // why not; then nothing on the server was kept and [BAZA] is as it was
    QList<Count> counts;    // the tables of the schema, in their order
    QString report() const; // Croatian text for the message dialog
};

// Copies every table of the database file into the empty database `target` names, in one transaction
// on the server: every row under its row key, the counters after the highest key they ever gave, the
// indexes; compares the row counts of every table, and only when all match commits and writes
// `target` as [BAZA] into Postavke.ini (the password, when given, into the secret store). A server
// database that already holds a table of the program is refused. `progress` sees the rows copied.
using TransferProgress = std::function<void(qint64 done, qint64 total, const QString& table)>;
TransferResult prenesiNaPosluzitelj(const QString& file, const StoreSettings& target,
                                    const std::optional<QString>& password,
                                    const TransferProgress& progress = {});

} // namespace tarvel::data
