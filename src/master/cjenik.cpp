/*
 * Holds the price-list rules that need no window. They cover copying the current row into the
 * article handed to invoice entry, the gross price, the search filter, the delete question and the
 * KPD check.
 */
#include "master/cjenik.h"

#include "core/format.h"
#include "data/tableobject.h"
#include "eracun/kpd.h"

namespace tarvel::master {

OdabraniArtikl OdabraniArtikl::izReda(const data::TableObject& t)
{
    OdabraniArtikl a;
    a.naziv = t.asString(QStringLiteral("NAZIV"));
    a.cijenaSa = t.asDouble(QStringLiteral("CIJENA_SA"));
    a.stopa = t.asDouble(QStringLiteral("STOPA"));
    a.jmj = t.asString(QStringLiteral("JMJ"));
    a.cijena = t.asDouble(QStringLiteral("CIJENA"));
    // The code fields are trimmed, while NAZIV and JMJ are copied as stored.
    a.kpd = t.asString(QStringLiteral("KPD")).trimmed();
    a.pdvKat = t.asString(QStringLiteral("PDV_KAT")).trimmed();
    a.pdvRazlog = t.asString(QStringLiteral("PDV_RAZLOG")).trimmed();
    return a;
}

double cijenaSaPdv(double cijena, double stopa)
{
    // 80 at 5 gives 1.05 x 80 = 84 before Zaokruzi rounds it.
    return Zaokruzi((stopa / 100 + 1) * cijena);
}

data::Filter filterCjenika(const QString& text)
{
    data::Filter f;
    if (!text.isEmpty())
        f.add({QStringLiteral("NAZIV"), data::Condition::Op::BeginsWith, text, true});
    return f;
}

QString pitanjeBrisanjaCijene(const QString& naziv)
{
    return QStringLiteral("Dali stvarno brišete ovu cijenu - ") + naziv + QStringLiteral(" ?");
}

QString provjeraKpd(const QString& kpd)
{
    // The code is first brought into kpdOblik's form, and the message shows that form rather than
    // the typed text.
    const QString k = eracun::kpdOblik(kpd);
    if (k.isEmpty() || eracun::jeKpdSifra(k))
        return {};
    return QStringLiteral("KPD šifra %1 nije na popisu KPD šifara (KPD 2025). Upišite šifru u obliku "
                          "62.10.11 ili ostavite polje prazno.")
        .arg(k);
}

} // namespace tarvel::master
