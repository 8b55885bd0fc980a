#include "app/busyindicator.h"

#include "app/idlewatcher.h"
#include "core/waiting.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tarvel::app {

namespace {

BusyIndicator* g_current = nullptr;

bool heldOff(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

BusyIndicator::BusyIndicator(QWidget* owner, const QString& text) : m_text(text), m_outer(g_current)
{
    g_current = this;
    m_elapsed.start();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (QWidget* window = owner ? owner->window() : nullptr) {
        m_panel = new QFrame(window);
        m_panel->setObjectName(QStringLiteral("BusyIndicator"));
        m_panel->setFrameShape(QFrame::Box);
        m_panel->setAutoFillBackground(true);
        auto* lay = new QVBoxLayout(m_panel);
        m_label = new QLabel(m_panel);
        QFont f = m_label->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.2);
        m_label->setFont(f);
        m_label->setAlignment(Qt::AlignCenter);
        auto* bar = new QProgressBar(m_panel);
        bar->setRange(0, 0); // moving, with no end to show
        bar->setTextVisible(false);
        lay->addWidget(m_label);
        lay->addWidget(bar);
        m_label->setText(shownText());
        m_panel->adjustSize();
        m_panel->resize(qMax(m_panel->width(), 360), m_panel->height());
        m_panel->move((window->width() - m_panel->width()) / 2, (window->height() - m_panel->height()) / 2);
        m_panel->hide(); // shown at the first wait, so a quick step does not flash it
    }
    m_previous = Waiting::setHandler([this] { tick(); });
    qApp->installEventFilter(this);
    // Input is held off, so the idle count would run on and read the tables again under the step.
    m_idlePaused = IdleWatcher::instance()->isRunning();
    if (m_idlePaused)
        IdleWatcher::instance()->stop();
}

BusyIndicator::~BusyIndicator()
{
    qApp->removeEventFilter(this);
    Waiting::setHandler(std::move(m_previous));
    if (m_idlePaused)
        IdleWatcher::instance()->start();
    delete m_panel;
    QGuiApplication::restoreOverrideCursor();
    g_current = m_outer;
}

QString BusyIndicator::shownText() const
{
    return m_text + QStringLiteral("... %1 s").arg(m_elapsed.elapsed() / 1000);
}

QWidget* BusyIndicator::panel() const
{
    return m_panel;
}

void BusyIndicator::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

BusyIndicator* BusyIndicator::current()
{
    return g_current;
}

void BusyIndicator::tick()
{
    // A few frames a second keep the window painted and the seconds moving; more would only cost.
    if (m_pumping || (m_sincePaint.isValid() && m_sincePaint.elapsed() < 100))
        return;
    m_sincePaint.start();
    if (m_panel) {
        m_label->setText(shownText());
        if (!m_panel->isVisible()) {
            m_panel->show();
            m_panel->raise();
        }
    }
    m_pumping = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_pumping = false;
}

bool BusyIndicator::eventFilter(QObject* watched, QEvent* event)
{
    // Only while the step waits: a notice shown afterwards within the same scope takes its keys.
    if (m_pumping && heldOff(event->type()))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace tarvel::app
