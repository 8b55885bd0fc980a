/*
 * Decides from a document's date whether its amounts are in euro or kuna, taking today's date when
 * the document has none, and gives the matching label.
 */
#include "core/currency.h"

#include "core/clock.h"

namespace tarvel::currency {

bool isEuro(const QDate& documentDate)
{
    const QDate d = documentDate.isValid() ? documentDate : Clock::today();
    return d >= EuroSince;
}

QString label(const QDate& documentDate)
{
    return isEuro(documentDate) ? QStringLiteral("EUR") : QStringLiteral("Kn");
}

QString labelToday()
{
    return label(Clock::today());
}

QDate invoiceDate(const QString& datVr, const QDate& datum)
{
    // The first ten characters are read as dd.MM.yyyy, then as ISO yyyy-MM-dd;
    // "05.03.2022T10:00:00" gives 5.3.2022, and text that reads neither way falls back to datum.
    const QDate d = QDate::fromString(datVr.left(10), QStringLiteral("dd.MM.yyyy"));
    if (d.isValid())
        return d;
    const QDate iso = QDate::fromString(datVr.left(10), Qt::ISODate);
    return iso.isValid() ? iso : datum;
}

} // namespace tarvel::currency
