#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The payments on e-invoices as the store holds them, and the register of those already reported.
namespace tarvel::data {

// A ledger payment (VK "N") on a document whose charge an e-invoice wrote (the charge's KEYFISKAL is
// the invoice, FISKAL.ERACUN holds a letter), with the invoice's data and, once reported, its
// register row. Reversals are payments too (a negative DUGUJE).
struct NaplataERacuna
{
    qint64 kljuc = -1; // PROMETNA.AUTOKEY
    QString porBroj;
    QString brojDok;
    QDate datDokum; // the payment's date
    QDate datKnjiz; // the day it was posted
    double duguje = 0;
    QString nacNapl; // as stored: "T", "O", "Z" or empty
    qint64 racun = -1;
    QString brRac; // the invoice's stored number
    QDate datum;   // its issue date (DATUM, else the date of DAT_VR)
    QString oibKup;
    qint64 prijava = -1; // its EIZVJ row, -1 while not reported
};
// The payments dated from `od` to `do_` (both inclusive), in the order of their dates and keys.
QVector<NaplataERacuna> naplateERacuna(QSqlDatabase& db, const QDate& od, const QDate& do_);

// One row of the register: what was reported for one ledger payment, and where.
struct PrijavljenaNaplata
{
    qint64 autokey = -1;
    qint64 keyProm = -1; // the ledger payment
    QString porBroj;     // the payment's customer and document in the ledger when it was reported
    QString brojDok;
    QString datoteka; // the document's file name
    QString mjesec;   // the report's month, "2026-02"
    QString datSat;   // when it was written, "2026-03-02 08:04:02"
    // What the document carries.
    QString brojRacuna;
    QDate datIzd;
    QString oibIzd;
    QString oibKup;
    QDate datNapl;
    double iznos = 0;
    QString nacin;
    QDate ispravljeno; // the day the user marked a listed correction done; invalid while open
};

// The same payment as the ledger holds it now; `postoji` false when it was deleted.
struct StanjePrometa
{
    bool postoji = false;
    QString vk;
    QString porBroj;
    QString brojDok;
    QDate datDokum;
    double duguje = 0;
    QString nacNapl;
};

struct PrijavaSaStanjem
{
    PrijavljenaNaplata prijava;
    StanjePrometa sada;
};
// Every register row not yet marked corrected, with its payment as the ledger holds it now.
QVector<PrijavaSaStanjem> otvorenePrijave(QSqlDatabase& db);

// Writes the rows inside the caller's unit of work; a ledger payment already in the register raises
// TarvelError (the register's unique index), so nothing is reported twice.
void upisiPrijave(QSqlDatabase& db, const QVector<PrijavljenaNaplata>& rows);
// The user corrected a listed payment with the Tax Administration: it leaves the list.
bool oznaciIspravljeno(QSqlDatabase& db, qint64 autokey, const QDate& dan);
// The file names the register knows.
QStringList prijavljeneDatoteke(QSqlDatabase& db);

} // namespace tarvel::data
