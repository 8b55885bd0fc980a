#pragma once

#include "data/opzstat.h"
#include "master/opci.h"
#include "opz/razdoblje.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVector>

// The e-filing document ObrazacOPZ 1.0 of an OPZ-STAT-1 report.
namespace tarvel::opz {

inline constexpr const char* NamespaceObrasca =
    "http://e-porezna.porezna-uprava.hr/sheme/zahtjevi/ObrazacOPZ/v1-0";
inline constexpr const char* NamespaceMetapodataka =
    "http://e-porezna.porezna-uprava.hr/sheme/Metapodaci/v2-0";

// An amount in whole cents, rounded half away from zero as the program rounds (Zaokruzi).
qint64 uCente(double amount);
// "1234.50", "-0.20": two decimals, a point, no grouping.
QString iznosXml(qint64 cents);

// Sums of the five amount columns over some rows, in cents (an empty PLIZNOS counts as 0).
struct OpzSume
{
    qint64 iznos = 0, pdv = 0, ukIznos = 0, plIznos = 0, neplIznos = 0;
    void dodaj(const data::OpzStatRed& red);
    // The VAT share of the unpaid amounts: PDV × NEPLIZNOS ÷ UKIZNOS; 0 when UKIZNOS sums to 0.
    qint64 pdvNeplacenog() const;
};

// A value as element text: XML's special characters as entity references first, then every
// character outside ASCII as a decimal character reference, so the file is pure ASCII. Control
// characters become blanks; leading and trailing blanks go.
QString xmlVrijednost(const QString& text);

struct OpzXmlUlaz
{
    master::OpciPodaci tvrtka;
    OpzDatumi datumi;
    QVector<data::OpzStatRed> redovi;
    QDateTime datum;       // the document's date-time; invalid: now
    QString identifikator; // empty: a new random GUID
};

// Every value the form's schema would refuse, one Croatian line each (company data first, then the
// rows to correct with their customer and invoice number); empty when the document may be written.
QStringList provjeriOpzXml(const OpzXmlUlaz& ulaz);

// The document, CR LF line ends, ASCII only. Rows are grouped by POR_BROJ, in their order within
// a customer. It does not check the values.
QByteArray opzXmlDokument(const OpzXmlUlaz& ulaz);

// Checks the values and writes the document to `path` through a temporary file renamed into place,
// so a failed write never leaves a partial document under that name. Raises TarvelError (Other)
// with the list of rows to correct when a value breaks the form's rules (nothing is written then),
// or with a clear message when the file cannot be written.
void GenerirajOPZXml(const QString& path, OpzXmlUlaz ulaz);

// The name the save dialog proposes: "OPZ-1-" + the issued-up-to date as shown + ".xml".
QString predlozenoImeOpzXml(const QDate& izdaniDo);

} // namespace tarvel::opz
