/*
 * Connects the screens of the other libraries to the main window and to the services those
 * libraries call back. Each setOpener enables one button or menu item. The lambdas given to the
 * invoicing and company services hold the window by reference, so the window must outlive those
 * services' use of them.
 */
#include "shell/screens.h"

#include "eracun/eizvjestajforma.h"
#include "invoicing/entryservices.h"
#include "invoicing/formaracuna.h"
#include "master/companyservices.h"
#include "master/master.h"
#include "master/opcaforma.h"
#include "opz/topzforma.h"
#include "receivables/dnevnikforma.h"
#include "receivables/karticakupcaforma.h"
#include "receivables/komitentiforma.h"
#include "receivables/parties.h"
#include "receivables/privforma.h"
#include "receivables/upiseditstavakaforma.h"
#include "shell/osnovnaforma.h"
#include "shell/prijavaprostora.h"

#include <QLabel>
#include <QTimer>

namespace tarvel::shell {

void installScreens(TOsnovnaForma& w)
{
    w.setOpener(Ekran::KnjigaRacuna, invoicing::otvoriKnjiguRacuna);
    // The exchange with the fiscal service blocks the window: the status timer rests meanwhile.
    invoicing::EntryServices& book = invoicing::EntryServices::current();
    // true restarts the window's status timer and false stops it; the invoicing service decides
    // when to call it.
    book.statusTimer = [&w](bool running) {
        if (running)
            w.statusTimer()->start();
        else
            w.statusTimer()->stop();
    };
    // Empties the window's service label on the invoicing service's request.
    book.clearServiceLabel = [&w] { w.serviceLabel()->clear(); };
    w.setOpener(Ekran::OpciPodaci, master::otvoriOpcaFormu);
    w.setOpener(Ekran::Cjenik, master::otvoriCjenik);
    w.setOpener(Ekran::PostanskiBrojevi, master::otvoriPoste);
    w.setOpener(Ekran::Kupci, receivables::KupciIKartice);
    w.setOpener(Ekran::Operateri, receivables::Operateri);
    w.setOpener(Ekran::Opz, opz::otvoriOPZ);
    w.setOpener(Ekran::Zaduzenja, receivables::otvoriZaduzenja);
    w.setOpener(Ekran::Naplata, receivables::otvoriNaplatu);
    // The customer and operator registers both open the same card screen, otvoriKarticu.
    for (auto kind : {receivables::PartyKind::Customers, receivables::PartyKind::Operators})
        receivables::TKomitentiForma::setDefaultCardOpener(kind, receivables::otvoriKarticu);
    w.setOpener(Ekran::Izvjestaji, receivables::otvoriDnevnik);
    w.setOpener(Ekran::EIzvjestavanje, eracun::otvoriEIzvjestavanje);
    receivables::TDnevnikForma::setCorrection(receivables::TUpisEditStavakaForma::ispraviStavkuPrometa);
    // The sign-in opens over the owner it is given, always with nullptr as the second argument.
    w.setOperatorSignIn([](QWidget* owner) { receivables::PrijavaOperatera(owner, nullptr); });
    master::CompanyServices& company = master::CompanyServices::current();
    // The company screen receives only the OIB of the operator chosen in the register.
    company.operatorRegister = [](QWidget* owner) { return receivables::IzborOperatera(owner).oib; };
    // The company screen's registration command runs prijaviProstorSaZaslona.
    company.premisesRegistration = prijaviProstorSaZaslona;
}

} // namespace tarvel::shell
