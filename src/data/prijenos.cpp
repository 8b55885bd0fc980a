/*
 * Moves the contents of an SQLite database file into an empty PostgreSQL database. It opens both
 * through Connection and refuses a server that already has a schema table. It then holds a read
 * transaction on the file and counts its rows. Inside one server transaction it creates each
 * table, has Copy::table stream the rows in multi-row INSERTs, moves each counter past its highest
 * key and adds the indexes. Only when every count matches does it commit, end the file's read and
 * save the settings and password; any TarvelError becomes TransferResult::error.
 */
#include "data/prijenos.h"

#include "core/errors.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tajne.h"
#include "data/tdm.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace tarvel::data {

// The per-table counts follow on failure too, whenever any were gathered.
QString TransferResult::report() const
{
    QStringList lines;
    if (ok)
        lines << QStringLiteral("Baza podataka je prenesena na poslužitelj; program od sada radi s njim.");
    else
        lines << QStringLiteral("Prijenos baze na poslužitelj nije uspio: %1").arg(error)
              << QStringLiteral("Program i dalje radi s bazom na ovom računalu.");
    if (!counts.isEmpty()) {
        lines << QStringLiteral("Broj redaka (baza na računalu / poslužitelj):");
        for (const Count& c : counts)
            lines << QStringLiteral("%1: %2 / %3").arg(c.table).arg(c.source).arg(c.target);
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// A connection of its own, closed and removed when the scope ends.
class Connection
{
public:
    explicit Connection(const QString& driver)
    {
        // Shared by every Connection in the process, so the two connections of one transfer get
        // distinct names and never replace each other.
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("tarvel_transfer_%1").arg(++counter);
        m_db = QSqlDatabase::addDatabase(driver, m_name);
    }
    ~Connection()
    {
        if (m_db.isOpen())
            m_db.close();
        // The handle is dropped first, because Qt's removeDatabase warns while a QSqlDatabase of
        // that connection is still alive.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// A value of the file as the server's column takes it: an empty text in a column of numbers or dates
// is no value there.
QVariant serverValue(const ColumnDef& c, const QVariant& v)
{
    // Only blank text in a non-text column becomes NULL: "  " in a DOUBLE or DATE column reaches
    // the server as NULL, while in TEXT or MEMO it stays.
    if (c.type != ColType::Text && c.type != ColType::Memo && v.typeId() == QMetaType::QString &&
        v.toString().trimmed().isEmpty())
        return QVariant();
    return v;
}

struct Copy
{
    QSqlDatabase& source;
    QSqlDatabase& target;
    const TransferProgress& progress;
    // done runs across all tables. The caller sets total to the sum of the file's counts before
    // the first table, so progress sees one figure for the whole transfer.
    qint64 done = 0;
    qint64 total = 0;

    // Copies the rows of `t` with their row key; returns the highest key copied.
    void table(const TableDef& t)
    {
        const Dialect& server = Dialect::postgresql();
        QList<const ColumnDef*> cols;
        QStringList names;
        QStringList stored;
        // The columns come from the file as it really is and are matched to the schema regardless
        // of case. The SELECT uses the file's spelling and the INSERT the schema's.
        for (const Dialect::StoredColumn& s : Dialect::sqlite().columns(source, t.name)) {
            const ColumnDef* c = t.column(s.name);
            if (!c)
                throw TarvelError(
                    ErrorKind::Other,
                    QStringLiteral("tablica %1 ima stupac %2 koji ova verzija programa ne poznaje; "
                                   "pokrenite najprije \"Provjera baze podataka\"")
                        .arg(t.name, s.name));
            if (c->generated()) // the server computes it
                continue;
            cols << c;
            names << quoteIdentifier(c->name);
            stored << quoteIdentifier(s.name);
        }
        // A table without a counter keeps SQLite's rowid as its hidden key on the server.
        bool hasCounter = false;
        for (const ColumnDef* c : cols)
            hasCounter = hasCounter || c->type == ColType::Counter;
        QString select = QStringLiteral("SELECT ") + stored.join(QLatin1Char(','));
        // The rowid is selected last and its server column appended to names, so it lines up with
        // r[cols.size()] below.
        if (!hasCounter) {
            select += QStringLiteral(", rowid");
            names << server.rowKey(&t);
        }
        select += QStringLiteral(" FROM ") + quoteIdentifier(t.name) + QStringLiteral(" ORDER BY rowid");

        // Many rows a statement: the server answers each statement over the network.
        const int width = int(names.size());
        // With 13 columns, 30000/13 is 2307, so the cap of 500 rows applies. With 100 columns it
        // is 300 rows. A width above 30000 still gives 1.
        const int perStatement = std::max(1, std::min(500, 30000 / width));
        auto insertSql = [&](int rows) {
            QString row = QStringLiteral("(") +
                          QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
            return QStringLiteral("INSERT INTO ") + quoteIdentifier(t.name) + QStringLiteral(" (") +
                   names.join(QLatin1Char(',')) + QStringLiteral(") VALUES ") +
                   QStringList(rows, row).join(QLatin1Char(','));
        };
        QSqlQuery full = prepareSql(target, insertSql(perStatement));
        QVariantList pending;
        int rows = 0;
        auto flush = [&](QSqlQuery& q) {
            for (int i = 0; i < pending.size(); ++i)
                q.bindValue(i, pending[i]);
            if (!q.exec())
                raiseStoreError(q.lastError(), t.name);
            // done advances only after the server accepted the batch, and the reset makes the next
            // batch bind from position 0.
            done += rows;
            pending.clear();
            rows = 0;
            if (progress)
                progress(done, total, t.name);
        };
        forEachRow(source, select, {}, [&](const QVector<QVariant>& r) {
            for (int i = 0; i < cols.size(); ++i)
                pending << serverValue(*cols[i], r[i]);
            if (!hasCounter)
                pending << r[cols.size()];
            if (++rows == perStatement)
                flush(full);
        });
        // The loop can end mid-batch: 1203 rows at 500 per statement flush twice, leaving 203 for
        // a statement sized to exactly 203 rows.
        full.finish();
        if (rows > 0) {
            QSqlQuery rest = prepareSql(target, insertSql(rows));
            flush(rest);
        }
    }
};

} // namespace

TransferResult prenesiNaPosluzitelj(const QString& file, const StoreSettings& target,
                                    const std::optional<QString>& password, const TransferProgress& progress)
{
    TransferResult result;
    // Missing or invalid settings fail before either database is opened. The settings' own reason
    // wins over the generic message.
    if (!target.server() || !target.invalidReason().isEmpty()) {
        result.error = target.invalidReason().isEmpty() ? QStringLiteral("poslužitelj nije zadan")
                                                        : target.invalidReason();
        return result;
    }
    Connection from(Dialect::sqlite().driverName());
    from.db().setDatabaseName(file);
    // A lock held by another workstation is waited on for up to 5000 ms rather than failing at
    // once.
    from.db().setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!from.db().open()) {
        result.error =
            QStringLiteral("baza %1 se ne može otvoriti: %2").arg(file, from.db().lastError().text());
        return result;
    }
    Connection to(Dialect::postgresql().driverName());
    to.db().setHostName(target.host);
    to.db().setPort(target.port);
    to.db().setDatabaseName(target.database);
    to.db().setUserName(target.user);
    if (password)
        to.db().setPassword(*password);
    to.db().setConnectOptions(QStringLiteral("connect_timeout=10;application_name=tarvelstat"));
    if (!to.db().open()) {
        result.error = QStringLiteral("poslužitelj %1 nije dostupan: %2")
                           .arg(target.serverName(), to.db().lastError().text().trimmed());
        return result;
    }

    QSqlDatabase& source = from.db();
    QSqlDatabase& server = to.db();
    const Dialect& pg = Dialect::postgresql();
    try {
        execSql(server, QStringLiteral("SET client_min_messages = warning")).finish();
        const QStringList there = pg.tables(server);
        // Compared in upper case; a single schema table already present aborts before anything is
        // created.
        for (const TableDef& t : schema())
            if (there.contains(t.name.toUpper()))
                throw TarvelError(ErrorKind::Other,
                                  QStringLiteral("baza %1 na poslužitelju nije prazna (ima tablicu %2)")
                                      .arg(target.database, t.name));
        // The file stays as it is while it is read: other workstations wait with their writes.
        execSql(source, QStringLiteral("BEGIN")).finish();
        const QStringList present = Dialect::sqlite().tables(source);
        Copy copy{source, server, progress};
        for (const TableDef& t : schema()) {
            TransferResult::Count c;
            c.table = t.name;
            // A table absent from the file counts as 0 rows and is still created, empty, on the
            // server.
            if (present.contains(t.name.toUpper()))
                c.source = scalar(source, QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(t.name))
                               .toLongLong();
            copy.total += c.source;
            result.counts << c;
        }
        // Without sqlite_sequence only the server's copied maximum decides each counter.
        const bool hasSequence =
            scalar(source,
                   QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"))
                .toInt() > 0;

        Transaction unit(server);
        for (const QString& sql : pg.preparation())
            execSql(server, sql).finish();
        for (int i = 0; i < schema().size(); ++i) {
            const TableDef& t = schema()[i];
            execSql(server, pg.createTable(t)).finish();
            if (present.contains(t.name.toUpper()))
                copy.table(t);
            // The counter goes on after the highest key the file's counter ever gave.
            const QString key = pg.rowKey(&t);
            qint64 highest =
                scalar(
                    server,
                    QStringLiteral("SELECT COALESCE(max(%1), 0) FROM %2").arg(key, quoteIdentifier(t.name)))
                    .toLongLong();
            // The larger value wins. If the highest row kept has key 40 but seq is 57, the counter
            // is set to 57 and the next row gets 58, so no key handed out before is reused.
            if (hasSequence)
                highest = std::max(highest, scalar(source,
                                                   QStringLiteral("SELECT max(seq) FROM sqlite_sequence "
                                                                  "WHERE name = ? COLLATE NOCASE"),
                                                   {t.name})
                                                .toLongLong());
            if (highest > 0)
                execSql(
                    server, QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?)"),
                    {quoteIdentifier(t.name.toLower()), pg.statement(key).remove(QLatin1Char('"')), highest})
                    .finish();
            for (const QString& sql : indexStatements(t))
                execSql(server, sql).finish();
            for (const IndexDef& index : t.indexes) {
                if (!index.unique)
                    continue;
                // A number the file holds twice leaves the index out; the check on the server says which.
                Transaction attempt(server);
                try {
                    execSql(server, indexStatement(t, index)).finish();
                    // A failing unique index is swallowed, so the table stays without it and the
                    // copy goes on.
                    attempt.commit();
                } catch (const TarvelError&) {
                }
            }
            result.counts[i].target =
                scalar(server, QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(t.name))
                    .toLongLong();
        }
        // One mismatch throws before unit.commit(), so the server transaction is never committed.
        for (const TransferResult::Count& c : result.counts)
            if (c.source != c.target)
                throw TarvelError(ErrorKind::Other,
                                  QStringLiteral("u tablici %1 prepisano je %2 od %3 redaka")
                                      .arg(c.table)
                                      .arg(c.target)
                                      .arg(c.source));
        unit.commit();
        // The file's read transaction ends only after the server commit, so no write reaches the
        // file between its count and the switch.
        execSql(source, QStringLiteral("ROLLBACK")).finish();
        // The new tables' statistics and visibility at once, not when the server's own vacuum comes
        // round: until then a count or a list of keys reads whole tables instead of their indexes.
        try {
            // PostgreSQL runs VACUUM only outside a transaction block, so it comes after the
            // commit.
            execSql(server, QStringLiteral("VACUUM (ANALYZE)")).finish();
        } catch (const TarvelError&) {
            // everything is stored; the server's own vacuum does it later
        }
    } catch (const TarvelError& e) {
        // Skipped when the failure came before BEGIN.
        if (inTransaction(source))
            execSql(source, QStringLiteral("ROLLBACK")).finish();
        result.error = e.message();
        return result;
    }
    // Only now does this program folder work on the server.
    target.write();
    // Reached only on success; an empty password is not stored.
    if (password && !password->isEmpty())
        spremiLozinkuPosluzitelja(target.secretEntry(), *password);
    result.ok = true;
    return result;
}

} // namespace tarvel::data
