#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace tarvel::app {

// Routes the key presses of every control under `root` through `handler` first (true: consumed).
// The handler runs guarded: an error reaches the central error handler and the key counts as consumed.
class KeyRouter : public QObject
{
public:
    using Handler = std::function<bool(QObject* target, QKeyEvent* event)>;
    KeyRouter(QWidget* root, Handler handler);
    void watch(QWidget* root); // controls added later

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};

// Return or the keypad's Enter.
bool isEnter(const QKeyEvent* e);

} // namespace tarvel::app
