#pragma once

#include "data/dialect.h"
#include "data/filter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>
#include <functional>

struct sqlite3;

namespace tarvel::data {

// The case folding of every case-insensitive comparison: A-Z, the Croatian letters (Č/č, Ć/ć, Đ/đ,
// Š/š, Ž/ž, the digraphs Ǆ/ǅ, Ǉ/ǈ, Ǌ/ǋ) and the umlauts of neighbouring names (Ä, Ö, Ü).
// Nothing else changes, so a folded prefix keeps its length and sorts byte by byte like the folded
// column it is compared with.
QString foldCase(const QString& text);
// The same folding written with SQLite's built-in functions only (for the folded columns the store
// keeps, which the sqlite3 command line must be able to read and copy too).
QString foldSql(const QString& expression);
// The least text greater than every text that begins with `prefix` (compared as the store compares
// text, code point by code point); empty when there is none (a prefix of only U+10FFFF characters).
QString prefixUpperBound(const QString& prefix);

// The collation of every sorted list: the Croatian alphabet (c, č, ć, d, dž, đ, ... s, š, ... z, ž).
inline constexpr const char* CroatianCollation = "HR";
// Orders two texts by the Croatian alphabet: < 0, 0 or > 0.
int compareCroatian(QStringView a, QStringView b);

// Registers tarvel_fold(text) and the collation HR on an open SQLite connection; the table objects use
// them for case-insensitive comparisons and for sorting.
void registerStoreFunctions(QSqlDatabase& db);
// The SQLite connection under `db`, for what only the library's own interface does; null when `db`
// is closed or on the server.
sqlite3* sqliteHandle(QSqlDatabase& db);

// Raises the store error as a TarvelError: busy file -> TableBusy, locked row/table -> RecordLocked,
// a rejected value -> InvalidField, anything else -> Other with the store's text.
// PostgreSQL's errors are told by their SQLSTATE: a lock not granted in time or a deadlock -> TableBusy,
// a broken constraint or a rejected value -> InvalidField.
[[noreturn]] void raiseStoreError(const QSqlError& error, const QString& context = QString());
bool isBusyError(const QSqlError& error);

// A statement prepared as the connection's store takes it (Dialect::statement); raises TarvelError.
QSqlQuery prepareSql(QSqlDatabase& db, const QString& sql);

// True while the connection is inside a transaction (a unit of work or the database check).
bool inTransaction(QSqlDatabase& db);

// Whether `table` has a row whose `column` equals `value` (names come from the definitions).
bool rowExists(QSqlDatabase& db, const QString& table, const QString& column, const QVariant& value);

// A value as the store keeps it: dates as ISO text, booleans as 0/1.
QVariant toStoreValue(const QVariant& v);

// Runs one statement with bound parameters; raises TarvelError on failure. The query is returned
// positioned before its first row.
QSqlQuery execSql(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// The first column of every row as integers (the row keys of a table object), read straight from
// the SQLite handle, which is several times faster than row-by-row QSqlQuery on 100,000 rows.
QVector<qint64> readIntegers(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// Every row with all its columns (integers as qlonglong, reals as double, text as QString, NULL as
// an invalid QVariant), read the same way.
QVector<QVector<QVariant>> readRows(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// The same rows one at a time, without holding them: `onRow` sees each row (the vector is reused).
void forEachRow(QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                const std::function<void(const QVector<QVariant>& row)>& onRow);

// Runs one statement once for each of `count` rows of parameters, prepared once and read straight
// from the SQLite handle: `fill(i, binds)` puts row i's values into `binds` (the list is reused).
// Meant for many rows inside the caller's unit of work; raises TarvelError on the first failure.
void execForEachRow(QSqlDatabase& db, const QString& sql, qsizetype count,
                    const std::function<void(qsizetype row, QVariantList& binds)>& fill);

// A filter as SQL text with its parameters. `columnExpr` maps a column name to its SQL expression
// and returns an empty string for a name it does not know (which raises TarvelError). `prefixKey`
// gives, for a text column, the expression a prefix search compares byte by byte (the column, or
// its case-folded form when `folded`); for other columns it returns an empty string and the prefix
// is compared on the column's text.
struct SqlCondition
{
    QString sql; // empty for an empty filter
    QVariantList binds;
};
using ColumnExpr = std::function<QString(const QString&)>;
using PrefixKey = std::function<QString(const QString& column, bool folded)>;
SqlCondition filterToSql(const Filter& filter, const ColumnExpr& columnExpr, const PrefixKey& prefixKey = {},
                         const Dialect& dialect = Dialect::sqlite());
SqlCondition conditionToSql(const Condition& c, const ColumnExpr& columnExpr, const PrefixKey& prefixKey = {},
                            const Dialect& dialect = Dialect::sqlite());

} // namespace tarvel::data
