/*
 * Main window: a row of large buttons and two menus that open screens through opener callbacks
 * registered per Ekran value, and a status bar with service reachability, idle text, operator,
 * progress and a rotating right panel. Buttons and actions are enabled only while an opener is
 * registered, and companion mode turns off customers and the price list; updateAvailability
 * recomputes this after each change. The data module reports progress through a callback set in
 * attachDataModule and shared-value changes through a signal. A single-shot timer drives
 * statusTick, which rotates the panel text and starts a reachability probe; probeFinished re-arms
 * the timer.
 */
#include "shell/osnovnaforma.h"

#include "app/errorhandler.h"
#include "app/idlewatcher.h"
#include "app/ikone.h"
#include "app/oforma.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "app/waitcursor.h"
#include "core/clock.h"
#include "core/format.h"
#include "data/tdm.h"
#include "master/opci.h"
#include "shell/prijenosforma.h"
#include "shell/probe.h"
#include "shell/uvozbaze.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvel::shell {

using app::handleError;
using app::IdleWatcher;
using app::Ikona;
using app::ikona;
using app::Poruka;
using app::slika;
using app::TOForma;
using app::WindowPlacement;
using data::TDM;

const QString TOsnovnaForma::MakerNotice = QStringLiteral("Tarvel d.o.o. - www.tarvel.hr");

namespace {

// Background colour shared by the window and its menus.
const QColor WindowColour(242, 247, 215);

// The program-drawn menus: every item 42 pixels high with a large icon.
class MenuStyle : public QProxyStyle
{
public:
    // Fusion as the base style keeps menu sizes the same whatever the platform style is.
    MenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // Separators keep their default height; every other item gets 42 px of height and 24
            // px of extra width for the larger icon.
            if (item && item->menuItemType != QStyleOptionMenuItem::Separator) {
                s.setHeight(42);
                s.setWidth(s.width() + 24);
            }
        }
        return s;
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The 32 px icon size applies only inside menus; other widgets keep the base style's
        // value.
        if (metric == PM_SmallIconSize && qobject_cast<const QMenu*>(widget))
            return 32;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

class Background : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        app::paintBackground(p, rect());
    }
};

} // namespace

TOsnovnaForma::TOsnovnaForma(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("OsnovnaForma"));
    setWindowTitle(QStringLiteral("Evidencija računa i naplate"));
    setWindowIcon(ikona(Ikona::Racun));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColour);
    setPalette(pal);
    // Default size only; main replaces it with the saved placement or the screen's maximized area.
    resize(1100, 720);

    buildButtons();
    buildMenus();
    buildStatusBar();

    m_probe = new ReachabilityProbe(this);
    connect(m_probe, &ReachabilityProbe::finished, this, &TOsnovnaForma::probeFinished);
    // The probe target is read from settings once here; setProbeTarget can change it later.
    const ProbeTarget target = ProbeTarget::fromSettings();
    m_probeHost = target.host;
    m_probePort = target.port;

    // Single-shot, so no tick can start while a probe is still running; probeFinished starts the
    // timer again.
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, &TOsnovnaForma::statusTick);

    connect(IdleWatcher::instance(), &IdleWatcher::labelChanged, m_idleLabel, &QLabel::setText);
    // No openers are registered yet, so every screen button and action starts disabled until
    // setOpener is called.
    updateAvailability();
}

TOsnovnaForma::~TOsnovnaForma()
{
    // The progress callback captures this window, so it is cleared here; otherwise the data module
    // would call into a destroyed window.
    if (TDM* dm = TDM::instance())
        dm->progress = nullptr;
}

void TOsnovnaForma::buildButtons()
{
    auto* central = new Background(this);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    // Every button goes into m_buttons, so button() can find it later by its caption.
    auto add = [this, bar, central](const QString& caption, Ikona icon, auto handler) {
        auto* b = new QToolButton(central);
        b->setText(caption);
        b->setIcon(ikona(icon));
        b->setIconSize(QSize(40, 40));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(118, 76);
        b->setAutoRaise(false);
        connect(b, &QToolButton::clicked, this, handler);
        bar->addWidget(b);
        m_buttons << b;
        return b;
    };
    // Only screen buttons are keyed by Ekran for updateAvailability; the operator and exit buttons
    // are not in this map.
    m_screenButtons[Ekran::KnjigaRacuna] =
        add(QStringLiteral("Izrada računa"), Ikona::Racun, [this] { izradaRacuna(); });
    m_screenButtons[Ekran::Zaduzenja] =
        add(QStringLiteral("Zaduženja"), Ikona::Zaduzenja, [this] { open(Ekran::Zaduzenja); });
    m_screenButtons[Ekran::Naplata] =
        add(QStringLiteral("Naplata"), Ikona::Naplata, [this] { open(Ekran::Naplata); });
    m_screenButtons[Ekran::Izvjestaji] =
        add(QStringLiteral("Pregledi"), Ikona::Pregledi, [this] { open(Ekran::Izvjestaji); });
    m_screenButtons[Ekran::Opz] = add(QStringLiteral("OPZ-STAT-1"), Ikona::Opz, [this] { open(Ekran::Opz); });
    add(QStringLiteral("Prijava operatera"), Ikona::Operater, [this] { prijavaOperatera(); });
    m_screenButtons[Ekran::Kupci] =
        add(QStringLiteral("Kupci i kartice"), Ikona::Kupci, [this] { open(Ekran::Kupci); });
    // The stretch pushes the exit button to the far right of the row.
    bar->addStretch();
    add(QStringLiteral("Kraj rada"), Ikona::Kraj, [this] { close(); });

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(bar);
    layout->addStretch();
    setCentralWidget(central);
}

void TOsnovnaForma::buildMenus()
{
    // Parented to the window so it is deleted with it; both menus share this one style.
    auto* style = new MenuStyle;
    style->setParent(this);
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, WindowColour);
    pal.setColor(QPalette::Base, WindowColour);

    auto makeMenu = [&](const QString& title) {
        QMenu* m = menuBar()->addMenu(title);
        m->setStyle(style);
        m->setPalette(pal);
        m_menus << m;
        return m;
    };
    // Screen actions are kept in m_screenActions; service actions are enabled always.
    auto item = [this](QMenu* m, const QString& caption, Ikona icon, auto handler) {
        QAction* a = m->addAction(ikona(icon), caption);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* azuriranje = makeMenu(QStringLiteral("Ažuriranje"));
    m_screenActions[Ekran::OpciPodaci] = item(azuriranje, QStringLiteral("Opći podaci"), Ikona::OpciPodaci,
                                              [this] { open(Ekran::OpciPodaci); });
    azuriranje->addSeparator();
    m_screenActions[Ekran::Cjenik] =
        item(azuriranje, QStringLiteral("Cjenik"), Ikona::Cjenik, [this] { open(Ekran::Cjenik); });
    azuriranje->addSeparator();
    m_screenActions[Ekran::PostanskiBrojevi] = item(azuriranje, QStringLiteral("Poštanski brojevi"),
                                                    Ikona::Posta, [this] { open(Ekran::PostanskiBrojevi); });
    azuriranje->addSeparator();
    m_screenActions[Ekran::Operateri] =
        item(azuriranje, QStringLiteral("Operateri"), Ikona::Operateri, [this] { open(Ekran::Operateri); });

    QMenu* servis = makeMenu(QStringLiteral("Servis"));
    item(servis, QStringLiteral("Provjera baze podataka"), Ikona::Provjera, [this] { provjeraBaze(); });
    item(servis, QStringLiteral("Uvoz stare baze podataka"), Ikona::Provjera, [this] { uvozBaze(); });
    item(servis, QStringLiteral("Prijenos baze na poslužitelj"), Ikona::Provjera, [this] { prijenosBaze(); });
    m_screenActions[Ekran::EIzvjestavanje] = item(servis, QStringLiteral("eIzvještavanje o naplati"),
                                                  Ikona::Naplata, [this] { open(Ekran::EIzvjestavanje); });
    item(servis, QStringLiteral("O programu"), Ikona::OProgramu, [this] { oProgramu(); });
}

void TOsnovnaForma::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    const QString cisHint = QStringLiteral("Kliknite za promjenu adrese CIS servera");

    m_serviceIcon = new QLabel(bar);
    m_serviceIcon->setPixmap(slika(Ikona::CisNeaktivan, 18));
    m_serviceIcon->setToolTip(cisHint);
    m_serviceLabel = new QLabel(QStringLiteral("Spajanje na CIS PU ....."), bar);
    m_serviceLabel->setToolTip(cisHint);
    m_serviceLabel->setMinimumWidth(170);
    QFont plain = m_serviceLabel->font();
    plain.setBold(false);
    m_serviceLabel->setFont(plain);
    m_serviceLabel->setStyleSheet(QStringLiteral("color: black;"));

    m_idleLabel = new QLabel(bar);
    m_idleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_idleLabel->setMinimumWidth(110);

    m_operatorLabel = new QLabel(QStringLiteral("Operater: "), bar);
    m_operatorLabel->setCursor(Qt::PointingHandCursor);
    m_operatorLabel->setToolTip(QStringLiteral("Kliknite za promjenu operatera"));
    m_operatorLabel->installEventFilter(this);

    m_progress = new QProgressBar(bar);
    m_progress->setMaximumWidth(220);
    m_progress->setTextVisible(false);
    m_progress->hide();

    m_rightPanel = new QLabel(bar);
    m_rightPanel->setCursor(Qt::PointingHandCursor);
    m_rightPanel->setMinimumWidth(260);
    m_rightPanel->setAlignment(Qt::AlignCenter);
    m_rightPanel->setFrameShape(QFrame::StyledPanel);
    m_rightPanel->installEventFilter(this);

    bar->addWidget(m_serviceIcon);
    bar->addWidget(m_serviceLabel);
    bar->addWidget(m_idleLabel);
    bar->addWidget(m_operatorLabel, 1);
    bar->addWidget(m_progress);
    bar->addPermanentWidget(m_rightPanel);
}

void TOsnovnaForma::setOpener(Ekran screen, Opener opener)
{
    // An empty opener removes the registration, which disables that screen's button or action.
    if (opener)
        m_openers[screen] = std::move(opener);
    else
        m_openers.erase(screen);
    updateAvailability();
}

bool TOsnovnaForma::hasOpener(Ekran screen) const
{
    return m_openers.count(screen) > 0;
}

void TOsnovnaForma::setOperatorSignIn(OperatorSignIn signIn)
{
    m_operatorSignIn = std::move(signIn);
    updateAvailability();
}

void TOsnovnaForma::updateAvailability()
{
    const TDM* dm = TDM::instance();
    const bool companion = dm && dm->companionMode;
    for (auto& [screen, b] : m_screenButtons)
        b->setEnabled(hasOpener(screen) && !(screen == Ekran::Kupci && companion));
    // Kupci is always put in the map by buildButtons, so this lookup never adds a null entry.
    m_screenButtons[Ekran::Kupci]->setVisible(!companion);
    for (auto& [screen, a] : m_screenActions)
        a->setEnabled(hasOpener(screen) && !(screen == Ekran::Cjenik && companion));
    // Looks the button up by its caption, which has to match the text used in buildButtons
    // exactly, or this returns null.
    button(QStringLiteral("Prijava operatera"))->setEnabled(bool(m_operatorSignIn));
}

void TOsnovnaForma::attachDataModule()
{
    TDM* dm = TDM::instance();
    if (!dm)
        return;
    dm->progress = [this](int position, int maximum, const QString& status) {
        showProgress(position, maximum, status);
    };
    // UniqueConnection is needed because applySharedValues calls attachDataModule each time it
    // runs; without it every change would add one more connection.
    connect(dm, &TDM::sharedValuesChanged, this, &TOsnovnaForma::applySharedValues, Qt::UniqueConnection);
}

void TOsnovnaForma::applySharedValues()
{
    if (TDM* dm = TDM::instance()) {
        attachDataModule();
        // An empty label text falls back to the label for an empty operator name.
        m_operatorLabel->setText(dm->operatorLabelText.isEmpty() ? TDM::operatorLabelFor(QString())
                                                                 : dm->operatorLabelText);
    }
    updateAvailability();
}

void TOsnovnaForma::open(Ekran screen)
{
    const auto it = m_openers.find(screen);
    // A screen with no registered opener does nothing when opened.
    if (it != m_openers.end())
        it->second(this);
}

void TOsnovnaForma::izradaRacuna()
{
    TDM* dm = TDM::instance();
    // While the general data are incomplete, the user is sent to Opći podaci instead of the
    // invoice book.
    if (dm && master::opciPodaciNepopunjeni(*dm)) {
        Poruka::inform(this,
                       QStringLiteral("Prije početka izrade računa morate prvo popuniti opće podatke."));
        open(Ekran::OpciPodaci);
    } else {
        open(Ekran::KnjigaRacuna);
    }
}

void TOsnovnaForma::prijavaOperatera()
{
    if (m_operatorSignIn && TDM::instance())
        m_operatorSignIn(this);
}

void TOsnovnaForma::provjeraBaze()
{
    TDM* dm = TDM::instance();
    // The question is asked before the data module is checked; with no data module nothing runs
    // and no result is shown.
    if (!Poruka::ask(this, QStringLiteral(
                               "Dali stvarno želite pokrenuti servis i provjeru strukture baze podataka ?")))
        return;
    if (!dm)
        return;
    // The compaction runs even when the check stopped; each failure is shown on its own, and only a
    // service where both succeeded is reported as successful.
    bool checked = false;
    app::WaitCursor wait;
    try {
        const data::CheckResult check = dm->checkDatabase();
        // The wait cursor is lifted before any message box so the user can answer it.
        wait.lift();
        checked = check.ok();
        if (check.damaged) {
            // A damaged file is neither rebuilt nor compacted: what can be read goes into a new file.
            if (Poruka::ask(this,
                            check.message() + QStringLiteral("\n\nŽelite li pokrenuti oporavak podataka u "
                                                             "novu bazu? Oštećena baza ostaje sačuvana.")))
                oporavakBaze();
            // A damaged file returns before compaction, so neither compaction nor the final
            // service message happens.
            return;
        }
        if (!checked)
            Poruka::error(this, check.message());
        else if (!check.notice().isEmpty())
            Poruka::inform(this, check.notice());
    } catch (const std::exception& e) {
        wait.lift();
        // Hides the progress bar the failed check may have left showing.
        showProgress(0, 0, QString());
        handleError(e);
    }
    // Compaction runs even after the check threw, so its own failure is reported separately.
    bool compacted = false;
    try {
        compacted = dm->compactAndRepair();
    } catch (const std::exception& e) {
        handleError(e);
    }
    // Success is reported only when both the check and the compaction succeeded.
    if (compacted && checked)
        Poruka::inform(this, QStringLiteral("Servis baze podataka uspješno završen"));
    else
        Poruka::inform(this, QStringLiteral("Servis baze podataka nije uspješno završen.\n"
                                            "Informirajte Tarvel d.o.o. o tom problemu."));
}

void TOsnovnaForma::prijenosBaze()
{
    TDM* dm = TDM::instance();
    if (!dm)
        return;
    // A program already running against a server offers no transfer and just names that server.
    if (data::StoreSettings::read().server()) {
        Poruka::inform(this, QStringLiteral("Program već radi s bazom na poslužitelju %1.")
                                 .arg(data::StoreSettings::read().serverName()));
        return;
    }
    TPrijenosForma form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    app::WaitCursor wait;
    try {
        const data::TransferResult r = dm->transferToServer(form.settings(), form.password());
        wait.lift();
        showProgress(0, 0, QString());
        Poruka::inform(this, r.report());
        // Refreshes the operator label and availability after the data module's store has changed.
        applySharedValues();
    } catch (const std::exception& e) {
        wait.lift();
        showProgress(0, 0, QString());
        handleError(e);
    }
}

void TOsnovnaForma::oporavakBaze()
{
    TDM* dm = TDM::instance();
    // The override cursor is restored on both the success and the failure path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const data::RecoveryResult r = dm->recoverDatabase();
        QApplication::restoreOverrideCursor();
        showProgress(0, 0, QString());
        QString text = r.report();
        // When recovery succeeded but the check of the new file did not, that check's message is
        // appended to the report.
        if (r.ok && !dm->lastCheck().ok())
            text += QStringLiteral("\n\n") + dm->lastCheck().message();
        Poruka::inform(this, text);
        applySharedValues();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        showProgress(0, 0, QString());
        handleError(e);
    }
}

void TOsnovnaForma::uvozBaze()
{
    uvoz::pokreniIzIzbornika(*this);
}

void TOsnovnaForma::oProgramu()
{
    TOForma about(false, this);
    about.exec();
}

void TOsnovnaForma::showProgress(int position, int maximum, const QString& status)
{
    // A maximum of zero or less resets and hides the bar; the position is clamped, so 12 of 10
    // shows a full bar.
    if (maximum > 0) {
        m_progress->setRange(0, maximum);
        m_progress->setValue(qMin(position, maximum));
        m_progress->show();
    } else {
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        m_progress->hide();
    }
    // An empty status leaves the right panel's text as it was.
    if (!status.isEmpty())
        m_rightPanel->setText(status);
    // Lets the bar and panel repaint during long work while user input stays queued, so clicks
    // cannot start new actions midway.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TOsnovnaForma::dayAndDate(const QDate& date)
{
    static const QStringList days = {QStringLiteral("Ponedjeljak"), QStringLiteral("Utorak"),
                                     QStringLiteral("Srijeda"),     QStringLiteral("Četvrtak"),
                                     QStringLiteral("Petak"),       QStringLiteral("Subota"),
                                     QStringLiteral("Nedjelja")};
    // dayOfWeek runs 1 for Monday to 7 for Sunday, hence the -1; a Wednesday (3) picks "Srijeda".
    return days.at(date.dayOfWeek() - 1) + QStringLiteral(", ") + fmt::date(date);
}

void TOsnovnaForma::setProbeTarget(const QString& host, quint16 port)
{
    m_probeHost = host;
    m_probePort = port;
}

void TOsnovnaForma::startStatusTimer(int firstTickMs)
{
    m_statusTimer.start(firstTickMs);
}

void TOsnovnaForma::statusTick()
{
    m_statusTimer.stop();
    // The idle label is emptied on every tick; IdleWatcher sets it again when its text changes.
    m_idleLabel->clear();
    // Any value other than 1 or 2 shows MakerNotice and moves on to 1, so the panel cycles maker
    // notice, title, system name.
    switch (m_rotation) {
    case 1:
        m_rightPanel->setText(QStringLiteral("Evidencija računa i naplate"));
        m_rotation = 2;
        break;
    case 2:
        m_rightPanel->setText(QStringLiteral("Tarvelwin integrirani poslovni sustav"));
        m_rotation = 3;
        break;
    default:
        m_rightPanel->setText(MakerNotice);
        m_rotation = 1;
        break;
    }
    // The probe answers asynchronously; the timer starts again when it has.
    m_probe->start(m_probeHost, m_probePort);
}

void TOsnovnaForma::probeFinished(bool reachable)
{
    m_reachable = reachable;
    const TDM* dm = TDM::instance();
    if (reachable) {
        m_serviceIcon->setPixmap(slika(Ikona::CisAktivan, 18));
        m_serviceLabel->setText(dm && dm->testniCIS ? QStringLiteral("DEMO CIS PU aktivan")
                                                    : QStringLiteral("CIS PU aktivan"));
    } else {
        m_serviceIcon->setPixmap(slika(Ikona::CisNeaktivan, 18));
        m_serviceLabel->setText(QStringLiteral("CIS PU neaktivan"));
    }
    updateAvailability();
    // The next tick comes after 6 s while the service is reachable and after 60 s while it is not.
    m_statusTimer.start(reachable ? 6000 : 60000);
    // Emitted after the timer is re-armed, so a listener sees the next tick already scheduled.
    Q_EMIT statusTicked();
}

QToolButton* TOsnovnaForma::button(const QString& caption) const
{
    // Returns the first button whose visible text matches exactly, or null.
    for (QToolButton* b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

QAction* TOsnovnaForma::menuAction(const QString& caption) const
{
    // Searches every menu's actions by exact text and returns the first match, or null.
    for (QMenu* m : m_menus)
        for (QAction* a : m->actions())
            if (a->text() == caption)
                return a;
    return nullptr;
}

QMenu* TOsnovnaForma::menu(const QString& title) const
{
    for (QMenu* m : m_menus)
        if (m->title() == title)
            return m;
    return nullptr;
}

void TOsnovnaForma::showEvent(QShowEvent* e)
{
    // The date goes into the right panel on the first show only; the status rotation later
    // replaces it.
    if (!m_placementRestored) {
        m_placementRestored = true;
        m_rightPanel->setText(dayAndDate(Clock::today()));
    }
    QMainWindow::showEvent(e);
}

void TOsnovnaForma::closeEvent(QCloseEvent* e)
{
    if (!Poruka::ask(this, QStringLiteral("Dali stvarno izlazite iz programa ?"))) {
        // Refusing ignores the close event, so the window stays open and its timer keeps running.
        e->ignore();
        return;
    }
    // The placement is saved before the close is accepted, so the next start can restore it.
    WindowPlacement::save(this);
    m_statusTimer.stop();
    e->accept();
}

bool TOsnovnaForma::eventFilter(QObject* watched, QEvent* event)
{
    // Releasing the mouse over the operator label opens sign-in, and over the right panel the
    // about dialog; returning true consumes the event.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_operatorLabel) {
            prijavaOperatera();
            return true;
        }
        if (watched == m_rightPanel) {
            oProgramu();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tarvel::shell
