/*
 * Gives one store table as a navigable, editable cursor. open reads the table's columns from the
 * store and builds an ORDER BY from the sort text, then reads the ordered list of row keys that
 * match the filter. Rows are fetched by key in 64-row blocks, which a small least-recently-used
 * cache holds by row number. Lists of 50,000 or more rows in the key's order leave their keys
 * unread and read windows of them when wanted. Changes pass through a buffer of store values: edit
 * or append fill it, setValue converts values and marks their columns, and post writes only the
 * marked columns and drops the cache.
 */
#include "data/tableobject.h"

#include "core/errors.h"
#include "core/format.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

namespace tarvel::data {

namespace {

// Row r lies in block r / 64; for example, row 130 is in block 2, which holds rows 128..191.
constexpr int BlockSize = 64;
// At most 16 blocks (1,024 rows) stay cached. Loading another block drops the one used least
// recently.
constexpr int MaxBlocks = 16;
// In the key's order a long list reads its keys a window at a time: both ends first (the screens open
// on the first or the last row), the rest when a row there is wanted.
constexpr int KeyWindow = 512;
// Below this count every key is read in one query, even in the key's order.
constexpr int WindowedFrom = 50000;

// A column as the store declares it: the type is derived from the declared type, and a text column
// with a declared width keeps that width, which post enforces.
struct Col
{
    QString name;
    ColType type = ColType::Text;
    int width = 0;
};

// The checks run in this order, so any declaration containing INT is an integer. Examples:
// "VARCHAR(40)" gives Text with width 40, "TEXT" gives Memo with width 0, an INTEGER key gives
// Counter, "DATETIME" gives Date, and an empty or unknown declaration gives Memo.
ColType typeFromDeclared(const QString& declared, bool pk, int* width)
{
    const QString t = declared.toUpper();
    *width = 0;
    if (t.contains(QLatin1String("INT")))
        return pk ? ColType::Counter : ColType::Integer;
    // Takes the number inside the first parenthesis, spaces allowed, e.g. "( 40 )" gives 40.
    static const QRegularExpression widthRe(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("CLOB"))) {
        const auto m = widthRe.match(t);
        if (m.hasMatch()) {
            *width = m.captured(1).toInt();
            return ColType::Text;
        }
        return ColType::Memo;
    }
    if (t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("REAL")) ||
        t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("NUMERIC")) ||
        t.contains(QLatin1String("DECIMAL")))
        return ColType::Double;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return ColType::Date;
    return ColType::Memo;
}

// Prints up to 15 significant digits with a decimal comma, e.g. 1234.5 gives "1234,5". Very large
// or small values can come out in exponent form.
QString plainNumber(double v)
{
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// A stored date: "yyyy-MM-dd" gives a QDate, with a time part a QDateTime.
QVariant dateFromStore(const QVariant& raw)
{
    // Only the first 19 characters count, so fractions of a second and any zone are dropped. Text
    // that fits neither form comes back as the trimmed text.
    const QString s = raw.toString().trimmed();
    if (s.size() >= 19) {
        QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (dt.isValid())
            return dt;
    }
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return d;
    return s;
}

// Null or invalid store values give an invalid QVariant for every column type. Other values are
// converted to the type the column maps to.
QVariant fromStore(const Col& c, const QVariant& raw)
{
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    switch (c.type) {
    case ColType::Text:
    case ColType::Memo:
        return raw.toString();
    case ColType::Double:
        return raw.toDouble();
    case ColType::Integer:
    case ColType::Counter:
        return raw.toLongLong();
    case ColType::Date:
        return dateFromStore(raw);
    }
    return raw;
}

} // namespace

// Holds all of a table object's state. The key list, the block cache and the unread count are
// mutable because reading rows fills them from const methods.
struct TableObject::Private
{
    QSqlDatabase* db = nullptr;
    QString table;
    bool active = false;
    Filter filter;
    QString sort;
    QString orderBy; // built from `sort` on open
    QList<LookupDef> lookups;
    QHash<QString, QString> formats; // upper-case column -> mask
    QList<Col> cols;
    // Field positions run in this order: table columns first, then lookups.
    QHash<QString, int> index;            // upper-case name -> position (lookups after the columns)
    QHash<QString, QString> foldedCopies; // upper-case name -> the indexed column the store keeps as its fold
    QString key = QStringLiteral("rowid"); // the store's row key (Dialect::rowKey)

    // The row order. In a windowed reading a key not read yet is Unread, and a row that was gone when
    // its window was read is -1 (it reads empty).
    static constexpr qint64 Unread = std::numeric_limits<qint64>::min();
    // Row number to store key. Every navigation and block read goes through this list.
    mutable QVector<qint64> keys;
    // A count of zero means every key is known, so position and ensureKeys take their quick paths.
    mutable int unread = 0; // how many
    SqlCondition keyWhere;  // the filter of the reading the keys come from
    // -1 when there is no current row. bof and eof are the flags that navigation sets.
    int cur = -1;
    bool bof = true;
    bool eof = true;

    State state = State::Inactive;
    // Indexed like cols. Lookups have no place here; currentValue recomputes them.
    QVector<QVariant> buffer; // store values of the table columns
    // Only the columns flagged here go into post's INSERT or UPDATE.
    QVector<bool> changed;

    // Block number to that block's rows, each row holding fieldCount values in field order. lru
    // holds block numbers, oldest first.
    mutable QHash<int, QVector<QVector<QVariant>>> blocks;
    mutable QList<int> lru;

    int fieldCount() const { return int(cols.size() + lookups.size()); }

    [[noreturn]] void fail(const QString& text) const { throw TarvelError(ErrorKind::Other, text); }

    void requireActive() const
    {
        if (!active)
            fail(QStringLiteral("Tablica %1 nije otvorena.").arg(table));
    }

    // Case-insensitive. It raises for an unknown name, where columnExpr returns an empty string
    // instead.
    int fieldIndex(const QString& column) const
    {
        const int i = index.value(column.toUpper(), -1);
        if (i < 0)
            fail(QStringLiteral("Polje %1 ne postoji u tablici %2.").arg(column, table));
        return i;
    }

    // A correlated subquery on the alias t. When the target key repeats, LIMIT 1 takes one row;
    // with no match the field is null.
    QString lookupExpr(const LookupDef& l) const
    {
        // An empty key names no party, even where a row with an empty key exists.
        return QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = t.%4 AND t.%4 <> '' LIMIT 1)")
            .arg(quoteIdentifier(l.resultColumn), quoteIdentifier(l.targetTable),
                 quoteIdentifier(l.targetKey), quoteIdentifier(l.keyColumn));
    }

    // Filters and sorts can name a table column or a lookup alike. An unknown name gives an empty
    // string, which filterToSql and buildOrderBy raise on.
    QString columnExpr(const QString& name) const
    {
        const int i = index.value(name.toUpper(), -1);
        if (i < 0)
            return QString();
        if (i < cols.size())
            return QStringLiteral("t.") + quoteIdentifier(cols[i].name);
        return lookupExpr(lookups[i - cols.size()]);
    }

    QString from() const
    {
        return QStringLiteral(" FROM ") + quoteIdentifier(table) + QStringLiteral(" AS t");
    }

    // Generated columns stay out of cols, so they are never read, shown or written; they only
    // serve as folded copies for prefix searches. If several columns are counters, the last one
    // names the row key. When the store reports no other column, the table counts as missing.
    void readColumns()
    {
        const Dialect& dialect = Dialect::of(*db);
        QList<Col> read;
        QStringList generated;
        for (const Dialect::StoredColumn& s : dialect.columns(*db, table)) {
            if (s.generated) {
                generated << s.name;
                continue;
            }
            Col c;
            c.name = s.name;
            c.type = typeFromDeclared(s.declared, s.key, &c.width);
            read << c;
        }
        if (read.isEmpty())
            fail(QStringLiteral("Tablica %1 ne postoji u bazi podataka.").arg(table));
        cols = read;
        rebuildIndex();
        QString counter;
        for (const Col& c : cols)
            if (c.type == ColType::Counter)
                counter = c.name;
        key = dialect.rowKey(counter);
        foldedCopies.clear();
        // foldedCopies maps a column that is folded to the generated column holding its fold. It
        // gets an entry only where both the definition and the store have that column.
        if (const TableDef* def = tableDef(table)) {
            // Only where the file already has it: a file not yet checked by this build still searches.
            for (const QString& g : generated)
                for (const ColumnDef& c : def->columns)
                    if (c.generated() && c.name.compare(g, Qt::CaseInsensitive) == 0)
                        foldedCopies.insert(c.foldOf.toUpper(), c.name);
        }
    }

    // A lookup position counts as text.
    bool isText(int i) const
    {
        return i >= cols.size() || cols[i].type == ColType::Text || cols[i].type == ColType::Memo;
    }

    // What a prefix search compares byte by byte: the text, or its fold (the indexed copy where the
    // store keeps one).
    QString prefixKey(const QString& name, bool folded) const
    {
        // Empty for an unknown or non-text field, so filterToSql compares the column's text
        // instead.
        const int i = index.value(name.toUpper(), -1);
        if (i < 0 || !isText(i))
            return QString();
        if (!folded)
            return columnExpr(name);
        if (const QString copy = foldedCopies.value(name.toUpper()); !copy.isEmpty())
            return QStringLiteral("t.") + quoteIdentifier(copy);
        // Without a stored copy, the fold is computed per row by tarvel_fold, which
        // registerStoreFunctions provides.
        return QStringLiteral("tarvel_fold(") + columnExpr(name) + QLatin1Char(')');
    }

    SqlCondition where(const Filter& f) const
    {
        return filterToSql(
            f, [this](const QString& n) { return columnExpr(n); },
            [this](const QString& n, bool folded) { return prefixKey(n, folded); }, Dialect::of(*db));
    }

    // Lookups are inserted after the columns, so a lookup named like a column takes over that
    // name's entry.
    void rebuildIndex()
    {
        index.clear();
        for (int i = 0; i < cols.size(); ++i)
            index.insert(cols[i].name.toUpper(), i);
        for (int i = 0; i < lookups.size(); ++i)
            index.insert(lookups[i].name.toUpper(), int(cols.size()) + i);
    }

    // Each comma-separated piece is "column" or "column ASC|DESC"; more words, another direction
    // or an unknown field raise. A counter makes the order unique, so pieces after it are still
    // checked but dropped. Without a counter the key is appended to break ties. With counter ID,
    // "NAZIV DESC, ID, X" gives NAZIV with the Croatian collation and null placement, DESC, then
    // t.ID.
    QString buildOrderBy(const QString& s) const
    {
        QStringList parts;
        bool unique = false;
        for (const QString& piece : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList words = piece.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            QString expr = columnExpr(words[0]);
            if (expr.isEmpty() || words.size() > 2)
                fail(QStringLiteral("Neispravan poredak \"%1\" za tablicu %2.").arg(s, table));
            QString dir;
            if (words.size() == 2) {
                const QString w = words[1].toUpper();
                if (w != QLatin1String("ASC") && w != QLatin1String("DESC"))
                    fail(QStringLiteral("Neispravan poredak \"%1\" za tablicu %2.").arg(s, table));
                dir = QLatin1Char(' ') + w;
            }
            if (unique)
                continue;
            // The name was checked above, so the default of 0 is never used here.
            const int i = index.value(words[0].toUpper());
            unique = i < cols.size() && cols[i].type == ColType::Counter;
            if (isText(i)) // lists follow the Croatian alphabet, not the order of the bytes
                expr += Dialect::of(*db).croatianOrder();
            // The counter never holds null, so it needs no null placement.
            if (!unique)
                dir += Dialect::of(*db).nullsFirst(dir == QLatin1String(" DESC"));
            parts << expr + dir;
        }
        if (!unique) {
            // Equal values keep the store's order, so the order is stable from one reading to the next.
            // The counter is the rowid; naming it lets the store read the keys from its small index.
            QString key = QStringLiteral("t.") + this->key;
            for (const Col& c : cols)
                if (c.type == ColType::Counter)
                    key = QStringLiteral("t.") + quoteIdentifier(c.name);
            parts << key;
        }
        return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
    }

    // The last counter column when the table has one, else the dialect's row key. This is the same
    // choice buildOrderBy makes for the tie-breaker.
    QString keyColumn() const
    {
        QString key = QStringLiteral("t.") + this->key;
        for (const Col& c : cols)
            if (c.type == ColType::Counter)
                key = QStringLiteral("t.") + quoteIdentifier(c.name);
        return key;
    }

    // 1 or -1 when the rows are in the order of their store key (its counter, or no sort given), else 0.
    int keyOrder() const
    {
        // With counter ID and no sort, orderBy is " ORDER BY t.ID", which gives 1. The sort "ID
        // DESC" gives -1. Any other first column gives 0.
        const QString byKey = QStringLiteral(" ORDER BY ") + keyColumn();
        if (orderBy == byKey || orderBy == byKey + QStringLiteral(" ASC"))
            return 1;
        return orderBy == byKey + QStringLiteral(" DESC") ? -1 : 0;
    }

    // In the key's order the keys are read unsorted and sorted here: the store is then free to read
    // a filter's index range, and sorting integers here costs far less than its sorting a large range.
    QString keySql(const SqlCondition& w) const
    {
        // In the key's order the ORDER BY is left off, and readKeys sorts the keys instead.
        QString sql = QStringLiteral("SELECT t.") + key + from();
        if (!w.sql.isEmpty())
            sql += QStringLiteral(" WHERE ") + w.sql;
        return keyOrder() ? sql : sql + orderBy;
    }

    // Whether the store reads the filter's rows by walking an index in the key's order (or the table):
    // then a window is the next rows of that walk. A filter read through an index range is read whole,
    // once: every window would read the range again.
    bool readsInKeyOrder(const SqlCondition& w) const
    {
        // An unfiltered reading walks the table itself.
        if (w.sql.isEmpty())
            return true;
        // On other drivers the plan is not inspected, so a filtered list is read whole.
        if (db->driverName() != QLatin1String("QSQLITE"))
            return false;
        // The fourth column of SQLite's EXPLAIN QUERY PLAN rows is the step's text. Every step
        // must start with "SCAN".
        for (const QVector<QVariant>& step :
             readRows(*db, QStringLiteral("EXPLAIN QUERY PLAN ") + keySql(w), w.binds))
            if (!step.value(3).toString().startsWith(QLatin1String("SCAN")))
                return false;
        return true;
    }

    // A list is windowed only when it is in the key's order, the store walks it in that order and
    // it has at least 50,000 rows. The key list is then filled with Unread and only both ends are
    // read. For example, 60,000 rows read 0..511 and 59,488..59,999, leaving 58,976 unread.
    // Otherwise every key is read at once; in the key's order they are sorted here, and reversed
    // for DESC.
    void readKeys()
    {
        const SqlCondition w = where(filter);
        // Kept so that later windows and position read with the same filter as this reading.
        keyWhere = w;
        unread = 0;
        // Cached blocks are stored by row number, which the new key list changes.
        clearCache();
        if (keyOrder() && readsInKeyOrder(w)) {
            QString count = QStringLiteral("SELECT count(*)") + from();
            if (!w.sql.isEmpty())
                count += QStringLiteral(" WHERE ") + w.sql;
            const qint64 n = scalar(*db, count, w.binds).toLongLong();
            if (n >= WindowedFrom) {
                // Both windows are read before returning, so first and last, which open screens on
                // the ends, need no query.
                keys = QVector<qint64>(int(n), Unread);
                unread = int(n);
                ensureKeys(0, KeyWindow);
                ensureKeys(int(n) - KeyWindow, int(n));
                return;
            }
        }
        keys = readIntegers(*db, keySql(w), w.binds);
        if (const int order = keyOrder()) {
            // The check skips the sort when the store already returned the keys in order.
            if (!std::is_sorted(keys.begin(), keys.end()))
                std::sort(keys.begin(), keys.end());
            if (order < 0)
                std::reverse(keys.begin(), keys.end());
        }
        clearCache();
    }

    // Reads the keys of rows [first, end), all unread, inside the run of unread rows [a, b): counted from
    // the read key on the nearer side, so a jump into the middle of a long list reads only its window.
    void readWindow(int a, int b, int first, int end) const
    {
        // The window is read from whichever end of the run is nearer. Example, ascending: run
        // [512, 59488), want [30000, 30512). first - a = 29488 and b - end = 28976, so it reads
        // from the right: keys below keys[59488], DESC, OFFSET 28976 LIMIT 512, with the i-th
        // result stored at row 30511 - i.
        const bool ascending = keyOrder() > 0;
        const bool fromLeft = first - a <= b - end;
        const QString key = keyColumn();
        QStringList parts;
        QVariantList binds = keyWhere.binds;
        if (!keyWhere.sql.isEmpty())
            parts << QLatin1Char('(') + keyWhere.sql + QLatin1Char(')');
        // Strictly between the read keys on either side of the run.
        auto bound = [&](int at, bool above) {
            // A bound exists only at a read key inside the list. A run at either end of the list
            // is bounded on one side only.
            if (at < 0 || at >= keys.size() || keys[at] < 0)
                return;
            parts << key + (above ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
            binds << keys[at];
        };
        // A row gone meanwhile (-1) counts in neither the offset nor the bound: the next read key bounds.
        int left = a - 1, right = b;
        // This skips over -1 entries to the nearest read key on each side.
        while (left >= 0 && keys[left] == -1)
            --left;
        while (right < keys.size() && keys[right] == -1)
            ++right;
        bound(left, ascending);
        bound(right, !ascending);
        QString sql = QStringLiteral("SELECT ") + key + from();
        if (!parts.isEmpty())
            sql += QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
        // Reading from the left in ascending order, or from the right in descending order, walks
        // up the keys. The other two cases walk down.
        const bool readAscending = ascending == fromLeft;
        sql += QStringLiteral(" ORDER BY ") + key + (readAscending ? QString() : QStringLiteral(" DESC")) +
               QStringLiteral(" LIMIT ") + QString::number(end - first) + QStringLiteral(" OFFSET ") +
               QString::number(fromLeft ? first - a : b - end);
        const QVector<qint64> read = readIntegers(*db, sql, binds);
        // Fewer than asked: rows were deleted meanwhile, their places read empty.
        for (int i = 0; i < end - first; ++i) {
            // A short read fills the remaining places with -1, and row() then shows those rows
            // empty.
            const qint64 k = i < read.size() ? read[i] : -1;
            keys[fromLeft ? first + i : end - 1 - i] = k;
        }
        // The window counts as read even where it holds -1, so every key left Unread is still
        // inside some run.
        unread -= end - first;
    }

    // The keys of rows [from, to) are read, a window around them where they were not.
    void ensureKeys(int from, int to) const
    {
        // For each unread key in the range, this finds its run of unread keys and reads one
        // window, then continues after that window.
        from = std::max(from, 0);
        to = std::min(to, int(keys.size()));
        for (int i = from; unread > 0 && i < to; ++i) {
            if (keys[i] != Unread)
                continue;
            int a = i, b = i;
            while (a > 0 && keys[a - 1] == Unread)
                --a;
            while (b < keys.size() && keys[b] == Unread)
                ++b;
            // The wanted rows and a window's worth beyond them, inside the run.
            int wantTo = to;
            while (wantTo > i && keys[wantTo - 1] != Unread)
                --wantTo;
            // Example: want [1000, 1001) in the run [512, 59488). wantTo is 1001, start is
            // max(512, min(1000, 745)) = 745, end is min(59488, max(1001, 1257)) = 1257. So rows
            // 745..1256 are read.
            const int start = std::max(a, std::min(i, wantTo - KeyWindow / 2));
            const int end = std::min(b, std::max(wantTo, start + KeyWindow));
            readWindow(a, b, start, end);
            i = end - 1;
        }
    }

    // Each unread run is read whole in one query; afterwards unread is zero. position uses this
    // when a counted place turns out stale.
    void ensureAllKeys() const
    {
        for (int i = 0; unread > 0 && i < keys.size(); ++i) {
            if (keys[i] != Unread)
                continue;
            int b = i;
            while (b < keys.size() && keys[b] == Unread)
                ++b;
            readWindow(i, b, i, b);
            i = b - 1;
        }
    }

    // The result is -1 for a row that was gone when its window was read.
    qint64 keyAt(int i) const
    {
        ensureKeys(i, i + 1);
        return keys[i];
    }

    void clearCache() const
    {
        blocks.clear();
        lru.clear();
    }

    // The key comes first so row() can match rows to keys and then strip it. What remains lines up
    // with the field positions.
    QString selectList() const
    {
        QStringList s;
        s << QStringLiteral("t.") + key;
        for (const Col& c : cols)
            s << QStringLiteral("t.") + quoteIdentifier(c.name);
        for (const LookupDef& l : lookups)
            s << lookupExpr(l);
        return s.join(QLatin1Char(','));
    }

    // A missing block loads its up-to-64 keys with one IN query. Results come back in any order,
    // so they are matched by key, and a key with no row (deleted, or -1) gets fieldCount invalid
    // values. The returned reference points into the cache, so it stays usable only until a later
    // call loads a block.
    const QVector<QVariant>& row(int r) const
    {
        const int b = r / BlockSize;
        auto it = blocks.find(b);
        if (it == blocks.end()) {
            const int start = b * BlockSize;
            const int end = std::min<int>(int(keys.size()), start + BlockSize);
            ensureKeys(start, end);
            QVariantList binds;
            QStringList marks;
            for (int i = start; i < end; ++i) {
                binds << keys[i];
                marks << QStringLiteral("?");
            }
            const QVector<QVector<QVariant>> found =
                readRows(*db,
                         QStringLiteral("SELECT ") + selectList() + from() + QStringLiteral(" WHERE t.") +
                             key + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                         binds);
            QHash<qint64, QVector<QVariant>> byKey;
            const int n = fieldCount();
            for (const QVector<QVariant>& f : found)
                byKey.insert(f[0].toLongLong(), f.mid(1, n));
            QVector<QVector<QVariant>> rows(end - start);
            for (int i = start; i < end; ++i)
                rows[i - start] =
                    byKey.value(keys[i], QVector<QVariant>(n)); // a row gone meanwhile reads empty
            if (blocks.size() >= MaxBlocks && !lru.isEmpty())
                blocks.remove(lru.takeFirst());
            it = blocks.insert(b, std::move(rows));
            lru.append(b);
        } else if (lru.last() != b) {
            lru.removeOne(b);
            lru.append(b);
        }
        return it.value()[r - b * BlockSize];
    }

    // A lookup field holds at most its width, like the text field it is.
    static QVariant lookupText(const LookupDef& l, const QVariant& raw)
    {
        // Null stays null; a width of 0 means no limit.
        if (!raw.isValid() || raw.isNull())
            return QVariant();
        const QString s = raw.toString();
        return l.width > 0 ? s.left(l.width) : s;
    }

    // One query per call. Used for the edit buffer, whose rows have no subquery result. An empty
    // key gives null, as lookupExpr does.
    QVariant lookupValue(const LookupDef& l, const QVariant& key) const
    {
        if (!key.isValid() || key.isNull() || key.toString().isEmpty())
            return QVariant();
        return scalar(*db,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                          .arg(quoteIdentifier(l.resultColumn), quoteIdentifier(l.targetTable),
                               quoteIdentifier(l.targetKey)),
                      {key});
    }

    // The value of field `i` in the current row or the edit buffer, as the column type gives it.
    QVariant currentValue(int i) const
    {
        // In Edit and Insert, values come from the buffer, and lookups are recomputed from the
        // buffered key column so they follow edits. In Browse with no current row the value is
        // null.
        if (state == State::Edit || state == State::Insert) {
            if (i < cols.size())
                return fromStore(cols[i], buffer[i]);
            const LookupDef& l = lookups[i - cols.size()];
            const int k = index.value(l.keyColumn.toUpper(), -1);
            // A lookup whose key column is not a table column reads null while editing.
            return k >= 0 && k < cols.size() ? lookupText(l, lookupValue(l, buffer[k])) : QVariant();
        }
        if (cur < 0)
            return QVariant();
        return valueAt(cur, i);
    }

    QVariant valueAt(int r, int i) const
    {
        const QVariant raw = row(r).at(i);
        if (i < cols.size())
            return fromStore(cols[i], raw);
        return lookupText(lookups[i - cols.size()], raw);
    }

    // Converts a value for column `c` into the store's form, refusing what the column cannot hold.
    QVariant toColumn(const Col& c, const QVariant& v) const
    {
        // Null stays null for every type, and so does blank text for numbers and dates. Text
        // columns take toStoreValue's text. Numbers parse text with fmt::parseNumber. An integer
        // column takes a double only when it is whole: 3.0 gives 3, 3.5 is refused. Dates try the
        // store's ISO form before fmt::parseDate. A value is refused with InvalidField, or with
        // InvalidDate for a date.
        if (!v.isValid() || v.isNull())
            return QVariant();
        const bool isText = v.typeId() == QMetaType::QString;
        const QString text = isText ? v.toString() : QString();
        auto refuse = [&](ErrorKind kind, const QString& what) -> QVariant {
            throw TarvelError(
                kind,
                QStringLiteral("Vrijednost \"%1\" nije %2 (polje %3).").arg(v.toString(), what, c.name));
        };
        switch (c.type) {
        case ColType::Text:
        case ColType::Memo:
            return toStoreValue(v).toString();
        case ColType::Double: {
            if (isText) {
                if (text.trimmed().isEmpty())
                    return QVariant();
                const auto n = fmt::parseNumber(text.trimmed());
                if (!n)
                    return refuse(ErrorKind::InvalidField, QStringLiteral("broj"));
                return *n;
            }
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                return refuse(ErrorKind::InvalidField, QStringLiteral("broj"));
            return d;
        }
        case ColType::Integer:
        case ColType::Counter: {
            bool ok = false;
            qlonglong n = 0;
            if (isText) {
                if (text.trimmed().isEmpty())
                    return QVariant();
                n = text.trimmed().toLongLong(&ok);
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                const double d = v.toDouble();
                ok = d == double(qlonglong(d));
                n = qlonglong(d);
            } else {
                n = v.toLongLong(&ok);
            }
            if (!ok)
                return refuse(ErrorKind::InvalidField, QStringLiteral("cijeli broj"));
            return n;
        }
        case ColType::Date: {
            if (v.typeId() == QMetaType::QDate)
                return v.toDate().isValid() ? QVariant(fmt::isoDate(v.toDate())) : QVariant();
            if (v.typeId() == QMetaType::QDateTime)
                return v.toDateTime().isValid() ? QVariant(fmt::isoDateTime(v.toDateTime())) : QVariant();
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            // ISO input, as the store keeps it, is read first, so "2024-03-05" never reaches the
            // locale parsing.
            const QVariant iso = dateFromStore(s);
            if (iso.typeId() == QMetaType::QDate)
                return fmt::isoDate(iso.toDate());
            if (iso.typeId() == QMetaType::QDateTime)
                return fmt::isoDateTime(iso.toDateTime());
            const QDate d = fmt::parseDate(s);
            if (d.isValid())
                return fmt::isoDate(d);
            return refuse(ErrorKind::InvalidDate, QStringLiteral("datum"));
        }
        }
        return v;
    }

    // When every key is known, this is a linear search. Otherwise a key already read is found
    // directly. If not, one count checks that the key passes the filter, and a second count of the
    // keys before it in the list's order gives its row: 700 such keys give row 700. The result is
    // -1 for a key not in the list.
    int position(qint64 key) const
    {
        if (unread > 0) {
            if (const auto it = std::find(keys.cbegin(), keys.cend(), key); it != keys.cend())
                return int(it - keys.cbegin());
            // Its place among the filter's keys, then the window there.
            QString in = QStringLiteral(" WHERE ");
            if (!keyWhere.sql.isEmpty())
                in += QLatin1Char('(') + keyWhere.sql + QStringLiteral(") AND ");
            const QVariantList binds = keyWhere.binds + QVariantList{key};
            if (scalar(*db,
                       QStringLiteral("SELECT count(*)") + from() + in + keyColumn() + QStringLiteral(" = ?"),
                       binds)
                    .toLongLong() == 0)
                return -1;
            const qint64 at = scalar(*db,
                                     QStringLiteral("SELECT count(*)") + from() + in + keyColumn() +
                                         (keyOrder() > 0 ? QStringLiteral(" < ?") : QStringLiteral(" > ?")),
                                     binds)
                                  .toLongLong();
            // If the key read at the counted place differs, rows were added or removed since the
            // reading, so all keys are read and searched.
            if (at >= 0 && at < keys.size() && keyAt(int(at)) == key)
                return int(at);
            ensureAllKeys(); // the list has changed since it was read
        }
        const auto it = std::find(keys.cbegin(), keys.cend(), key);
        return it == keys.cend() ? -1 : int(it - keys.cbegin());
    }
};

// Nothing is read until open; the connection is not owned.
TableObject::TableObject(QSqlDatabase* db, const QString& tableName, QObject* parent)
    : QObject(parent), d(new Private)
{
    d->db = db;
    d->table = tableName;
}

TableObject::~TableObject()
{
    delete d;
}

QString TableObject::tableName() const
{
    return d->table;
}

// Allowed only while closed, since columns and keys belong to the open table.
void TableObject::setTableName(const QString& name)
{
    if (d->active)
        d->fail(QStringLiteral("Naziv tablice %1 ne može se mijenjati dok je otvorena.").arg(d->table));
    d->table = name;
}

QSqlDatabase* TableObject::database() const
{
    return d->db;
}

// The order matters. readColumns builds the index that buildOrderBy and the filter need, and
// orderBy must be set before readKeys because keyOrder compares it. If any step raises, the object
// stays inactive.
void TableObject::open()
{
    if (d->active)
        return;
    d->readColumns();
    d->orderBy = d->buildOrderBy(d->sort);
    d->readKeys();
    d->active = true;
    d->state = State::Browse;
    d->cur = d->keys.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->keys.isEmpty();
    Q_EMIT dataChanged();
    Q_EMIT currentChanged();
}

// Filter, sort, lookups and display formats are kept for the next open.
void TableObject::close()
{
    if (!d->active)
        return;
    d->active = false;
    d->state = State::Inactive;
    d->keys.clear();
    d->clearCache();
    d->buffer.clear();
    d->cur = -1;
    d->bof = d->eof = true;
    Q_EMIT dataChanged();
    Q_EMIT currentChanged();
}

bool TableObject::active() const
{
    return d->active;
}

// A pending edit is posted first. The cursor returns to the current row's key; if that row is gone
// it keeps the same row number, clamped to the new list. Columns are read again as well, so
// changes to the table's structure show.
void TableObject::refresh()
{
    d->requireActive();
    if (d->state != State::Browse)
        post();
    const qint64 key = d->cur >= 0 ? d->keyAt(d->cur) : -1;
    const int old = d->cur;
    d->readColumns();
    d->orderBy = d->buildOrderBy(d->sort);
    d->readKeys();
    // bof and eof below are both true only for an empty list.
    int pos = key >= 0 ? d->position(key) : -1;
    if (pos < 0 && !d->keys.isEmpty())
        pos = std::clamp(old, 0, int(d->keys.size()) - 1);
    d->cur = pos;
    d->bof = d->keys.isEmpty();
    d->eof = d->keys.isEmpty();
    Q_EMIT dataChanged();
    Q_EMIT currentChanged();
}

// While closed the filter is only stored. Once open, the keys are read again and the cursor goes
// to the first row.
void TableObject::setFilter(const Filter& filter)
{
    if (!d->active) {
        d->filter = filter;
        return;
    }
    if (d->state != State::Browse)
        post();
    const Filter old = d->filter;
    d->filter = filter;
    try {
        d->readKeys();
    } catch (const TarvelError&) {
        d->filter = old; // the rows shown stay those of the old filter
        throw;
    }
    d->cur = d->keys.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->keys.isEmpty();
    Q_EMIT dataChanged();
    Q_EMIT currentChanged();
}

Filter TableObject::filter() const
{
    return d->filter;
}

// While closed the sort is only stored. Once open, the cursor follows the current row to its place
// in the new order, or goes to row 0 when it has none.
void TableObject::setSort(const QString& sort)
{
    if (!d->active) {
        d->sort = sort;
        return;
    }
    if (d->state != State::Browse)
        post();
    const QString order = d->buildOrderBy(sort); // refuses an unknown column before anything changes
    d->sort = sort;
    d->orderBy = order;
    const qint64 key = d->cur >= 0 ? d->keyAt(d->cur) : -1;
    d->readKeys();
    d->cur = key >= 0 ? d->position(key) : -1;
    if (d->cur < 0 && !d->keys.isEmpty())
        d->cur = 0;
    Q_EMIT dataChanged();
    Q_EMIT currentChanged();
}

QString TableObject::sort() const
{
    return d->sort;
}

// The statement and binds readKeys uses for a whole reading. queryPlan passes them to the
// dialect's plan.
std::pair<QString, QVariantList> TableObject::keyQuery() const
{
    d->requireActive();
    const SqlCondition w = d->where(d->filter);
    return {d->keySql(w), w.binds};
}

QString TableObject::queryPlan() const
{
    const auto [sql, binds] = keyQuery();
    return Dialect::of(*d->db).plan(*d->db, sql, binds).join(QLatin1Char('\n'));
}

// Only while closed, because field positions are fixed on open. A second lookup with the same
// name, in any case, is ignored and the first is kept.
void TableObject::addLookup(const LookupDef& lookup)
{
    if (d->active)
        d->fail(QStringLiteral("Polje %1 ne može se dodati otvorenoj tablici.").arg(lookup.name));
    for (const LookupDef& l : d->lookups)
        if (l.name.compare(lookup.name, Qt::CaseInsensitive) == 0)
            return;
    d->lookups << lookup;
}

QList<LookupDef> TableObject::lookups() const
{
    return d->lookups;
}

// Keys are upper-cased, so columns match in any case; an empty mask removes the format.
void TableObject::setDisplayFormat(const QString& column, const QString& mask)
{
    if (mask.isEmpty())
        d->formats.remove(column.toUpper());
    else
        d->formats.insert(column.toUpper(), mask);
}

QString TableObject::displayFormat(const QString& column) const
{
    return d->formats.value(column.toUpper());
}

// This counts every place in the key list, including unread keys, rows gone since the reading and
// rows appended by post.
int TableObject::recordCount() const
{
    return d->active ? int(d->keys.size()) : 0;
}

int TableObject::recNo() const
{
    return d->active ? d->cur : -1;
}

bool TableObject::bof() const
{
    return !d->active || d->bof;
}

bool TableObject::eof() const
{
    return !d->active || d->eof;
}

// bof is set even when there are rows; eof only when there are none.
void TableObject::first()
{
    d->requireActive();
    if (d->state != State::Browse)
        post();
    d->cur = d->keys.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->keys.isEmpty();
    Q_EMIT currentChanged();
}

// An empty list gives -1 for the current row.
void TableObject::last()
{
    d->requireActive();
    if (d->state != State::Browse)
        post();
    d->cur = int(d->keys.size()) - 1;
    d->eof = true;
    d->bof = d->keys.isEmpty();
    Q_EMIT currentChanged();
}

// At the last row only eof is set. The cursor does not move and no signal is sent.
void TableObject::next()
{
    d->requireActive();
    if (d->state != State::Browse)
        post();
    d->bof = false;
    if (d->cur + 1 < d->keys.size()) {
        ++d->cur;
        d->eof = false;
        Q_EMIT currentChanged();
    } else {
        d->eof = true;
    }
}

// At the first row only bof is set, without a signal.
void TableObject::prior()
{
    d->requireActive();
    if (d->state != State::Browse)
        post();
    d->eof = false;
    if (d->cur > 0) {
        --d->cur;
        d->bof = false;
        Q_EMIT currentChanged();
    } else {
        d->bof = true;
    }
}

// Out-of-range rows are clamped: with 10 rows, moveTo(25) goes to row 9. An empty list leaves
// everything unchanged.
void TableObject::moveTo(int row)
{
    d->requireActive();
    if (d->state != State::Browse)
        post();
    if (d->keys.isEmpty())
        return;
    d->cur = std::clamp(row, 0, int(d->keys.size()) - 1);
    d->bof = d->eof = false;
    Q_EMIT currentChanged();
}

// Reading the key can load its window, and a row gone since then gives -1.
qint64 TableObject::currentKey() const
{
    return d->active && d->cur >= 0 ? d->keyAt(d->cur) : -1;
}

bool TableObject::moveToKey(qint64 key)
{
    d->requireActive();
    const int pos = d->position(key);
    if (pos < 0)
        return false;
    moveTo(pos);
    return true;
}

// The condition is added to the current filter, and the matching keys are read in the list's
// order; the first one found in the list wins. An unknown column raises before anything is read.
bool TableObject::locate(const QString& column, const QVariant& value, bool caseInsensitive, bool partial)
{
    d->requireActive();
    if (d->state != State::Browse)
        post();
    d->fieldIndex(column);
    Filter f = d->filter;
    Condition c;
    c.column = column;
    c.op = partial ? Condition::Op::BeginsWith : Condition::Op::Eq;
    c.value = value;
    c.caseInsensitive = caseInsensitive;
    f.add(c);
    const SqlCondition where = d->where(f);
    const QVector<qint64> found = readIntegers(*d->db,
                                               QStringLiteral("SELECT t.") + d->key + d->from() +
                                                   QStringLiteral(" WHERE ") + where.sql + d->orderBy,
                                               where.binds);
    int pos = -1;
    // The first match in the list's order is the one; later ones only for rows added since the reading
    // (in a long list each look costs a count, so only a few).
    int looks = 0;
    // In a windowed list, each miss costs counts in position, so at most 16 matches are looked up.
    // With every key known, the search goes on to the last match.
    for (qint64 key : found)
        if ((pos = d->position(key)) >= 0 || (d->unread > 0 && ++looks == 16))
            break;
    if (pos < 0)
        return false;
    d->cur = pos;
    d->bof = d->eof = false;
    Q_EMIT currentChanged();
    return true;
}

TableObject::State TableObject::state() const
{
    return d->state;
}

// The buffer starts all null with nothing marked, so posting it unchanged inserts DEFAULT VALUES.
// The cursor keeps its row until post.
void TableObject::append()
{
    d->requireActive();
    Transaction::note(*d->db, this);
    if (d->state != State::Browse)
        post();
    d->buffer = QVector<QVariant>(d->cols.size());
    d->changed = QVector<bool>(d->cols.size(), false);
    d->state = State::Insert;
}

// Already editing or inserting does nothing. With no current row this appends instead. The buffer
// copies the current row's table columns from the cache.
void TableObject::edit()
{
    d->requireActive();
    Transaction::note(*d->db, this);
    if (d->state == State::Edit || d->state == State::Insert)
        return;
    if (d->cur < 0) {
        append();
        return;
    }
    const QVector<QVariant>& r = d->row(d->cur);
    d->buffer = r.mid(0, d->cols.size());
    d->changed = QVector<bool>(d->cols.size(), false);
    d->state = State::Edit;
}

// Widths are checked for every changed text column before any statement, so a value that is too
// long writes nothing: width 40 with 45 characters raises InvalidField. An UPDATE with nothing
// changed runs no statement but still returns to Browse.
void TableObject::post()
{
    d->requireActive();
    Transaction::note(*d->db, this);
    if (d->state != State::Edit && d->state != State::Insert)
        return;
    for (int i = 0; i < d->cols.size(); ++i) {
        const Col& c = d->cols[i];
        if (!d->changed[i] || c.type != ColType::Text || c.width <= 0)
            continue;
        const QString s = d->buffer[i].toString();
        if (s.size() > c.width)
            throw TarvelError(ErrorKind::InvalidField,
                              QStringLiteral("Polje %1 može imati najviše %2 znakova (upisano %3).")
                                  .arg(c.name)
                                  .arg(c.width)
                                  .arg(s.size()));
    }
    QStringList names;
    QVariantList binds;
    for (int i = 0; i < d->cols.size(); ++i) {
        if (!d->changed[i])
            continue;
        names << quoteIdentifier(d->cols[i].name);
        binds << d->buffer[i];
    }
    if (d->state == State::Insert) {
        QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(d->table);
        if (names.isEmpty()) {
            sql += QStringLiteral(" DEFAULT VALUES");
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql += QStringLiteral(" (") + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                   marks.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        // The dialect adds whatever its store needs to return the new row's key.
        const Dialect& dialect = Dialect::of(*d->db);
        QSqlQuery q = execSql(*d->db, dialect.insertReturningKey(sql, d->key), binds);
        const qint64 key = dialect.insertedKey(q);
        q.finish();
        // Like a static cursor: the new row stays at the end until the rows are read again.
        d->keys.append(key);
        // The new row becomes current, at the end of the list.
        d->cur = int(d->keys.size()) - 1;
    } else if (!names.isEmpty()) {
        QStringList sets;
        for (const QString& n : names)
            sets << n + QStringLiteral(" = ?");
        binds << d->keyAt(d->cur);
        QSqlQuery q = execSql(*d->db,
                              QStringLiteral("UPDATE ") + quoteIdentifier(d->table) +
                                  QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                                  QStringLiteral(" WHERE ") + d->key + QStringLiteral(" = ?"),
                              binds);
        const int affected = q.numRowsAffected();
        q.finish();
        // The raise leaves the object in Edit with its buffer, so the values can be cancelled or
        // posted again.
        if (affected == 0)
            throw TarvelError(
                ErrorKind::Other,
                QStringLiteral("Zapis tablice %1 je u međuvremenu obrisan na drugom mjestu.").arg(d->table));
    }
    d->state = State::Browse;
    d->buffer.clear();
    d->clearCache();
    d->bof = d->eof = false;
    Q_EMIT dataChanged();
    Q_EMIT currentChanged();
}

// The cache is kept, since nothing was written. After an Insert the cursor stays where it was
// before append.
void TableObject::cancel()
{
    if (d->state != State::Edit && d->state != State::Insert)
        return;
    d->state = State::Browse;
    d->buffer.clear();
    Q_EMIT currentChanged();
}

// During Insert the unposted row is just discarded. Otherwise the row is deleted and its key taken
// out of the list, so the next row moves into the current place, or the new last row when the last
// was removed.
void TableObject::remove()
{
    d->requireActive();
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->cur < 0)
        d->fail(QStringLiteral("Tablica %1 je prazna.").arg(d->table));
    Transaction::note(*d->db, this);
    d->state = State::Browse;
    d->buffer.clear();
    execSql(*d->db,
            QStringLiteral("DELETE FROM ") + quoteIdentifier(d->table) + QStringLiteral(" WHERE ") + d->key +
                QStringLiteral(" = ?"),
            {d->keyAt(d->cur)})
        .finish();
    // Read before the key is removed, since eof depends on the old position.
    const bool wasLast = d->cur == d->keys.size() - 1;
    d->keys.remove(d->cur);

    d->clearCache();
    if (d->cur >= d->keys.size())
        d->cur = int(d->keys.size()) - 1;
    d->eof = wasLast || d->keys.isEmpty();
    d->bof = d->keys.isEmpty();
    Q_EMIT dataChanged();
    Q_EMIT currentChanged();
}

QVariant TableObject::value(const QString& column) const
{
    d->requireActive();
    return d->currentValue(d->fieldIndex(column));
}

// Out-of-range rows read null. Only an Edit shows the buffer at the current row; during Insert the
// new row is not in the list yet, so row cur reads its stored values.
QVariant TableObject::valueAt(int row, const QString& column) const
{
    d->requireActive();
    const int i = d->fieldIndex(column);
    if (row < 0 || row >= d->keys.size())
        return QVariant();
    if (row == d->cur && d->state == State::Edit)
        return d->currentValue(i);
    return d->valueAt(row, i);
}

// Lookups cannot be set, and a counter can be set only while inserting. A value that fails
// conversion raises before the buffer changes, so the column is not marked.
void TableObject::setValue(const QString& column, const QVariant& v)
{
    d->requireActive();
    const int i = d->fieldIndex(column);
    if (i >= d->cols.size())
        d->fail(QStringLiteral("Polje %1 se ne može mijenjati.").arg(column));
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(QStringLiteral("Tablica %1 nije u načinu upisa ili izmjene.").arg(d->table));
    const Col& c = d->cols[i];
    if (c.type == ColType::Counter && d->state == State::Edit)
        d->fail(QStringLiteral("Polje %1 se ne može mijenjati.").arg(column));
    d->buffer[i] = d->toColumn(c, v);
    d->changed[i] = true;
}

namespace {

// Doubles use the decimal comma, and dates use the fmt formats; other types use QVariant's text.
QString textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
        return plainNumber(v.toDouble());
    case QMetaType::QDate:
        return fmt::date(v.toDate());
    case QMetaType::QDateTime:
        return fmt::dateTime(v.toDateTime());
    default:
        return v.toString();
    }
}

} // namespace

QString TableObject::asString(const QString& column) const
{
    return textOf(value(column));
}

// Null and text that does not parse both give 0.
double TableObject::asDouble(const QString& column) const
{
    const QVariant v = value(column);
    if (!v.isValid() || v.isNull())
        return 0.0;
    if (v.typeId() == QMetaType::QString)
        return fmt::parseNumber(v.toString().trimmed()).value_or(0.0);
    return v.toDouble();
}

// ISO text is tried before locale text. Other types give an invalid date.
QDate TableObject::asDate(const QString& column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) {
        const QVariant iso = dateFromStore(v);
        if (iso.typeId() == QMetaType::QDate)
            return iso.toDate();
        if (iso.typeId() == QMetaType::QDateTime)
            return iso.toDateTime().date();
        return fmt::parseDate(v.toString().trimmed());
    }
    return QDate();
}

// A mask applies only to numeric values; text and dates ignore it.
QString TableObject::formatted(const QString& column, const QVariant& v) const
{
    const QString mask = d->formats.value(column.toUpper());
    if (!mask.isEmpty() && v.isValid() && !v.isNull() && v.typeId() != QMetaType::QString &&
        v.typeId() != QMetaType::QDate && v.typeId() != QMetaType::QDateTime)
        return fmt::number(v.toDouble(), mask);
    return textOf(v);
}

QString TableObject::displayText(const QString& column) const
{
    return formatted(column, value(column));
}

QString TableObject::displayTextAt(int row, const QString& column) const
{
    return formatted(column, valueAt(row, column));
}

// While closed, table columns come from the schema definitions, which include generated columns.
// While open, they come from the store, without them. Lookups follow in both cases.
QStringList TableObject::columns() const
{
    QStringList out;
    if (d->active) {
        for (const Col& c : d->cols)
            out << c.name;
    } else if (const TableDef* t = tableDef(d->table)) {
        for (const ColumnDef& c : t->columns)
            out << c.name;
    }
    for (const LookupDef& l : d->lookups)
        out << l.name;
    return out;
}

bool TableObject::isLookup(const QString& column) const
{
    for (const LookupDef& l : d->lookups)
        if (l.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Copies the source's current row into a new target row by position. The n-th column of the source
// that is neither a lookup nor a key goes to the n-th such column of the target, up to 256 values.
// A key is a counter in the definitions, or a column named AUTOKEY when a column has no
// definition. Source A, B, C into target X, Y gives X = A and Y = B. Target columns beyond the
// values stay unset.
void AppendirajJednog(TableObject* source, TableObject* target)
{
    if (!source || !target)
        return;
    auto isKey = [](TableObject* t, const QString& c) {
        const TableDef* def = tableDef(t->tableName());
        const ColumnDef* cd = def ? def->column(c) : nullptr;
        return cd ? cd->type == ColType::Counter
                  : c.compare(QLatin1String("AUTOKEY"), Qt::CaseInsensitive) == 0;
    };
    QVariantList values;
    for (const QString& c : source->columns()) {
        if (source->isLookup(c) || isKey(source, c))
            continue;
        values << source->value(c);
        if (values.size() == 256)
            break;
    }
    target->append();
    int i = 0;
    for (const QString& c : target->columns()) {
        if (target->isLookup(c) || isKey(target, c))
            continue;
        if (i >= values.size())
            break;
        target->setValue(c, values[i++]);
    }
    target->post();
}

} // namespace tarvel::data
