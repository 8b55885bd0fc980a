#pragma once

#include "data/dialect.h"

#include <QString>

namespace tarvel::data {

// Postavke.ini [BAZA]: the store this program folder works on. VRSTA "sqlite" (the default) is the
// embedded file baze/fiskal.db; "postgresql" names a server several workstations share (POSLUZITELJ,
// PORT, NAZIV of the database, KORISNIK). The server user's password lives in the secret store.
struct StoreSettings
{
    Engine engine = Engine::SQLite;
    QString host;
    int port = 5432;
    QString database;
    QString user;

    static StoreSettings read(); // from the program folder's Postavke.ini
    void write() const;          // into it, keeping its other sections
    bool server() const { return engine == Engine::PostgreSQL; }
    QString serverName() const;    // "host:port, baza name" for messages
    QString secretEntry() const;   // the secret store's entry of the password
    QString invalidReason() const; // what is missing for a server; empty when nothing
};

} // namespace tarvel::data
