/*
 * Finds the outbox folder from the settings file and writes one e-invoice into it. zapisiUIzlaz
 * builds the document first, so an invoice with obstacles throws before any folder or file is
 * touched, then writes through QSaveFile so the named file appears only on commit.
 */
#include "eracun/izlaz.h"

#include "core/errors.h"
#include "core/paths.h"
#include "eracun/brojeracuna.h"

#include <QDir>
#include <QSaveFile>
#include <QSettings>

namespace tarvel::eracun {

QString izlaznaMapa()
{
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    QString mapa = ini.value(QStringLiteral("ERACUN/IZLAZ")).toString().trimmed();
    if (mapa.isEmpty())
        mapa = QStringLiteral("eracun");
    mapa = QDir::fromNativeSeparators(mapa);
    // A relative setting, such as the default "eracun", is resolved through Paths::file.
    if (QDir::isRelativePath(mapa))
        mapa = Paths::file(mapa);
    if (!mapa.endsWith(QLatin1Char('/')))
        mapa += QLatin1Char('/');
    return mapa;
}

QString zapisiUIzlaz(const Dokument& d, const QString& mapa)
{
    const QByteArray xml = napisiERacun(d);
    const QString put = QDir(mapa).filePath(datotekaERacuna(d.brRac, d.datum));
    auto greska = [&](const QString& razlog) {
        return TarvelError(ErrorKind::Other, QStringLiteral("E-račun nije zapisan u datoteku %1: %2")
                                                 .arg(QDir::toNativeSeparators(put), razlog));
    };
    if (!QDir().mkpath(mapa))
        throw greska(QStringLiteral("mapa se ne može napraviti."));
    QSaveFile f(put);
    if (!f.open(QIODevice::WriteOnly))
        throw greska(f.errorString());
    // On a short write the error text is read before cancelWriting, which discards the temporary
    // file and leaves any earlier document in place.
    if (f.write(xml) != xml.size()) {
        const QString e = f.errorString();
        f.cancelWriting();
        throw greska(e);
    }
    if (!f.commit())
        throw greska(f.errorString());
    return put;
}

} // namespace tarvel::eracun
