#pragma once

#include <functional>

class QWidget;

namespace tarvel::app {

// Runs a screen's handler; an error it raises goes to the central error handler (message, cursor
// back to the arrow) instead of leaving the handler, and the screen goes on.
//
//   connect(button, &QPushButton::clicked, this, [this] { guarded(this, [this] { spremi(); }); });
void guarded(QWidget* owner, const std::function<void()>& handler);

} // namespace tarvel::app
