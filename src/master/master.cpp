/*
 * Opens the master-data screens modally and returns what the selection screens chose;
 * izradaRacunaDopustena lets invoice creation start only when the company data is filled in.
 */
#include "master/master.h"

#include "app/errorhandler.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "data/tdm.h"
#include "master/cjenikforma.h"
#include "master/opcaforma.h"
#include "master/postaforma.h"

namespace tarvel::master {

void otvoriOpcaFormu(QWidget* owner)
{
    app::guarded(owner, [owner] {
        TOpcaForma f(owner);
        f.exec();
    });
}

void otvoriCjenik(QWidget* owner)
{
    TCjenikForma f(owner, TCjenikForma::Nacin::Odrzavanje);
    f.exec();
}

void otvoriPoste(QWidget* owner)
{
    TPostaForma f(owner, TPostaForma::Nacin::Odrzavanje);
    f.exec();
}

OdabraniArtikl izaberiArtikl(QWidget* owner)
{
    TCjenikForma f(owner, TCjenikForma::Nacin::Izbor);
    f.exec();
    return f.odabrani();
}

std::optional<QString> izaberiPostu(QWidget* owner)
{
    TPostaForma f(owner, TPostaForma::Nacin::Izbor);
    f.exec();
    // An empty odabrano becomes nullopt.
    if (f.odabrano().isEmpty())
        return std::nullopt;
    return f.odabrano();
}

bool izradaRacunaDopustena(QWidget* owner)
{
    bool nepopunjeni = false;
    app::guarded(owner, [&] { nepopunjeni = opciPodaciNepopunjeni(*data::TDM::instance()); });
    if (!nepopunjeni)
        return true;
    app::Poruka::inform(owner,
                        QStringLiteral("Prije početka izrade računa morate prvo popuniti opće podatke."));
    // The company form is opened for filling, but the answer stays false even if it is saved
    // there, so the caller has to ask again.
    otvoriOpcaFormu(owner);
    return false;
}

} // namespace tarvel::master
