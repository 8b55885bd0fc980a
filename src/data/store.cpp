/*
 * Turns values and filters into SQL and runs it on the open connection, with a case fold for
 * Croatian and a few other letters that gives the same result in C++ (foldCase) and in SQL
 * (foldSql, tarvel_fold). registerStoreFunctions installs tarvel_fold and the Croatian collation
 * on each SQLite connection. Execution goes through QSqlQuery, or through the private Statement
 * wrapper when the connection exposes a raw sqlite3 handle; all failures end in raiseStoreError,
 * which throws a TarvelError. conditionToSql and filterToSql build WHERE text with positional
 * binds, in the order of their placeholders, for either dialect.
 */
#include "data/store.h"

#include "core/errors.h"
#include "core/format.h"
#include "data/dialect.h"
#include "data/schema.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlRecord>
#include <sqlite3.h>

namespace tarvel::data {

namespace {

// Upper-case letter and its folded form, beyond A-Z.
struct FoldPair
{
    char16_t upper;
    char16_t lower;
};

// Kept short: the folded column's expression nests one replace() a pair, and SQLite's parser takes
// about two dozen levels.
const QVector<FoldPair>& foldPairs()
{
    // Fourteen pairs, so foldSql nests fifteen calls: lower() plus one replace() each. The
    // title-case digraphs ǅ, ǈ and ǋ fold to the same letter as their all-capital forms.
    static const QVector<FoldPair> pairs{{u'Č', u'č'}, {u'Ć', u'ć'}, {u'Đ', u'đ'}, {u'Š', u'š'}, {u'Ž', u'ž'},
                                         {u'Ǆ', u'ǆ'}, {u'ǅ', u'ǆ'}, {u'Ǉ', u'ǉ'}, {u'ǈ', u'ǉ'}, {u'Ǌ', u'ǌ'},
                                         {u'ǋ', u'ǌ'}, {u'Ä', u'ä'}, {u'Ö', u'ö'}, {u'Ü', u'ü'}};
    return pairs;
}

// A-Z is shifted by 0x20, so 'Q' (0x51) becomes 'q' (0x71). Below 0xC0 no pair letter occurs, so
// the list is skipped there. Other letters, such as 'É', come back unchanged, just as foldSql
// leaves them.
char16_t foldChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 0x20);
    if (c < 0xC0)
        return c;
    for (const FoldPair& p : foldPairs())
        if (p.upper == c)
            return p.lower;
    return c;
}

// True when no character of `text` is changed by the fold or comes out of it: a folded text then
// begins with `text` exactly where the text itself does.
bool foldNeutral(const QString& text)
{
    // Lower-case letters also disqualify the text: a prefix "č" must match stored text "Č…", which
    // only the folded copy finds. "12345" is neutral; "ab" is not.
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            return false;
        for (const FoldPair& p : foldPairs())
            if (p.upper == c || p.lower == c)
                return false;
    }
    return true;
}

// Unescaped, which holds because no pair letter is a quote.
QString sqlLiteral(char16_t c)
{
    return QLatin1Char('\'') + QString(QChar(c)) + QLatin1Char('\'');
}

} // namespace

// Works per UTF-16 unit and keeps the length, so a bound value folds exactly as the stored column
// does under foldSql or tarvel_fold.
QString foldCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = QChar(foldChar(c.unicode()));
    return out;
}

// Example: for "name" the result starts replace(replace(…lower(name),'Č','č')…, with the last pair
// outermost. Order is irrelevant, because no pair's output is another pair's input.
QString foldSql(const QString& expression)
{
    // lower() of a store built without ICU changes A-Z only; the rest are spelled out.
    QString sql = QStringLiteral("lower(") + expression + QLatin1Char(')');
    for (const FoldPair& p : foldPairs())
        sql = QStringLiteral("replace(") + sql + QLatin1Char(',') + sqlLiteral(p.upper) + QLatin1Char(',') +
              sqlLiteral(p.lower) + QLatin1Char(')');
    return sql;
}

// Returns the smallest text above every text that starts with `prefix` in code-point order. "ab"
// gives "ac"; when the last code point is already 0x10FFFF it is dropped and the one before it is
// raised. Returns an empty string for an empty prefix or one made only of 0x10FFFF; the caller
// then omits the upper bound.
QString prefixUpperBound(const QString& prefix)
{
    QList<uint> cps = prefix.toUcs4();
    while (!cps.isEmpty()) {
        uint& last = cps.last();
        if (last >= 0x10FFFF) {
            cps.removeLast();
            continue;
        }
        ++last;
        // Raising 0xD7FF lands on 0xD800; skipping to 0xE000 keeps the result valid text that
        // still sorts above the prefix.
        if (last >= 0xD800 && last <= 0xDFFF) // no text holds a lone surrogate
            last = 0xE000;
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size());
    }
    return QString();
}

// One collator per thread, built on first use. Case stays significant in the order.
int compareCroatian(QStringView a, QStringView b)
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Croatian, QLocale::Croatia));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator.compare(a, b);
}

namespace {

// NULL or a wrong argument count yields NULL. The byte count is halved into UTF-16 units;
// SQLITE_TRANSIENT makes SQLite copy the result before `folded` is destroyed.
void sqlFold(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString folded = foldCase(QString::fromUtf16(data, bytes / 2));
    sqlite3_result_text16(ctx, folded.utf16(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

// SQLite passes byte lengths of native UTF-16 text, because the collation is registered as
// SQLITE_UTF16.
int sqlCroatian(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    return compareCroatian(QStringView(static_cast<const char16_t*>(a), lengthA / 2),
                           QStringView(static_cast<const char16_t*>(b), lengthB / 2));
}

} // namespace

// Without a sqlite3 handle (any other driver) nothing is registered. Registration belongs to the
// handle, so each new connection needs this call. SQLITE_DETERMINISTIC lets tarvel_fold appear in
// expression indexes.
void registerStoreFunctions(QSqlDatabase& db)
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return;
    sqlite3_create_function_v2(handle, "tarvel_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               &sqlFold, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(handle, CroatianCollation, SQLITE_UTF16, nullptr, &sqlCroatian, nullptr);
}

namespace {

// SQLite's result codes have at most four digits; PostgreSQL's SQLSTATE has always five characters.
const Dialect& dialectOf(const QSqlError& error)
{
    return error.nativeErrorCode().size() == 5 ? Dialect::postgresql() : Dialect::sqlite();
}

} // namespace

bool isBusyError(const QSqlError& error)
{
    return dialectOf(error).isBusy(error);
}

// Always throws. It prefers the driver's own message, falls back to the general text, and prefixes
// the context as "context: message".
void raiseStoreError(const QSqlError& error, const QString& context)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    throw TarvelError(dialectOf(error).errorKind(error), text);
}

// Forward-only, because results are read once. Dialect::statement rewrites the text for the
// connection, and a failed prepare throws.
QSqlQuery prepareSql(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(Dialect::of(db).statement(sql)))
        raiseStoreError(q.lastError());
    return q;
}

// Invalid and null both become a null QVariant. Dates become ISO text and bools 1 or 0, so both
// dialects store the same form.
QVariant toStoreValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return fmt::isoDate(v.toDate());
    case QMetaType::QDateTime:
        return fmt::isoDateTime(v.toDateTime());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

// Binds are added positionally in list order, each converted by toStoreValue.
QSqlQuery execSql(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    const Dialect& dialect = Dialect::of(db);
    if (dialect.postgres() && binds.isEmpty()) {
        // The server prepares only queries and changes of rows (no SET, BEGIN, CREATE, VACUUM, ...).
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(dialect.statement(sql)))
            raiseStoreError(q.lastError());
        return q;
    }
    QSqlQuery q = prepareSql(db, sql);
    for (const QVariant& b : binds)
        q.addBindValue(toStoreValue(b));
    if (!q.exec())
        raiseStoreError(q.lastError());
    return q;
}

// Returns the first column of the first row, or a null QVariant when there is no row. finish()
// releases the result set before returning.
QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = execSql(db, sql, binds);
    QVariant v;
    if (q.next())
        v = Dialect::of(db).fromStore(q.value(0));
    q.finish();
    return v;
}

// Only the SQLite driver reports a "sqlite3*" handle; a null result makes the callers fall back to
// QSqlQuery.
sqlite3* sqliteHandle(QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

namespace {

[[noreturn]] void raiseHandleError(sqlite3* h, int rc)
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(h));
    // The code goes in as the native code, and at most four digits makes dialectOf choose SQLite.
    raiseStoreError(QSqlError(QString(), text, QSqlError::StatementError, QString::number(rc)));
}

} // namespace

namespace {

// Owns one prepared sqlite3_stmt and finalizes it on destruction; copying is deleted so it is
// finalized only once. On a closed or non-SQLite connection m_st stays null and valid() is false,
// telling callers to use QSqlQuery instead.
class Statement
{
public:
    Statement(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
        : m_h(db.isOpen() ? sqliteHandle(db) : nullptr)
    {
        if (!m_h)
            return;
        const int rc = sqlite3_prepare16_v2(m_h, sql.utf16(), int(sql.size() * 2), &m_st, nullptr);
        if (rc != SQLITE_OK)
            raiseHandleError(m_h, rc);
        bind(binds);
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool valid() const { return m_st != nullptr; }
    // Ready for the next run with new parameters.
    void reset()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    // SQLite parameters count from 1. After toStoreValue, integer types bind as int64, floating
    // types as double, and everything else, including ISO dates, as text. The first failing bind
    // throws.
    void bind(const QVariantList& binds)
    {
        int rc = SQLITE_OK;
        for (int i = 0; i < binds.size(); ++i) {
            const QVariant v = toStoreValue(binds[i]);
            const int n = i + 1;
            if (!v.isValid() || v.isNull()) {
                rc = sqlite3_bind_null(m_st, n);
            } else {
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                    rc = sqlite3_bind_int64(m_st, n, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(m_st, n, v.toDouble());
                    break;
                default: {
                    const QString s = v.toString();
                    rc = sqlite3_bind_text16(m_st, n, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
                }
                }
            }
            if (rc != SQLITE_OK)
                raiseHandleError(m_h, rc);
        }
    }
    // True for each row and false when done; any other code throws.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            raiseHandleError(m_h, rc);
        return false;
    }
    sqlite3_stmt* get() const { return m_st; }

private:
    sqlite3* m_h = nullptr;
    sqlite3_stmt* m_st = nullptr;
};

} // namespace

bool inTransaction(QSqlDatabase& db)
{
    return Dialect::of(db).inTransaction(db);
}

// Table and column are quoted as identifiers and the value is bound. EXISTS yields 0 or 1.
bool rowExists(QSqlDatabase& db, const QString& table, const QString& column, const QVariant& value)
{
    return scalar(db,
                  QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 = ?)")
                      .arg(quoteIdentifier(table), quoteIdentifier(column)),
                  {value})
               .toInt() != 0;
}

// Reads the first column of each row as an integer.
QVector<qint64> readIntegers(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QVector<qint64> out;
    Statement st(db, sql, binds);
    if (!st.valid()) {
        QSqlQuery q = execSql(db, sql, binds);
        while (q.next())
            out.append(q.value(0).toLongLong());
        return out;
    }
    while (st.step())
        out.append(sqlite3_column_int64(st.get(), 0));
    return out;
}

// The row vector is reused, so onRow must copy anything it keeps. On the direct path INTEGER
// becomes qlonglong, FLOAT double and NULL an invalid QVariant; every other column type is read as
// text.
void forEachRow(QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                const std::function<void(const QVector<QVariant>& row)>& onRow)
{
    Statement st(db, sql, binds);
    if (!st.valid()) {
        const Dialect& dialect = Dialect::of(db);
        QSqlQuery q = execSql(db, sql, binds);
        const int n = q.record().count();
        QVector<QVariant> row(n);
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                row[i] = q.isNull(i) ? QVariant() : dialect.fromStore(q.value(i));
            onRow(row);
        }
        return;
    }
    const int n = sqlite3_column_count(st.get());
    QVector<QVariant> row(n);
    while (st.step()) {
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st.get(), i)) {
            case SQLITE_INTEGER:
                row[i] = qlonglong(sqlite3_column_int64(st.get(), i));
                break;
            case SQLITE_FLOAT:
                row[i] = sqlite3_column_double(st.get(), i);
                break;
            case SQLITE_NULL:
                row[i] = QVariant();
                break;
            default: {
                const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(st.get(), i));
                row[i] = QString::fromUtf16(text, sqlite3_column_bytes16(st.get(), i) / 2);
            }
            }
        }
        onRow(row);
    }
}

// Runs one statement `count` times with fresh binds, and nothing when count ≤ 0. fill(0) runs
// before the Statement is built, because the constructor binds the first row. With count 3: step
// row 0, then reset, fill(1), bind and step, then fill(2) and step, and stop at i == 3.
void execForEachRow(QSqlDatabase& db, const QString& sql, qsizetype count,
                    const std::function<void(qsizetype row, QVariantList& binds)>& fill)
{
    QVariantList binds;
    if (count <= 0)
        return;
    fill(0, binds);
    Statement st(db, sql, binds);
    if (!st.valid()) {
        QSqlQuery q = prepareSql(db, sql);
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0) {
                binds.clear();
                fill(i, binds);
            }
            for (int b = 0; b < binds.size(); ++b)
                q.bindValue(b, toStoreValue(binds[b]));
            if (!q.exec())
                raiseStoreError(q.lastError());
        }
        return;
    }
    for (qsizetype i = 0;;) {
        st.step();
        if (++i == count)
            break;
        st.reset();
        binds.clear();
        fill(i, binds);
        st.bind(binds);
    }
}

// Copies each row, since forEachRow reuses its buffer.
QVector<QVector<QVariant>> readRows(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QVector<QVector<QVariant>> out;
    forEachRow(db, sql, binds, [&](const QVector<QVariant>& row) { out.append(row); });
    return out;
}

// An unknown column throws. With caseInsensitive set, both the column's text form (through
// tarvel_fold) and the value are folded; range comparisons, IsNull and NotNull ignore the fold. A
// non-empty unfolded prefix key marks a text column.
SqlCondition conditionToSql(const Condition& c, const ColumnExpr& columnExpr, const PrefixKey& prefixKey,
                            const Dialect& dialect)
{
    const QString col = columnExpr(c.column);
    if (col.isEmpty())
        throw TarvelError(ErrorKind::Other, QStringLiteral("Nepoznato polje u filtru: ") + c.column);
    SqlCondition out;
    const bool ci = c.caseInsensitive;
    const QVariant value = toStoreValue(c.value);
    auto textValue = [&] { return ci ? QVariant(foldCase(value.toString())) : QVariant(value.toString()); };
    const QString colText =
        ci ? QStringLiteral("tarvel_fold(%1)").arg(dialect.asText(col)) : dialect.asText(col);
    const bool emptyText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
    // "Empty" of a text column is written as the partial indexes write it, so the server can read one;
    // only a column of another type needs the cast to compare with ''.
    const bool textColumn = prefixKey && !prefixKey(c.column, false).isEmpty();
    const QString emptyOperand = textColumn ? col : dialect.asText(col);
    switch (c.op) {
    case Condition::Op::Eq:
        // An empty or absent value matches both NULL and ''.
        if (!value.isValid() || emptyText) {
            out.sql = QStringLiteral("COALESCE(%1,'') = ''").arg(emptyOperand);
        } else if (ci) {
            out.sql = colText + QStringLiteral(" = ?");
            out.binds << textValue();
        } else {
            out.sql = col + QStringLiteral(" = ?");
            out.binds << value;
        }
        break;
    case Condition::Op::Ne:
        if (!value.isValid() || emptyText) {
            out.sql = QStringLiteral("COALESCE(%1,'') <> ''").arg(emptyOperand);
        } else {
            // Here NULL counts as unequal, which plain <> alone would drop.
            out.sql = QStringLiteral("(%1 IS NULL OR %1 <> ?)").arg(ci ? colText : col);
            out.binds << (ci ? textValue() : value);
        }
        break;
    case Condition::Op::Lt:
    case Condition::Op::Le:
    case Condition::Op::Gt:
    case Condition::Op::Ge: {
        static const char* ops[] = {"<", "<=", ">", ">="};
        // This relies on Lt, Le, Gt and Ge being consecutive in the enum, in the order of `ops`.
        const int i = int(c.op) - int(Condition::Op::Lt);
        out.sql = col + QLatin1Char(' ') + QLatin1String(ops[i]) + QStringLiteral(" ?");
        out.binds << value;
        break;
    }
    case Condition::Op::BeginsWith: {
        const QString prefix = textValue().toString();
        QString key = prefixKey ? prefixKey(c.column, ci) : QString();
        // Digits and signs (an OIB typed into a box that ignores case) find the same rows on the text
        // itself, whose index then serves where the fold has no indexed copy.
        if (ci && key.startsWith(QLatin1String("tarvel_fold(")) && foldNeutral(prefix))
            key = prefixKey(c.column, false);
        if (prefix.isEmpty()) {
            out.sql = QStringLiteral("1=1");
        } else if (!key.isEmpty()) {
            // A range on the key, so an index on it is read from the prefix on, not scanned whole.
            const QString upper = prefixUpperBound(prefix);
            const QString ordered = dialect.byCodePoint(key);
            out.sql = ordered + QStringLiteral(" >= ?");
            out.binds << prefix;
            if (!upper.isEmpty()) {
                out.sql += QStringLiteral(" AND ") + ordered + QStringLiteral(" < ?");
                out.binds << upper;
            }
        } else {
            // Without a key, this compares the first prefix.size() characters of the (possibly
            // folded) text.
            out.sql = QStringLiteral("substr(%1,1,%2) = ?").arg(colText).arg(prefix.size());
            out.binds << prefix;
        }
        break;
    }
    case Condition::Op::Contains: {
        const QVariant part = textValue();
        if (part.toString().isEmpty()) {
            out.sql = QStringLiteral("1=1");
        } else {
            out.sql = dialect.contains(colText, QStringLiteral("?"));
            out.binds << part;
        }
        break;
    }
    case Condition::Op::IsNull:
        out.sql = col + QStringLiteral(" IS NULL");
        break;
    case Condition::Op::NotNull:
        out.sql = col + QStringLiteral(" IS NOT NULL");
        break;
    }
    return out;
}

// Conditions in `all` are joined with AND, and each non-empty anyOf group is OR-ed inside its own
// parentheses. For all=[a] and anyOf=[[b,c]] the result is "(a) AND ((b) OR (c))". Binds are
// appended in placeholder order, and an empty filter gives empty SQL.
SqlCondition filterToSql(const Filter& filter, const ColumnExpr& columnExpr, const PrefixKey& prefixKey,
                         const Dialect& dialect)
{
    SqlCondition out;
    QStringList parts;
    for (const Condition& c : filter.all) {
        SqlCondition s = conditionToSql(c, columnExpr, prefixKey, dialect);
        parts << QLatin1Char('(') + s.sql + QLatin1Char(')');
        out.binds << s.binds;
    }
    for (const QList<Condition>& group : filter.anyOf) {
        if (group.isEmpty())
            continue;
        QStringList alt;
        for (const Condition& c : group) {
            SqlCondition s = conditionToSql(c, columnExpr, prefixKey, dialect);
            alt << QLatin1Char('(') + s.sql + QLatin1Char(')');
            out.binds << s.binds;
        }
        parts << QLatin1Char('(') + alt.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    out.sql = parts.join(QStringLiteral(" AND "));
    return out;
}

} // namespace tarvel::data
