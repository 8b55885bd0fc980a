/*
 * Implements the shared screen helpers: guarded handler calls, the scoped wait cursor, grid
 * alignment, the two-way grid binding and key routing. GridBinding keeps a QTableView's current
 * row and its TableObject's recNo in step, and PausedGrid switches that off for a scope. Moves
 * started from the grid and from key handlers both run through guarded, so an error reaches
 * handleError and does not leave the event handler.
 */
#include "app/errorhandler.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/keys.h"
#include "app/waitcursor.h"
#include "data/tableobject.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>

namespace tarvel::app {

void guarded(QWidget*, const std::function<void()>& handler)
{
    // Only std::exception and types derived from it are caught; anything else still leaves the
    // handler.
    try {
        handler();
    } catch (const std::exception& e) {
        handleError(e);
    }
}

WaitCursor::WaitCursor()
{
    show();
}

WaitCursor::~WaitCursor()
{
    lift();
}

void WaitCursor::lift()
{
    // m_shown matches each setOverrideCursor with exactly one restoreOverrideCursor, so repeated
    // lift() or show() calls, or the destructor after lift(), keep Qt's override-cursor stack
    // balanced.
    if (m_shown)
        QApplication::restoreOverrideCursor();
    m_shown = false;
}

void WaitCursor::show()
{
    if (!m_shown)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = true;
}

void GridModel::setAlignment(const QString& column, Qt::Alignment alignment)
{
    // Names are stored upper-cased and looked up upper-cased in data(), so the case of a column
    // name does not matter; a column found there also gets vertical centring.
    m_align.insert(column.toUpper(), alignment);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole && index.isValid() && index.column() < shownColumns().size()) {
        const auto it = m_align.constFind(shownColumns().at(index.column()).toUpper());
        if (it != m_align.constEnd())
            return QVariant(*it | Qt::AlignVCenter);
    }
    return data::TableModel::data(index, role);
}

GridBinding::GridBinding(QTableView* view, data::TableModel* model)
    : QObject(view), m_view(view), m_model(model)
{
    data::TableObject* t = model->table();
    connect(t, &data::TableObject::currentChanged, this, &GridBinding::followTable);
    // A post or a refresh resets the model first; the row is found again once it has.
    connect(t, &data::TableObject::dataChanged, this,
            [this] { QTimer::singleShot(0, this, &GridBinding::followTable); });
    connect(model, &QAbstractItemModel::modelReset, this, &GridBinding::followTable);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &GridBinding::followGrid);
    followTable();
}

void GridBinding::setPaused(bool paused)
{
    m_paused = paused;
    if (!paused)
        followTable();
}

void GridBinding::followTable()
{
    data::TableObject* t = m_model->table();
    if (m_paused || !t)
        return;
    const int row = t->active() ? t->recNo() : -1;
    const QModelIndex cur = m_view->currentIndex();
    // An inactive table gives row -1. That row, or one beyond the model (recNo 5 while the model
    // has 3 rows during a reset), clears the selection instead of selecting a missing index.
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->clearSelection();
        return;
    }
    if (cur.row() != row) {
        // The grid's current column is kept, so a row move does not send the cursor back to the
        // first column.
        const QModelIndex i = m_model->index(row, cur.isValid() ? cur.column() : 0);
        m_view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        m_view->scrollTo(i);
    }
}

void GridBinding::followGrid(const QModelIndex& current)
{
    data::TableObject* t = m_model->table();
    // Returning when recNo already equals the grid row stops the table → grid → table loop that
    // followTable's setCurrentIndex would otherwise start.
    if (m_paused || !t || !t->active() || !current.isValid() || t->recNo() == current.row())
        return;
    guarded(m_view, [&] { t->moveTo(current.row()); });
}

PausedGrid::PausedGrid(GridBinding* binding) : m_binding(binding)
{
    m_binding->setPaused(true);
    m_binding->view()->setUpdatesEnabled(false);
}

PausedGrid::~PausedGrid()
{
    m_binding->view()->setUpdatesEnabled(true);
    // Painting comes back before resuming, so the followTable run by setPaused(false) selects and
    // scrolls in a grid that repaints.
    m_binding->setPaused(false);
}

GridBinding* bindGrid(QTableView* view, data::TableModel* model)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    return new GridBinding(view, model);
}

KeyRouter::KeyRouter(QWidget* root, Handler handler) : QObject(root), m_handler(std::move(handler))
{
    watch(root);
}

void KeyRouter::watch(QWidget* root)
{
    root->installEventFilter(this);
    // Only children that exist now get the filter; controls created later need another watch()
    // call.
    for (QWidget* w : root->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A child sees the key first; its parent, watched too, must not act on it a second time.
        auto* e = static_cast<QKeyEvent*>(event);
        // A watched ancestor of the focus widget passes the key on unless it is the keyboard
        // grabber, so one key press runs the handler once, at the focus widget.
        if (static_cast<QWidget*>(watched) != QWidget::keyboardGrabber() && watched != qApp->focusObject() &&
            qApp->focusObject() && qApp->focusObject()->isWidgetType() &&
            static_cast<QWidget*>(watched)->isAncestorOf(static_cast<QWidget*>(qApp->focusObject())))
            return false;
        // Starts true so that, when the handler throws, guarded reports the error and the key
        // still counts as consumed.
        bool consumed = true;
        guarded(static_cast<QWidget*>(watched), [&] { consumed = m_handler(watched, e); });
        return consumed;
    }
    return false;
}

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace tarvel::app
