/*
 * Builds the default callbacks through which invoicing reaches other screens, each adapting
 * another module's result to the invoicing structs. current() keeps one static copy made from
 * defaults() on first use.
 */
#include "invoicing/entryservices.h"

#include "app/idlewatcher.h"
#include "data/opci.h"
#include "fiscal/certifikat.h"
#include "fiscal/certreport.h"
#include "fiscal/poreznaforma.h"
#include "data/tableobject.h"
#include "master/master.h"
#include "receivables/komitentiforma.h"
#include "reports/preview.h"

namespace tarvel::invoicing {

EntryServices EntryServices::defaults()
{
    EntryServices s;
    // The party kind comes from the name of the caller's table; the chosen OIB and name are copied
    // into ChosenParty.
    s.chooseParty = [](QWidget* owner, data::TableObject* partyTable, const QString& positionOib) {
        const receivables::PartyChoice c = receivables::TKomitentiForma::izaberi(
            owner, receivables::partyKindOf(partyTable->tableName()), positionOib);
        return ChosenParty{c.oib, c.naziv};
    };
    s.chooseArticle = [](QWidget* owner) {
        const master::OdabraniArtikl a = master::izaberiArtikl(owner);
        return ChosenArticle{a.naziv, a.jmj, a.cijena, a.cijenaSa, a.stopa, a.kpd, a.pdvKat, a.pdvRazlog};
    };
    s.idleWatcher = [](bool on) {
        if (on)
            app::IdleWatcher::instance()->start();
        else
            app::IdleWatcher::instance()->stop();
    };
    // These two do nothing by default and only take effect once the shell replaces them.
    s.statusTimer = [](bool) {};
    s.clearServiceLabel = [] {};
    s.confirmation = [](QWidget* owner, const data::TableObject& fiskal, const QString& jir,
                        const QString& zki, const QString& duration) {
        // The unique_ptr deletes the form once the modal exec returns.
        std::unique_ptr<fiscal::TPoreznaForma> f(
            fiscal::TPoreznaForma::zaRacun(fiskal, jir, zki, duration, owner));
        f->exec();
    };
    s.certificateReport = [](QWidget* owner, data::TDM& dm) {
        fiscal::TCertReport layout(
            fiscal::PodaciCertifikata::izOpci(data::procitajOpci(dm, data::Lozinke::S)));
        reports::showPreview(layout, owner);
    };
    return s;
}

EntryServices& EntryServices::current()
{
    // Built on the first call; members the shell replaces afterwards stay replaced for the rest of
    // the run.
    static EntryServices s = defaults();
    return s;
}

} // namespace tarvel::invoicing
