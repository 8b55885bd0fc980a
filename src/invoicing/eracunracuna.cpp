/*
 * Decides whether a fiscal invoice row is an e-invoice, builds it and records its state in the
 * ERACUN column. Rows travel as QVariantMap. eRacunRacuna gathers the buyer, the operator and any
 * cancelled invoice before eracun::dokumentIzRedova. posaljiERacun, oznaciPoslan and
 * oznaciStornirani work on the current row of the shared dm.FiskalTable, so the caller must
 * position it first. The storno helpers find earlier invoices of the same buyer with the opposite
 * total.
 */
#include "invoicing/eracunracuna.h"

#include "core/errors.h"
#include "data/filter.h"
#include "data/lookups.h"
#include "data/opci.h"
#include "data/tableobject.h"
#include "data/tdm.h"
#include "eracun/brojeracuna.h"
#include "eracun/eracunizreda.h"
#include "eracun/izlaz.h"
#include "invoicing/invoiceentry.h"
#include "invoicing/invoicerules.h"

#include <QDir>
#include <cmath>

namespace tarvel::invoicing {

namespace {

QString tekst(const QVariantMap& r, const char* c)
{
    // An absent column yields an empty string, and values are trimmed.
    return r.value(QLatin1String(c)).toString().trimmed();
}

// The invoice a cancellation names; an empty row when it is gone.
QVariantMap racunPoKljucu(data::TDM& dm, qint64 kljuc)
{
    // A separate FISKAL object is used so that the shared FiskalTable keeps its position.
    data::TableObject t(&dm.connection(), QStringLiteral("FISKAL"));
    data::Filter f;
    f.add({QStringLiteral("AUTOKEY"), data::Condition::Op::Eq, double(kljuc)});
    t.setFilter(f);
    t.open();
    QVariantMap red;
    if (!t.isEmpty()) {
        t.first();
        red = rowValues(t);
    }
    t.close();
    return red;
}

} // namespace

bool primaERacune(const std::optional<QVariantMap>& party)
{
    // True only for "D" in any case; no party gives false.
    return party && tekst(*party, "ERACUN").compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
}

bool jeERacunRacuna(const QVariantMap& fiskal, bool kupacPrimaERacune)
{
    const QDate datum = dateOfDatVr(tekst(fiskal, "DAT_VR"));
    const bool uPdv = tekst(fiskal, "U_PDV").compare(QLatin1String("Da"), Qt::CaseInsensitive) == 0;
    return jeERacun(datum, tekst(fiskal, "NAC_PLAC"), kupacPrimaERacune, uPdv);
}

QString stanjeERacuna(const QString& eracun)
{
    const QString s = eracun.trimmed();
    // Any non-empty value other than the sent marker counts as written.
    if (s == QLatin1String(ERacunPoslan))
        return QStringLiteral("poslan");
    if (s.isEmpty())
        return {};
    return QStringLiteral("zapisan");
}

eracun::Dokument eRacunRacuna(data::TDM& dm, const QVariantMap& fiskal, const data::OpciPodaci& tvrtka)
{
    const auto kupac = data::partyByOib(dm.connection(), QStringLiteral("KUPCI"), tekst(fiskal, "OIB_KUP"));
    QString operater;
    // The operator's name is looked up in KOMINT by the row's OIB; when none is found it stays
    // empty.
    if (const auto op = data::partyByOib(dm.connection(), QStringLiteral("KOMINT"), tekst(fiskal, "OIB")))
        operater = tekst(*op, "NAZIV_KOM");
    std::optional<QVariantMap> stornirani;
    const QVariant od = fiskal.value(QStringLiteral("STORNO_OD"));
    // A null or non-positive STORNO_OD means no cancellation; a named invoice that is gone still
    // passes an empty map.
    if (!od.isNull() && od.toLongLong() > 0)
        stornirani = racunPoKljucu(dm, od.toLongLong());
    return eracun::dokumentIzRedova(fiskal, tvrtka.stupci(), kupac.value_or(QVariantMap{}), operater,
                                    stornirani);
}

QString datotekaRacuna(const QVariantMap& fiskal)
{
    return QDir(eracun::izlaznaMapa())
        .filePath(eracun::datotekaERacuna(tekst(fiskal, "BR_RAC"), dateOfDatVr(tekst(fiskal, "DAT_VR"))));
}

QString posaljiERacun(data::TDM& dm)
{
    data::TableObject* fiskal = dm.FiskalTable;
    if (!fiskal->active() || fiskal->isEmpty())
        throw TarvelError(ErrorKind::Other, QStringLiteral("Nema računa za e-račun."));
    const QVariantMap red = rowValues(*fiskal);
    const auto kupac = data::partyByOib(dm.connection(), QStringLiteral("KUPCI"), tekst(red, "OIB_KUP"));
    if (!jeERacunRacuna(red, primaERacune(kupac)))
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("Račun broj %1 nije e-račun: e-račun se piše za račun od 1.1.2026. "
                                         "kupcu s oznakom \"Prima e-račune\", plaćen transakcijskim računom.")
                              .arg(tekst(red, "BR_RAC")));
    const QString put =
        eracun::zapisiUIzlaz(eRacunRacuna(dm, red, data::procitajOpci(dm)), eracun::izlaznaMapa());
    // Only an empty ERACUN is set to written, after zapisiUIzlaz has returned, so a sent mark
    // survives a rewrite.
    if (tekst(red, "ERACUN").isEmpty()) {
        fiskal->edit();
        fiskal->setValue(QStringLiteral("ERACUN"), QString::fromLatin1(ERacunZapisan));
        fiskal->post();
    }
    return put;
}

void oznaciPoslan(data::TDM& dm, bool poslan)
{
    data::TableObject* fiskal = dm.FiskalTable;
    // Refuses a row that was never written as an e-invoice, so the sent mark cannot appear without
    // a file having been made.
    if (!fiskal->active() || fiskal->isEmpty() ||
        fiskal->asString(QStringLiteral("ERACUN")).trimmed().isEmpty())
        throw TarvelError(ErrorKind::Other, QStringLiteral("Račun nije e-račun."));
    fiskal->edit();
    fiskal->setValue(QStringLiteral("ERACUN"), QString::fromLatin1(poslan ? ERacunPoslan : ERacunZapisan));
    fiskal->post();
}

bool stornoBezOznake(const QVariantMap& fiskal)
{
    const QVariant od = fiskal.value(QStringLiteral("STORNO_OD"));
    // Identifies cancellations that have no link yet: no STORNO_OD, a name starting "Storno - "
    // and a negative total.
    return (od.isNull() || od.toLongLong() <= 0) &&
           tekst(fiskal, "NAZIV").startsWith(QLatin1String("Storno - ")) &&
           fiskal.value(QStringLiteral("UKIZNOS")).toDouble() < 0;
}

QList<StorniraniKandidat> kandidatiStorna(data::TDM& dm, const QVariantMap& fiskal)
{
    const qint64 kljuc = fiskal.value(QStringLiteral("AUTOKEY")).toLongLong();
    // Totals are compared in whole cents to avoid float equality. For example, UKIZNOS -125.50
    // gives 12550, which matches earlier rows of 125.50.
    const qint64 iznos = std::llround(-fiskal.value(QStringLiteral("UKIZNOS")).toDouble() * 100);
    data::TableObject t(&dm.connection(), QStringLiteral("FISKAL"));
    data::Filter f;
    f.add({QStringLiteral("OIB_KUP"), data::Condition::Op::Eq, tekst(fiskal, "OIB_KUP")});
    // Only older rows of the same buyer are candidates, newest first.
    f.add({QStringLiteral("AUTOKEY"), data::Condition::Op::Lt, double(kljuc)});
    t.setFilter(f);
    t.setSort(QStringLiteral("AUTOKEY DESC"));
    t.open();
    QList<StorniraniKandidat> out;
    for (t.first(); !t.eof(); t.next())
        if (std::llround(t.asDouble(QStringLiteral("UKIZNOS")) * 100) == iznos)
            out.append({t.currentKey(), t.asString(QStringLiteral("BR_RAC")).trimmed(),
                        dateOfDatVr(t.asString(QStringLiteral("DAT_VR")))});
    t.close();
    return out;
}

void oznaciStornirani(data::TDM& dm, qint64 autokey)
{
    data::TableObject* fiskal = dm.FiskalTable;
    // No check is made here, so the current FiskalTable row must already be the cancellation being
    // linked.
    fiskal->edit();
    fiskal->setValue(QStringLiteral("STORNO_OD"), double(autokey));
    fiskal->post();
}

} // namespace tarvel::invoicing
