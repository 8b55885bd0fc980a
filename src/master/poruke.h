#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tarvel::master {

// The printers installed on the workstation and its current (default) printer.
struct Printeri
{
    QStringList imena;
    QString trenutni;
};
Printeri instaliraniPrinteri();
void setPrinterList(std::function<Printeri()> list); // tests; empty: the system's list

} // namespace tarvel::master
