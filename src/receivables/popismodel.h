/*
 * A generic read-only table model over rows held in a QVector, where each column supplies its
 * title, a callable that maps a row to a QVariant and an optional number mask. The type of that
 * QVariant decides everything else: a QString is shown as it is, left-aligned and compared with
 * Croatian collation; a QDate is formatted by fmt::date and compared by date; any other type is
 * treated as a number, right-aligned and compared as a double. sortBy reorders the stored rows in
 * place through a model reset and marks the sorted column in bold.
 */
#pragma once

#include "core/format.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QDate>
#include <QFont>
#include <QLocale>
#include <QVector>
#include <algorithm>
#include <functional>

namespace tarvel::receivables {

// A read-only list of rows held in memory: columns named by their titles, values from callables
// (numbers shown with the column's mask, dates as "dd.MM.yyyy"), sorting by a column with its title
// in bold.
template <class Row> class PopisModel : public QAbstractTableModel
{
public:
    struct Stupac
    {
        QString naslov;
        // sortBy picks its comparison from the left operand's type alone, so a column's callable
        // should return the same type for every row.
        std::function<QVariant(const Row&)> vrijednost;
        QString maska; // for numbers
    };

    PopisModel(QList<Stupac> stupci, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_cols(std::move(stupci))
    {
    }

    // Resetting the model invalidates every index and selection a view holds on the old rows.
    void setRows(QVector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QVector<Row>& rows() const { return m_rows; }
    const Row& row(int r) const { return m_rows[r]; }

    // Sorts by the column; equal values keep their order.
    void sortBy(int column, bool descending)
    {
        if (column < 0 || column >= m_cols.size())
            return;
        // Built once for the whole process and shared by every call, so strings order by Croatian
        // rules in any system locale.
        static const QCollator hr{QLocale(QLocale::Croatian, QLocale::Croatia)};
        const auto& value = m_cols[column].vrijednost;
        beginResetModel();
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
            const QVariant x = value(a), y = value(b);
            int c = 0;
            if (x.typeId() == QMetaType::QString)
                c = hr.compare(x.toString(), y.toString());
            else if (x.typeId() == QMetaType::QDate)
                c = x.toDate() < y.toDate() ? -1 : (y.toDate() < x.toDate() ? 1 : 0);
            else
                c = x.toDouble() < y.toDouble() ? -1 : (y.toDouble() < x.toDouble() ? 1 : 0);
            // Descending uses c > 0 rather than negating c < 0, so equal values compare false both
            // ways; for example, two rows with 10.00 stay in their old order whichever direction
            // is chosen.
            return descending ? c > 0 : c < 0;
        });
        m_bold = column;
        endResetModel();
        // The reset does not repaint the header, so this signal moves the bold title to the newly
        // sorted column.
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    int boldSection() const { return m_bold; }

    QString text(int r, int column) const
    {
        const QVariant v = m_cols[column].vrijednost(m_rows[r]);
        if (v.typeId() == QMetaType::QDate)
            return fmt::date(v.toDate());
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        // A number without a mask falls back to QVariant::toString, which is unformatted.
        return m_cols[column].maska.isEmpty() ? v.toString()
                                              : fmt::number(v.toDouble(), m_cols[column].maska);
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_cols.size());
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        if (role == Qt::DisplayRole)
            return text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) {
            const QVariant v = m_cols[index.column()].vrijednost(m_rows[index.row()]);
            const bool number = v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QDate;
            return QVariant::fromValue(number ? Qt::AlignRight | Qt::AlignVCenter
                                              : Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_cols.size())
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return m_cols[section].naslov;
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(section == m_bold);
            return f;
        }
        return {};
    }

private:
    QList<Stupac> m_cols;
    QVector<Row> m_rows;
    // -1 means no column has been sorted yet, so no header title is bold.
    int m_bold = -1;
};

} // namespace tarvel::receivables
