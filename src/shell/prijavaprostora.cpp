/*
 * Runs the premises registration for the company data screen. ZaslonPrikaz turns the fiscal
 * layer's waiting and notice calls into busy indicators and message boxes over that screen.
 * RegistrirajUPU runs the exchange on the shared data module, and its outcome either focuses one
 * field or records the change before any error is rethrown.
 */
#include "shell/prijavaprostora.h"

#include "app/busyindicator.h"
#include "app/poruka.h"
#include "data/tdm.h"
#include "fiscal/fiskalizacija.h"
#include "fiscal/registracijapu.h"
#include "master/opcaforma.h"

#include <memory>
#include <vector>

namespace tarvel::shell {

namespace {

// Notices through "Poruka" over the company screen, the busy indicator while the exchange runs.
class ZaslonPrikaz : public fiscal::FiskalniPrikaz
{
public:
    explicit ZaslonPrikaz(QWidget* owner) : m_owner(owner) {}
    // Nested waits stack up. Each true pushes a new indicator and each false removes the newest
    // one. A false with no indicator open is ignored.
    void cekanje(bool ukljuceno) override
    {
        if (ukljuceno)
            m_busy.push_back(std::make_unique<app::BusyIndicator>(
                m_owner, QStringLiteral("Prijava poslovnog prostora u tijeku")));
        else if (!m_busy.empty())
            m_busy.pop_back();
    }
    void obavijest(const QString& tekst) override
    {
        // The newest indicator's panel is hidden before the message box opens, so the notice is
        // not left under it.
        if (!m_busy.empty())
            m_busy.back()->hidePanel();
        app::Poruka::inform(m_owner, tekst);
    }

private:
    QWidget* m_owner;
    std::vector<std::unique_ptr<app::BusyIndicator>> m_busy;
};

} // namespace

void prijaviProstorSaZaslona(master::TOpcaForma& screen)
{
    ZaslonPrikaz prikaz(&screen);
    const fiscal::IshodPU ishod =
        fiscal::RegistrirajUPU(*data::TDM::instance(), screen.podaci(), screen.zatvoriProstor(), prikaz);
    // A field name in the outcome means a required value is empty. The change is then not recorded
    // and nothing is thrown.
    if (!ishod.polje.isEmpty()) {
        if (QWidget* field = screen.polje(ishod.polje))
            field->setFocus();
        return;
    }
    // The change is recorded before the error is rethrown, so the screen shows it even after a
    // failed exchange.
    screen.postaviPromjenu(ishod.promjena);
    if (ishod.greska)
        throw *ishod.greska;
}

} // namespace tarvel::shell
