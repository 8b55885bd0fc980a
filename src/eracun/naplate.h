#pragma once

#include "data/eizvjestaj.h"
#include "eracun/eizvjestaj.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// A month's report of the payments on e-invoices: which payments it carries, which reported ones the
// user must correct, and the writing of its documents with the register in one unit of work.
namespace tarvel::eracun {

// Where the documents go: [ERACUN] IZVJESCA in Postavke.ini (relative to the program folder), by
// default "eizvjesca" under the program folder.
QString mapaIzvjesca();

enum class StanjeNaplate {
    ZaPrijavu,   // dated in the month, not yet reported
    Naknadna,    // dated in an earlier month, posted or left out after that month was reported
    Prijavljena, // already in a document
    Neispravna,  // cannot be reported as it stands (the reason is in `greska`)
};

struct StavkaNaplate
{
    Naplata naplata;
    QString porBroj; // the ledger's customer and document
    QString brojDok;
    QDate datumKnjizenja;
    StanjeNaplate stanje = StanjeNaplate::ZaPrijavu;
    QString datoteka; // the document that carries it (reported ones)
    QString greska;
    bool ulaziUIzvjesce() const
    {
        return stanje == StanjeNaplate::ZaPrijavu || stanje == StanjeNaplate::Naknadna;
    }
};

// A reported payment the ledger no longer holds as it was reported.
struct ZaIspravak
{
    data::PrijavljenaNaplata prijava;
    QString razlog; // "obrisana u prometu", "stornirana ...", "ispravljena: iznos ..."
};

struct PregledNaplata
{
    QDate mjesec; // its first day
    QVector<StavkaNaplate> stavke;
    QVector<ZaIspravak> zaIspravak;
    int brojZaPrijavu() const;
    qint64 centiZaPrijavu() const;
};

// What the month's report holds: every payment on an e-invoice dated in the month (reported or not),
// every earlier one not yet reported, and the reported payments changed since. A payment and its
// reversal that were never reported cancel out and are left out. `oibTvrtke` is the issuer.
PregledNaplata pregledNaplata(QSqlDatabase& db, const QDate& mjesec, const QString& oibTvrtke);

struct PostavkeIzvjesca
{
    QString mapa;
    QString oibTvrtke;
    Potpisnik potpisnik;
};

struct IshodPisanja
{
    QStringList datoteke; // the documents written, full paths
    int naplata = 0;
    int neispravnih = 0; // payments left out because they cannot be reported as they stand
};

// The payment documents of the month's report that are still to be reported, at most 100 payments
// each, named "naplate-<yyyy-MM>-<nnn>.xml", in one unit of work with their register rows: each file
// is written in full beside its name and renamed into place, and the register commits after the
// last one. A run that stops anywhere leaves the register as it was; a document it renamed but did not
// register is removed by the next run (and by opremiMapu). `napredak` gets (done, all) documents.
IshodPisanja zapisiIzvjesca(QSqlDatabase& db, const QDate& mjesec, const PostavkeIzvjesca& postavke,
                            const std::function<void(int, int)>& napredak = {});

// Creates the folder, and removes what an interrupted run left in it: files of our names that the
// register does not know and unfinished temporary files. Returns the names removed. Must run inside
// the unit of work that writes (or with nothing else writing), so no other run's file is taken.
QStringList opremiMapu(QSqlDatabase& db, const QString& mapa);

} // namespace tarvel::eracun
