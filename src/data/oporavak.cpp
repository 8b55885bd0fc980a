/*
 * Recovers a damaged SQLite file into a new one and puts it in the old file's place.
 * recoverDatabase first pipes the sqlite3 shell's ".recover" into a second shell; when that fails
 * it falls back to copyReadableRows, which makes the schema again and copies reachable rows by
 * rowid through copyRun. The new file must pass a full integrity check before anything is moved;
 * row counts from countRows, taken before and after, go into RecoveryResult, and report() renders
 * them. The damaged file and its journal are renamed aside with a timestamp before the new file
 * takes the name. g_shell, set by setSqliteShell, overrides the shell search.
 */
#include "data/oporavak.h"

#include "core/errors.h"
#include "core/paths.h"
#include "data/checkbaze.h"
#include "data/schema.h"
#include "data/store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <atomic>
#include <limits>
#include <sqlite3.h>

namespace tarvel::data {

namespace {

// Set by setSqliteShell; while empty, sqliteShell searches.
QString g_shell;

// Row counts of the schema's tables on a connection of its own; -1 where the file cannot tell.
QList<qint64> countRows(const QString& file, qint64* lostAndFound = nullptr)
{
    // A new connection name per call, so calls do not share or clash over a Qt connection.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tarvel_count_%1").arg(++counter);
    QList<qint64> counts;
    {
        // Opened read-only, so counting never writes to the damaged file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        const bool open = db.open();
        for (const TableDef& t : schema()) {
            // -1 stays when the file does not open or the count raises, and counts stay in schema
            // order so recoverDatabase pairs them by position.
            qint64 n = -1;
            if (open) {
                try {
                    n = scalar(db, QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(t.name))
                            .toLongLong();
                } catch (const TarvelError&) {
                }
            }
            counts << n;
        }
        // The lost_and_found rows are added to what *lostAndFound already holds.
        if (open && lostAndFound) {
            try {
                // The recovery's table for rows whose table it could not tell.
                for (const QVector<QVariant>& table :
                     readRows(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                 "name LIKE 'lost_and_found%'")))
                    *lostAndFound += scalar(db, QStringLiteral("SELECT count(*) FROM ") +
                                                    quoteIdentifier(table.value(0).toString()))
                                         .toLongLong();
            } catch (const TarvelError&) {
            }
        }
        // The connection is closed and its handle leaves scope before removeDatabase, which Qt
        // needs in order to release the name.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return counts;
}

// Owns a raw sqlite3 handle. On a failed open it keeps the message and leaves h null; closing a
// null handle is harmless.
class Handle
{
public:
    Handle(const QString& file, int flags)
    {
        // A failed open can still allocate a handle, hence the message first and then the close.
        if (sqlite3_open_v2(file.toUtf8().constData(), &h, flags, nullptr) != SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_close_v2(h);
            h = nullptr;
        }
    }
    ~Handle() { sqlite3_close_v2(h); }
    sqlite3* h = nullptr;
    QString error;
};

// Runs a whole SQL text; on failure *error gets the library's message, or the handle's when there
// is none.
bool exec(sqlite3* h, const QString& sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = QString::fromUtf8(message ? message : sqlite3_errmsg(h));
    sqlite3_free(message);
    return false;
}

// Copies the rows of one table from rowid `from` upwards (or downwards from the end), each under its
// row key, until the table ends or a damaged page stops the reading. Returns the last rowid copied.
qint64 copyRun(sqlite3* src, sqlite3* dst, const QString& table, qint64 from, bool downwards, qint64 stopAt)
{
    const QString q = quoteIdentifier(table);
    // The stored columns only: a column the store computes (a folded copy for an index) is not written.
    QStringList stored;
    {
        sqlite3_stmt* info = nullptr;
        const QByteArray infoSql =
            QByteArrayLiteral("SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0");
        if (sqlite3_prepare_v2(src, infoSql.constData(), -1, &info, nullptr) == SQLITE_OK) {
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(info, 1, name.constData(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(info) == SQLITE_ROW)
                stored << quoteIdentifier(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 0))));
        }
        sqlite3_finalize(info);
    }
    // When the column list cannot be read, every column is selected.
    const QString cols = stored.isEmpty() ? QStringLiteral("*") : stored.join(QLatin1Char(','));
    // Both queries bind the lower bound: the upward run takes `from`, the downward one `stopAt`.
    const QString select =
        downwards
            ? QStringLiteral("SELECT rowid, %2 FROM %1 WHERE rowid > ? ORDER BY rowid DESC").arg(q, cols)
            : QStringLiteral("SELECT rowid, %2 FROM %1 WHERE rowid > ? ORDER BY rowid").arg(q, cols);
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    // A table with no readable row returns `from` unchanged.
    qint64 last = from;
    const QByteArray readSql = select.toUtf8();
    if (sqlite3_prepare_v2(src, readSql.constData(), -1, &read, nullptr) != SQLITE_OK)
        return last;
    sqlite3_bind_int64(read, 1, downwards ? stopAt : from);
    // A damaged page makes the step return an error, which ends the run with `last` at the last
    // row copied.
    while (sqlite3_step(read) == SQLITE_ROW) {
        const int n = sqlite3_column_count(read);
        // The insert is prepared on the first row because its column names come from the read
        // statement.
        if (!write) {
            // The target's column list in order, the row key first.
            QString sql = QStringLiteral("INSERT OR IGNORE INTO %1 (rowid").arg(q);
            for (int i = 1; i < n; ++i)
                sql += QLatin1Char(',') + quoteIdentifier(QString::fromUtf8(sqlite3_column_name(read, i)));
            QStringList m;
            for (int i = 0; i < n; ++i)
                m << QStringLiteral("?");
            sql += QStringLiteral(") VALUES (") + m.join(QLatin1Char(',')) + QLatin1Char(')');
            const QByteArray w = sql.toUtf8();
            if (sqlite3_prepare_v2(dst, w.constData(), -1, &write, nullptr) != SQLITE_OK)
                break;
        }
        const qint64 rowid = sqlite3_column_int64(read, 0);
        // The downward run stops where the upward one ended.
        if (downwards && rowid <= stopAt)
            break;
        for (int i = 0; i < n; ++i)
            sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
        // The insert's result is not checked: a row that cannot be written is passed over.
        sqlite3_step(write);
        sqlite3_reset(write);
        last = rowid;
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    return last;
}

// The library's own recovery: the damaged file's tables and indexes made again in a new file, and
// every row that can still be reached copied under its row key; past a damaged page the reading goes
// on from the table's end backwards.
bool copyReadableRows(const QString& file, const QString& target, QString* error)
{
    Handle src(file, SQLITE_OPEN_READONLY);
    Handle dst(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!src.h || !dst.h) {
        *error = src.h ? dst.error : src.error;
        return false;
    }
    // Set on the source connection before its schema is read; the result is not checked.
    sqlite3_exec(src.h, "PRAGMA writable_schema = on", nullptr, nullptr, nullptr);
    QList<std::pair<QString, QString>> tables; // name, sql
    QStringList later;                         // indexes, views, triggers
    sqlite3_stmt* st = nullptr;
    // Entries without SQL text, such as automatic indexes, are left out.
    if (sqlite3_prepare_v2(src.h, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL", -1, &st,
                           nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(src.h));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        // The library's own tables are not made again; the target makes sqlite_sequence itself
        // when a table uses AUTOINCREMENT.
        if (name.startsWith(QLatin1String("sqlite_")))
            continue;
        if (type == QLatin1String("table"))
            tables << std::make_pair(name, sql);
        else
            later << sql;
    }
    sqlite3_finalize(st);
    // A read error in the middle of the schema is accepted once at least one table was read.
    if (rc != SQLITE_DONE && tables.isEmpty()) {
        *error = QString::fromUtf8(sqlite3_errmsg(src.h));
        return false;
    }
    // Everything goes into the target in one transaction; an early return closes the handle with
    // it uncommitted.
    if (!exec(dst.h, QStringLiteral("BEGIN"), error))
        return false;
    for (const auto& [name, sql] : tables) {
        if (!exec(dst.h, sql, error))
            return false;
        // Rows 1 to 100 with a damaged page over 40 to 50: the upward run copies 1 to 39 and
        // returns 39, the downward run copies 100 down to 51 and stops at the damage, and 40 to 50
        // are lost.
        const qint64 last = copyRun(src.h, dst.h, name, std::numeric_limits<qint64>::min(), false, 0);
        copyRun(src.h, dst.h, name, 0, true, last);
    }
    // The counters go on after the highest key they ever gave.
    sqlite3_stmt* seq = nullptr;
    // Each counter is raised to the source's value when it is lower, or inserted when missing;
    // without sqlite_sequence in the target the statements do not prepare and nothing is copied.
    if (sqlite3_prepare_v2(src.h, "SELECT name, seq FROM sqlite_sequence", -1, &seq, nullptr) == SQLITE_OK) {
        while (sqlite3_step(seq) == SQLITE_ROW) {
            for (const char* sql : {"UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1",
                                    "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS "
                                    "(SELECT 1 FROM sqlite_sequence WHERE name = ?1)"}) {
                sqlite3_stmt* put = nullptr;
                if (sqlite3_prepare_v2(dst.h, sql, -1, &put, nullptr) == SQLITE_OK) {
                    sqlite3_bind_value(put, 1, sqlite3_column_value(seq, 0));
                    sqlite3_bind_value(put, 2, sqlite3_column_value(seq, 1));
                    sqlite3_step(put);
                }
                sqlite3_finalize(put);
            }
        }
    }
    sqlite3_finalize(seq);
    for (const QString& sql : later)
        exec(dst.h, sql, error); // an index that cannot be made again costs speed, not rows
    // An index error is cleared so that only the commit decides the result.
    error->clear();
    return exec(dst.h, QStringLiteral("COMMIT"), error);
}

} // namespace

QString sqliteShell()
{
    // The path given first, then sqlite3 in the program folder, then the search path.
    if (!g_shell.isEmpty())
        return g_shell;
    const QString beside =
        QStandardPaths::findExecutable(QStringLiteral("sqlite3"), {Paths::programFolder()});
    return beside.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("sqlite3")) : beside;
}

void setSqliteShell(const QString& path)
{
    g_shell = path;
}

// On failure only the reason and that the file is unchanged. Otherwise the method, the damaged
// copy's path, and per table the counts before and after, "nečitljivo" for -1, with the shortfall
// when fewer rows came back.
QString RecoveryResult::report() const
{
    QStringList lines;
    if (!ok) {
        lines << QStringLiteral("Oporavak baze podataka nije uspio: %1").arg(error)
              << QStringLiteral("Baza podataka je ostala kakva je bila.");
        return lines.join(QLatin1Char('\n'));
    }
    lines << QStringLiteral("Oporavak baze podataka završen (%1).").arg(method)
          << QStringLiteral("Oštećena baza je sačuvana kao %1.").arg(QDir::toNativeSeparators(damagedCopy))
          << QStringLiteral("Broj redaka (oštećena baza / oporavljena baza):");
    auto text = [](qint64 n) { return n < 0 ? QStringLiteral("nečitljivo") : QString::number(n); };
    for (const Count& c : counts)
        lines << QStringLiteral("%1: %2 / %3%4")
                     .arg(c.table, text(c.before), text(c.after),
                          c.before >= 0 && c.after >= 0 && c.after < c.before
                              ? QStringLiteral("  (nedostaje %1)").arg(c.before - c.after)
                              : QString());
    if (lostAndFound > 0)
        lines << QStringLiteral("Redaka kojima se ne zna tablica (tablica lost_and_found): %1")
                     .arg(lostAndFound);
    return lines.join(QLatin1Char('\n'));
}

RecoveryResult recoverDatabase(const QString& file)
{
    RecoveryResult r;
    const QString shell = sqliteShell();
    // A missing file fails before any file is made.
    if (!QFileInfo(file).isFile()) {
        r.error = QStringLiteral("datoteka %1 ne postoji.").arg(QDir::toNativeSeparators(file));
        return r;
    }
    // The target lies beside the file; one left by an earlier run is removed so none of it mixes
    // in.
    const QString target = file + QStringLiteral(".oporavak");
    QFile::remove(target);
    // Counted before the shells run, from the damaged file as it is.
    const QList<qint64> before = countRows(file);

    // sqlite3 damaged ".recover" | sqlite3 new: the second reads the SQL text the first writes.
    // A sqlite3 built without the page reader that ".recover" needs (Debian's) fails at once and
    // writes nothing; the library then copies every row it can still reach.
    QFile::remove(target);
    QProcess dump, load;
    dump.setProgram(shell);
    dump.setArguments({file, QStringLiteral(".recover")});
    load.setProgram(shell);
    // -bail makes the loading shell stop at its first error with a nonzero exit.
    load.setArguments({QStringLiteral("-bail"), target});
    // The dump's output is the load's input; the load starts first so the pipe has a reader.
    dump.setStandardOutputProcess(&load);
    load.setProcessChannelMode(QProcess::MergedChannels);
    load.start();
    dump.start();
    const bool finished = dump.waitForFinished(-1) && load.waitForFinished(-1);
    // Success needs both shells to exit normally with code 0 and the dump to write nothing to its
    // error output.
    const bool recovered = finished && dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0 &&
                           dump.readAllStandardError().trimmed().isEmpty() &&
                           load.exitStatus() == QProcess::NormalExit && load.exitCode() == 0;
    if (recovered) {
        r.method = QStringLiteral("sqlite3 .recover");
    } else {
        // Whatever the shells wrote is discarded before the copy of readable rows.
        QFile::remove(target);
        if (!copyReadableRows(file, target, &r.error)) {
            QFile::remove(target);
            return r;
        }
        r.method = QStringLiteral("prijepis čitljivih redaka");
    }
    Paths::makePrivate(target);
    // A target failing the full check is removed, and the damaged file is reported on its first
    // problem and left in place.
    const QStringList problems = integrityProblems(target, CheckDepth::Full);
    if (!problems.isEmpty()) {
        r.error = QStringLiteral("oporavljena baza nije ispravna: ") + problems.first();
        QFile::remove(target);
        return r;
    }
    const QList<qint64> after = countRows(target, &r.lostAndFound);

    const QFileInfo info(file);
    // Same folder: the base name, "-ostecena-", the local time as yyyyMMdd-HHmmss, then the old
    // suffix.
    r.damagedCopy = info.absolutePath() + QStringLiteral("/") + info.completeBaseName() +
                    QStringLiteral("-ostecena-") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                    QLatin1Char('.') + info.suffix();
    // If the damaged file cannot move, the target is removed and nothing has changed.
    if (!QFile::rename(file, r.damagedCopy)) {
        r.error = QStringLiteral("oštećena baza se ne može premjestiti u %1.")
                      .arg(QDir::toNativeSeparators(r.damagedCopy));
        QFile::remove(target);
        return r;
    }
    // A journal left beside the damaged file belongs to it, never to the new one.
    const QString journal = file + QStringLiteral("-journal");
    // The journal's rename is not checked.
    if (QFileInfo::exists(journal))
        QFile::rename(journal, r.damagedCopy + QStringLiteral("-journal"));
    // When the new file cannot take the name, the damaged file is moved back; the target stays
    // under its ".oporavak" name.
    if (!QFile::rename(target, file)) {
        QFile::rename(r.damagedCopy, file);
        r.error = QStringLiteral("oporavljena baza se ne može staviti na mjesto %1.")
                      .arg(QDir::toNativeSeparators(file));
        return r;
    }
    int i = 0;
    for (const TableDef& t : schema()) {
        // Counts are paired by schema position; a missing entry reads as -1.
        r.counts << RecoveryResult::Count{t.name, before.value(i, -1), after.value(i, -1)};
        ++i;
    }
    r.ok = true;
    return r;
}

} // namespace tarvel::data
