#pragma once

#include "core/seam.h"
#include "invoicing/receipt40.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tarvel::data {
class TDM;
class TableObject;
} // namespace tarvel::data

// Getting a 40-column receipt to its printer: one raw job per receipt, the lines byte for byte.
namespace tarvel::invoicing {

// What a receipt needs from the workstation: the printer selected now, selecting one (the main window's
// printer switch), and the raw job. The program's are CUPS; tests replace members for a scope.
struct ReceiptServices
{
    std::function<QString()> selectedPrinter;               // util::currentPrinterName
    std::function<bool(const QString& name)> selectPrinter; // util::PrinterSelect
    // One job named `title` on `printer`, the lines in order and unchanged. The program's is a raw job
    // (CUPS_FORMAT_RAW, so no filter touches the bytes) on the CUPS server the environment names
    // (CUPS_SERVER, client.conf) or the local one. Raises TarvelError.
    std::function<void(const QString& printer, const QString& title, const QList<QByteArray>& lines)>
        printRaw;

    static ReceiptServices& current();
    static ReceiptServices defaults();
    using Replace = tarvel::Replace<ReceiptServices>; // tests: the members replaced for a scope
};

// Selects the receipt printer, sends the receipt as one job titled "OPZ-STAT-1 Print" to it and selects
// the printer that was selected before again, also when the job failed. A blank printer name is an
// error: the receipt would otherwise land on the page printer as raw bytes.
void printOn40(const QString& receiptPrinter, const QList<QByteArray>& lines);

// The printer codes for the company row: from the companion database when PATH_MJE names an existing
// file, otherwise four and nine line feeds. A companion file that cannot be read raises TarvelError.
PrinterControl printerControlFor(const QString& pathMje);

// NAZIV_KOM of the row of `partyTable` whose POR_BROJ is `oib`, without moving the table's current row.
std::optional<QString> partyName(data::TDM& dm, const QString& partyTable, const QString& oib);

// The receipts of the book: the current FISKAL row, the first OPCI row (open), the party table of the
// run mode for the operator's name. Both print on GLAVNI_PRINTER.
QList<QByteArray> racunNa40(data::TDM& dm, const QString& partyTable);
QList<QByteArray> certifikatNa40(data::TDM& dm, const QString& partyTable);
void ispisiRacun40(data::TDM& dm, const QString& partyTable);
void ispisiCertifikat40(data::TDM& dm, const QString& partyTable);

} // namespace tarvel::invoicing
