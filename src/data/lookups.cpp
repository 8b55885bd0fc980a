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
    return scalar(db, QStringLiteral("SELECT 1 FROM FISKAL WHERE trim(coalesce(JIR, '')) = '' AND "
                                     "substr(ltrim(coalesce(NAC_PLAC, '')), 1, 1) <> 'T' LIMIT 1"))
        .isValid();
}

QVariant companyValue(QSqlDatabase& db, const QString& column)
{
    if (!tableDef(QStringLiteral("OPCI"))->column(column))
        throw TarvelError(ErrorKind::Other, QStringLiteral("Nepoznati stupac općih podataka: ") + column);
    return scalar(db, QStringLiteral("SELECT %1 FROM OPCI LIMIT 1").arg(column));
}

} // namespace tarvel::data
