#pragma once

#include "data/filter.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

// The ledger journal's turnover: the entries a journal filter selects, as the print and the
// spreadsheet export read them.
namespace tarvel::data {

// The turnover's columns in order: PROMETNA's, with the customer's name NAZIV_KOM after POR_BROJ.
const QStringList& turnoverColumns();

// Streams the entries `filter` (on PROMETNA's columns) selects, in entry order, with NAZIV_KOM looked up
// in KUPCI; values as the store keeps them (dates as ISO text).
void forEachTurnoverRow(QSqlDatabase& db, const Filter& filter,
                        const std::function<void(const QVector<QVariant>& row)>& onRow);

// One row of OTVORENE (the claims by customer).
struct OtvorenaStavka
{
    QString vk;
    QString porBroj;
    int rbr = 0;
    QString brojDok;
    QDate datDokum, datDosp;
    int brDana = 0;
    double iznos = 0, pdv = 0;
    double ukIznos = 0;   // "Fakturirano"
    double plIznos = 0;   // "Naplaćeno"
    double neplIznos = 0; // "Saldo po računu" / "Duguje"
};
// Replaces the contents of OTVORENE by `rows`, in one transaction.
void zamijeniOtvorene(QSqlDatabase& db, const QVector<OtvorenaStavka>& rows);

// Every customer's name by OIB (KUPCI).
QHash<QString, QString> naziviKupaca(QSqlDatabase& db);

} // namespace tarvel::data
