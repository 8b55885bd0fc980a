#pragma once

#include "data/tablemodel.h"

#include <QHash>
#include <QObject>

class QTableView;

namespace tarvel::app {

// A grid's model over a table object with the screen's alignment for some columns.
class GridModel : public data::TableModel
{
    Q_OBJECT
public:
    using data::TableModel::TableModel;
    void setAlignment(const QString& column, Qt::Alignment alignment);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QHash<QString, Qt::Alignment> m_align;
};

// The one binding of a grid to a table object: the grid's current row and the table object's current
// row stay the same both ways; a move that fails reaches the central error handler.
class GridBinding : public QObject
{
public:
    GridBinding(QTableView* view, data::TableModel* model);
    // While paused (a report walking the table object) the grid does not follow; resuming follows.
    void setPaused(bool paused);
    void followTable();
    QTableView* view() const { return m_view; }

private:
    void followGrid(const QModelIndex& current);
    QTableView* m_view;
    data::TableModel* m_model;
    bool m_paused = false;
};

// While a report walks the table object: the grid neither follows it nor paints, until the end of the
// scope.
class PausedGrid
{
public:
    explicit PausedGrid(GridBinding* binding);
    ~PausedGrid();
    PausedGrid(const PausedGrid&) = delete;
    PausedGrid& operator=(const PausedGrid&) = delete;

private:
    GridBinding* m_binding;
};

// Shows `model` in `view` as the program's grids are (whole rows, one at a time, read-only, no row
// numbers) and binds them; the binding lives as long as the view.
GridBinding* bindGrid(QTableView* view, data::TableModel* model);

} // namespace tarvel::app
