/*
 * Lists the workstation's CUPS destinations and keeps one process-wide current printer, set on
 * first use to the CUPS default. PrinterSelect changes that current printer, then writes it back
 * to CUPS as the user's default destination.
 */
#include "util/printers.h"

#include <cups/cups.h>

namespace tarvel::util {

namespace {

// Joins the destination with its instance, as "name/instance", when it has one.
QString destName(const cups_dest_t& d)
{
    QString name = QString::fromUtf8(d.name);
    if (d.instance)
        name += QLatin1Char('/') + QString::fromUtf8(d.instance);
    return name;
}

// cupsGetDest with no name returns the default destination. When there is none, the result is an
// empty string.
QString defaultPrinterName()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests(&dests);
    const cups_dest_t* d = cupsGetDest(nullptr, nullptr, count, dests);
    const QString name = d ? destName(*d) : QString();
    cupsFreeDests(count, dests);
    return name;
}

// Function-local static, read from CUPS on the first call. currentPrinterName and PrinterSelect
// share it.
QString& current()
{
    static QString name = defaultPrinterName();
    return name;
}

} // namespace

QStringList installedPrinters()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests(&dests);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << destName(dests[i]);
    cupsFreeDests(count, dests);
    return names;
}

QString currentPrinterName()
{
    return current();
}

bool PrinterSelect(const QString& name)
{
    const QStringList installed = installedPrinters();
    // The match is exact, so a name that is not installed leaves the current printer unchanged.
    const qsizetype at = installed.indexOf(name);
    if (at >= 0)
        current() = installed.at(at);
    // With no default and no match, nothing is written to CUPS.
    if (current().isEmpty())
        return false;

    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests(&dests);
    const QByteArray dest = current().toUtf8();
    bool ok = cupsGetDest(dest.constData(), nullptr, count, dests) != nullptr;
    if (ok) {
        cupsSetDefaultDest(dest.constData(), nullptr, count, dests);
        // cupsSetDests2 returns 0 on success.
        ok = cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
    }
    cupsFreeDests(count, dests);
    return ok;
}

} // namespace tarvel::util
