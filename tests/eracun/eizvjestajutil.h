#pragma once

#include "../fiscal/fiscaltestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// The verifiers other people wrote: the schema check of the validation kit and xmlsec1.
namespace eizvjtest {

inline QString validator()
{
    return QStringLiteral(TARVEL_FIXTURES "/eizvjestavanje/validate-eizvjestavanje");
}

// Every file in one call of the kit's schema check; its output when something failed.
inline fiscaltest::Rezultat validiraj(const QStringList& files)
{
    return fiscaltest::pokreni(QStringLiteral("bash"), QStringList{validator()} + files);
}

// xmlsec1 --verify, the signature's reference resolved through the root's namespaced `id`, the
// certificate in the document trusted through the test authority.
inline fiscaltest::Rezultat provjeriPotpis(const QString& file, const QString& caPem)
{
    return fiscaltest::pokreni(
        QStringLiteral("xmlsec1"),
        {"--verify", "--id-attr:id",
         QStringLiteral(
             "http://www.porezna-uprava.gov.hr/fin/2024/types/eIzvjestavanje:EvidentirajNaplatuZahtjev"),
         "--trusted-pem", caPem, file});
}

inline QStringList xmlDatoteke(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

} // namespace eizvjtest
