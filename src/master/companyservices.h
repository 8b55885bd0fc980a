#pragma once

#include "core/seam.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tarvel::master {

class TOpcaForma;

// The printers installed on the workstation and its current (default) printer.
struct Printeri
{
    QStringList imena;
    QString trenutni;
};

// What the company data screen needs from other screens, the shell and the workstation. The shell
// fills in what this library cannot reach; tests replace members for a scope.
struct CompanyServices
{
    // The operator register ("?"): opened on KOMINT over the screen, returns the chosen OIB (empty when
    // nobody was chosen). Without it the "?" button is disabled.
    std::function<QString(QWidget* owner)> operatorRegister;
    // "Registriraj u PU - F12"; without it the button stays disabled.
    std::function<void(TOpcaForma& screen)> premisesRegistration;
    // The printer list of "GLAVNI_PRINTER"; the system's (CUPS) by default.
    std::function<Printeri()> printers;

    static CompanyServices& current();
    static CompanyServices defaults();
    using Replace = tarvel::Replace<CompanyServices>; // tests: the members replaced for a scope
};

} // namespace tarvel::master
