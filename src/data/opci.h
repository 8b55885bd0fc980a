#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

class QSqlDatabase;

namespace tarvel::data {

class TDM;

// The company row (the one row of OPCI), column by column. Every screen and every rule that needs the
// company's data reads it with procitajOpci() and writes it with zapamtiOpci(); nothing else touches
// the table.
struct OpciPodaci
{
    bool upisan = false; // the table has its row

    QString naziv, oib;
    QString oibOp; // the signed-in operator
    QString odgIme, odgPrez, tel, fax, email;
    QString uPdv = QStringLiteral("Da"); // in the VAT system: "Da" / "Ne"
    QString pdvRazlog; // outside the VAT system: why its invoices carry no VAT (the e-invoice's reason)
    QString vrObvez = QStringLiteral("R1"); // "R1" / "R2"
    QString brRac;                          // the counter: the next invoice's number, as whole digits
    QString poslGod;                        // business year, as stored
    QString sklad;                          // business premises mark, as stored (untrimmed)
    QString naplur = QStringLiteral("3");   // payment device mark
    QString ulica, kBr, kBrD, ptt, mjesto, opcina, radVr;
    QString ziro; // the IBAN payments go to
    QDate prom;   // the premises' registration took effect
    QString imeCert, pathMje, glavniPrinter;
    QString ispis = QStringLiteral("A4"); // print size: "A4", "A5", "40"
    QString eHost, ePort, eUsername;
    QString footer; // FOOTER; a null string for a NULL column
    QDate opzFakt, opzDosp;
    QString touch;

    // The two passwords in plain text. A read without them (the default) leaves them empty and keeps
    // them out of the write; see Lozinke.
    QString passCert, ePassword;
    bool sLozinkama = true;

    // The counter as a number (an empty counter is 0).
    double brojac() const;

    // From a row given by column names (a missing column keeps the default) and back; the passwords are
    // not among the columns.
    static OpciPodaci izStupaca(const QVariantMap& row);
    QVariantMap stupci() const;
};

// The passwords come from the system's secret store, which may ask the user or a remote service:
// only the readers that use them ask for them.
enum class Lozinke { Bez, S };

// The company row as it is stored now, read without moving any table object. Choices that are empty or
// unknown read as the company screen's defaults. No row: the defaults, `upisan` false.
OpciPodaci procitajOpci(TDM& dm, Lozinke lozinke = Lozinke::Bez);
OpciPodaci procitajOpci(QSqlDatabase& db, Lozinke lozinke = Lozinke::Bez);

// Which columns a write stores.
enum class DioOpcih {
    Ekran,     // every column of the company screen ("Zapamti - F9"); PROM, FOOTER, OPZ dates stay
    ProstorPU, // what "Registriraj u PU" stores: the premises' columns, the certificate, PROM
    Operater,  // OIB_OP
    Brojac,    // BR_RAC
    Podnozje,  // FOOTER
    OpzDatumi, // OPZ_FAKT, OPZ_DOSP
    NoviRed,   // OIB alone: the row a fresh database starts with
};

// Writes the part `dio` of `p` into the company row, then reads OpcaTable again when it is open. The
// company screen's part, the premises' part and the fresh row are appended when there is no row; the
// single columns are not written without one. A certificate password that does not fit PASS_CERT raises
// TarvelError before anything is written; the passwords go through the secret store (data/tajne.h).
// After the company screen's part the shared values of the run are read again (TDM::readSharedValues);
// after the other parts they are the caller's.
void zapamtiOpci(TDM& dm, const OpciPodaci& p, DioOpcih dio = DioOpcih::Ekran);
// The same on a connection of its own, without the data module's table object and shared values.
void zapamtiOpci(QSqlDatabase& db, const OpciPodaci& p, DioOpcih dio);

} // namespace tarvel::data
