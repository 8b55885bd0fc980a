#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

namespace tarvel::util {

// How a column's values become cells: texts stay texts, numbers are numeric cells with two decimals,
// whole numbers (keys) numeric without decimals, dates date cells ("dd.mm.yyyy", with the time when
// the value has one), so a user sums or sorts a column without converting it first.
enum class ExcelType { Text, Number, Integer, Date };

struct ExcelColumn
{
    QString name; // the header cell
    ExcelType type = ExcelType::Text;
};

// One row's values, one per column: QString, double/int, QDate/QDateTime or ISO date text for dates,
// an invalid QVariant for an empty cell.
using ExcelRow = QVector<QVariant>;
using ExcelRowWriter = std::function<void(const ExcelRow& row)>;

// Writes a workbook with one sheet named after the file's base name: the header row of column names,
// then the rows `rows` hands to the writer it is given, in order. Rows go straight to the file
// (constant memory), into a temporary file beside the target that replaces the target only once it is
// complete: a failure, whenever it happens, leaves the chosen name as it was. A file that cannot be
// written raises TarvelError with a Croatian message naming it. Returns the number of rows written.
qint64 CreateExcel(const QString& fileName, const QList<ExcelColumn>& columns,
                   const std::function<void(const ExcelRowWriter& write)>& rows);

// The sheet name the workbook of `fileName` gets: its base name without the characters a sheet name
// may not hold, at most 31 characters.
QString excelSheetName(const QString& fileName);

} // namespace tarvel::util
