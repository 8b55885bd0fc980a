#include "data/lookups.h"

#include "core/errors.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "data/store.h"

#include <QSqlQuery>

namespace tarvel::data {

std::optional<QVariantMap> partyByOib(QSqlDatabase& db, const QString& table, const QString& oib)
{
    if (table != QLatin1String("KUPCI") && table != QLatin1String("KOMINT"))
        throw TarvelError(ErrorKind::Other, QStringLiteral("Nepoznata tablica komitenata: ") + table);
    if (oib.isEmpty())
        return std::nullopt;
    // The columns by their defined names: the server gives a name as it folded it (lower case).
    const TableDef* def = tableDef(table);
    QStringList names, quoted;
    for (const ColumnDef& c : def->columns) {
        names << c.name;
        quoted << quoteIdentifier(c.name);
    }
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT %1 FROM %2 WHERE POR_BROJ = ? LIMIT 1")
                              .arg(quoted.join(QLatin1Char(',')), table),
                          {oib});
    if (!q.next())
        return std::nullopt;
    const Dialect& dialect = Dialect::of(db);
    QVariantMap m;
    for (int i = 0; i < names.size(); ++i)
        m.insert(names[i], dialect.fromStore(q.value(i)));
    return m;
}

bool unfiscalizedInvoiceExists(QSqlDatabase& db)
{
    // Read from the partial index of exactly these rows: nearly empty, whatever the size of the book.
    return scalar(db, QStringLiteral("SELECT 1 FROM FISKAL WHERE ") + invoiceToFiscalizeCondition() +
                          QStringLiteral(" LIMIT 1"))
        .isValid();
}

} // namespace tarvel::data
