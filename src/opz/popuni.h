#pragma once

#include "data/opzstat.h"
#include "opz/razdoblje.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace tarvel::data {
class TDM;
}

namespace tarvel::opz {

// "2" when the tax number begins with the code of an EU member state (GB and EL included, as the
// form lists them), else "1".
QString OznakaPoreznogBroja(const QString& porBroj);

using data::OpzUplate;
using data::OpzZaduzenje;

// The report's rows from the charges issued up to D1 and due up to D2, in the order POR_BROJ,
// DAT_DOSP, and the payments per document up to D2. One row per charge; RBR counts every charge of
// the customer, so the rows kept can show gaps. A charge whose unpaid part is exactly zero gives no
// row, and neither does any charge of a document whose charges net to zero or less after its
// payments (cancelled by a reversal, or overpaid): the form takes no negative amounts.
QVector<data::OpzStatRed> izracunajOpzRedove(const QVector<OpzZaduzenje>& zaduzenja, const OpzUplate& uplate,
                                             const OpzDatumi& datumi);

// Computes the report for the two dates into OPZSTAT and keeps the dates in OPCI, in one
// transaction (the previous report stays whole when it fails).
void PopuniOPZStat(data::TDM& dm, const OpzDatumi& datumi);

} // namespace tarvel::opz
