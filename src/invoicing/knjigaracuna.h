#pragma once

#include "data/filter.h"
#include "data/tablemodel.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tarvel::data {
class TDM;
class TableObject;
} // namespace tarvel::data

// The rules of the invoice book that need no window: the list's colours and filter, the warning at
// opening, deleting with the counter, the cancelling invoice, the e-mail and the day's log.
namespace tarvel::invoicing {

// "Prikaži:"
enum class Prikaz { Fiskalizirano, Nefiskalizirano, Sve };

// An invoice that still has to go to the fiscal service: no JIR yet and moraSeFiskalizirati on the
// invoice's date (that of DAT_VR, else DATUM), its payment method and its e-invoice state (ERACUN not
// empty: an e-invoice). Drawn in red, counted at opening and warned before printing; the stored rows
// are found by data::invoiceToFiscalizeCondition(), the same rule in SQL.
bool potrebnoFiskalizirati(const QString& jir, const QString& nacPlac, const QString& datVr,
                           const QDate& datum, const QString& eracun);
// The same for the current row of a FISKAL table object.
bool potrebnoFiskalizirati(const data::TableObject& fiskal);

// The list's filter for the search panel; none (all rows, also those with an empty OIB) when the choice
// is "Sve" and both texts are empty.
std::optional<data::Filter> filterKnjige(const QString& naziv, const QString& oib, Prikaz prikaz,
                                         bool customerMode);

// Whether any invoice waits for fiscalization (the notice at opening).
bool imaNefiskaliziranih(data::TDM& dm);

// The list over FISKAL: the book's columns, red rows.
class KnjigaRacunaModel : public data::TableModel
{
    Q_OBJECT
public:
    KnjigaRacunaModel(data::TableObject* fiskal, bool customerMode, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    static QColor crvena();
    // The widest value a column shows in a typical invoice ("31.12.2026T23:59:59",
    // "T - Transakcijski račun - IBAN", a name of 30 characters, ...).
    QString tipicnaVrijednost(int column) const;
};

// Deleting the current FISKAL row (not fiscalized): the counter of OPCI goes back by one when the row
// carried its last number. Both in one unit of work. The ledger entry of the invoice stays.
struct BrisanjeRacuna
{
    bool brojJeBroj = false; // the number part of BR_RAC is a number
    bool snizujeBrojac = false;
};
BrisanjeRacuna planBrisanja(data::TDM& dm);
void obrisiRacun(data::TDM& dm, bool snizitiBrojac);

// The cancelling invoice of the current (fiscalized) row: a negated copy with the next number, empty
// fiscal columns, "Storno - " before the name and line 1, dated now; the counter rises by one. One unit
// of work; FISKAL is left on the new row. Returns its BR_RAC.
QString StornirajRacun(data::TDM& dm);

// The customer's address for the e-mail of the current invoice: the party row whose POR_BROJ is OIB_KUP.
struct PrimateljRacuna
{
    bool nadjen = false;
    QString adresa; // FNAZIV, trimmed
    QString naziv;  // NAZIV_KOM, trimmed; the invoice's NAZIV when no party row matches
};
PrimateljRacuna primateljRacuna(data::TDM& dm, const QString& partyTable);

// The invoice as "RACUN.PDF" in the xml folder, in the layout it prints in (izgledRacuna), and one
// message to the customer; an e-invoice's XML from the outbox rides along. Only print sizes "A4" and "A5" are
// sent; otherwise it returns false.
bool PosaljiJednog(data::TDM& dm, const QString& partyTable, bool customerMode, const PrimateljRacuna& komu);

// The invoices recorded today (DATUM), in AUTOKEY order, for the day's log.
void pripremiDnevnik(data::TableObject& upit, const QDate& danas);

} // namespace tarvel::invoicing
