#pragma once

#include "../receivables/ledgerfixture.h"
#include "core/format.h"
#include "core/oib.h"
#include "data/ledger.h"
#include "data/store.h"

#include <QVariantMap>

// A ledger with e-invoices: their FISKAL rows, the charges they wrote and payments posted against them.
namespace naplatetest {

inline QString oib(const QString& firstTen)
{
    return firstTen + QString::number(tarvel::oibControlDigit(firstTen));
}
inline const QString Tvrtka = oib(QStringLiteral("1234567890"));
inline const QString Kupac = oib(QStringLiteral("9876543210"));

// An invoice "n/POSL1/1 2026" to `kupac` dated `datum` with its charge; `eracun` is its FISKAL.ERACUN
// (empty: not an e-invoice). Returns the stored number.
inline QString racun(LedgerDb& fx, int n, const QDate& datum, const QString& eracun = QStringLiteral("Z"),
                     const QString& kupac = Kupac)
{
    const QString br = QStringLiteral("%1/POSL1/1 %2").arg(n).arg(datum.year());
    tarvel::data::execSql(
        fx.db(),
        QStringLiteral("INSERT INTO FISKAL (BR_RAC, DATUM, DAT_VR, OIB_KUP, ERACUN, UKIZNOS, "
                       "NAC_PLAC) VALUES (?, ?, ?, ?, ?, 1000, 'T')"),
        {br, tarvel::fmt::isoDate(datum),
         datum.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("T10:00:00"), kupac, eracun})
        .finish();
    const qint64 key = fx.scalar(QStringLiteral("SELECT max(AUTOKEY) FROM FISKAL")).toLongLong();
    tarvel::data::appendLedgerEntry(fx.db(), {{QStringLiteral("POR_BROJ"), kupac},
                                              {QStringLiteral("VK"), QStringLiteral("Z")},
                                              {QStringLiteral("DAT_DOKUM"), datum},
                                              {QStringLiteral("DAT_KNJIZ"), datum},
                                              {QStringLiteral("BROJ_DOK"), br},
                                              {QStringLiteral("POTRAZUJE"), 1000.0},
                                              {QStringLiteral("DUGUJE"), 0.0},
                                              {QStringLiteral("KEYFISKAL"), double(key)}});
    return br;
}

// A payment of `iznos` on document `br`, dated `datum`, posted on `knjizeno` (the date when invalid).
inline qint64 naplata(LedgerDb& fx, const QString& br, const QDate& datum, double iznos,
                      const QString& nacin = QStringLiteral("T"), const QDate& knjizeno = QDate(),
                      const QString& kupac = Kupac)
{
    QVariantMap c{{QStringLiteral("POR_BROJ"), kupac},
                  {QStringLiteral("VK"), QStringLiteral("N")},
                  {QStringLiteral("DAT_DOKUM"), datum},
                  {QStringLiteral("DAT_KNJIZ"), knjizeno.isValid() ? knjizeno : datum},
                  {QStringLiteral("BROJ_DOK"), br},
                  {QStringLiteral("DUGUJE"), iznos},
                  {QStringLiteral("POTRAZUJE"), 0.0}};
    if (!nacin.isNull())
        c.insert(QStringLiteral("NAC_NAPL"), nacin);
    return tarvel::data::appendLedgerEntry(fx.db(), c);
}

} // namespace naplatetest
