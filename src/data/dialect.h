#pragma once

#include "core/errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace tarvel::data {

struct ColumnDef;
struct TableDef;

// The two stores the program runs on: the embedded SQLite file of one workstation, and a PostgreSQL
// server that several workstations share.
enum class Engine { SQLite, PostgreSQL };

// Every construct in which the two stores differ, in one place; the rest of the data layer writes one
// SQL text (in SQLite's spelling, which PostgreSQL mostly takes) and asks here for the rest.
//
// Names: the tables and columns are created quoted in upper case. PostgreSQL folds an unquoted name
// to lower case, so there every quoted name in a statement is written in lower case (`statement`),
// and an unquoted FISKAL and a quoted "FISKAL" name the same table on both stores.
class Dialect
{
public:
    static const Dialect& of(const QSqlDatabase& db); // by the connection's driver
    static const Dialect& sqlite();
    static const Dialect& postgresql();
    static const Dialect& forEngine(Engine engine);

    Engine engine() const { return m_engine; }
    bool postgres() const { return m_engine == Engine::PostgreSQL; }
    QString driverName() const; // the Qt SQL driver: QSQLITE, QPSQL

    // A statement as this store takes it (PostgreSQL: quoted names in lower case).
    QString statement(const QString& sql) const;

    // ---- Structure ----------------------------------------------------------------------------
    QString columnType(const ColumnDef& c) const;
    QString columnSql(const ColumnDef& c) const;
    // CREATE TABLE; on PostgreSQL a table without a counter gets a hidden row key `rowid` (SQLite
    // gives every table one), so every row keeps one identity on both stores.
    QString createTable(const TableDef& t, const QString& schemaName = QString()) const;
    // The column that identifies a row: SQLite's rowid (the counter is its alias); on PostgreSQL the
    // counter, or the hidden rowid of a table without one.
    QString rowKey(const TableDef* t) const;
    QString rowKey(const QString& counterColumn) const; // empty counterColumn: a table without one
    // Statements that prepare a new database before its tables (the folding function and the
    // collation on PostgreSQL; SQLite registers both on each connection).
    QStringList preparation() const;

    // The tables of the database (upper case, as the definitions name them).
    QStringList tables(QSqlDatabase& db) const;
    bool tableExists(QSqlDatabase& db, const QString& table) const;
    struct StoredColumn
    {
        QString name;     // as the definitions spell it where they know it
        QString declared; // the store's type, in the definitions' vocabulary ("TEXT(40)", "DOUBLE", ...)
        bool key = false; // the counter
        bool generated = false;
    };
    QList<StoredColumn> columns(QSqlDatabase& db, const QString& table) const;

    // ---- Statements ---------------------------------------------------------------------------
    QString croatianOrder() const; // " COLLATE ..." after a text column in ORDER BY
    // A text compared code point by code point (the prefix range of a search).
    QString byCodePoint(const QString& expression) const;
    QString asText(const QString& expression) const;                  // a value of any column as text
    QString contains(const QString& text, const QString& part) const; // part is a parameter "?"
    // An INSERT that gives back the new row's key, and reading that key after it ran.
    QString insertReturningKey(const QString& insert, const QString& keyColumn) const;
    qint64 insertedKey(class QSqlQuery& query) const;
    // How the store reads a statement, one step a line.
    QStringList plan(QSqlDatabase& db, const QString& sql, const QVariantList& binds) const;
    // A value read from the store as SQLite gives it: dates as ISO text ("yyyy-MM-dd", with
    // " HH:mm:ss" where the time is not midnight).
    QVariant fromStore(const QVariant& value) const;
    // After a column in ORDER BY: empty values first as SQLite puts them (PostgreSQL puts them last).
    QString nullsFirst(bool descending = false) const;

    // ---- Units of work ------------------------------------------------------------------------
    // The statements that start the outermost unit: it holds the store's write lock from its start
    // (SQLite: BEGIN IMMEDIATE; PostgreSQL: one lock of the whole database, taken in the transaction).
    QStringList beginUnit() const;
    // That lock on the server: the advisory lock every workstation's outermost unit takes.
    static constexpr qint64 WriteLock = 0x74617276; // "tarv"
    bool inTransaction(QSqlDatabase& db) const;

    // ---- Errors -------------------------------------------------------------------------------
    ErrorKind errorKind(const QSqlError& error) const;
    bool isBusy(const QSqlError& error) const;

private:
    explicit Dialect(Engine e) : m_engine(e) {}
    Engine m_engine;
};

} // namespace tarvel::data
