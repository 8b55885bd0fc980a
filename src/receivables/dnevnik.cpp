/*
 * Turns the journal's filter boxes into a data::Filter and writes the turnover export. Date box
 * text is classed as blank, unfinished or complete, and each bound becomes a column condition. The
 * export maps every column of the turnover query to a spreadsheet type and streams the filtered
 * rows into the file. The functions hold no state, and dnevnikFilter serves both the export and
 * the journal form's table.
 */
#include "receivables/dnevnik.h"

#include "core/errors.h"
#include "core/format.h"
#include "data/journal.h"
#include "util/createexcel.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel::receivables {

using data::Condition;

bool DnevnikGranice::isEmpty() const
{
    // Whitespace-only OIB text and an empty vk both count as unset.
    return oib.trimmed().isEmpty() && allKinds() && !dokumOd.isValid() && !dokumDo.isValid() &&
           !dospOd.isValid() && !dospDo.isValid();
}

namespace {

// Only spaces, dots and underscores count as blank, so the input mask's empty text "  .  .    " is
// blank too.
bool blank(const QString& text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('.') && c != QLatin1Char('_'))
            return false;
    return true;
}

int digits(const QString& text)
{
    int n = 0;
    for (QChar c : text)
        n += c.isDigit();
    return n;
}

} // namespace

bool datumNedovrsen(const QString& text)
{
    // Digits are counted wherever they stand. A complete dd.mm.gggg has eight of them, so
    // "12.03.20" with six is still being typed.
    return !blank(text) && digits(text) < 8;
}

std::optional<QDate> datumIzPolja(const QString& text, const QString& boxName)
{
    // A blank box means no bound rather than an error.
    if (blank(text))
        return std::nullopt;
    const QDate d = fmt::parseDate(text.trimmed());
    // Any text that parseDate rejects becomes an InvalidDate error that carries the trimmed text
    // and the box name.
    if (!d.isValid())
        throw TarvelError(ErrorKind::InvalidDate,
                          QStringLiteral("\"%1\" nije ispravan datum (%2). Upišite datum kao dd.mm.gggg.")
                              .arg(text.trimmed(), boxName));
    return d;
}

data::Filter dnevnikFilter(const DnevnikGranice& g)
{
    data::Filter f;
    // With no box set, even the customer-number condition below is left out, so the unfiltered
    // journal also shows entries without a customer.
    if (g.isEmpty())
        return f;
    // As soon as any box is set, only entries with a customer number remain.
    f.add({QStringLiteral("POR_BROJ"), Condition::Op::Ne, QString()});
    if (!g.oibTrimmed().isEmpty())
        f.add({QStringLiteral("POR_BROJ"), Condition::Op::BeginsWith, g.oibTrimmed(), true});
    if (!g.allKinds())
        f.add({QStringLiteral("VK"), Condition::Op::Eq, g.vk});
    // An upper bound is "before the next day", so a date stored with a time of day is still inside.
    auto bounds = [&f](const char* column, const QDate& from, const QDate& to) {
        if (from.isValid())
            f.add({QString::fromLatin1(column), Condition::Op::Ge, fmt::isoDate(from)});
        if (to.isValid())
            f.add({QString::fromLatin1(column), Condition::Op::Lt, fmt::isoDate(to.addDays(1))});
    };
    // Each end is optional and independent, so a box holding only Od or only Do gives a one-sided
    // range.
    bounds("DAT_DOKUM", g.dokumOd, g.dokumDo);
    bounds("DAT_DOSP", g.dospOd, g.dospDo);
    return f;
}

QString potvrdaIzvoza(const QString& fileName)
{
    // QFileInfo resolves a relative name against the current directory before it is shown with
    // native separators.
    return QStringLiteral("Izabrane stavke prebačene u Excel datoteku ") +
           QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

qint64 IzveziPromet(QSqlDatabase& db, const DnevnikGranice& g, const QString& fileName)
{
    using util::ExcelType;
    QList<util::ExcelColumn> columns;
    for (const QString& name : data::turnoverColumns()) {
        ExcelType type = ExcelType::Text;
        // AUTOKEY and KEYFISKAL become integers, any column starting with DAT_ becomes a date, the
        // four amount columns become numbers and the rest stay text. A new DAT_ column in the
        // export query is therefore written as a date with no change here.
        if (name == QLatin1String("AUTOKEY") || name == QLatin1String("KEYFISKAL"))
            type = ExcelType::Integer;
        else if (name.startsWith(QLatin1String("DAT_")))
            type = ExcelType::Date;
        else if (name == QLatin1String("DUGUJE") || name == QLatin1String("POTRAZUJE") ||
                 name == QLatin1String("IZNOS") || name == QLatin1String("PDV"))
            type = ExcelType::Number;
        columns << util::ExcelColumn{name, type};
    }
    // The form rebuilds its grid with this same filter, so the file holds the entries the grid
    // shows.
    const data::Filter filter = dnevnikFilter(g);
    // The row count CreateExcel returns is passed straight back to the caller; forEachTurnoverRow
    // hands each filtered row to write.
    return util::CreateExcel(fileName, columns, [&](const util::ExcelRowWriter& write) {
        data::forEachTurnoverRow(db, filter, write);
    });
}

} // namespace tarvel::receivables
