#pragma once

#include <QDate>
#include <QHash>
#include <QPair>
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

// A ledger charge as the OPZ-STAT-1 report reads it (amounts in the report's currency).
struct OpzZaduzenje
{
    QString porBroj;
    QString brojDok;
    QDate datDokum;
    QDate datDosp;
    double iznos = 0;
    double pdv = 0;
    double potrazuje = 0;
};

// Payments per document (POR_BROJ, BROJ_DOK).
using OpzUplate = QHash<QPair<QString, QString>, double>;

// Every OPZSTAT row sorted by POR_BROJ, rows of one customer in the order they were written.
QVector<OpzStatRed> procitajOpzStat(QSqlDatabase& db);

// Replaces the contents of OPZSTAT by `rows`, in one transaction; with `datumi`, the two dates of
// OPCI are stored in the same transaction.
void zamijeniOpzStat(QSqlDatabase& db, const QVector<OpzStatRed>& rows,
                     std::optional<std::pair<QDate, QDate>> datumi = std::nullopt);

// "DELETE FROM OPZSTAT".
void obrisiOpzStat(QSqlDatabase& db);

// The two reporting dates kept in OPCI (OPZ_FAKT, OPZ_DOSP); invalid when empty.
std::pair<QDate, QDate> procitajOpzDatume(QSqlDatabase& db);
void zapisiOpzDatume(QSqlDatabase& db, const QDate& izdaniDo, const QDate& nenaplaceniDo);

} // namespace tarvel::data
