#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The reporting dates of OPZ-STAT-1 and the period they stand for: every calendar rule of the report
// lives here, so a change of the filing rules touches this file only.
//
// Reports up to the year 2018 were quarterly: issued up to a quarter's last day, unpaid up to the last
// day of the next month. From the report for 2019 the form is filed once a year, with the annual tax
// return (by 30 April): invoices issued and unpaid up to 31 December of the year. Quarterly dates typed
// by hand stay accepted, for reports of the earlier years.
namespace tarvel::opz {

struct OpzDatumi
{
    QDate izdaniDo;      // "računi izdani do:" (OPCI.OPZ_FAKT)
    QDate nenaplaceniDo; // "i nenaplaćeni do:" (OPCI.OPZ_DOSP)
};

// The first year reported once a year.
inline constexpr int PrvaGodisnjaGodina = 2019;

// The dates proposed for a new report on `danas`; outside the filing months the current ones stay.
// From 1 January to 30 April of 2020 and later: 31.12. of the previous year for both dates.
OpzDatumi PredloziRazdoblje(const QDate& danas, const OpzDatumi& sadasnji);

// Only day and month count; the year is free.
bool dozvoljenIzdaniDo(const QDate& d);      // 31.03., 30.06., 30.09., 31.12.
bool dozvoljenNenaplaceniDo(const QDate& d); // 31.01., 30.04., 31.07., 31.10., and 31.12. of the annual form

// What leaving "računi izdani do:" with an allowed date puts into "i nenaplaćeni do:"; nothing when
// the second field stays as it is.
std::optional<QDate> popunaNenaplacenogDo(const QDate& izdaniDo, const QDate& danas);

// Whether the two dates make the annual report: both 31.12. of the same year, 2019 or later.
bool godisnjiIzvjestaj(const OpzDatumi& datumi);

// The reporting period (DatumOd, DatumDo) of a report; nothing when the issued-up-to date ends no
// period. The annual report covers its whole year, and so does the fourth quarter of 2015.
struct OpzRazdoblje
{
    QDate od;
    QDate doDana;
};
std::optional<OpzRazdoblje> razdobljeIzvjesca(const OpzDatumi& datumi);

// The kind of report the dates make, for the screen's title: "godišnji izvještaj za 2025." or
// "tromjesečni izvještaj za 1. tromjesečje 2014."; empty when they make none.
QString vrstaIzvjesca(const OpzDatumi& datumi);

} // namespace tarvel::opz
