#pragma once

#include "reports/recordsource.h"
#include "reports/report.h"

namespace tarvel::receivables {

// The company lines of a ledger print's page header.
struct Tvrtka
{
    QString naziv, adresa, mjesto, oib; // adresa: ULICA trimmed, K_BR, K_BR_D
};
Tvrtka procitajTvrtku(); // from OPCI

// The top of a ledger print's page header: the company's name, address, place and OIB, "Datum ispisa:"
// with today's date and the title, within the band's first 27 mm (A4 landscape).
void zaglavljeIspisa(reports::Band& head, const Tvrtka& company, const QString& title);

// "Pregled prometa": the journal's entries (PROMETNA columns with NAZIV_KUP), A4 landscape, with the
// summary "Sveukupno:".
class TIspisPrometneReport : public reports::Report
{
public:
    TIspisPrometneReport(reports::RecordSource* entries, const Tvrtka& company);
};

} // namespace tarvel::receivables
