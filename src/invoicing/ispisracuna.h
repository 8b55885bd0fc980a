#pragma once

#include "reports/layouts/invoicelayouts.h"

#include <QString>
#include <memory>

namespace tarvel::data {
class TDM;
class TableObject;
} // namespace tarvel::data

// Which layout an invoice is printed in; the e-mail carries the same one as a PDF.
namespace tarvel::invoicing {

enum class IzgledRacuna {
    A4,       // TFormaTiskanjeKarticeReport
    A4Dolnik, // TPrTiskanjeDolnikReport, for the one company with its own letterhead
    A5Kupci,  // TPrTiskanjeRacunaA5NovaReport, customer mode
    A5,       // TTiskanjeKarticeA5Report, companion mode
    Traka40,  // the 40-column receipt, no page layout
};

// By the print size ISPIS of the company row ("A4", "A5", "40"), the run mode and the company's OIB.
IzgledRacuna izgledRacuna(const QString& ispis, bool customerMode, const QString& companyOib);

// What the layouts print of the current invoice: the current FISKAL row, the company data, the customer from
// `partyTable` and the operator from KOMINT, read without moving any table object.
reports::RacunZaIspis racunZaIspis(data::TDM& dm, const QString& partyTable, bool customerMode);

// A null FOOTER of the company data becomes "_", stored at once. Returns whether it stored.
bool spremiPodnozje(data::TDM& dm);

// The page layout of the current invoice (not for Traka40); the standard and the customer A5 layouts
// store a null foot text of OPCI as "_" when they are prepared.
std::unique_ptr<reports::Report> izgledZaRacun(data::TDM& dm, const QString& partyTable, bool customerMode,
                                               IzgledRacuna izgled);

} // namespace tarvel::invoicing
