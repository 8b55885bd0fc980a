#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

namespace tarvel::data {

// One row of OPZSTAT with the customer's name from KUPCI (not stored in the row).
struct OpzStatRed
{
    QString porBroj;
    QString vk;
    double rbr = 0;
    QString brojDok;
    QDate datDokum;
    QDate datDosp;
    double brDana = 0;
    double iznos = 0;
    double pdv = 0;
    double ukIznos = 0;
    std::optional<double> plIznos; // empty: no payments (read as 0)
    double neplIznos = 0;
    QString nazivKupca;
};

// Every OPZSTAT row sorted by POR_BROJ, rows of one customer in the order they were written.
QVector<OpzStatRed> procitajOpzStat(QSqlDatabase& db);

// Replaces the contents of OPZSTAT by `rows`, in one transaction.
void zamijeniOpzStat(QSqlDatabase& db, const QVector<OpzStatRed>& rows);

// "DELETE FROM OPZSTAT".
void obrisiOpzStat(QSqlDatabase& db);

} // namespace tarvel::data
