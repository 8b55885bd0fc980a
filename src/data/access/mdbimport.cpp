/*
 * Imports an Access database file into the program's SQLite database. importAccessDatabase maps
 * each defined table to the file's table and columns by case-insensitive name, converting every
 * cell with toStore. It inserts the rows inside one transaction, after requiring the defined
 * tables to be empty. importIntoOpenDatabase and importOnFirstStart hand the reading to
 * importInHelper, which writes a side database file. The first copies that file into the open
 * database through ATTACH; the second renames it into place. Both delete the side file and its
 * journal however they end.
 */
#include "data/access/mdbimport.h"

#include "core/errors.h"
#include "core/paths.h"
#include "data/access/mdbfile.h"
#include "data/access/reader.h"
#include "data/tdm.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace tarvel::data::access {

namespace {

[[noreturn]] void fail(const QString& message, ErrorKind kind = ErrorKind::Other)
{
    throw TarvelError(kind, message);
}

// Inner double quotes are doubled, so any table or column name is usable as an SQL identifier.
QString quoted(const QString& identifier)
{
    QString s = identifier;
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Names are matched case-insensitively, so "Artikli" in the file matches "ARTIKLI" in the
// definitions.
int indexOf(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString isoDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString isoDateTime(const QDateTime& t)
{
    // A midnight time is stored as a date alone: 2020-03-05 00:00 gives "2020-03-05".
    if (t.time() == QTime(0, 0))
        return isoDate(t.date());
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Holds references to the names, so a Cell must not outlive the strings it points at; it serves
// only the error text of refuse.
struct Cell
{
    const QString& table;
    const QString& column;
    qint64 row;
};

[[noreturn]] void refuse(const Cell& at, const QVariant& v)
{
    // An empty table name marks a call from storeValue with no location, so the message names only
    // the value.
    if (at.table.isEmpty())
        fail(QStringLiteral("Vrijednost \"%1\" ne može se prenijeti.").arg(v.toString()),
             ErrorKind::InvalidField);
    fail(QStringLiteral("Vrijednost \"%1\" stupca %2 u tablici %3 (redak %4) ne može se prenijeti.")
             .arg(v.toString(), at.column, at.table)
             .arg(at.row),
         ErrorKind::InvalidField);
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

QVariant toStore(const QVariant& v, ColType type, const Cell& at)
{
    // A null stays null whatever the column type.
    if (v.isNull())
        return {};
    switch (type) {
    case ColType::Text:
    case ColType::Memo:
        // Dates and date-times in text columns are written as ISO text.
        if (v.typeId() == QMetaType::QDate)
            return isoDate(v.toDate());
        if (v.typeId() == QMetaType::QDateTime)
            return isoDateTime(v.toDateTime());
        return v.toString();
    case ColType::Double: {
        if (isNumber(v))
            return v.toDouble();
        // Text is read with ',' taken as the decimal point: "12,5" gives 12.5. Blank text becomes
        // null, and any other unreadable text stops the whole import.
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return {};
        bool ok = false;
        const double d = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            refuse(at, v);
        return d;
    }
    case ColType::Integer:
    case ColType::Counter: {
        if (isNumber(v)) {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                refuse(at, v);
            // A double is rounded to the nearest integer, halves away from zero (2.5 gives 3); the
            // other numeric types convert directly. NaN and infinity are refused.
            return v.typeId() == QMetaType::Double ? qlonglong(std::llround(d)) : v.toLongLong();
        }
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return {};
        bool ok = false;
        // Text must be a plain integer, so "12.0" or "12,5" is refused.
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            refuse(at, v);
        return n;
    }
    case ColType::Date: {
        if (v.typeId() == QMetaType::QDate)
            return isoDate(v.toDate());
        if (v.typeId() == QMetaType::QDateTime)
            return isoDateTime(v.toDateTime());
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return {};
        // Text is tried as an ISO date-time, then as an ISO date at midnight; anything else is
        // refused.
        QDateTime t = QDateTime::fromString(text, Qt::ISODate);
        if (!t.isValid())
            t = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        if (!t.isValid())
            refuse(at, v);
        return isoDateTime(t);
    }
    }
    // A column type the switch does not name passes the value on unchanged.
    return v;
}

void requireEmpty(QSqlDatabase& db, const QList<TableDef>& tables)
{
    // Only tables that already exist are checked, and one row in any of them stops the import
    // before anything is written.
    const QStringList existing = db.tables();
    for (const TableDef& def : tables) {
        if (indexOf(existing, def.name) < 0)
            continue;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(def.name))))
            fail(QStringLiteral("Uvoz nije moguć: %1").arg(q.lastError().text()));
        if (q.next())
            fail(QStringLiteral(
                     "Baza podataka nije prazna (tablica %1 ima podatke). Uvoz se radi samo u praznu "
                     "bazu.")
                     .arg(def.name));
    }
}

QString findMainMdb(const QString& folder)
{
    // fiskal.mdb is matched case-insensitively, and the returned path keeps the file's own
    // spelling.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    const int i = indexOf(files, QStringLiteral("fiskal.mdb"));
    return i < 0 ? QString() : folder + QLatin1Char('/') + files[i];
}

} // namespace

QVariant storeValue(const QVariant& value, ColType type)
{
    // Empty names route refuse to its location-free message.
    const QString none;
    return toStore(value, type, Cell{none, none, 0});
}

QString ImportResult::summary() const
{
    QStringList lines{QStringLiteral("Uvoz baze podataka završen.")};
    for (const ImportedTable& t : tables)
        lines << QStringLiteral("%1: uvezeno redaka %2").arg(t.name).arg(t.rows);
    QStringList extra, missing;
    for (const ImportedTable& t : tables) {
        for (const QString& c : t.extraColumns)
            extra << t.name + QLatin1Char('.') + c;
        for (const QString& c : t.missingColumns)
            missing << t.name + QLatin1Char('.') + c;
    }
    const QString sep = QStringLiteral(", ");
    if (!extra.isEmpty())
        lines << QStringLiteral("Stupci koje program ne poznaje (nisu preneseni): ") + extra.join(sep);
    if (!missing.isEmpty())
        lines << QStringLiteral("Stupci kojih nema u datoteci (ostali su prazni): ") + missing.join(sep);
    if (!absentTables.isEmpty())
        lines << QStringLiteral("Tablice kojih nema u datoteci (ostale su prazne): ") +
                     absentTables.join(sep);
    if (!foreignTables.isEmpty())
        lines << QStringLiteral("Tablice koje program ne poznaje (nisu prenesene): ") +
                     foreignTables.join(sep);
    return lines.join(QLatin1Char('\n'));
}

ImportResult importAccessDatabase(const QString& mdbPath, QSqlDatabase& db, const QList<TableDef>& tables,
                                  const ImportProgress& progress)
{
    const MdbFile file(mdbPath);
    if (!db.isOpen())
        fail(QStringLiteral("Uvoz nije moguć: baza podataka nije otvorena."));

    struct Plan
    {
        const TableDef* def;
        QString source;
        // One entry per defined column, in the order of def.columns.
        QList<int> sourceIndex; // per defined column, -1 when the file lacks it
        ImportedTable report;
    };
    QList<Plan> plans;
    ImportResult result;
    qint64 expected = 0;
    QStringList matched;
    for (const TableDef& def : tables) {
        const auto source = file.findTable(def.name);
        if (!source) {
            result.absentTables << def.name;
            continue;
        }
        matched << *source;
        Plan p{&def, *source, {}, {}};
        p.report.name = def.name;
        QStringList sourceCols;
        for (const AccessColumn& c : file.columns(*source))
            sourceCols << c.name;
        QStringList definedCols;
        for (const ColumnDef& c : def.columns) {
            // Generated columns are never taken from the file and are not reported as missing.
            const int i = c.generated() ? -1 : indexOf(sourceCols, c.name);
            p.sourceIndex << i;
            definedCols << c.name;
            if (i < 0 && !c.generated())
                p.report.missingColumns << c.name;
        }
        // Columns the file has but the definition lacks are reported as extra and not transferred.
        for (const QString& c : sourceCols)
            if (indexOf(definedCols, c) < 0)
                p.report.extraColumns << c;
        // The declared row counts only set the progress maximum; the rows actually read are
        // counted separately.
        expected += file.declaredRowCount(*source);
        plans << p;
    }
    // matched holds the file's own table names, so every file table that no definition found is
    // listed as foreign.
    for (const QString& t : file.tableNames())
        if (indexOf(matched, t) < 0)
            result.foreignTables << t;
    // A file with none of the defined tables is refused before the database is touched.
    if (plans.isEmpty())
        fail(QStringLiteral("Datoteka \"%1\" nema nijednu tablicu baze podataka programa.")
                 .arg(QDir::toNativeSeparators(mdbPath)));

    // The table list is taken before any table is created, so the creation loop below knows which
    // are missing.
    const QStringList existing = db.tables();
    requireEmpty(db, tables);

    // The maximum is capped at INT_MAX and done is clamped to it, so progress never passes the
    // maximum even when more rows arrive than declared.
    const int maximum = int(std::min<qint64>(expected, INT_MAX));
    qint64 done = 0;
    auto report = [&](const QString& status) {
        if (progress)
            progress(int(std::min<qint64>(done, maximum)), maximum, status);
    };

    Transaction unit(db);
    // Every defined table exists afterwards, also those the file lacks: the data module expects them all.
    for (const TableDef& def : tables) {
        if (indexOf(existing, def.name) >= 0)
            continue;
        // Each missing table's CREATE statement runs first, then its index statements.
        for (const QString& sql : QStringList{createStatement(def)} + indexStatements(def)) {
            QSqlQuery create(db);
            if (!create.exec(sql))
                fail(QStringLiteral("Tablica %1 ne može se stvoriti: %2")
                         .arg(def.name, create.lastError().text()));
        }
    }
    for (Plan& p : plans) {
        const TableDef& def = *p.def;
        const QString status = QStringLiteral("Uvoz baze podataka: ") + def.name;
        report(status);
        QStringList names, marks;
        QList<int> targets;
        // Only columns present in the file enter the INSERT. For columns A, B, C with B absent
        // from the file, the statement is "INSERT INTO t (A,C) VALUES (?,?)" with targets {0,2}.
        for (int i = 0; i < def.columns.size(); ++i) {
            if (p.sourceIndex[i] < 0)
                continue;
            names << quoted(def.columns[i].name);
            marks << QStringLiteral("?");
            targets << i;
        }
        QSqlQuery insert(db);
        if (!insert.prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quoted(def.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
            fail(QStringLiteral("Tablica %1 ne može se puniti: %2").arg(def.name, insert.lastError().text()));
        qint64 row = 0;
        file.readRows(p.source, [&](const QVariantList& values) {
            // The row number is counted before conversion, so error messages number rows from 1.
            ++row;
            for (int k = 0; k < targets.size(); ++k) {
                const ColumnDef& col = def.columns[targets[k]];
                // Bind positions follow targets, while the value is read at the file column's
                // position for that defined column.
                insert.bindValue(
                    k, toStore(values[p.sourceIndex[targets[k]]], col.type, Cell{def.name, col.name, row}));
            }
            if (!insert.exec())
                fail(QStringLiteral("Redak %1 tablice %2 ne može se upisati: %3")
                         .arg(row)
                         .arg(def.name, insert.lastError().text()));
            // Progress is reported every 256 rows across all tables.
            if (++done % 256 == 0)
                report(status);
            return true;
        });
        p.report.rows = row;
        result.totalRows += row;
        result.tables << p.report;
    }
    unit.commit();
    report(QStringLiteral("Uvoz baze podataka završen"));
    return result;
}

ImportResult importIntoOpenDatabase(const QString& mdbPath, QSqlDatabase& db, const QList<TableDef>& tables,
                                    const ImportProgress& progress)
{
    if (!db.isOpen())
        fail(QStringLiteral("Uvoz nije moguć: baza podataka nije otvorena."));
    requireEmpty(db, tables);
    // The side file is named by process id, so two processes in one program folder never share it.
    const QString side =
        Paths::file(QStringLiteral("baze/uvoz-%1.db").arg(QCoreApplication::applicationPid()));
    auto discard = [&] {
        QFile::remove(side);
        QFile::remove(side + QStringLiteral("-journal"));
    };
    // A side file left by an earlier run with the same id is removed first.
    discard();
    ImportResult result;
    try {
        result = importInHelper(mdbPath, side, tables, progress);
        QSqlQuery attach(db);
        // Single quotes in the path are doubled to keep the SQL string literal intact.
        if (!attach.exec(QStringLiteral("ATTACH DATABASE '%1' AS uvoz")
                             .arg(QString(side).replace(QLatin1Char('\''), QStringLiteral("''")))))
            fail(QStringLiteral("Uvoz nije moguć: %1").arg(attach.lastError().text()));
        try {
            Transaction unit(db);
            requireEmpty(db, tables); // another workstation may have written meanwhile
            const QStringList existing = db.tables();
            for (const TableDef& def : tables) {
                QStringList statements;
                if (indexOf(existing, def.name) < 0)
                    statements << createStatement(def) << indexStatements(def);
                QStringList cols;
                for (const ColumnDef& c : def.columns)
                    cols << quoted(c.name);
                // Every defined column is copied by name from the attached side database into the
                // same table of the main one.
                statements << QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM uvoz.%1")
                                  .arg(quoted(def.name), cols.join(QLatin1Char(',')));
                for (const QString& sql : statements) {
                    QSqlQuery q(db);
                    if (!q.exec(sql))
                        fail(QStringLiteral("Tablica %1 ne može se puniti: %2")
                                 .arg(def.name, q.lastError().text()));
                }
            }
            unit.commit();
        } catch (...) {
            // The side database is detached before the exception goes on, so its file can then be
            // deleted.
            QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE uvoz"));
            throw;
        }
        QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE uvoz"));
    } catch (...) {
        discard();
        throw;
    }
    discard();
    return result;
}

std::optional<ImportResult> importOnFirstStart(const QList<TableDef>& tables, const ImportProgress& progress)
{
    const QString target = Paths::databaseFile();
    const QString source = findMainMdb(QFileInfo(target).absolutePath());
    // Nothing happens unless fiskal.mdb lies beside the database file and that file does not exist
    // yet.
    if (source.isEmpty() || QFileInfo::exists(target))
        return std::nullopt;

    // The import is written to a separate file next to the target.
    const QString side = target + QStringLiteral(".uvoz");
    auto discard = [&] {
        QFile::remove(side);
        QFile::remove(side + QStringLiteral("-journal"));
    };
    discard();
    std::optional<ImportResult> result;
    try {
        // libmdb runs in the helper: a damaged file that makes it loop or grow stops there.
        result = importInHelper(source, side, tables, progress);
    } catch (...) {
        discard();
        throw;
    }
    // Only a finished import is renamed into place, so a failure leaves no database file and the
    // next start tries again.
    if (!QFile::rename(side, target)) {
        discard();
        fail(QStringLiteral("Baza podataka \"%1\" ne može se spremiti.")
                 .arg(QDir::toNativeSeparators(target)));
    }
    return result;
}

} // namespace tarvel::data::access
