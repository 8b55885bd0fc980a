#pragma once

#include "master/opci.h"

#include <QString>
#include <functional>

class QPushButton;
class QTableView;
class QWidget;
class QAbstractItemModel;

// What the ledger's screens share: action buttons, keys routed to them, and handlers whose errors end
// in the central error handler.
namespace tarvel::receivables::ui {

// A button that never takes the focus, so its key works wherever the focus is.
QPushButton* gumb(const QString& text, const QString& name, QWidget* parent);

// A read-only grid with row selection, as every list of these screens.
QTableView* lista(const QString& name, QAbstractItemModel* model, QWidget* parent);

// The company row for a print's page header; OPCI is left open or closed as it was.
master::OpciPodaci podaciTvrtke();

// Clicks the button when it is enabled; a key bound to a button counts as handled either way.
bool druk(QPushButton* button);

} // namespace tarvel::receivables::ui
