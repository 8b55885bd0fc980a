#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

namespace testutil {

// The lines of the sources under `srcDir` (*.cpp, *.h) that match `re`, as "file:line: text" with the
// file relative to `srcDir`; files for which `skip` says so are not read.
inline QStringList sourceLinesMatching(const QString& srcDir, const QRegularExpression& re,
                                       const std::function<bool(const QString& file)>& skip)
{
    QStringList found;
    QDirIterator it(srcDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(srcDir).relativeFilePath(path);
        if (skip(rel))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        int line = 0;
        while (!f.atEnd()) {
            const QString text = QString::fromUtf8(f.readLine());
            ++line;
            if (re.match(text).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(rel).arg(line).arg(text.trimmed());
        }
    }
    return found;
}

} // namespace testutil
