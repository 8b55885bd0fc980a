/*
 * Builds the data and the A4 layout of the certificate confirmation. izOpci copies the stored
 * company data and, when a certificate file is named, reads its expiry or failure reason through
 * provjeriCertifikat. Each report field then reads that copy through a getter when the report is
 * rendered. adresa and vrijediDo serve those fields and can also be called on their own.
 */
#include "fiscal/certreport.h"

#include "core/format.h"
#include "data/opci.h"
#include "fiscal/certifikat.h"

namespace tarvel::fiscal {

PodaciCertifikata PodaciCertifikata::izOpci(const data::OpciPodaci& o)
{
    PodaciCertifikata p;
    // Without stored company data the result stays all defaults, so every field prints empty and
    // vrijediDo returns empty.
    if (!o.upisan)
        return p;
    // Assigns only the OpciPodaci part of p, leaving istek and uzrok for the check below.
    static_cast<data::OpciPodaci&>(p) = o;
    if (!p.imeCert.trimmed().isEmpty()) {
        // The name is trimmed only for opening the file; the printed name keeps imeCert exactly as
        // stored.
        const ProvjeraCertifikata c = provjeriCertifikat(p.imeCert.trimmed(), p.passCert);
        p.istek = c.vrijediDo;
        p.uzrok = c.uzrok();
    }
    return p;
}

QString TCertReport::adresa(const PodaciCertifikata& p)
{
    // Only the street is trimmed. The number and suffix are joined as stored, so an empty suffix
    // leaves a trailing blank.
    return p.ulica.trimmed() + QLatin1Char(' ') + p.kBr + QLatin1Char(' ') + p.kBrD;
}

QString TCertReport::vrijediDo(const PodaciCertifikata& p)
{
    if (p.istek.isValid())
        return fmt::date(p.istek.toLocalTime().date());
    // When no expiry was read, the reason is shown instead: a wrong password gives "nepoznato
    // (pogrešna lozinka)". With no certificate named, uzrok stays empty and so does the result.
    return p.uzrok.isEmpty() ? QString() : QStringLiteral("nepoznato (") + p.uzrok + QLatin1Char(')');
}

TCertReport::TCertReport(const PodaciCertifikata& podaci) : m_p(podaci)
{
    using reports::Context;
    setPage(reports::PageSetup::a4Portrait().withMargins(20, 20, 20, 15));
    setTitle(QStringLiteral("POTVRDA O CERTIFIKATU"));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(11);
    setFont(f);

    // Body width 170 mm.
    const QString crta(76, QLatin1Char('-'));
    // val wraps a getter into a field callback that reads m_p when the report is rendered, not
    // when it is built. It captures this, so every field depends on the report's own copy of the
    // data.
    auto val = [this](auto get) { return [this, get](const Context&) -> QVariant { return get(m_p); }; };
    auto& t = title(150);
    t.label(QStringLiteral("POTVRDA O CERTIFIKATU"))
        .name(QStringLiteral("naslov"))
        .at(0, 0, 170, 9)
        .center()
        .bold()
        .size(16);
    t.label(QStringLiteral("FISKAL CERTIFIKAT INSTALIRAN NA RAČUNALO"))
        .name(QStringLiteral("podnaslov"))
        .at(0, 11, 170, 7)
        .center()
        .bold()
        .size(12);
    t.label(QStringLiteral("Datum:")).name(QStringLiteral("datumNatpis")).at(0, 24, 25, 6);
    t.field(val([](const PodaciCertifikata& p) { return fmt::date(p.prom); }))
        .name(QStringLiteral("datum"))
        .at(25, 24, 60, 6);
    t.label(crta).name(QStringLiteral("crta1")).at(0, 32, 170, 6);
    t.label(QStringLiteral("NOSITELJ CERTIFIKATA I LOZINKA"))
        .name(QStringLiteral("nositelj"))
        .at(0, 40, 170, 6)
        .bold();
    t.field(val([](const PodaciCertifikata& p) { return p.naziv; }))
        .name(QStringLiteral("naziv"))
        .at(0, 50, 170, 6)
        .bold();
    t.field(val([](const PodaciCertifikata& p) { return adresa(p); }))
        .name(QStringLiteral("adresa"))
        .at(0, 57, 170, 6);
    t.field(val([](const PodaciCertifikata& p) { return p.ptt; }))
        .name(QStringLiteral("ptt"))
        .at(0, 64, 18, 6);
    t.field(val([](const PodaciCertifikata& p) { return p.mjesto; }))
        .name(QStringLiteral("mjesto"))
        .at(18, 64, 152, 6);
    t.label(QStringLiteral("OIB:")).name(QStringLiteral("oibNatpis")).at(0, 71, 12, 6);
    t.field(val([](const PodaciCertifikata& p) { return p.oib; }))
        .name(QStringLiteral("oib"))
        .at(12, 71, 60, 6);
    t.field(val([](const PodaciCertifikata& p) { return p.imeCert; }))
        .name(QStringLiteral("certifikat"))
        .at(0, 82, 170, 6)
        .wrap();
    t.field(val([](const PodaciCertifikata& p) { return QStringLiteral("Lozinka: ") + p.passCert; }))
        .name(QStringLiteral("lozinka"))
        .at(0, 90, 170, 6);
    t.field(val([](const PodaciCertifikata& p) { return QStringLiteral("Vrijedi do: ") + vrijediDo(p); }))
        .name(QStringLiteral("vrijediDo"))
        .at(0, 97, 170, 6);
    t.label(crta).name(QStringLiteral("crta2")).at(0, 105, 170, 6);

    // The footer repeats on every page; its position is relative to its own band.
    pageFooter(8)
        .label(QStringLiteral("Potvrda sadrži lozinku certifikata: čuvajte je na sigurnom mjestu."))
        .name(QStringLiteral("podnozje"))
        .at(0, 1, 170, 5)
        .center()
        .size(8);
}

} // namespace tarvel::fiscal
