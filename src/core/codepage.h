#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvel {

// Windows-1250, the code page of the receipt printer and of the enciphered certificate password.
// None when a character has no code there.
std::optional<QByteArray> toWindows1250(const QString& text);
QString fromWindows1250(const QByteArray& bytes);

} // namespace tarvel
