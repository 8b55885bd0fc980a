#include "shell/startup.h"

#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarvel::shell {

void fixFormats()
{
    // Input widgets follow the default locale: Croatian has ',' and '.' as the program wants; the
    // program's own texts go through tarvel::fmt, which follows no locale.
    QLocale hr(QLocale::Croatian, QLocale::Croatia);
    hr.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale::setDefault(hr);
}

bool loadQtTranslation()
{
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QLocale(QLocale::Croatian, QLocale::Croatia), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

bool createWorkingFolders()
{
    bool ok = true;
    for (const char* name : {"xml", "xml_out", "xml_in", "tecaj"})
        ok = QDir().mkpath(Paths::file(QLatin1String(name))) && ok;
    return ok;
}

} // namespace tarvel::shell
