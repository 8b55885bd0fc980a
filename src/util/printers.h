#pragma once

#include <QString>
#include <QStringList>

// The workstation's printers through CUPS; no window involved, so logic (the receipt job) uses them too.
namespace tarvel::util {

// The installed printers ("name" or "name/instance"), as the print dialog lists them.
QStringList installedPrinters();

// The program's current printer: print jobs that name no printer go to it. At start the
// workstation's default printer.
QString currentPrinterName();

// Makes the installed printer `name` the current printer (an unknown name keeps the current one),
// then makes the current printer the workstation's default printer (CUPS user default).
// Returns false when the default could not be written.
bool PrinterSelect(const QString& name);

} // namespace tarvel::util
