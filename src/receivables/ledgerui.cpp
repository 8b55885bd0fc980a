/*
 * Helpers the ledger screens share: a button and a grid set up the same way on every screen, the
 * company row read through the TDM singleton, and a key handler that presses a button.
 */
#include "receivables/ledgerui.h"

#include "data/ledger.h"
#include "data/tdm.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace tarvel::receivables::ui {

QPushButton* gumb(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Neither auto-default nor default, so Enter in a field never fires it.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QTableView* lista(const QString& name, QAbstractItemModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    // Each row is one text line plus 6 pixels high.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

master::OpciPodaci podaciTvrtke()
{
    return data::procitajOpci(*data::TDM::instance());
}

bool druk(QPushButton* button)
{
    if (button->isEnabled())
        button->click();
    // Returning true even for a disabled button keeps its key from reaching other handlers.
    return true;
}

} // namespace tarvel::receivables::ui
