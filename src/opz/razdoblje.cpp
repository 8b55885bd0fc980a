/*
 * Works out the two dates of an OPZ report: default dates to propose, the dates each field
 * accepts, the second date that follows from the first, the period the first covers, and a
 * description of the report's kind. Years from PrvaGodisnjaGodina on use annual reports, where
 * both dates are the same 31 December; earlier years use quarters.
 */
#include "opz/razdoblje.h"

namespace tarvel::opz {

namespace {

bool dan(const QDate& d, int day, int month)
{
    return d.isValid() && d.day() == day && d.month() == month;
}

QDate zadnjiDan(int year, int month)
{
    // Adding a month to the 1st and stepping back a day gives the month's length; February of a
    // leap year ends on the 29th.
    return QDate(year, month, 1).addMonths(1).addDays(-1);
}

} // namespace

OpzDatumi PredloziRazdoblje(const QDate& danas, const OpzDatumi& sadasnji)
{
    const int y = danas.year();
    // From the first annual year on, January to April propose the previous year's 31 December for
    // both dates; later months keep the current dates.
    if (y - 1 >= PrvaGodisnjaGodina)
        return danas.month() <= 4 ? OpzDatumi{zadnjiDan(y - 1, 12), zadnjiDan(y - 1, 12)} : sadasnji;
    // The quarters of the years before the annual form; the last one is filed in January or February.
    switch (danas.month()) {
    case 1:
    case 2:
        return {zadnjiDan(y - 1, 12), zadnjiDan(y, 1)};
    case 4:
    case 7:
    case 10:
        if (y >= PrvaGodisnjaGodina)
            return sadasnji;
        // In April this proposes 31 March and 30 April, one month after the quarter's end.
        return {zadnjiDan(y, danas.month() - 1), zadnjiDan(y, danas.month())};
    default:
        return sadasnji;
    }
}

bool dozvoljenIzdaniDo(const QDate& d)
{
    return dan(d, 31, 12) || dan(d, 31, 3) || dan(d, 30, 6) || dan(d, 30, 9);
}

bool dozvoljenNenaplaceniDo(const QDate& d)
{
    return dan(d, 31, 1) || dan(d, 30, 4) || dan(d, 31, 7) || dan(d, 31, 10) || dan(d, 31, 12);
}

std::optional<QDate> popunaNenaplacenogDo(const QDate& izdaniDo, const QDate& danas)
{
    // An annual report's unpaid-up-to date is the same 31 December.
    if (dan(izdaniDo, 31, 12) && izdaniDo.year() >= PrvaGodisnjaGodina)
        return izdaniDo;
    // The quarter matches use the year of `danas`, so only the current year's quarter ends are
    // filled in.
    const int y = danas.year();
    if (izdaniDo == QDate(y, 3, 31))
        return QDate(y, 4, 30);
    if (izdaniDo == QDate(y, 6, 30))
        return QDate(y, 7, 31);
    if (izdaniDo == QDate(y, 9, 30))
        return QDate(y, 10, 31);
    // The last quarter is filed in January of the next year.
    if (izdaniDo == QDate(danas.addDays(-160).year(), 12, 31))
        return QDate(y, 1, 31);
    return std::nullopt;
}

bool godisnjiIzvjestaj(const OpzDatumi& datumi)
{
    // Annual only when both dates are the same 31 December of an annual year.
    return dan(datumi.izdaniDo, 31, 12) && datumi.nenaplaceniDo == datumi.izdaniDo &&
           datumi.izdaniDo.year() >= PrvaGodisnjaGodina;
}

std::optional<OpzRazdoblje> razdobljeIzvjesca(const OpzDatumi& datumi)
{
    const QDate& d = datumi.izdaniDo;
    const int y = d.year();
    // Each quarter end maps to its own quarter of the same year; any other date gives no period.
    if (dan(d, 31, 3))
        return OpzRazdoblje{QDate(y, 1, 1), QDate(y, 3, 31)};
    if (dan(d, 30, 6))
        return OpzRazdoblje{QDate(y, 4, 1), QDate(y, 6, 30)};
    if (dan(d, 30, 9))
        return OpzRazdoblje{QDate(y, 7, 1), QDate(y, 9, 30)};
    if (dan(d, 31, 12))
        // 2015 was filed as a whole year.
        return y == 2015 || godisnjiIzvjestaj(datumi) ? OpzRazdoblje{QDate(y, 1, 1), QDate(y, 12, 31)}
                                                      : OpzRazdoblje{QDate(y, 10, 1), QDate(y, 12, 31)};
    return std::nullopt;
}

QString vrstaIzvjesca(const OpzDatumi& datumi)
{
    if (godisnjiIzvjestaj(datumi))
        return QStringLiteral("godišnji izvještaj za %1.").arg(datumi.izdaniDo.year());
    if (!dozvoljenIzdaniDo(datumi.izdaniDo))
        return {};
    // The quarter number is (month + 2) / 3, so September gives (9 + 2) / 3 = 3.
    return QStringLiteral("tromjesečni izvještaj za %1. tromjesečje %2.")
        .arg((datumi.izdaniDo.month() + 2) / 3)
        .arg(datumi.izdaniDo.year());
}

} // namespace tarvel::opz
