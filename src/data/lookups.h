#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QSqlDatabase;

// Single-row reads the other layers need, without moving any table object.
namespace tarvel::data {

// The row of the party table `table` ("KUPCI" or "KOMINT") whose POR_BROJ is `oib`, column by column;
// none for an empty OIB or when no row matches. Another table name raises TarvelError.
std::optional<QVariantMap> partyByOib(QSqlDatabase& db, const QString& table, const QString& oib);

// Whether an invoice waits for fiscalization (invoiceToFiscalizeCondition).
bool unfiscalizedInvoiceExists(QSqlDatabase& db);

} // namespace tarvel::data
