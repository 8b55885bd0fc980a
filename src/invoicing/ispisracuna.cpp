/*
 * Picks the page layout an invoice prints in and builds it. izgledRacuna turns the stored print
 * size, the run mode and the company OIB into a layout choice. racunZaIspis gathers the current
 * FISKAL row, the company columns, the customer and the operator into one value without moving any
 * table object. izgledZaRacun hands that value to the chosen report, and gives spremiPodnozje as a
 * callback to the two layouts that take one. The 40-column receipt has no page layout, so asking
 * for it throws.
 */
#include "invoicing/ispisracuna.h"

#include "core/errors.h"
#include "data/lookups.h"
#include "data/opci.h"
#include "data/tableobject.h"
#include "data/tdm.h"

namespace tarvel::invoicing {

IzgledRacuna izgledRacuna(const QString& ispis, bool customerMode, const QString& companyOib)
{
    // Trimmed, so a padded stored size such as "A5 " still matches.
    const QString size = ispis.trimmed();
    if (size == QLatin1String("40"))
        return IzgledRacuna::Traka40;
    if (size == QLatin1String("A5"))
        return customerMode ? IzgledRacuna::A5Kupci : IzgledRacuna::A5;
    // Every size other than "40" and "A5", including "A4", empty or unknown text, lands on an A4
    // layout whatever the mode. The letterhead variant is taken only when the trimmed OIB equals
    // that report's OIB constant.
    if (companyOib.trimmed() == QLatin1String(reports::TPrTiskanjeDolnikReport::DolnikOib))
        return IzgledRacuna::A4Dolnik;
    return IzgledRacuna::A4;
}

reports::RacunZaIspis racunZaIspis(data::TDM& dm, const QString& partyTable, bool customerMode)
{
    // Copies every column of the current row into a map. A closed or empty table gives an empty
    // map, so every later lookup in p.racun reads null.
    auto rowOf = [](const data::TableObject& t) {
        QVariantMap m;
        if (!t.active() || t.isEmpty())
            return m;
        for (const QString& c : t.columns())
            m.insert(c, t.value(c));
        return m;
    };
    // Only KUPCI and KOMINT are ever searched. Any other table name gives no party instead of a
    // query on that name.
    auto partyRow = [&](const QString& table, const QVariant& oib) -> std::optional<QVariantMap> {
        if (table != QLatin1String("KUPCI") && table != QLatin1String("KOMINT"))
            return std::nullopt;
        return data::partyByOib(dm.connection(), table, oib.toString());
    };
    reports::RacunZaIspis p;
    p.kupci = customerMode;
    p.racun = rowOf(*dm.FiskalTable);
    p.tvrtka = data::procitajOpci(dm).stupci();
    p.kupac = partyRow(partyTable, p.racun.value(QStringLiteral("OIB_KUP")));
    // The operator is found by the invoice's OIB column, not OIB_KUP. p.operater stays empty when
    // KOMINT has no match.
    if (const auto op = partyRow(QStringLiteral("KOMINT"), p.racun.value(QStringLiteral("OIB"))))
        p.operater = op->value(QStringLiteral("NAZIV_KOM")).toString();
    return p;
}

bool spremiPodnozje(data::TDM& dm)
{
    data::OpciPodaci opci = data::procitajOpci(dm);
    // Nothing is stored when the company data is not entered or FOOTER holds any value, an empty
    // non-null text included. Only a null footer becomes "_".
    if (!opci.upisan || !opci.footer.isNull())
        return false;
    opci.footer = QStringLiteral("_");
    data::zapamtiOpci(dm, opci, data::DioOpcih::Podnozje);
    return true;
}

std::unique_ptr<reports::Report> izgledZaRacun(data::TDM& dm, const QString& partyTable, bool customerMode,
                                               IzgledRacuna izgled)
{
    reports::RacunZaIspis podaci = racunZaIspis(dm, partyTable, customerMode);
    // The callback holds dm by reference, so the report must be prepared while dm still exists.
    auto podnozje = [&dm] { spremiPodnozje(dm); };
    switch (izgled) {
    case IzgledRacuna::A4:
        return std::make_unique<reports::TFormaTiskanjeKarticeReport>(std::move(podaci), podnozje);
    case IzgledRacuna::A4Dolnik:
        return std::make_unique<reports::TPrTiskanjeDolnikReport>(std::move(podaci));
    case IzgledRacuna::A5Kupci:
        return std::make_unique<reports::TPrTiskanjeRacunaA5NovaReport>(std::move(podaci), podnozje);
    case IzgledRacuna::A5:
        return std::make_unique<reports::TTiskanjeKarticeA5Report>(std::move(podaci));
    // Traka40 leaves the switch and reaches the throw below, as would any value not listed.
    case IzgledRacuna::Traka40:
        break;
    }
    throw TarvelError(ErrorKind::Other, QStringLiteral("Račun na traci nema izgled stranice."));
}

} // namespace tarvel::invoicing
