/*
 * Drives one exchange with the CIS service, for an invoice or for the business premises, and keeps
 * the screen informed through FiskalniPrikaz. FiskalizirajRacun and posaljiProstor share one order
 * over FiskalnoStanje: fill the request XML, get the key and signing context, read and parse the
 * request, add the protective code (invoices only), sign, send, and write jir.txt. The invoice
 * outcome is then stored in the fiskal row. NaKraju guards restore the screen and release the
 * request whether the exchange ends normally or by an exception.
 */
#include "fiscal/fiskalizacija.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/paths.h"
#include "data/opci.h"
#include "data/tableobject.h"
#include "fiscal/fiskalnostanje.h"
#include "fiscal/potpis.h"
#include "fiscal/prijenos.h"
#include "fiscal/zastitnikod.h"

#include <QElapsedTimer>
#include <QFile>

namespace tarvel::fiscal {

namespace {

using data::TableObject;

// Runs a clean-up when the scope is left, also by an exception.
template <typename F> struct NaKraju
{
    F f;
    ~NaKraju() { f(); }
};
// Deduction guide, so NaKraju{lambda} takes the lambda's type without naming it.
template <typename F> NaKraju(F) -> NaKraju<F>;

bool jeFiskaliziran(const QString& jir)
{
    // A JIR that is empty or holds a text starting with "Greška" counts as not fiscalized, so such
    // a row may be sent again.
    return !jir.isEmpty() && !jir.startsWith(QStringLiteral("Greška"));
}

void izbrisi(std::initializer_list<const char*> files)
{
    for (const char* f : files)
        QFile::remove(Paths::file(QLatin1String(f)));
}

} // namespace

RacunPodaci racunIzReda(const TableObject& f)
{
    RacunPodaci r;
    r.oibOperatera = f.asString(QStringLiteral("OIB"));
    const QVariant datVr = f.value(QStringLiteral("DAT_VR"));
    r.datVr = datVr.isNull() ? QString() : datVr.toString();
    r.slijed = f.asString(QStringLiteral("SLIJED"));
    r.brRac = f.asString(QStringLiteral("BR_RAC"));
    r.ukIznos = f.asDouble(QStringLiteral("UKIZNOS"));
    // The columns are numbered 1 to 5 and go into indices 0 to 4: STPDV1 fills stPdv[0].
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        r.stPdv[i] = f.asDouble(QStringLiteral("STPDV") + n);
        r.ukOsnov[i] = f.asDouble(QStringLiteral("UKOSNOV") + n);
        r.ukPdv[i] = f.asDouble(QStringLiteral("UKPDV") + n);
    }
    r.nacPlac = f.asString(QStringLiteral("NAC_PLAC"));
    r.nakDost = f.asString(QStringLiteral("NAK_DOST"));
    return r;
}

TvrtkaPodaci tvrtkaIz(const data::OpciPodaci& o)
{
    return {o.oib, o.uPdv, o.sklad, o.naplur, o.imeCert};
}

void otvoriFiskalizaciju(const QString& imeCert, const QString& lozinka)
{
    FiskalnoStanje& s = stanje();
    s.certifikat = imeCert;
    s.lozinka = lozinka;
    // The name and password are stored in either case. Only a null name skips preparation; an
    // empty non-null name goes on and loads no key.
    if (imeCert.isNull())
        return;
    // The previous key is destroyed before the new one is loaded. If loading fails, KljucZKI stays
    // null and FiskalizirajRacun tries again.
    oslobodiKljuc(s.KljucZKI);
    s.KljucZKI = UcitajKljuc(imeCert, lozinka);
    InicijalizirajXmlSec();
}

void zatvoriFiskalizaciju()
{
    UgasiXmlSec();
}

QString tekstTrajanja(qint64 ms)
{
    return QStringLiteral("Trajanje: %1 msec").arg(ms);
}

void FiskalizirajRacun(data::TDM& dm, TableObject* fiskal, FiskalniPrikaz& prikaz)
{
    // Without an open, non-empty table nothing is touched, neither the screen nor zavrseno.
    if (!fiskal || !fiskal->active() || fiskal->isEmpty())
        return;
    FiskalnoStanje& s = stanje();
    s.zavrseno = false;
    s.detaljnaGreska.clear();
    prikaz.statusniTimer(false);
    QElapsedTimer trajanje;
    trajanje.start();
    prikaz.napredak(true);

    // Also runs after the catch block, and after kursor, which is declared later and so destroyed
    // first. It clears the error detail and the ZKI, re-enables the button and the status timer,
    // and sets zavrseno last.
    NaKraju kraj{[&] {
        s.detaljnaGreska.clear();
        s.ZastitniKod.clear();
        prikaz.napredak(false);
        prikaz.statusniTimer(true);
        prikaz.gumbFiskaliziraj(true);
        s.zavrseno = true;
    }};

    // An invoice that already has a JIR is never sent again; only the notice is shown.
    if (jeFiskaliziran(fiskal->asString(QStringLiteral("JIR")))) {
        prikaz.napredak(false);
        prikaz.obavijest(QStringLiteral("Račun je već fiskaliziran!"));
        return;
    }

    prikaz.cekanje(true);
    NaKraju kursor{[&] { prikaz.cekanje(false); }};
    const data::OpciPodaci opci = data::procitajOpci(dm);
    {
        bool ok = false;
        // The ordinal is the part of the number before the first '/'. With brojac() 125, invoice
        // "123/1/1" gives 123 < 124 and is marked as delivered late; 124 is not marked. A number
        // that does not parse is left alone.
        const int redni =
            fiskal->asString(QStringLiteral("BR_RAC")).section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
        if (ok && redni < opci.brojac() - 1) {
            fiskal->edit();
            fiskal->setValue(QStringLiteral("NAK_DOST"), QStringLiteral("Da"));
            fiskal->post();
        }
    }

    prikaz.gumbFiskaliziraj(false);
    s.IdPoruke.clear();
    s.vrijemeSlanja.clear();
    s.ZastitniKod.clear();
    // Files from a previous exchange are removed first, so a failure cannot leave them to be read
    // as this exchange's.
    izbrisi({"xml/jir.txt", "jir.txt", "xml/response.xml", "xml/zahtjev.xml"});

    try {
        {
            const TvrtkaPodaci tvrtka = tvrtkaIz(opci);
            s.certifikat = tvrtka.imeCert;
            s.TestniCIS = jeTestniCIS(tvrtka.oib.trimmed());
            s.brojRacuna = fiskal->asString(QStringLiteral("BR_RAC"));
            Popunixmlracun(racunIzReda(*fiskal), tvrtka);
        }
        // The key may have failed to load when the book opened (the file missing for a while): load
        // it again now, and send nothing without the protective code.
        if (!s.KljucZKI)
            s.KljucZKI = UcitajKljuc(s.certifikat, s.lozinka);
        // neuspjehKljuca throws, so nothing is sent without a key.
        if (!s.KljucZKI)
            neuspjehKljuca();
        KreirajPotpisniKontekst();
        UcitajZahtjev();
        ParsirajZahtjev();
        DodajZastitniKod(s.dokument, s.KljucZKI);
        if (s.ZastitniKod.isEmpty())
            neuspjeh(QStringLiteral("Greška - Zaštitni kod nije izračunat"),
                     QStringLiteral("Zaštitni kod nije izračunat"));
        PotpisiZahtjev();
        const QString rezultat = PosaljiZahtjev();
        zapisiJir(rezultat);

        // An error returned by the service is recognised by its "Greška" prefix. It goes to
        // CIS_PORUKA, cut to 60 characters, and JIR is not set, so the invoice can be sent again.
        const bool greska = rezultat.startsWith(QStringLiteral("Greška"));
        fiskal->edit();
        fiskal->setValue(QStringLiteral("DATSAT"), s.vrijemeSlanja);
        if (greska) {
            fiskal->setValue(QStringLiteral("CIS_PORUKA"), rezultat.left(60));
        } else {
            fiskal->setValue(QStringLiteral("JIR"), rezultat);
            fiskal->setValue(QStringLiteral("CIS_PORUKA"), QStringLiteral("Fiskalizacija provedena"));
        }
        // UUID and ZKI are stored on both outcomes, so the invoice can be printed with its ZKI
        // even without a JIR.
        fiskal->setValue(QStringLiteral("UUID"), s.IdPoruke);
        fiskal->setValue(QStringLiteral("ZAST_KOD"), s.ZastitniKod);
        fiskal->post();
        OslobodiZahtjev();

        if (!greska) {
            prikaz.napredak(false);
            prikaz.potvrda(rezultat, s.ZastitniKod, tekstTrajanja(trajanje.elapsed()));
        } else {
            prikaz.obavijest(QStringLiteral("XML računa poslan u CIS PU. Rezultat: ") + kDvaReda + rezultat);
        }
    } catch (const std::exception&) {
        prikaz.napredak(false);
        // A row left in edit by a failure inside the try is cancelled first, so the failure record
        // starts from the stored values.
        if (fiskal->state() != TableObject::State::Browse)
            fiskal->cancel();
        fiskal->edit();
        fiskal->setValue(QStringLiteral("UUID"), s.IdPoruke);
        fiskal->setValue(QStringLiteral("ZAST_KOD"), s.ZastitniKod);
        fiskal->setValue(QStringLiteral("CIS_PORUKA"), QStringLiteral("Greška u kominikaciji sa CIS-om"));
        fiskal->setValue(QStringLiteral("DATSAT"), s.vrijemeSlanja);
        fiskal->post();
        OslobodiZahtjev();
        // The notice depends on the ZKI: when it was computed, the invoice may still be printed
        // and fiscalized later. detaljnaGreska holds the text neuspjeh set, if any.
        if (!s.ZastitniKod.isEmpty())
            prikaz.obavijest(
                QStringLiteral(
                    "Račun nije fiskaliziran, ali ga možete ispisati. Pokušajte ga fiskalizirati kasnije.") +
                kDvaReda + QStringLiteral("ZKI generiran :") + kDvaReda + s.ZastitniKod + kDvaReda +
                s.detaljnaGreska);
        else
            prikaz.obavijest(
                QStringLiteral(
                    "Račun nije fiskaliziran. Greška u komunikaciji sa serverom ili certifikatom. ") +
                kDvaReda + s.detaljnaGreska);
    }
}

ProstorPodaci prostorIz(const data::OpciPodaci& o, bool zatvori)
{
    ProstorPodaci p;
    p.oib = o.oib;
    p.oznaka = o.sklad;
    p.ulica = o.ulica;
    p.kucniBroj = o.kBr;
    p.kucniBrojDodatak = o.kBrD;
    p.brojPoste = o.ptt;
    p.naselje = o.mjesto;
    p.opcina = o.opcina;
    p.radnoVrijeme = o.radVr;
    p.datumPocetka = fmt::date(Clock::today());
    p.zatvori = zatvori;
    p.imeCert = o.imeCert;
    return p;
}

int prvoPraznoObaveznoPolje(const ProstorPodaci& p)
{
    // This order fixes the indices the screen reads: 0 is the OIB, 7 the premises code.
    const QString* polja[] = {&p.oib,     &p.ulica,  &p.kucniBroj,    &p.brojPoste,
                              &p.naselje, &p.opcina, &p.radnoVrijeme, &p.oznaka};
    for (int i = 0; i < 8; ++i)
        if (polja[i]->trimmed().isEmpty())
            return i;
    return -1;
}

QString PrijaviProstor(const ProstorPodaci& prostor, const QString& lozinka, FiskalniPrikaz& prikaz)
{
    prikaz.cekanje(true);
    NaKraju kursor{[&] { prikaz.cekanje(false); }};
    // An unreachable network only shows a warning; the request is still sent.
    if (!internetDostupan())
        prikaz.obavijest(
            QStringLiteral("S Internet vezom nešto nije u radu. Ispravite grešku i pokušajte kasnije."));
    stanje().TestniCIS = jeTestniCIS(prostor.oib.trimmed());
    return posaljiProstor(prostor, lozinka, prikaz);
}

QString posaljiProstor(const ProstorPodaci& prostor, const QString& lozinka, FiskalniPrikaz& prikaz)
{
    FiskalnoStanje& s = stanje();
    // Runs even when a step throws, releasing the request, the context and the libraries. This
    // also destroys KljucZKI, which FiskalizirajRacun reloads when it finds it null.
    NaKraju kraj{[&] {
        OslobodiZahtjev();
        UgasiXmlSec();
    }};
    izbrisi({"xml/jir.txt", "jir.txt", "xml/response.xml"});
    InicijalizirajXmlSec();
    s.certifikat = prostor.imeCert;
    s.lozinka = lozinka;
    Popunixmlprostor(prostor);
    oslobodiKljuc(s.KljucZKI);
    s.KljucZKI = UcitajKljuc(prostor.imeCert, lozinka);
    KreirajPotpisniKontekst();
    UcitajZahtjev();
    ParsirajZahtjev();
    PotpisiZahtjev();
    const QString rezultat = PosaljiZahtjev();
    zapisiJir(rezultat);
    if (!rezultat.isEmpty())
        prikaz.obavijest(QStringLiteral("XML poslan u CIS PU. Rezultat: ") + kDvaReda + rezultat);
    else
        prikaz.obavijest(QStringLiteral("XML nije poslan u CIS PU. Pokušajte ponovno") + kDvaReda);
    return rezultat;
}

} // namespace tarvel::fiscal
