#pragma once

#include "data/opzstat.h"
#include "master/opci.h"
#include "opz/razdoblje.h"
#include "reports/report.h"

namespace tarvel::reports {

// What the printed OPZ-STAT-1 form shows; the screen gathers it.
struct OpzIspisPodaci
{
    master::OpciPodaci tvrtka;
    opz::OpzDatumi datumi;
    QVector<data::OpzStatRed> redovi; // sorted by POR_BROJ
    QString operater;                 // the signed-in operator's name; empty: nobody signed in
    QDate danas;
};

// The statutory form OPZ-STAT-1 on A4 landscape: title block, sections I to VI, one line per row
// grouped by customer with the customer's total, the report's total and section III.
class TIspisOPZReport : public Report
{
public:
    explicit TIspisOPZReport(const OpzIspisPodaci& podaci);
};

} // namespace tarvel::reports
