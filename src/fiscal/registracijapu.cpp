/*
 * Runs the premises registration: it warns when the network is unreachable and stores the typed
 * company data with today's date. It then sets the test/production choice from the stored OIB,
 * checks the required fields and sends, packing the outcome into IshodPU.
 */
#include "fiscal/registracijapu.h"

#include "core/clock.h"
#include "data/opci.h"
#include "data/tdm.h"
#include "fiscal/fiskalizacija.h"
#include "fiscal/fiskalnostanje.h"
#include "fiscal/prijenos.h"

namespace tarvel::fiscal {

namespace {

// Index i returned by prvoPraznoObaveznoPolje names kObavezna[i], so this list must keep that
// function's field order.
const char* const kObavezna[] = {"OIB", "ULICA", "K_BR", "PTT", "MJESTO", "OPCINA", "RAD_VR", "SKLAD"};

} // namespace

IshodPU RegistrirajUPU(data::TDM& dm, const data::OpciPodaci& p, bool zatvori, FiskalniPrikaz& prikaz)
{
    // Keeps the wait display on for the whole call and turns it off on every return or exception.
    struct Kursor
    {
        FiskalniPrikaz& p;
        explicit Kursor(FiskalniPrikaz& prikaz) : p(prikaz) { p.cekanje(true); }
        ~Kursor() { p.cekanje(false); }
    } kursor(prikaz);

    // Only a warning: the registration goes on and the send reports its own failure.
    if (!internetDostupan())
        prikaz.obavijest(
            QStringLiteral("S Internet vezom nešto nije u radu. Ispravite grešku i pokušajte kasnije."));

    data::OpciPodaci novi = p;
    novi.prom = Clock::today();
    data::zapamtiOpci(dm, novi, data::DioOpcih::ProstorPU);
    const data::OpciPodaci opci = data::procitajOpci(dm);
    const bool testni = jeTestniCIS(opci.oib.trimmed());
    stanje().TestniCIS = testni;
    if (dm.testniCIS != testni) {
        dm.testniCIS = testni;
        Q_EMIT dm.sharedValuesChanged();
    }

    IshodPU ishod;
    // The typed data are checked, while the send uses the stored row. An empty field returns
    // before promjena is set, so it stays invalid.
    const int prazno = prvoPraznoObaveznoPolje(prostorIz(p, zatvori));
    if (prazno >= 0) {
        prikaz.obavijest(QStringLiteral("Polje je obavezan podatak. Molimo popunite."));
        ishod.polje = QLatin1String(kObavezna[prazno]);
        return ishod;
    }
    ishod.promjena = Clock::today();

    try {
        // The password as typed is the one just stored.
        ishod.rezultat = posaljiProstor(prostorIz(opci, zatvori), p.passCert, prikaz);
        ishod.poslano = true;
    } catch (const TarvelError& e) {
        ishod.greska = e;
    }
    return ishod;
}

} // namespace tarvel::fiscal
