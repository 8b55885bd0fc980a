#pragma once

#include "data/storesettings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>

// The PostgreSQL server of a test run: scripts/with-postgres.sh starts one of its own and names it in
// TARVEL_TEST_PG ("host:port:database:user"); without it a test runs on the embedded SQLite file.
inline std::optional<tarvel::data::StoreSettings> testServer()
{
    const QStringList parts = qEnvironmentVariable("TARVEL_TEST_PG").split(QLatin1Char(':'));
    if (parts.size() != 4)
        return std::nullopt;
    tarvel::data::StoreSettings s;
    s.engine = tarvel::data::Engine::PostgreSQL;
    s.host = parts[0];
    s.port = parts[1].toInt();
    s.database = parts[2];
    s.user = parts[3];
    return s;
}

inline bool onServer()
{
    return testServer().has_value();
}

// A connection of its own to the test server's database (named `name`), as another workstation holds it.
inline QSqlDatabase serverConnection(const QString& name, const QString& database = QString())
{
    const auto s = testServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(s->host);
    db.setPort(s->port);
    db.setDatabaseName(database.isEmpty() ? s->database : database);
    db.setUserName(s->user);
    if (!db.open())
        qFatal("cannot reach the test server: %s", qPrintable(db.lastError().text()));
    return db;
}

// On the test server: the program folder's Postavke.ini names it in [BAZA] and its database starts
// empty, as a new file does. Call after Paths::setProgramFolder. Nothing on SQLite.
inline void useTestServer()
{
    const auto s = testServer();
    if (!s)
        return;
    s->write();
    {
        QSqlDatabase db = serverConnection(QStringLiteral("tarvel_test_reset"));
        QSqlQuery q(db);
        for (const char* sql :
             {"SET client_min_messages = warning", "DROP SCHEMA IF EXISTS tarvel_backup CASCADE",
              "DROP SCHEMA public CASCADE", "CREATE SCHEMA public"})
            if (!q.exec(QString::fromLatin1(sql)))
                qFatal("%s: %s", sql, qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tarvel_test_reset"));
}
