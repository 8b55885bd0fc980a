#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

class QFrame;
class QLabel;
class QWidget;

namespace tarvel::app {

// A long network step (the fiscal exchange, sending e-mail): the wait cursor and, over the owner's
// window, a panel with what is going on and the seconds it has taken. While the step waits it calls
// Waiting::tick(), and the windows stay painted; keyboard, mouse and window closing are held off
// until the step ends, as when it blocked the program.
//
//   {
//       BusyIndicator busy(this, QStringLiteral("Slanje računa e-poštom"));
//       SendMail(...);
//   }
class BusyIndicator : public QObject
{
    Q_OBJECT
public:
    BusyIndicator(QWidget* owner, const QString& text);
    ~BusyIndicator() override;

    // "Slanje računa e-poštom... 3 s", as the panel shows it.
    QString shownText() const;
    QWidget* panel() const;
    // Out of the way of a notice shown within the step; the next wait shows the panel again.
    void hidePanel();
    // The active indicator, or null (tests).
    static BusyIndicator* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();

    QString m_text;
    QPointer<QFrame> m_panel;
    QLabel* m_label = nullptr;
    QElapsedTimer m_elapsed;
    QElapsedTimer m_sincePaint;
    bool m_pumping = false;
    bool m_idlePaused = false;
    std::function<void()> m_previous;
    BusyIndicator* m_outer;
};

} // namespace tarvel::app
