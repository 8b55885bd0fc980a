#include "data/checkbaze.h"

#include "core/errors.h"
#include "core/paths.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <filesystem>
#include <future>
#include <sqlite3.h>

namespace tarvel::data {

QString CheckResult::message() const
{
    if (completed)
        return QString();
    QStringList lines;
    if (damaged) {
        lines << QStringLiteral("Baza podataka %1 je oštećena. Program je nije mijenjao.")
                     .arg(QDir::toNativeSeparators(Paths::databaseFile()));
        lines << QStringLiteral(
            "Pokrenite \"Provjera baze podataka\" (izbornik Servis) za oporavak podataka.");
        if (!damage.isEmpty())
            lines << QStringLiteral("Nalaz provjere: ") + damage.first();
        return lines.join(QLatin1Char('\n'));
    }
    if (!stoppedAt.isEmpty())
        lines << QStringLiteral("Provjera baze prekinuta kod tablice %1: %2").arg(stoppedAt, error);
    else if (!error.isEmpty())
        lines << QStringLiteral("Provjera baze nije izvršena: %1").arg(error);
    if (!keptOld.isEmpty())
        lines << QStringLiteral("Tablice ostavljene u staroj strukturi (podaci su sačuvani): %1")
                     .arg(keptOld.join(QStringLiteral(", ")));
    lines << details;
    return lines.join(QLatin1Char('\n'));
}

QString CheckResult::notice() const
{
    return notices.join(QLatin1Char('\n'));
}

CheckBaze::CheckBaze(QSqlDatabase& db, Progress progress, CheckDepth depth)
    : m_db(db), m_progress(std::move(progress)), m_depth(depth), m_stamp(TDM::executableFileTime())
{
}

void CheckBaze::setVersionStamp(quint32 stamp)
{
    m_stamp = stamp;
}

void CheckBaze::report(int position, int maximum, const QString& status)
{
    if (m_progress)
        m_progress(position, maximum, status);
}

namespace {

const QString Backup = QStringLiteral("tarvel_backup");
constexpr int Maximum = 10;

bool run(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}, QString* error = nullptr)
{
    try {
        execSql(db, sql, binds).finish();
        return true;
    } catch (const TarvelError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

QStringList backupColumns(QSqlDatabase& db, const QString& table)
{
    QStringList cols;
    QSqlQuery q = execSql(db, QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {table, Backup});
    while (q.next())
        cols << q.value(0).toString();
    q.finish();
    return cols;
}

// The table and its indexes exactly as this build would create them: the store keeps each CREATE
// statement's text (without its schema name and IF NOT EXISTS), so equal texts are equal structures.
bool matchesDefinition(QSqlDatabase& db, const TableDef& t)
{
    const QString sql = QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = ? AND tbl_name = ? "
                                       "AND sql IS NOT NULL ORDER BY name");
    QStringList table, indexes;
    QSqlQuery q = execSql(db, sql, {QStringLiteral("table"), t.name});
    while (q.next())
        table << q.value(0).toString();
    // The unique indexes are the check's own step after the tables (an older file may hold a value
    // twice), so they do not count as structure here.
    QStringList unique;
    for (const IndexDef& i : t.indexes)
        if (i.unique)
            unique << indexStatement(t, i, false);
    q = execSql(db, sql, {QStringLiteral("index"), t.name});
    while (q.next())
        if (!unique.contains(q.value(0).toString()))
            indexes << q.value(0).toString();
    q.finish();
    QStringList wanted = indexStatements(t, false);
    wanted.sort();
    indexes.sort();
    return table == QStringList{createStatement(t)} && indexes == wanted;
}

qint64 rowCount(QSqlDatabase& db, const QString& schemaName, const TableDef& t)
{
    return scalar(db, QStringLiteral("SELECT count(*) FROM ") + schemaName + QLatin1Char('.') +
                          quoteIdentifier(t.name))
        .toLongLong();
}

bool hasCounter(const TableDef& t)
{
    for (const ColumnDef& c : t.columns)
        if (c.type == ColType::Counter)
            return true;
    return false;
}

QStringList integrityRows(QSqlDatabase& db, CheckDepth depth)
{
    // At most 20 findings: the first ones say what is wrong, and a badly damaged file has thousands.
    QStringList rows;
    QSqlQuery q = execSql(db, depth == CheckDepth::Full ? QStringLiteral("PRAGMA integrity_check(20)")
                                                        : QStringLiteral("PRAGMA quick_check(20)"));
    while (q.next())
        rows << q.value(0).toString();
    q.finish();
    if (rows == QStringList{QStringLiteral("ok")})
        rows.clear();
    return rows;
}

// The pages of `from` as they stand into `to`, under one read lock of `from` (a busy file waits as
// long as that connection waits for any statement).
bool copyPages(sqlite3* from, sqlite3* to, QString* error = nullptr)
{
    sqlite3_busy_timeout(to, 2000);
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    const int stepped = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    const int finished = b ? sqlite3_backup_finish(b) : SQLITE_ERROR;
    if (stepped == SQLITE_DONE && finished == SQLITE_OK)
        return true;
    if (error)
        *error =
            QString::fromUtf8(stepped == SQLITE_DONE || !b ? sqlite3_errmsg(to) : sqlite3_errstr(stepped));
    return false;
}

// The backup copy of the start-up check: the file's pages as they are, the same bytes the quick check
// beside it reads. VACUUM INTO would write every row and every index entry again, and cost as much
// again as the check itself.
bool copyPagesInto(QSqlDatabase& db, const QString& file, QString* error)
{
    sqlite3* from = sqliteHandle(db);
    sqlite3* to = nullptr;
    const bool opened =
        from && sqlite3_open_v2(file.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                nullptr) == SQLITE_OK;
    const bool ok = opened && copyPages(from, to, error);
    if (!opened && error)
        *error = to ? QString::fromUtf8(sqlite3_errmsg(to)) : QStringLiteral("nema veze s bazom podataka");
    sqlite3_close_v2(to);
    return ok;
}

} // namespace

QStringList integrityProblems(const QString& file, CheckDepth depth)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tarvel_integrity_%1").arg(++counter);
    QStringList problems;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            problems << db.lastError().text();
        } else {
            try {
                problems = integrityRows(db, depth);
            } catch (const TarvelError& e) {
                problems << e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return problems;
}

namespace {

// The integrity check's rows on a read-only connection of its own (run beside the copy); a busy file
// raises TarvelError as on the main connection.
QStringList integrityRowsOf(const QString& file, CheckDepth depth)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tarvel_check_%1").arg(++counter);
    QStringList rows;
    std::exception_ptr failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            rows << db.lastError().text();
        } else {
            try {
                rows = integrityRows(db, depth);
            } catch (...) {
                failure = std::current_exception();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (failure)
        std::rethrow_exception(failure);
    return rows;
}

} // namespace

bool CheckBaze::checkIntegrity(CheckResult& result, std::future<QStringList>* beside)
{
    try {
        result.damage = beside ? beside->get() : integrityRows(m_db, m_depth);
    } catch (const TarvelError& e) {
        // Busy is no damage: the check stops like at any table another workstation holds.
        if (e.kind() == ErrorKind::TableBusy || e.kind() == ErrorKind::RecordLocked) {
            result.error = e.message();
            return false;
        }
        result.damage << e.message();
    }
    result.damaged = !result.damage.isEmpty();
    return !result.damaged;
}

CheckResult CheckBaze::run()
{
    if (Dialect::of(m_db).postgres())
        return runOnServer();
    CheckResult result;
    const QString backup = Paths::backupFile();
    const QString fresh = backup + QStringLiteral(".nova");

    // The quick check reads the file on a connection of its own while this one copies its pages, so the two
    // readings overlap; the copy of a file that fails the check is thrown away unused. A file this
    // connection is still writing (or one only in memory) is checked here first, as it stands.
    const QString file = m_db.databaseName();
    const bool overlap = m_depth == CheckDepth::Quick && !inTransaction(m_db) && !file.isEmpty() &&
                         file != QLatin1String(":memory:") && QFileInfo(file).isFile();
    std::future<QStringList> integrity;
    QString copyError;
    bool copied = false;
    if (overlap) {
        integrity =
            std::async(std::launch::async, [file, depth = m_depth] { return integrityRowsOf(file, depth); });
        QDir().mkpath(QFileInfo(backup).absolutePath());
        const QFileInfo old(backup);
        if (!(old.exists() && !old.isFile()) && !(QFileInfo::exists(fresh) && !QFile::remove(fresh)))
            copied = copyPagesInto(m_db, fresh, &copyError);
    }

    // A damaged file is not touched, and the backup of the last good check stays as it is.
    if (!checkIntegrity(result, overlap ? &integrity : nullptr)) {
        if (copied)
            QFile::remove(fresh);
        result.error = result.damaged ? result.message() : result.error;
        report(0, 0,
               result.damaged ? QStringLiteral("Baza podataka je oštećena")
                              : QStringLiteral("Provjera baze nije izvršena"));
        return result;
    }

    // The copy is the only other place the rows live while a table is rebuilt: without it, stop.
    QDir().mkpath(QFileInfo(backup).absolutePath());
    const QFileInfo old(backup);
    if (!copied && ((old.exists() && !old.isFile()) || (QFileInfo::exists(fresh) && !QFile::remove(fresh)))) {
        result.error = QStringLiteral("Sigurnosna kopija %1 ne može se zamijeniti.").arg(backup);
        report(0, 0, result.error);
        return result;
    }
    QString err = copyError;
    if (!copied && (overlap || !data::run(m_db, QStringLiteral("VACUUM INTO ?"), {fresh}, &err))) {
        QFile::remove(fresh);
        result.error = QStringLiteral("Sigurnosna kopija %1 nije napravljena: %2").arg(backup, err);
        report(0, 0, result.error);
        return result;
    }
    Paths::makePrivate(fresh);
    if (!data::run(m_db, QStringLiteral("ATTACH DATABASE ? AS ") + Backup, {fresh}, &err)) {
        QFile::remove(fresh);
        result.error = err;
        report(0, 0, result.error);
        return result;
    }

    bool hasSequence = false;
    try {
        hasSequence = scalar(m_db, QStringLiteral("SELECT count(*) FROM ") + Backup +
                                       QStringLiteral(".sqlite_master WHERE name = 'sqlite_sequence'"))
                          .toInt() > 0;
    } catch (const TarvelError&) {
    }

    int step = 0;
    for (const TableDef& t : schema()) {
        report(std::min(step, Maximum), Maximum, QStringLiteral("Pričekajte....provjera baze: ") + t.name);
        // A table already in this build's structure is left as it is: rebuilding it would only copy
        // every row to where it already stands. Its rows are still counted against the copy.
        bool same = false;
        try {
            same = matchesDefinition(m_db, t);
            if (same && rowCount(m_db, QStringLiteral("main"), t) != rowCount(m_db, Backup, t)) {
                result.stoppedAt = t.name;
                result.error = QStringLiteral("broj redaka razlikuje se od sigurnosne kopije");
                break;
            }
        } catch (const TarvelError& e) {
            result.stoppedAt = t.name;
            result.error = e.message();
            break;
        }
        if (same)
            result.unchanged << t.name;
        else if (!rebuildTable(t, hasSequence, result))
            break;
        ++step;
        report(std::min(step, Maximum), Maximum, QStringLiteral("Pričekajte....provjera baze: ") + t.name);
    }
    data::run(m_db, QStringLiteral("DETACH DATABASE ") + Backup);
    if (result.stoppedAt.isEmpty())
        makeUniqueIndexes(result);

    if (result.stoppedAt.isEmpty() && result.keptOld.isEmpty()) {
        // Only now does the new copy take the place of the last good check's copy, in one step: there
        // is no moment without a backup, and a failed rename leaves the old one.
        std::error_code failed;
        std::filesystem::rename(fresh.toStdU16String(), backup.toStdU16String(), failed);
        result.backupMade = !failed;
        if (failed)
            QFile::remove(fresh);
        TDM::writeStoredVersion(m_stamp);
        result.completed = true;
        report(Maximum, Maximum, QStringLiteral("Provjera baza završena"));
        report(0, 0, QStringLiteral("Provjera baza završena"));
    } else {
        QFile::remove(fresh);
        report(0, 0,
               result.stoppedAt.isEmpty() ? QStringLiteral("Provjera baza završena s greškama")
                                          : QStringLiteral("Provjera baze prekinuta: ") + result.stoppedAt);
    }
    return result;
}

bool CheckBaze::rebuildTable(const TableDef& t, bool hasSequence, CheckResult& result)
{
    QString err;
    const QString name = quoteIdentifier(t.name);
    if (!data::run(m_db, QStringLiteral("BEGIN IMMEDIATE"), {}, &err)) {
        result.stoppedAt = t.name;
        result.error = err;
        return false;
    }
    auto rollback = [&] { data::run(m_db, QStringLiteral("ROLLBACK")); };
    if (!data::run(m_db, QStringLiteral("DROP TABLE IF EXISTS main.") + name, {}, &err) ||
        !data::run(m_db, createStatement(t, QStringLiteral("main")), {}, &err)) {
        rollback();
        result.stoppedAt = t.name;
        result.error = err;
        return false;
    }
    bool copied = true;
    const QStringList old = backupColumns(m_db, t.name);
    if (!old.isEmpty()) {
        QStringList common, dropped;
        bool keyCopied = false;
        for (const QString& c : old) {
            if (const ColumnDef* cd = t.column(c)) {
                if (cd->generated()) // the store computes it again
                    continue;
                common << quoteIdentifier(cd->name);
                keyCopied = keyCopied || cd->type == ColType::Counter;
            } else {
                dropped << c;
            }
        }
        if (!dropped.isEmpty()) {
            copied = false;
            err = QStringLiteral("stupci %1 ne postoje u novoj strukturi")
                      .arg(dropped.join(QStringLiteral(", ")));
        } else {
            // A row keeps its row key: a workstation that has the table open, and every reference
            // to the row, still finds the same row afterwards.
            QString target = common.join(QLatin1Char(','));
            QString source = target;
            if (!keyCopied) {
                target.prepend(QStringLiteral("rowid,"));
                source.prepend(QStringLiteral("rowid,"));
            }
            copied = data::run(m_db,
                               QStringLiteral("INSERT INTO main.") + name + QLatin1Char('(') + target +
                                   QStringLiteral(") SELECT ") + source + QStringLiteral(" FROM ") + Backup +
                                   QLatin1Char('.') + name + QStringLiteral(" ORDER BY rowid"),
                               {}, &err);
            if (copied) {
                const qint64 before =
                    scalar(m_db, QStringLiteral("SELECT count(*) FROM ") + Backup + QLatin1Char('.') + name)
                        .toLongLong();
                const qint64 after =
                    scalar(m_db, QStringLiteral("SELECT count(*) FROM main.") + name).toLongLong();
                if (before != after) {
                    copied = false;
                    err = QStringLiteral("prepisano %1 od %2 redaka").arg(after).arg(before);
                }
            }
        }
    }
    // The counter goes on after the highest key it ever gave, not after the highest kept one: a
    // deleted invoice's number must not come back to meet ledger entries still pointing at it.
    if (copied && hasSequence && hasCounter(t)) {
        const QString oldSeq = QStringLiteral("(SELECT max(seq) FROM ") + Backup +
                               QStringLiteral(".sqlite_sequence WHERE name = ?)");
        copied =
            data::run(m_db,
                      QStringLiteral("UPDATE main.sqlite_sequence SET seq = ") + oldSeq +
                          QStringLiteral(" WHERE name = ? AND seq < ") + oldSeq,
                      {t.name, t.name, t.name}, &err) &&
            data::run(m_db,
                      QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT ?, ") + oldSeq +
                          QStringLiteral(" WHERE ") + oldSeq +
                          QStringLiteral(" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM main.sqlite_sequence "
                                         "WHERE name = ?)"),
                      {t.name, t.name, t.name, t.name}, &err);
    }
    for (const QString& sql : indexStatements(t))
        if (copied && !data::run(m_db, sql, {}, &err))
            copied = false;
    if (!copied) {
        rollback();
        result.keptOld << t.name;
        result.details << QStringLiteral("%1: %2").arg(t.name, err);
        return true;
    }
    if (!data::run(m_db, QStringLiteral("COMMIT"), {}, &err)) {
        rollback();
        result.stoppedAt = t.name;
        result.error = err;
        return false;
    }
    result.rebuilt << t.name;
    return true;
}

namespace {

// The table and its indexes on the server exactly as this build would create them: the same columns
// in the same order with the same types, and the same indexes by name.
bool matchesOnServer(QSqlDatabase& db, const TableDef& t)
{
    const Dialect& d = Dialect::postgresql();
    const QList<Dialect::StoredColumn> stored = d.columns(db, t.name);
    if (stored.size() != t.columns.size())
        return false;
    for (int i = 0; i < stored.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        if (stored[i].name != c.name || stored[i].generated != c.generated() ||
            (!c.generated() && stored[i].declared != sqlType(c)) ||
            stored[i].key != (c.type == ColType::Counter))
            return false;
    }
    QStringList indexes;
    QSqlQuery q =
        execSql(db,
                QStringLiteral("SELECT i.relname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                               "WHERE x.indrelid = to_regclass(?) AND NOT x.indisprimary AND NOT "
                               "x.indisunique"),
                {quoteIdentifier(t.name.toLower())});
    while (q.next())
        indexes << q.value(0).toString();
    q.finish();
    QStringList wanted;
    for (const IndexDef& i : t.indexes)
        if (!i.unique)
            wanted << i.name.toLower();
    indexes.sort();
    wanted.sort();
    return indexes == wanted;
}

// The row key a table keeps on the server: its counter, else the hidden rowid.
QString serverKey(const TableDef& t)
{
    for (const ColumnDef& c : t.columns)
        if (c.type == ColType::Counter)
            return c.name.toLower();
    return QStringLiteral("rowid");
}

} // namespace

CheckResult CheckBaze::runOnServer()
{
    // The server's DDL is transactional: the whole check is one transaction, so the structure and the
    // rows move together or not at all, and the copy it keeps is that of the same moment.
    CheckResult result;
    const Dialect& d = Dialect::postgresql();
    const QString backup = QStringLiteral("tarvel_backup");
    QString current;
    try {
        Transaction unit(m_db);
        for (const QString& sql : d.preparation())
            execSql(m_db, sql).finish();
        // The copy the server keeps of the last good check: a schema of its own in the same database.
        execSql(m_db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(backup)).finish();
        execSql(m_db, QStringLiteral("CREATE SCHEMA %1").arg(backup)).finish();
        const QStringList present = d.tables(m_db);
        for (const TableDef& t : schema())
            if (present.contains(t.name.toUpper()))
                execSql(m_db,
                        QStringLiteral("CREATE TABLE %1.%2 AS TABLE %2").arg(backup, quoteIdentifier(t.name)))
                    .finish();

        int step = 0;
        for (const TableDef& t : schema()) {
            report(std::min(step, Maximum), Maximum,
                   QStringLiteral("Pričekajte....provjera baze: ") + t.name);
            current = t.name;
            const QString name = quoteIdentifier(t.name);
            const QString copy = backup + QLatin1Char('.') + name;
            if (present.contains(t.name.toUpper()) && matchesOnServer(m_db, t)) {
                if (scalar(m_db, QStringLiteral("SELECT count(*) FROM ") + name).toLongLong() !=
                    scalar(m_db, QStringLiteral("SELECT count(*) FROM ") + copy).toLongLong()) {
                    result.stoppedAt = t.name;
                    result.error = QStringLiteral("broj redaka razlikuje se od sigurnosne kopije");
                    return result; // the unit rolls back
                }
                result.unchanged << t.name;
                ++step;
                continue;
            }
            Transaction table(m_db);
            const QString key = serverKey(t);
            qint64 lastKey = 0;
            QStringList common;
            if (present.contains(t.name.toUpper())) {
                // The counter goes on after the highest key it ever gave, not after the highest kept one.
                lastKey =
                    scalar(m_db,
                           QStringLiteral("SELECT pg_sequence_last_value(pg_get_serial_sequence(?, ?))"),
                           {quoteIdentifier(t.name.toLower()), key})
                        .toLongLong();
                QStringList dropped;
                for (const Dialect::StoredColumn& c : d.columns(m_db, t.name)) {
                    const ColumnDef* cd = t.column(c.name);
                    if (!cd)
                        dropped << c.name;
                    else if (!cd->generated())
                        common << quoteIdentifier(cd->name);
                }
                if (!dropped.isEmpty()) {
                    result.keptOld << t.name;
                    result.details << QStringLiteral("%1: stupci %2 ne postoje u novoj strukturi")
                                          .arg(t.name, dropped.join(QStringLiteral(", ")));
                    ++step;
                    continue; // `table` rolls back: nothing of it changed
                }
                const bool hadKey =
                    scalar(m_db,
                           QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                          "table_schema = ? AND table_name = ? AND column_name = ?"),
                           {backup, t.name.toLower(), key})
                        .toInt() > 0;
                if (hadKey && !common.contains(quoteIdentifier(key), Qt::CaseInsensitive))
                    common << key;
                execSql(m_db, QStringLiteral("DROP TABLE ") + name).finish();
            }
            execSql(m_db, d.createTable(t)).finish();
            if (!common.isEmpty()) {
                const QString cols = common.join(QLatin1Char(','));
                execSql(
                    m_db,
                    QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY 1").arg(name, cols, copy))
                    .finish();
                const qint64 before =
                    scalar(m_db, QStringLiteral("SELECT count(*) FROM ") + copy).toLongLong();
                const qint64 after =
                    scalar(m_db, QStringLiteral("SELECT count(*) FROM ") + name).toLongLong();
                if (before != after) {
                    result.keptOld << t.name;
                    result.details
                        << QStringLiteral("%1: prepisano %2 od %3 redaka").arg(t.name).arg(after).arg(before);
                    ++step;
                    continue;
                }
            }
            const qint64 highest = std::max(
                lastKey, scalar(m_db, QStringLiteral("SELECT COALESCE(max(%1), 0) FROM %2").arg(key, name))
                             .toLongLong());
            if (highest > 0)
                execSql(m_db, QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?)"),
                        {quoteIdentifier(t.name.toLower()), key, highest})
                    .finish();
            for (const QString& sql : indexStatements(t))
                execSql(m_db, sql).finish();
            table.commit();
            result.rebuilt << t.name;
            ++step;
            report(std::min(step, Maximum), Maximum,
                   QStringLiteral("Pričekajte....provjera baze: ") + t.name);
        }
        current.clear();
        makeUniqueIndexes(result);
        unit.commit();
    } catch (const TarvelError& e) {
        result.stoppedAt = current.isEmpty() ? QStringLiteral("-") : current;
        result.error = e.message();
        report(0, 0, QStringLiteral("Provjera baze prekinuta: ") + result.stoppedAt);
        return result;
    }
    result.backupMade = true;
    if (!result.keptOld.isEmpty()) {
        report(0, 0, QStringLiteral("Provjera baza završena s greškama"));
        return result;
    }
    TDM::writeStoredVersion(m_stamp);
    result.completed = true;
    report(Maximum, Maximum, QStringLiteral("Provjera baza završena"));
    report(0, 0, QStringLiteral("Provjera baza završena"));
    return result;
}

namespace {

// A unique index already in the file as this build makes it holds each value once: the store refuses
// a second one on every write, and the search for values held twice would only read that same index.
// (On the server the search runs every time; its index definitions are not kept as their text.)
bool standsAsBuilt(QSqlDatabase& db, const TableDef& t, const IndexDef& i)
{
    if (Dialect::of(db).postgres())
        return false;
    try {
        return scalar(db,
                      QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND "
                                     "name = ? AND tbl_name = ? AND sql = ?"),
                      {i.name, t.name, indexStatement(t, i, false)})
                   .toInt() > 0;
    } catch (const TarvelError&) {
        return false;
    }
}

} // namespace

void CheckBaze::makeUniqueIndexes(CheckResult& result)
{
    // A database brought over from elsewhere may already hold a number twice: it keeps working, the
    // check says which numbers, and new invoices still never take a number that exists (the store
    // looks under its lock).
    for (const TableDef& t : schema()) {
        for (const IndexDef& i : t.indexes) {
            if (!i.unique || standsAsBuilt(m_db, t, i))
                continue;
            const QString cols = [&] {
                QStringList c;
                for (const QString& n : i.columns)
                    c << quoteIdentifier(n);
                return c.join(QLatin1Char(','));
            }();
            QStringList twice;
            try {
                QSqlQuery q = execSql(
                    m_db, QStringLiteral("SELECT %1, count(*) FROM %2 %3 GROUP BY %1 "
                                         "HAVING count(*) > 1 ORDER BY %1 LIMIT 21")
                              .arg(cols, quoteIdentifier(t.name),
                                   i.where.isEmpty() ? QString() : QStringLiteral("WHERE ") + i.where));
                while (q.next())
                    twice
                        << QStringLiteral("%1 (%2 puta)").arg(q.value(0).toString()).arg(q.value(1).toInt());
                q.finish();
            } catch (const TarvelError& e) {
                result.notices << e.message();
                continue;
            }
            if (twice.isEmpty()) {
                QString err;
                if (!data::run(m_db, indexStatement(t, i), {}, &err))
                    result.notices << QStringLiteral("%1: %2").arg(i.name, err);
                continue;
            }
            data::run(m_db, QStringLiteral("DROP INDEX IF EXISTS ") + quoteIdentifier(i.name));
            if (twice.size() > 20)
                twice.last() = QStringLiteral("...");
            result.notices << QStringLiteral(
                                  "U tablici %1 isti broj ima više zapisa: %2. Novi računi ne dobivaju "
                                  "broj koji već postoji.")
                                  .arg(t.name, twice.join(QStringLiteral(", ")));
        }
    }
}

namespace {

bool copyDatabase(const QString& from, const QString& to)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    bool ok = sqlite3_open_v2(from.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_open_v2(to.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok && copyPages(src, dst);
    sqlite3_close_v2(src);
    sqlite3_close_v2(dst);
    return ok;
}

} // namespace

bool CompactAndRepair(const QString& file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return false;
    const QString target = file + QLatin1Char('x');
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;

    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tarvel_compact_%1").arg(++counter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            try {
                ok = scalar(db, QStringLiteral("PRAGMA quick_check")).toString() == QLatin1String("ok") &&
                     data::run(db, QStringLiteral("VACUUM INTO ?"), {target});
            } catch (const TarvelError&) {
                ok = false;
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // The compacted copy is written back through the store rather than renamed over the file: a
    // workstation that still has the file open keeps working on the same file, and one that is
    // reading or writing makes the copy fail (busy) instead of losing its work.
    if (ok)
        ok = copyDatabase(target, file);
    if (QFileInfo::exists(target))
        QFile::remove(target);
    return ok;
}

} // namespace tarvel::data
