/*
 * Reads the [BAZA] group of the program's INI settings file into a StoreSettings and writes the
 * fields back into that group alone, leaving other groups as they are. It also builds the text
 * that names the server in messages, the name of the password's entry in the secret store, and the
 * reason a server setting cannot be used.
 */
#include "data/storesettings.h"

#include "core/paths.h"

#include <QFileInfo>
#include <QSettings>

namespace tarvel::data {

StoreSettings StoreSettings::read()
{
    StoreSettings s;
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("BAZA"));
    const QString kind = ini.value(QStringLiteral("VRSTA")).toString().trimmed().toLower();
    // Any VRSTA other than "postgresql" selects the embedded SQLite store, after trimming and
    // lower-casing, so "PostgreSQL " counts as a server. An empty or missing value also selects
    // SQLite.
    s.engine = kind == QLatin1String("postgresql") ? Engine::PostgreSQL : Engine::SQLite;
    s.host = ini.value(QStringLiteral("POSLUZITELJ")).toString().trimmed();
    bool ok = false;
    const int port = ini.value(QStringLiteral("PORT")).toString().trimmed().toInt(&ok);
    // A port that does not parse, or lies outside 1..65535, leaves the default 5432.
    if (ok && port > 0 && port < 65536)
        s.port = port;
    s.database = ini.value(QStringLiteral("NAZIV")).toString().trimmed();
    s.user = ini.value(QStringLiteral("KORISNIK")).toString().trimmed();
    return s;
}

void StoreSettings::write() const
{
    // Checked before QSettings can create the file, so only a file this call creates is passed to
    // Paths::makePrivate.
    const bool created = !QFileInfo::exists(Paths::settingsFile());
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("BAZA"));
    ini.setValue(QStringLiteral("VRSTA"), server() ? QStringLiteral("postgresql") : QStringLiteral("sqlite"));
    ini.setValue(QStringLiteral("POSLUZITELJ"), host);
    ini.setValue(QStringLiteral("PORT"), port);
    ini.setValue(QStringLiteral("NAZIV"), database);
    ini.setValue(QStringLiteral("KORISNIK"), user);
    ini.endGroup();
    ini.sync();
    if (created)
        Paths::makePrivate(Paths::settingsFile());
}

QString StoreSettings::serverName() const
{
    return QStringLiteral("%1:%2, baza %3").arg(host).arg(port).arg(database);
}

QString StoreSettings::secretEntry() const
{
    // For example, user "a", host "h", port 5432 and database "d" give "baza:a@h:5432/d".
    return QStringLiteral("baza:%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

QString StoreSettings::invalidReason() const
{
    // The embedded file needs none of the server fields, so SQLite settings are never invalid.
    if (!server())
        return QString();
    QStringList missing;
    if (host.isEmpty())
        missing << QStringLiteral("POSLUZITELJ");
    if (database.isEmpty())
        missing << QStringLiteral("NAZIV");
    if (user.isEmpty())
        missing << QStringLiteral("KORISNIK");
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("U Postavke.ini, odjeljak [BAZA], nedostaje %1.")
        .arg(missing.join(QStringLiteral(", ")));
}

} // namespace tarvel::data
