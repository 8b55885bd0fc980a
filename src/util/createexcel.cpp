/*
 * Writes a single-sheet .xlsx with libxlsxwriter. CreateExcel checks the folder and builds the
 * workbook under a temporary name beside the target. It writes a bold, frozen header row from the
 * columns and gives the caller a row writer that formats each value by its column type. It then
 * closes the workbook and renames it over the target. Every failure throws a TarvelError with the
 * absolute path and a Croatian reason, and the return value counts the rows the caller wrote.
 */
#include "util/createexcel.h"

#include "core/errors.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <filesystem>
#include <xlsxwriter.h>

namespace tarvel::util {

namespace {

QString shownName(const QString& fileName)
{
    // Messages show the absolute path with the platform's own separators.
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

[[noreturn]] void cannotWrite(const QString& fileName, const QString& reason)
{
    throw TarvelError(
        ErrorKind::Other,
        QStringLiteral("Excel datoteku %1 nije moguće zapisati: %2").arg(shownName(fileName), reason));
}

// The common library errors get Croatian explanations; any other code falls back to the library's
// own text.
QString reasonOf(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("pisanje na disk nije uspjelo (disk pun ili mapa nedostupna).");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("previše redaka za jedan list (najviše 1.048.575).");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("tekst u ćeliji je duži od 32.767 znakova.");
    default:
        return QString::fromUtf8(lxw_strerror(error));
    }
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (also with 'T'), as the store keeps dates.
bool parseIso(const QString& s, lxw_datetime& out)
{
    // The fields sit at fixed positions: year at 0 to 3, month at 5 to 6, day at 8 to 9. The
    // dashes are checked first, so "2024/12/09" fails and stays text.
    if (s.size() < 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-'))
        return false;
    auto num = [&](int from, int n, int& v) {
        v = 0;
        for (int i = from; i < from + n; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            // Digits accumulate left to right: "2024" gives 2, 20, 202 and then 2024. Any
            // non-digit fails the whole parse.
            v = v * 10 + (c - u'0');
        }
        return true;
    };
    int y, m, d, hh = 0, mm = 0, ss = 0;
    // QDate::isValid rejects impossible dates, so "2024-02-30" is kept as text.
    if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d) || !QDate::isValid(y, m, d))
        return false;
    // The time is read only when there are at least 19 characters. Position 10 is not checked, so
    // both a space and 'T' work. A shorter tail such as "2024-12-09 10:30" gives the date at
    // midnight.
    if (s.size() >= 19 && !(num(11, 2, hh) && num(14, 2, mm) && num(17, 2, ss)))
        return false;
    out = {y, uint8_t(m), uint8_t(d), uint8_t(hh), uint8_t(mm), double(ss)};
    return true;
}

bool toDateTime(const QVariant& v, lxw_datetime& out)
{
    // QDate and QDateTime values are taken directly; anything else, strings included, goes through
    // the ISO parse.
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return false;
        out = {d.year(), uint8_t(d.month()), uint8_t(d.day()), 0, 0, 0};
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (!t.isValid())
            return false;
        const QDate d = t.date();
        const QTime tm = t.time();
        out = {d.year(),           uint8_t(d.month()),   uint8_t(d.day()),
               uint8_t(tm.hour()), uint8_t(tm.minute()), double(tm.second())};
        return true;
    }
    default:
        return parseIso(v.toString(), out);
    }
}

class Workbook
{
public:
    Workbook(const QByteArray& file, const QByteArray& tmpDir) : m_tmpDir(tmpDir)
    {
        lxw_workbook_options options{};
        // Constant-memory mode streams rows to temporary files instead of holding the sheet in
        // memory. It needs rows written in increasing order, and the row writer only ever
        // increments. zip64 lets the file grow past 4 GB.
        options.constant_memory = LXW_TRUE;
        // The options keep only a pointer to the folder name, so the bytes are held in m_tmpDir
        // for the workbook's lifetime.
        options.tmpdir = m_tmpDir.data();
        options.use_zip64 = LXW_TRUE;
        m_wb = workbook_new_opt(file.constData(), &options);
    }
    ~Workbook()
    {
        if (m_wb)
            workbook_close(m_wb); // only after a failure: frees the workbook, the file is thrown away
    }
    lxw_workbook* get() const { return m_wb; }
    // m_wb is cleared before closing, so the destructor never closes the same workbook a second
    // time, whatever close returns.
    lxw_error close()
    {
        lxw_workbook* wb = m_wb;
        m_wb = nullptr;
        return workbook_close(wb);
    }

private:
    QByteArray m_tmpDir;
    lxw_workbook* m_wb = nullptr;
};

} // namespace

QString excelSheetName(const QString& fileName)
{
    QString name = QFileInfo(fileName).completeBaseName();
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString out;
    for (QChar c : name)
        if (!forbidden.contains(c) && c.unicode() >= 0x20)
            out += c;
    // Leading apostrophes go before the cut to 31 and trailing ones after it, because the cut can
    // expose a new trailing apostrophe.
    while (out.startsWith(QLatin1Char('\'')))
        out.remove(0, 1);
    out = out.left(31);
    while (out.endsWith(QLatin1Char('\'')))
        out.chop(1);
    if (out.trimmed().isEmpty())
        out = QStringLiteral("List1");
    return out;
}

qint64 CreateExcel(const QString& fileName, const QList<ExcelColumn>& columns,
                   const std::function<void(const ExcelRowWriter& write)>& rows)
{
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        cannotWrite(fileName, QStringLiteral("mapa %1 ne postoji.").arg(QDir::toNativeSeparators(folder)));

    // The new workbook grows under a temporary name in the target's folder (same file system, so the
    // final rename replaces the old file in one step); on any failure the temporary file goes with
    // `temp`.
    QTemporaryFile temp(folder + QStringLiteral("/.") + target.completeBaseName() +
                        QStringLiteral(".XXXXXX.xlsx.tmp"));
    if (!temp.open())
        cannotWrite(fileName, QStringLiteral("u mapu %1 nije dopušteno pisati (%2).")
                                  .arg(QDir::toNativeSeparators(folder), temp.errorString()));
    // QTemporaryFile fills XXXXXX with a unique part. Opening it creates the file and reserves the
    // name; closing it lets the library write to the file by name.
    const QString tempName = temp.fileName();
    temp.close();

    qint64 written = 0;
    {
        // The library's own scratch files go to the system temporary folder, not the target
        // folder.
        Workbook wb(QFile::encodeName(tempName), QFile::encodeName(QDir::tempPath()));
        // cannotWrite throws. On that path the Workbook destructor frees whatever was created, and
        // the destructor of temp deletes the partial file.
        if (!wb.get())
            cannotWrite(fileName, QStringLiteral("radna knjiga nije stvorena."));
        const QByteArray sheetName = excelSheetName(fileName).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb.get(), sheetName.constData());
        if (!ws)
            cannotWrite(fileName, QStringLiteral("list nije stvoren."));
        lxw_format* header = workbook_add_format(wb.get());
        format_set_bold(header);
        lxw_format* money = workbook_add_format(wb.get());
        format_set_num_format(money, "#,##0.00");
        lxw_format* whole = workbook_add_format(wb.get());
        format_set_num_format(whole, "0");
        lxw_format* date = workbook_add_format(wb.get());
        format_set_num_format(date, "dd.mm.yyyy");
        lxw_format* dateTime = workbook_add_format(wb.get());
        format_set_num_format(dateTime, "dd.mm.yyyy hh:mm:ss");

        // Every library call is checked. The first failure throws out of CreateExcel, including
        // from inside the caller's rows callback.
        auto check = [&](lxw_error e) {
            if (e != LXW_NO_ERROR)
                cannotWrite(fileName, reasonOf(e));
        };
        const int n = int(columns.size());
        for (int c = 0; c < n; ++c) {
            check(worksheet_write_string(ws, 0, lxw_col_t(c), columns[c].name.toUtf8().constData(), header));
            // Text columns are 20 characters wide and every other type is 13.
            const double width = columns[c].type == ExcelType::Text ? 20 : 13;
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
        // Freezes the pane below row 0, so the header stays visible while scrolling.
        worksheet_freeze_panes(ws, 1, 0);

        QByteArray utf8;
        lxw_row_t row = 0;
        const ExcelRowWriter write = [&](const ExcelRow& values) {
            // Row 0 is the header, so the first data row is 1. The counter also grows for a row
            // with no values, which leaves an empty line in the sheet.
            ++row;
            // Values beyond the column count are ignored, and a shorter row leaves its last cells
            // empty.
            for (int c = 0; c < n && c < values.size(); ++c) {
                const QVariant& v = values[c];
                if (!v.isValid() || v.isNull())
                    continue;
                const lxw_col_t col = lxw_col_t(c);
                switch (columns[c].type) {
                case ExcelType::Number:
                    // Both numeric types are stored as doubles; the column type only picks the
                    // format, "#,##0.00" or "0".
                    check(worksheet_write_number(ws, row, col, v.toDouble(), money));
                    break;
                case ExcelType::Integer:
                    check(worksheet_write_number(ws, row, col, v.toDouble(), whole));
                    break;
                case ExcelType::Date: {
                    lxw_datetime dt{};
                    if (toDateTime(v, dt)) {
                        // A date-time at exactly 00:00:00 is shown as a plain date.
                        const bool hasTime = dt.hour || dt.min || dt.sec;
                        check(worksheet_write_datetime(ws, row, col, &dt, hasTime ? dateTime : date));
                        break;
                    }
                    [[fallthrough]]; // a value that is no date is kept as the text it is
                }
                case ExcelType::Text: {
                    utf8 = v.toString().toUtf8();
                    // An empty string writes nothing, leaving the cell blank as for a null value.
                    if (!utf8.isEmpty())
                        check(worksheet_write_string(ws, row, col, utf8.constData(), nullptr));
                    break;
                }
                }
            }
            ++written;
        };
        // The caller calls write once per row, synchronously, while the workbook is still open.
        rows(write);
        // Closing is when the workbook is assembled and zipped into the file, so disk-full errors
        // can first appear here.
        check(wb.close());
    }

    std::error_code ec;
    // The rename replaces an existing target in one step on the same file system. If it fails,
    // temp's destructor removes the temporary file when cannotWrite throws.
    std::filesystem::rename(QFile::encodeName(tempName).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), ec);
    if (ec)
        cannotWrite(fileName, ec.value() == EACCES || ec.value() == EPERM || ec.value() == EBUSY
                                  ? QStringLiteral("datoteka je zaključana ili zaštićena od pisanja.")
                                  : QString::fromLocal8Bit(ec.message().c_str()));
    return written;
}

} // namespace tarvel::util
