/*
 * Keeps the program folder in one process-wide string, filled from the executable's folder on
 * first use or set explicitly. Every file path is built on it, and the owner-only permissions for
 * files and folders are set here.
 */
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tarvel {

namespace {
QString g_folder;
}

QString Paths::programFolder()
{
    // The first call without an earlier setProgramFolder fixes the folder; before an application
    // object exists, the current directory is taken and kept.
    if (g_folder.isEmpty()) {
        QString dir =
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        setProgramFolder(dir);
    }
    return g_folder;
}

void Paths::setProgramFolder(const QString& folder)
{
    // The folder is stored absolute, with '/' separators and a trailing '/', so file() only has to
    // append.
    g_folder = QDir::fromNativeSeparators(QDir(folder).absolutePath());
    if (!g_folder.endsWith(QLatin1Char('/')))
        g_folder += QLatin1Char('/');
}

QString Paths::file(const QString& relative)
{
    return programFolder() + QDir::fromNativeSeparators(relative);
}

bool Paths::makePrivate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QFile::Permissions owner =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    // Folders also get the execute bits, without which they cannot be entered.
    return QFile::setPermissions(path, info.isDir() ? owner | QFile::ExeOwner | QFile::ExeUser : owner);
}

bool Paths::makePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    // A folder that already exists is accepted as it is, and its permissions are left unchanged.
    return QDir().mkpath(folder) && makePrivate(folder);
}

} // namespace tarvel
