#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <utility>

// The number of an e-invoice and the name of its file. The stored number carries the business year
// after a blank ("17/POSL1/3 2026"); an e-invoice number holds no whitespace, and with its issue date
// "17/POSL1/3" identifies the invoice. Header only: the e-report needs it without the writer.
namespace tarvel::eracun {

namespace detail {
inline QString bezRazmaka(QString s)
{
    s.removeIf([](QChar c) { return c.isSpace(); });
    return s;
}
// The stored number split at the blank that follows its last "/": the number and the year.
inline std::pair<QString, QString> razdvoji(const QString& brRac)
{
    const QString s = brRac.trimmed();
    const int slash = s.lastIndexOf(QLatin1Char('/'));
    for (int i = s.size() - 1; i > slash; --i)
        if (s.at(i).isSpace())
            return {s.left(i), s.mid(i + 1).trimmed()};
    return {s, QString()};
}
} // namespace detail

// "17/POSL1/3 2026" -> "17/POSL1/3"; blanks inside the premises or device marks are left out too.
inline QString brojERacuna(const QString& brRac)
{
    return detail::bezRazmaka(detail::razdvoji(brRac).first);
}

// The outbox file: "17-POSL1-3-2026.xml". The counter starts again each year, so the year belongs in
// the name; a number stored without it takes the year of the issue date. Characters that no file
// system takes become "-".
inline QString datotekaERacuna(const QString& brRac, const QDate& datum)
{
    auto [broj, godina] = detail::razdvoji(brRac);
    godina = detail::bezRazmaka(godina);
    if (godina.isEmpty() && datum.isValid())
        godina = QString::number(datum.year());
    QString ime = detail::bezRazmaka(broj);
    if (!godina.isEmpty())
        ime += QLatin1Char('-') + godina;
    for (QChar& c : ime)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"') ||
            c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|') || c.unicode() < 0x20)
            c = QLatin1Char('-');
    return ime + QStringLiteral(".xml");
}

} // namespace tarvel::eracun
