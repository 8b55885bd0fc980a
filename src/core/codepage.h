#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvel {

// Windows-1250, the code page of the receipt printer and of the enciphered certificate password.
// None when a character has no code there.
std::optional<QByteArray> toWindows1250(const QString& text);
QString fromWindows1250(const QByteArray& bytes);
// The text in another 8-bit code page named as iconv names it ("ISO-8859-2"); none when a character
// has no place in it.
std::optional<QByteArray> toCodePage(const char* codePage, const QString& text);

} // namespace tarvel
