#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel::data {

// Column types in the vocabulary of the table definitions.
enum class ColType { Text, Double, Date, Integer, Memo, Counter };

struct ColumnDef
{
    QString name;
    ColType type = ColType::Text;
    int width = 0;           // characters, for Text
    bool primaryKey = false; // "AUTOKEY COUNTER CONSTRAINT AUTOKEY PRIMARY KEY"
};

// An index that keeps lookups fast; it changes no meaning. A unique one keeps a value from being
// stored twice (the invoice number); its `where` leaves out rows it does not apply to.
struct IndexDef
{
    QString name;
    QStringList columns;
    bool unique = false;
    QString where;
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;
    const ColumnDef* column(const QString& name) const; // case-insensitive; nullptr when absent
};

// Every table of the main database, in the processing order of the database check.
const QList<TableDef>& schema();
const TableDef* tableDef(const QString& name); // case-insensitive; nullptr when absent

// SQL text built from the definitions (SQLite dialect). Identifiers come from the definitions only.
QString quoteIdentifier(const QString& name);
QString sqlType(const ColumnDef& c); // "TEXT(100)", "DOUBLE", "DATE", "INTEGER", "TEXT" for Memo
QString columnSql(const ColumnDef& c);
QString createStatement(const TableDef& t, const QString& schemaName = QString());
// CREATE INDEX IF NOT EXISTS ... for the indexes that change no meaning. The unique ones are made by
// the database check, which first looks for values an older database already holds twice.
QStringList indexStatements(const TableDef& t);
QString indexStatement(const TableDef& t, const IndexDef& i);

} // namespace tarvel::data
