#pragma once

#include "data/opci.h"

#include <QString>

namespace tarvel::master {

// The company row has one type, read and written in the data layer (data/opci.h).
using data::OpciPodaci;

// Opens OPCI (it stays open) and, on a database without its row, appends one whose OIB is the
// maker's, so a fresh database runs against the test service until a real OIB is saved.
// Returns true when it had to create the row.
bool osigurajOpciRed(data::TDM& dm);

// What the footer column holds for a typed footer: "-" when it is empty after trimming.
QString podnozjeZaSpremanje(const QString& footer);

// Why the company's IBAN cannot take payments (empty when it can, or when none is given): invoices
// paid by transfer then print no HUB-3 payment barcode.
QString ibanPoruka(const QString& iban);

// The company data still carry the placeholder name (or none at all), so no invoice can be written.
bool opciPodaciNepopunjeni(data::TDM& dm);

} // namespace tarvel::master
