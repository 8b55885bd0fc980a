#pragma once

#include <QDate>
#include <QString>

// The currency of an amount by the date of its document. Croatia changed from the kuna to the euro
// on 1.1.2023 at a fixed rate; a document keeps the currency it was issued in, so a 2022 invoice is
// reprinted in kuna.
namespace tarvel::currency {

inline const QDate EuroSince{2023, 1, 1};
constexpr double KunaPerEuro = 7.53450;

bool isEuro(const QDate& documentDate);
// "EUR" from 1.1.2023, "Kn" before; an invalid date (no document yet) counts as today's.
QString label(const QDate& documentDate);
// The label for something shown today: the price list, a new invoice.
QString labelToday();
// The date of an invoice row's DAT_VR ("dd.MM.yyyyTHH:mm:ss", as the entry stores it), or of its
// DATUM when DAT_VR cannot be read.
QDate invoiceDate(const QString& datVr, const QDate& datum = {});

} // namespace tarvel::currency
