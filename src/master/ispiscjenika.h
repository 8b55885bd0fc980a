#pragma once

#include "data/opci.h"
#include "reports/report.h"
#include "reports/tableobjectsource.h"

namespace tarvel::data {
class TableObject;
}

namespace tarvel::master {

// The price list as printed: the rows the table object shows (its search filter applies), under a
// page header with the company's name, place and OIB.
class TIspisCjenikaReport : public reports::Report
{
public:
    TIspisCjenikaReport(data::TableObject& cjenik, const data::OpciPodaci& opci);

private:
    reports::TableObjectSource m_rows;
    QString m_naziv, m_mjesto, m_oib;
};

} // namespace tarvel::master
