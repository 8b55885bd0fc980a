/*
 * Gives each instance its own temporary program folder with a "baze" subfolder and a freshly
 * created data module, and offers short helpers that append ledger entries and run single-value
 * queries on that module's connection. The constructor sets the program folder, the test server
 * and the executable file time before the TDM is built and created. The destructor drops the TDM
 * before it clears the file time. charge writes a kind "Z" row whose IZNOS is the amount with VAT
 * minus the VAT. payment writes a kind "N" row with only DUGUJE set.
 */
#pragma once

#include "../servers/postgresql.h"
#include "core/clock.h"
#include "core/paths.h"
#include "data/ledger.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

// A fresh program folder and database with the ledger tables, and short ways to write entries.
struct LedgerDb
{
    QTemporaryDir dir;
    std::unique_ptr<tarvel::data::TDM> tdm;

    LedgerDb()
    {
        tarvel::Paths::setProgramFolder(dir.path());
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        useTestServer();
        // Set before the TDM is constructed, and reset to nullopt in the destructor, so one
        // fixture's value does not carry into the next.
        tarvel::data::TDM::setExecutableFileTime(1);
        tdm = std::make_unique<tarvel::data::TDM>();
        tdm->create();
    }
    ~LedgerDb()
    {
        tdm.reset();
        tarvel::data::TDM::setExecutableFileTime(std::nullopt);
    }
    QSqlDatabase& db() { return tdm->connection(); }

    // Example: withVat 125 and vat 25 store POTRAZUJE 125, PDV 25 and IZNOS 100. An invalid due
    // date stores a null DAT_DOSP instead of an invalid date.
    qint64 charge(const QString& oib, const QString& dok, const QDate& date, double withVat, double vat,
                  const QDate& due = QDate(), const QString& opis = QString())
    {
        return tarvel::data::appendLedgerEntry(
            db(), {{QStringLiteral("POR_BROJ"), oib},
                   {QStringLiteral("VK"), QStringLiteral("Z")},
                   {QStringLiteral("DAT_DOKUM"), date},
                   {QStringLiteral("DAT_KNJIZ"), date},
                   {QStringLiteral("DAT_DOSP"), due.isValid() ? QVariant(due) : QVariant()},
                   {QStringLiteral("BROJ_DOK"), dok},
                   {QStringLiteral("POTRAZUJE"), withVat},
                   {QStringLiteral("DUGUJE"), 0.0},
                   {QStringLiteral("PDV"), vat},
                   {QStringLiteral("IZNOS"), withVat - vat},
                   {QStringLiteral("OPIS"), opis}});
    }
    // POTRAZUJE, PDV and IZNOS are zero, and the amount goes to DUGUJE, so a payment adds nothing
    // to the invoiced sums.
    qint64 payment(const QString& oib, const QString& dok, const QDate& date, double amount,
                   const QString& nalog = QString())
    {
        return tarvel::data::appendLedgerEntry(db(), {{QStringLiteral("POR_BROJ"), oib},
                                                      {QStringLiteral("VK"), QStringLiteral("N")},
                                                      {QStringLiteral("DAT_DOKUM"), date},
                                                      {QStringLiteral("DAT_KNJIZ"), date},
                                                      {QStringLiteral("BROJ_DOK"), dok},
                                                      {QStringLiteral("POTRAZUJE"), 0.0},
                                                      {QStringLiteral("DUGUJE"), amount},
                                                      {QStringLiteral("PDV"), 0.0},
                                                      {QStringLiteral("IZNOS"), 0.0},
                                                      {QStringLiteral("NALOG"), nalog}});
    }
    QVariant scalar(const QString& sql, const QVariantList& binds = {})
    {
        return tarvel::data::scalar(db(), sql, binds);
    }
    int count(const QString& table)
    {
        // The table name is joined into the SQL text rather than bound, so only a table name may
        // be passed here.
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }
};
