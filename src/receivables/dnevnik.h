#pragma once

#include "data/filter.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The ledger journal's rules that need no window: its five filter boxes as one structured filter,
// and the turnover export.
namespace tarvel::receivables {

inline const QString SveVrste = QStringLiteral("Sve");
inline const QString EmptyDateMask = QStringLiteral("  .  .    ");

// The journal's boxes as they stand. The claims and the charts take their bounds from the same values.
struct DnevnikGranice
{
    QString oib;            // OIB prefix as typed
    QString vk = SveVrste;  // "Z", "N" or "Sve"
    QDate dokumOd, dokumDo; // "Datum dokumenta:" "Od" / "Do"; invalid: empty box
    QDate dospOd, dospDo;   // "Datum dospijeća" "Od" / "Do"
    bool isEmpty() const;   // no box set: the journal's filter is off
    QString oibTrimmed() const { return oib.trimmed(); }
    bool allKinds() const { return vk.isEmpty() || vk == SveVrste; }
};

// The text of a date box: nullopt for an empty box (blank or the empty mask), the date for a
// complete one. A complete text that is no date raises TarvelError (InvalidDate) naming the box.
std::optional<QDate> datumIzPolja(const QString& text, const QString& boxName);
// True while a date box is being typed: neither empty nor complete.
bool datumNedovrsen(const QString& text);

// The journal's filter: entries with a customer whose OIB begins with the box's text (letters in
// either case; a quote or a percent sign is a character like any other), of the kind, inside the date
// bounds (inclusive; a bound on the due date leaves out entries without one). Empty when no box is set.
data::Filter dnevnikFilter(const DnevnikGranice& g);

// The message after an export: "Izabrane stavke prebačene u Excel datoteku " + the full name.
QString potvrdaIzvoza(const QString& fileName);

// Writes the turnover the journal shows (the entries of its filter, in entry order) to an .xlsx file
// through the spreadsheet export: the columns of the export query, amounts as numbers, dates as dates.
// Returns the number of rows written; raises TarvelError when the file cannot be written.
qint64 IzveziPromet(QSqlDatabase& db, const DnevnikGranice& g, const QString& fileName);

} // namespace tarvel::receivables
