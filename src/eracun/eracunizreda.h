#pragma once

#include "eracun/eracun.h"

#include <QVariantMap>
#include <optional>

// The e-invoice's values from the rows the program keeps: the stored invoice (FISKAL), the company
// (OPCI), the customer (the party row whose OIB the invoice names), the name of the operator who issued
// it and, for a cancellation, the invoice it cancels. The printed invoice reads the same columns, so the two
// never disagree on a number, an amount or a date.
namespace tarvel::eracun {

Dokument dokumentIzRedova(const QVariantMap& fiskal, const QVariantMap& opci, const QVariantMap& kupac,
                          const QString& operaterNaziv, const std::optional<QVariantMap>& stornirani);

// "10000 Zagreb" (the party's PTT_KOM) as postal code and place.
std::pair<QString, QString> postaIMjesto(const QString& pttKom);

} // namespace tarvel::eracun
