/*
 * Reads the ledger PROMETNA in the currency of a reference date, and writes to it, to the batch
 * PRIVR and to the closing table ZATTAB. Factor gives each row an SQL divisor that turns amounts
 * dated before the euro changeover into euro when the reference date falls after it. Where turns
 * LedgerBounds into conditions. Each carries its own binds, which a query must join in the order
 * their texts appear. documentSums sums per customer and document in SQL and rounds afterwards,
 * and totalsOf adds those sums as whole cents. Inserts and updates built from column maps check
 * each column against the table's definition first.
 */
#include "data/ledger.h"

#include "core/errors.h"
#include "core/format.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QSqlQuery>
#include <cmath>

namespace tarvel::data {

QDate euroChangeover()
{
    return currency::EuroSince;
}

bool convertsKuna(const QDate& referenceDate)
{
    return currency::isEuro(referenceDate);
}

double ledgerAmount(double stored, const QDate& entryDate, const QDate& referenceDate)
{
    // The amount is divided by KunaPoEuru only when the reference date is in euro and the entry is
    // dated before the changeover; an undated entry keeps its stored amount.
    if (convertsKuna(referenceDate) && entryDate.isValid() && entryDate < euroChangeover())
        return stored / KunaPoEuru;
    return stored;
}

namespace {

qint64 cents(double v)
{
    // Rounded by Zaokruzi, then to whole cents, so 12.34 gives 1234 and sums taken in cents add
    // without drift.
    return qRound64(Zaokruzi(v) * 100.0);
}

QDate dateOf(const QVariant& v)
{
    if (!v.isValid())
        return QDate();
    // "yyyy-MM-dd" (a time may follow) read by hand: the general parser is felt over the whole ledger.
    const QString s = v.toString();
    // Fast path for "yyyy-MM-dd": dashes at 4 and 7 and eight digits build the date directly. A
    // field out of range, such as month 13, gives an invalid date, and any other text falls back
    // to the ISO parser.
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
        int n[8];
        int k = 0;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return QDate::fromString(s.left(10), Qt::ISODate);
            n[k++] = c - u'0';
        }
        return QDate(n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3], n[4] * 10 + n[5], n[6] * 10 + n[7]);
    }
    return QDate::fromString(s.left(10), Qt::ISODate);
}

double num(const QVariant& v)
{
    // Absent, as a NULL sum is, reads as 0.
    return v.isValid() ? v.toDouble() : 0.0;
}

// The divisor that turns an entry's stored amount into the computation's currency, as SQL over the
// row's dates, with its two parameters. Comparing with an empty text is never true, so a computation
// that converts nothing binds "".
struct Factor
{
    QString sql;
    QVariantList binds;
    // The text's first placeholder is the changeover date and the second the divisor. The row's
    // date is DAT_DOKUM, else DAT_KNJIZ; on SQLite, NULLIF makes an empty text count as missing. A
    // row with neither date gets 1.0, since a comparison with NULL is not true.
    Factor(const QDate& referenceDate, const Dialect& dialect)
    {
        // A date column of PostgreSQL holds no empty text, and no text compares with it; there the
        // bound of a computation that converts nothing is NULL, which no date is less than either.
        sql = dialect.postgres()
                  ? QStringLiteral("(CASE WHEN COALESCE(DAT_DOKUM,DAT_KNJIZ) < ? THEN ? ELSE 1.0 END)")
                  : QStringLiteral("(CASE WHEN COALESCE(NULLIF(DAT_DOKUM,''),NULLIF(DAT_KNJIZ,'')) < ? THEN "
                                   "? ELSE 1.0 END)");
        // When converting, rows dated before the changeover divide by KunaPoEuru and later rows by
        // 1.0; otherwise every row divides by 1.0.
        if (convertsKuna(referenceDate))
            binds << fmt::isoDate(euroChangeover()) << KunaPoEuru;
        else if (dialect.postgres())
            binds << QVariant(QMetaType::fromType<QDate>()) << 1.0;
        else
            binds << QString(QLatin1String("")) << 1.0;
    }
};

// The WHERE text of the bounds (empty when unbounded) and its parameters. Upper date bounds compare
// with the next day, so a stored date that carries a time still counts on its day.
struct Where
{
    QString sql;        // " WHERE ..." or empty
    QString conditions; // the same without the WHERE
    QVariantList binds;
    // Conditions are added in a fixed order: customer, document, kind, document dates, due dates.
    // The binds follow them one for one.
    Where(const LedgerBounds& b, const Dialect& dialect)
    {
        QStringList parts;
        // An unset optional adds nothing. An empty value matches NULL or empty text without a
        // bind, and any other value must be equal.
        auto exact = [&](const char* column, const std::optional<QString>& value) {
            if (!value)
                return;
            if (value->isEmpty()) {
                parts << QStringLiteral("COALESCE(%1,'') = ''").arg(QLatin1String(column));
            } else {
                parts << QStringLiteral("%1 = ?").arg(QLatin1String(column));
                binds << *value;
            }
        };
        exact("POR_BROJ", b.customer);
        exact("BROJ_DOK", b.document);
        // An empty kind means every kind.
        if (!b.kind.isEmpty()) {
            parts << QStringLiteral("VK = ?");
            binds << b.kind;
        }
        auto range = [&](const char* column, const QDate& from, const QDate& to) {
            // Inclusive: on SQLite, a stored "yyyy-MM-dd HH:mm:ss" on the bound day compares as
            // text not below "yyyy-MM-dd".
            if (from.isValid()) {
                parts << QStringLiteral("%1 >= ?").arg(QLatin1String(column));
                binds << fmt::isoDate(from);
            }
            if (to.isValid()) {
                // On SQLite, NULLIF keeps an empty-text date out, since empty text sorts below
                // every date. A bound day D binds D+1, so "D 08:04:02" still passes.
                parts << (dialect.postgres() ? QStringLiteral("%1 < ?") : QStringLiteral("NULLIF(%1,'') < ?"))
                             .arg(QLatin1String(column));
                binds << fmt::isoDate(to.addDays(1));
            }
        };
        range("DAT_DOKUM", b.documentFrom, b.documentTo);
        range("DAT_DOSP", b.dueFrom, b.dueTo);
        // The bare conditions let chargesWithPayments append the same bounds with AND inside a
        // sub-select.
        conditions = parts.join(QStringLiteral(" AND "));
        if (!parts.isEmpty())
            sql = QStringLiteral(" WHERE ") + conditions;
    }
};

} // namespace

bool DocumentSums::openForClosing() const
{
    // The raw balance decides (0,005 is not offered), and a document that shows 0,00 is not offered
    // either: it would be closed by a payment of nothing.
    return std::abs(rawSaldo) >= 0.009 - 1e-9 && saldoCents != 0;
}

QVector<DocumentSums> documentSums(QSqlDatabase& db, const LedgerBounds& bounds, DocumentDetail detail)
{
    const Factor factor(bounds.referenceDate, Dialect::of(db));
    const Where where(bounds, Dialect::of(db));
    // Grouped and ordered by expressions, not by the bare columns: for an order the customer index
    // could give, the store would walk that index and fetch every entry through it, several times
    // slower over the whole ledger than reading the table once and sorting.
    const QString sql =
        QStringLiteral(
            "WITH e AS (SELECT AUTOKEY, COALESCE(POR_BROJ,'') AS KUP, COALESCE(BROJ_DOK,'') AS DOK, VK, ") +
        factor.sql + QStringLiteral(" AS F, POTRAZUJE, DUGUJE, IZNOS, PDV FROM PROMETNA") + where.sql +
        QStringLiteral("), g AS (SELECT KUP, DOK, SUM(POTRAZUJE / F) AS P, SUM(DUGUJE / F) AS D,"
                       " SUM(IZNOS / F) AS I, SUM(PDV / F) AS V, MIN(AUTOKEY) AS FK,"
                       " MIN(CASE WHEN VK = 'Z' THEN AUTOKEY END) AS ZK, COUNT(*) AS N"
                       " FROM e GROUP BY KUP, DOK)"
                       " SELECT g.KUP, g.DOK, g.P, g.D, g.I, g.V, g.FK, g.ZK, g.N") +
        (detail == DocumentDetail::WithDates
             ? QStringLiteral(", f.DAT_DOKUM, f.DAT_DOSP, z.DAT_DOKUM, z.DAT_DOSP FROM g"
                              " JOIN PROMETNA f ON f.AUTOKEY = g.FK LEFT JOIN PROMETNA z ON z.AUTOKEY = g.ZK")
             : QStringLiteral(", NULL, NULL, NULL, NULL FROM g")) +
        QStringLiteral(" ORDER BY g.KUP, g.FK");
    // e reads the bounded rows with their factor F. g groups them by customer and document,
    // treating NULL and empty text as one, sums each amount divided by F without rounding, and
    // takes the first entry FK, the first charge ZK and the count. WithDates joins FK and ZK for
    // their dates; otherwise four NULLs keep columns 9 to 12 in place. The factor's binds go first
    // because its text comes before the WHERE.
    const auto rows = readRows(db, sql, factor.binds + where.binds);
    QVector<DocumentSums> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        DocumentSums d;
        d.porBroj = r[0].toString();
        d.brojDok = r[1].toString();
        const double p = num(r[2]);
        const double dg = num(r[3]);
        d.potrazuje = Zaokruzi(p);
        d.duguje = Zaokruzi(dg);
        d.iznos = Zaokruzi(num(r[4]));
        d.pdv = Zaokruzi(num(r[5]));
        // saldoCents comes from each side's cents, while rawSaldo keeps the unrounded difference
        // that openForClosing also tests.
        d.saldoCents = cents(p) - cents(dg);
        d.rawSaldo = p - dg;
        d.firstKey = r[6].toLongLong();
        // ZK is NULL when the document has no charge, and that gives -1.
        d.chargeKey = r[7].isValid() ? r[7].toLongLong() : -1;
        d.entries = r[8].toInt();
        d.datDokum = dateOf(r[9]);
        d.datDosp = dateOf(r[10]);
        d.chargeDatDokum = dateOf(r[11]);
        d.chargeDatDosp = dateOf(r[12]);
        out.append(std::move(d));
    }
    return out;
}

LedgerTotals totalsOf(const QVector<DocumentSums>& documents)
{
    // Adds the documents' rounded amounts as whole cents, so long sums do not drift. The saldo is
    // the credit side's cents minus the debit side's.
    LedgerTotals t;
    qint64 p = 0, d = 0, i = 0, v = 0;
    for (const DocumentSums& s : documents) {
        p += cents(s.potrazuje);
        d += cents(s.duguje);
        i += cents(s.iznos);
        v += cents(s.pdv);
    }
    t.potrazuje = double(p) / 100.0;
    t.duguje = double(d) / 100.0;
    t.iznos = double(i) / 100.0;
    t.pdv = double(v) / 100.0;
    t.saldoCents = p - d;
    t.documents = int(documents.size());
    return t;
}

LedgerTotals ledgerTotals(QSqlDatabase& db, const LedgerBounds& bounds)
{
    return totalsOf(documentSums(db, bounds));
}

namespace {

// The order matters: entryFromRow reads these columns by position 0 to 15, and ledgerEntries puts
// the factor at 16.
const QString entryColumns = QStringLiteral("AUTOKEY, POR_BROJ, VK, BROJ_DOK, DAT_KNJIZ, DAT_DOKUM, DAT_DVO, "
                                            "DAT_DOSP, POTRAZUJE, DUGUJE, IZNOS, PDV, "
                                            "NALOG, KEYFISKAL, OPIS, NAC_NAPL");

// A stored amount in the currency of the reference date: kept as stored when no conversion applies,
// else converted and rounded.
double inReferenceCurrency(const QVariant& stored, double divisor)
{
    // A divisor of exactly 1.0 leaves the stored amount unrounded, so an unconverted entry is not
    // altered.
    return divisor == 1.0 ? num(stored) : Zaokruzi(num(stored) / divisor);
}

// Only the four amounts take the divisor. Dates go through the fast reader, and an absent
// KEYFISKAL gives -1.
LedgerEntry entryFromRow(const QVector<QVariant>& r, double divisor)
{
    LedgerEntry e;
    e.autokey = r[0].toLongLong();
    e.porBroj = r[1].toString();
    e.vk = r[2].toString();
    e.brojDok = r[3].toString();
    e.datKnjiz = dateOf(r[4]);
    e.datDokum = dateOf(r[5]);
    e.datDvo = dateOf(r[6]);
    e.datDosp = dateOf(r[7]);
    auto amount = [divisor](const QVariant& v) { return inReferenceCurrency(v, divisor); };
    e.potrazuje = amount(r[8]);
    e.duguje = amount(r[9]);
    e.iznos = amount(r[10]);
    e.pdv = amount(r[11]);
    e.nalog = r[12].toString();
    e.keyFiskal = r[13].isValid() ? qint64(r[13].toDouble()) : -1;
    e.opis = r[14].toString();
    e.nacNapl = r[15].toString();
    return e;
}

} // namespace

QVector<LedgerEntry> ledgerEntries(QSqlDatabase& db, const LedgerBounds& bounds, EntryOrder order)
{
    const Factor factor(bounds.referenceDate, Dialect::of(db));
    const Where where(bounds, Dialect::of(db));
    // By an expression, for the reason documentSums gives.
    const QString orderBy = order == EntryOrder::Written
                                ? QStringLiteral(" ORDER BY AUTOKEY")
                                : QStringLiteral(" ORDER BY COALESCE(POR_BROJ,''), DAT_DOSP%1, AUTOKEY")
                                      .arg(Dialect::of(db).nullsFirst());
    // Written order is by key. Otherwise rows go by customer (NULL as empty), then due date with
    // undated entries first as on SQLite, then key. The factor follows column 15 in the select,
    // and its binds come before the WHERE's.
    const QString sql = QStringLiteral("SELECT ") + entryColumns + QStringLiteral(", ") + factor.sql +
                        QStringLiteral(" FROM PROMETNA") + where.sql + orderBy;
    const auto rows = readRows(db, sql, factor.binds + where.binds);
    QVector<LedgerEntry> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.append(entryFromRow(r, num(r[16])));
    return out;
}

QVector<ChargeWithPayments> chargesWithPayments(QSqlDatabase& db, const LedgerBounds& charges,
                                                const LedgerBounds& payments)
{
    // The payments are summed per charge through the customer/document index, unrounded like the
    // document sums. Inside the sub-selects the bounds' plain column names are those of p.
    const Dialect& dialect = Dialect::of(db);
    // There are two factors and two sets of bounds, so charges and payments may use different
    // reference dates. The charge's amounts follow the charges' date, and placeno follows the
    // payments' date.
    const Factor outerFactor(charges.referenceDate, dialect);
    const Factor paidFactor(payments.referenceDate, dialect);
    const Where outer(charges, dialect);
    const Where paid(payments, dialect);
    const QString paidWhere = paid.sql.isEmpty() ? QString() : QStringLiteral(" AND ") + paid.conditions;
    // The %1 slot takes the document match. The plain names in paidFactor and paid resolve to p,
    // while outerFactor's names, in the outer select, resolve to c.
    const QString paidSum = QStringLiteral("(SELECT SUM(DUGUJE / ") + paidFactor.sql +
                            QStringLiteral(") FROM PROMETNA p WHERE p.POR_BROJ = c.POR_BROJ AND %1") +
                            paidWhere + QLatin1Char(')');
    // The second sum runs only for a charge without a document number. When c's number is empty,
    // it adds the payments with none; when c's number is NULL, it adds those with empty text.
    // Together with the first sum's equality, that covers both. For other charges the CASE is NULL
    // and counts 0.
    const QString sql =
        QStringLiteral(
            "SELECT c.POR_BROJ, c.BROJ_DOK, c.DAT_DOKUM, c.DAT_DOSP, c.IZNOS, c.PDV, c.POTRAZUJE, ") +
        outerFactor.sql + QStringLiteral(", ") + paidSum.arg(QStringLiteral("p.BROJ_DOK = c.BROJ_DOK")) +
        // An empty document number and none are the same document.
        QStringLiteral(", CASE WHEN COALESCE(c.BROJ_DOK,'') = '' THEN ") +
        paidSum.arg(QStringLiteral("(p.BROJ_DOK IS NULL OR (c.BROJ_DOK IS NULL AND p.BROJ_DOK = ''))")) +
        QStringLiteral(" END FROM PROMETNA c") + outer.sql +
        QStringLiteral(" ORDER BY c.POR_BROJ%1, c.DAT_DOSP%1, c.AUTOKEY").arg(dialect.nullsFirst());
    // Binds in text order: the outer factor, then the factor and bounds of each sub-select, then
    // the outer WHERE.
    const QVariantList binds =
        outerFactor.binds + paidFactor.binds + paid.binds + paidFactor.binds + paid.binds + outer.binds;
    QVector<ChargeWithPayments> out;
    forEachRow(db, sql, binds, [&](const QVector<QVariant>& r) {
        const double divisor = num(r[7]);
        auto amount = [divisor](const QVariant& v) { return inReferenceCurrency(v, divisor); };
        ChargeWithPayments c;
        c.porBroj = r[0].toString();
        c.brojDok = r[1].toString();
        c.datDokum = dateOf(r[2]);
        c.datDosp = dateOf(r[3]);
        c.iznos = amount(r[4]);
        c.pdv = amount(r[5]);
        c.potrazuje = amount(r[6]);
        // The two sums are added and rounded once.
        c.placeno = Zaokruzi(num(r[8]) + num(r[9]));
        out.append(std::move(c));
    });
    return out;
}

std::optional<LedgerEntry> ledgerEntry(QSqlDatabase& db, qint64 autokey)
{
    const auto rows = readRows(
        db, QStringLiteral("SELECT ") + entryColumns + QStringLiteral(" FROM PROMETNA WHERE AUTOKEY = ?"),
        {autokey});
    if (rows.isEmpty())
        return std::nullopt;
    // Divisor 1.0: the amounts stay as stored, unconverted.
    return entryFromRow(rows.first(), 1.0);
}

std::optional<LedgerEntry> invoiceCharge(QSqlDatabase& db, qint64 invoiceKey)
{
    // The invoice's first entry by key.
    const auto rows =
        readRows(db,
                 QStringLiteral("SELECT ") + entryColumns +
                     QStringLiteral(" FROM PROMETNA WHERE KEYFISKAL = ? ORDER BY AUTOKEY LIMIT 1"),
                 {double(invoiceKey)});
    if (rows.isEmpty())
        return std::nullopt;
    return entryFromRow(rows.first(), 1.0);
}

// ---- Writes -------------------------------------------------------------------------------------

namespace {

// Column names and store values for a write into `table`, checked against its definition: an unknown
// column or a text longer than its width is refused before anything is written.
struct ColumnValues
{
    QStringList names;
    QVariantList values;
    ColumnValues(const QString& table, const QVariantMap& columns)
    {
        const TableDef* def = tableDef(table);
        // Keys come in QVariantMap order, and names and values stay in step. A table with no
        // definition refuses every column, and the primary key is refused too, so no key can be
        // written.
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            const ColumnDef* c = def ? def->column(it.key()) : nullptr;
            if (!c || c->primaryKey)
                throw TarvelError(ErrorKind::InvalidField,
                                  QStringLiteral("Nepoznato polje %1 u tablici %2.").arg(it.key(), table));
            QVariant v = toStoreValue(it.value());
            // An empty text in a date column is stored as NULL.
            if (c->type == ColType::Date && v.typeId() == QMetaType::QString && v.toString().isEmpty())
                v = QVariant();
            // The width counts the characters of the value after it has been converted for the
            // store.
            if (c->type == ColType::Text && c->width > 0 && v.toString().size() > c->width)
                throw TarvelError(ErrorKind::InvalidField,
                                  QStringLiteral("Polje %1 može imati najviše %2 znakova (upisano %3).")
                                      .arg(c->name)
                                      .arg(c->width)
                                      .arg(v.toString().size()));
            names << c->name;
            values << v;
        }
    }
};

qint64 insertRow(QSqlDatabase& db, const QString& table, const QVariantMap& columns)
{
    const ColumnValues cv(table, columns);
    QStringList marks;
    for (int i = 0; i < cv.names.size(); ++i)
        marks << QStringLiteral("?");
    // With no columns, the row gets its defaults.
    const QString sql = cv.names.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table, cv.names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const Dialect& dialect = Dialect::of(db);
    // The key read back is the row key that rowKey names for this table's definition.
    QSqlQuery q = execSql(db, dialect.insertReturningKey(sql, dialect.rowKey(tableDef(table))), cv.values);
    const qint64 key = dialect.insertedKey(q);
    q.finish();
    return key;
}

} // namespace

qint64 appendLedgerEntry(QSqlDatabase& db, const QVariantMap& columns)
{
    return insertRow(db, QStringLiteral("PROMETNA"), columns);
}

bool deleteLedgerEntry(QSqlDatabase& db, qint64 autokey)
{
    QSqlQuery q = execSql(db, QStringLiteral("DELETE FROM PROMETNA WHERE AUTOKEY = ?"), {autokey});
    // True only when exactly one entry was deleted.
    return q.numRowsAffected() == 1;
}

bool updateLedgerEntry(QSqlDatabase& db, qint64 autokey, const QVariantMap& columns)
{
    const ColumnValues cv(QStringLiteral("PROMETNA"), columns);
    // With no column to change, nothing is written, and the result says whether the entry exists.
    if (cv.names.isEmpty())
        return ledgerEntry(db, autokey).has_value();
    QStringList sets;
    for (const QString& n : cv.names)
        sets << n + QStringLiteral(" = ?");
    QSqlQuery q = execSql(
        db, QStringLiteral("UPDATE PROMETNA SET %1 WHERE AUTOKEY = ?").arg(sets.join(QStringLiteral(", "))),
        cv.values + QVariantList{autokey});
    return q.numRowsAffected() == 1;
}

int postBatchLines(QSqlDatabase& db, const QVector<qint64>& privrKeys, const QDate& postingDate)
{
    // An empty list returns 0 without opening a unit.
    if (privrKeys.isEmpty())
        return 0;
    Transaction unit(db);
    // Copies the PRIVR line with the posting day as DAT_KNJIZ and NULL amounts as 0.
    QSqlQuery move = prepareSql(
        db, QStringLiteral(
                "INSERT INTO PROMETNA (POR_BROJ, VK, DAT_KNJIZ, DAT_DOKUM, DAT_DOSP, DUGUJE, POTRAZUJE, PDV, "
                "IZNOS, BROJ_DOK, NALOG, OPIS, NAC_NAPL) SELECT POR_BROJ, VK, ?, DAT_DOKUM, DAT_DOSP, "
                "COALESCE(DUGUJE,0), COALESCE(POTRAZUJE,0), COALESCE(PDV,0), COALESCE(IZNOS,0), BROJ_DOK, "
                "NALOG, OPIS, NAC_NAPL FROM PRIVR WHERE AUTOKEY = ?"));
    QSqlQuery remove = prepareSql(db, QStringLiteral("DELETE FROM PRIVR WHERE AUTOKEY = ?"));
    const QString day = fmt::isoDate(postingDate);
    int moved = 0;
    for (qint64 key : privrKeys) {
        move.bindValue(0, day);
        move.bindValue(1, key);
        if (!move.exec())
            raiseStoreError(move.lastError());
        // A key no longer in PRIVR copies nothing and is skipped, so a repeated key moves only
        // once: three keys with one repeated return 2.
        if (move.numRowsAffected() != 1)
            continue;
        // The line is deleted only after its copy, inside the same unit.
        remove.bindValue(0, key);
        if (!remove.exec())
            raiseStoreError(remove.lastError());
        ++moved;
    }
    move.finish();
    remove.finish();
    unit.commit();
    return moved;
}

QVector<qint64> appendBatchLines(QSqlDatabase& db, const QVector<QVariantMap>& lines)
{
    Transaction unit(db);
    QVector<qint64> keys;
    // Keys come in the order of the lines; an unknown field or an over-long text throws before the
    // commit.
    for (const QVariantMap& line : lines)
        keys << insertRow(db, QStringLiteral("PRIVR"), line);
    unit.commit();
    return keys;
}

BatchTotals batchTotals(QSqlDatabase& db)
{
    // The aggregate gives one row even on an empty batch; its NULL sums read as 0, and the count
    // is 0.
    const auto rows = readRows(db, QStringLiteral("SELECT SUM(DUGUJE), SUM(POTRAZUJE), COUNT(*) FROM PRIVR"));
    BatchTotals t;
    if (!rows.isEmpty()) {
        t.duguje = Zaokruzi(num(rows[0][0]));
        t.potrazuje = Zaokruzi(num(rows[0][1]));
        t.lines = rows[0][2].toInt();
    }
    return t;
}

void emptyBatch(QSqlDatabase& db)
{
    Transaction unit(db);
    execSql(db, QStringLiteral("DELETE FROM PRIVR")).finish();
    unit.commit();
}

void fillClosingTable(QSqlDatabase& db, const QVector<ClosingRow>& rows)
{
    Transaction unit(db);
    // The old rows are removed in the same unit that writes the new ones.
    execSql(db, QStringLiteral("DELETE FROM ZATTAB")).finish();
    QSqlQuery ins = prepareSql(db, QStringLiteral("INSERT INTO ZATTAB (DAT_DOKUM, BROJ_DOK, DAT_DOSP, "
                                                  "DUGOVANJE, ZATVARANJE) VALUES (?, ?, ?, ?, NULL)"));
    for (const ClosingRow& r : rows) {
        // Invalid dates bind as NULL, and ZATVARANJE always starts as NULL.
        ins.bindValue(0, r.datDokum.isValid() ? QVariant(fmt::isoDate(r.datDokum)) : QVariant());
        ins.bindValue(1, r.brojDok);
        ins.bindValue(2, r.datDosp.isValid() ? QVariant(fmt::isoDate(r.datDosp)) : QVariant());
        ins.bindValue(3, r.dugovanje);
        if (!ins.exec())
            raiseStoreError(ins.lastError());
    }
    ins.finish();
    unit.commit();
}

void emptyClosingTable(QSqlDatabase& db)
{
    Transaction unit(db);
    execSql(db, QStringLiteral("DELETE FROM ZATTAB")).finish();
    unit.commit();
}

} // namespace tarvel::data
