#pragma once

#include "receivables/ispisprometne.h"
#include "receivables/otvorene.h"

namespace tarvel::receivables {

// "Pregled nenaplaćenih računa po kupcima - otvorene stavke": one line per customer (in the list's
// order) with the unpaid amount by days past due, its open invoices under it by RBR, the summary
// "Ukupno svi kupci:". A4 landscape.
class TIspisOtvorenihReport : public reports::Report
{
public:
    TIspisOtvorenihReport(const QVector<KupacOtvoreno>& kupci,
                          std::function<QVector<OtvorenaStavka>(const QString& oib)> racuni,
                          const Tvrtka& company);
};

} // namespace tarvel::receivables
