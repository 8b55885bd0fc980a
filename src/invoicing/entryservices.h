#pragma once

#include "core/errors.h"
#include "core/seam.h"

#include <QString>
#include <functional>

class QWidget;

namespace tarvel::data {
class TableObject;
class TDM;
} // namespace tarvel::data

// What the invoice book and its entry windows need from other screens and from the shell: the party
// register and the price list in selection mode, the idle watcher, the main window's status line, the
// fiscal "Potvrda" and the certificate report. They are reached only through here; the shell and the
// tests replace single members.
namespace tarvel::invoicing {

struct ChosenParty
{
    QString oib;  // POR_BROJ; empty when nobody was chosen
    QString name; // NAZIV_KOM
};

// The price list's chosen article; its values when the list was closed without a choice.
struct ChosenArticle
{
    QString name;
    QString unit;
    double price = 0;        // CIJENA, without VAT
    double priceWithVat = 0; // CIJENA_SA
    double rate = 25;        // STOPA
    QString kpd;             // KPD
    QString vatCategory;     // PDV_KAT
    QString exemptionReason; // PDV_RAZLOG
};

struct EntryServices
{
    // The register over the table of `partyTable` (the caller's party table object, left as it is), in
    // selection mode, positioned at `positionOib` when it is not empty.
    std::function<ChosenParty(QWidget* owner, data::TableObject* partyTable, const QString& positionOib)>
        chooseParty;
    std::function<ChosenArticle(QWidget* owner)> chooseArticle;
    std::function<void(bool on)> idleWatcher;

    std::function<void(bool running)> statusTimer; // the main window's status timer
    std::function<void()> clearServiceLabel;       // empties the main window's service label
    // "Potvrda" after a fiscalized invoice.
    std::function<void(QWidget* owner, const data::TableObject& fiskal, const QString& jir,
                       const QString& zki, const QString& duration)>
        confirmation;
    // The A4 certificate confirmation (the certificate report).
    std::function<void(QWidget* owner, data::TDM& dm)> certificateReport;

    // The services in use; the shell replaces single members for the whole run.
    static EntryServices& current();
    static EntryServices defaults();

    using Replace = tarvel::Replace<EntryServices>; // tests: the members replaced for a scope
};

} // namespace tarvel::invoicing
