#pragma once

#include "data/access/companion.h"
#include "data/access/mdbimport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel::data::access {

// Access files are read by a helper program (tarvel-mdb) in a process of its own, with a memory limit
// and a time limit: a damaged file can make libmdb loop, or allocate without end, and that must cost
// the helper, never the program. A helper that runs into a limit reports the file as damaged.
struct ReaderLimits
{
    int idleSeconds = 15;                     // without a sign of progress the helper is stopped
    qint64 memoryBytes = 256ll * 1024 * 1024; // address space of the helper (it needs some 15 MB)
};
void setReaderLimits(const ReaderLimits& limits);
ReaderLimits readerLimits();

// The helper beside the program's executable unless set (tests).
QString readerExecutable();
void setReaderExecutable(const QString& path);

// Imports `mdbPath` into a new SQLite file `target` in the helper (see importAccessDatabase). On any
// failure TarvelError is raised and `target` may be left half-written: the caller removes it.
ImportResult importInHelper(const QString& mdbPath, const QString& target, const QList<TableDef>& tables,
                            const ImportProgress& progress = {});

// readPrinterControl in the helper.
std::optional<PrinterControl> readPrinterControlInHelper(const QString& pathMje);

// The helper program's own work (its main calls this): the arguments after the program name.
int readerMain(const QStringList& arguments);

// The table definitions and the import's result as the helper and the program exchange them.
QJsonObject toJson(const QList<TableDef>& tables);
QList<TableDef> tablesFromJson(const QJsonObject& o);
QJsonObject toJson(const ImportResult& r);
ImportResult importResultFromJson(const QJsonObject& o);

} // namespace tarvel::data::access
