/*
 * Connects a QTableView to a GridModel and keeps them in step. The grid's current row follows the
 * table object's record, and the table object moves when the user picks another row. KeyRouter
 * installs itself as an event filter on a widget tree and passes each key press to one handler.
 * guarded runs a callback and shows any TarvelError it throws instead of letting it escape.
 * naslovnaSirina measures the width a caption needs.
 */
#include "master/ui.h"

#include "core/errors.h"
#include "data/tableobject.h"
#include "master/poruke.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

namespace tarvel::master {

void GridModel::setAlignment(const QString& column, Qt::Alignment alignment)
{
    // Keys are stored uppercased, and data() uppercases the shown column name before looking it
    // up, so the match ignores case.
    m_align.insert(column.toUpper(), alignment);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // Only the alignment role of a column inside shownColumns is answered here; every other role
    // and column goes to the base model.
    if (role == Qt::TextAlignmentRole && index.isValid() && index.column() < shownColumns().size()) {
        const auto it = m_align.constFind(shownColumns().at(index.column()).toUpper());
        if (it != m_align.constEnd())
            return QVariant(*it | Qt::AlignVCenter);
    }
    return data::TableModel::data(index, role);
}

void povezi(QTableView* view, GridModel* model)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    // Reads the table's record number (-1 when inactive); an out-of-range row clears the
    // selection, otherwise the current index moves to that row and keeps the current column.
    auto follow = [view, model] {
        data::TableObject* t = model->table();
        if (!t)
            return;
        const int row = t->active() ? t->recNo() : -1;
        const QModelIndex cur = view->currentIndex();
        if (row < 0 || row >= model->rowCount()) {
            view->clearSelection();
            return;
        }
        // Setting the index again when it is already on the row is skipped, so currentRowChanged
        // does not fire needlessly.
        if (cur.row() != row) {
            const QModelIndex i = model->index(row, cur.isValid() ? cur.column() : 0);
            view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
            view->scrollTo(i);
        }
    };
    data::TableObject* t = model->table();
    QObject::connect(t, &data::TableObject::currentChanged, view, follow);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, follow);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [view, model](const QModelIndex& current) {
                         data::TableObject* t = model->table();
                         // The recNo check ends the round trip: follow sets the current index,
                         // this slot runs, finds the table already on that row and returns.
                         if (!t || !t->active() || !current.isValid() || t->recNo() == current.row())
                             return;
                         // A failing moveTo shows its error through guarded rather than throwing
                         // out of a Qt slot.
                         guarded(view, [&] { t->moveTo(current.row()); });
                     });
    // Synchronises once at once, before any signal arrives.
    follow();
}

KeyRouter::KeyRouter(QWidget* root, Handler handler) : QObject(root), m_handler(std::move(handler))
{
    watch(root);
}

void KeyRouter::watch(QWidget* root)
{
    // Only widgets existing now are filtered; children created later need another watch call.
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A child sees the key first; its parent, watched too, must not act on it a second time.
        auto* e = static_cast<QKeyEvent*>(event);
        // The keyboard grabber is exempt from the ancestor rule, so it always reaches the handler.
        if (static_cast<QWidget*>(watched) != QWidget::keyboardGrabber() && watched != qApp->focusObject() &&
            qApp->focusObject() && qApp->focusObject()->isWidgetType() &&
            static_cast<QWidget*>(watched)->isAncestorOf(static_cast<QWidget*>(qApp->focusObject())))
            return false;
        // The handler's return value decides whether Qt stops the event here.
        return m_handler(watched, e);
    }
    return false;
}

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

void guarded(QWidget* owner, const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const TarvelError& e) {
        prikaziGresku(owner, e);
    }
}

int naslovnaSirina(const QString& caption)
{
    QFont f = QApplication::font();
    f.setBold(true);
    // The caption is measured bold at 1.2 times the application font's point size, and the
    // constant 160 is added to the measured width.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    return QFontMetrics(f).horizontalAdvance(caption) + 160;
}

} // namespace tarvel::master
