/*
 * Lists the workstation's printers through a replaceable function. When that function is set it
 * answers instead of the system query, which otherwise supplies the printer names and the current
 * printer.
 */
#include "master/poruke.h"

#include "util/printers.h"

namespace tarvel::master {

namespace {

std::function<Printeri()>& printerList()
{
    static std::function<Printeri()> fn;
    return fn;
}

} // namespace

void setPrinterList(std::function<Printeri()> fn)
{
    printerList() = std::move(fn);
}

Printeri instaliraniPrinteri()
{
    if (printerList())
        return printerList()();
    return {util::installedPrinters(), util::currentPrinterName()};
}

} // namespace tarvel::master
