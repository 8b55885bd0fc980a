#include "data/lookups.h"

#include "core/errors.h"
#include "data/schema.h"
#include "data/store.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tarvel::data {

std::optional<QVariantMap> partyByOib(QSqlDatabase& db, const QString& table, const QString& oib)
{
    if (table != QLatin1String("KUPCI") && table != QLatin1String("KOMINT"))
        throw TarvelError(ErrorKind::Other, QStringLiteral("Nepoznata tablica komitenata: ") + table);
    if (oib.isEmpty())
        return std::nullopt;
    QSqlQuery q =
        execSql(db, QStringLiteral("SELECT * FROM %1 WHERE POR_BROJ = ? LIMIT 1").arg(table), {oib});
    if (!q.next())
        return std::nullopt;
    QVariantMap m;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), q.value(i));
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
