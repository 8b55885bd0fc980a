#pragma once

#include <QDate>
#include <optional>

// The reporting dates of OPZ-STAT-1 and the period they stand for: every calendar rule of the report
// lives here, so a change of the filing rules touches this file only.
namespace tarvel::opz {

struct OpzDatumi
{
    QDate izdaniDo;      // "računi izdani do:" (OPCI.OPZ_FAKT)
    QDate nenaplaceniDo; // "i nenaplaćeni do:" (OPCI.OPZ_DOSP)
};

// The dates proposed for a new report on `danas`; outside the filing months the current ones stay.
OpzDatumi PredloziRazdoblje(const QDate& danas, const OpzDatumi& sadasnji);

// Only day and month count; the year is free.
bool dozvoljenIzdaniDo(const QDate& d);      // 31.03., 30.06., 30.09., 31.12.
bool dozvoljenNenaplaceniDo(const QDate& d); // 31.01., 30.04., 31.07., 31.10.

// What leaving "računi izdani do:" with an allowed date puts into "i nenaplaćeni do:"; nothing when
// the second field stays as it is.
std::optional<QDate> popunaNenaplacenogDo(const QDate& izdaniDo, const QDate& danas);

// The reporting period (DatumOd, DatumDo) of a report issued up to `izdaniDo`; nothing when the date
// ends no period.
struct OpzRazdoblje
{
    QDate od;
    QDate doDana;
};
std::optional<OpzRazdoblje> razdobljeIzvjesca(const QDate& izdaniDo);

} // namespace tarvel::opz
