/*
 * Stores and restores window geometry in QSettings under keys of the form objectName/value, and
 * measures how wide a window must be for its caption to fit.
 */
#include "app/placement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QSettings>
#include <QWidget>

namespace tarvel::app {

namespace {
QString key(const QWidget* w, const char* value)
{
    return w->objectName() + QLatin1Char('/') + QLatin1String(value);
}
} // namespace

bool WindowPlacement::restore(QWidget* window)
{
    // A window without an objectName has no key of its own, so nothing is restored or saved for
    // it.
    if (window->objectName().isEmpty())
        return false;
    QSettings s(QStringLiteral("Sevrit"), QStringLiteral("Kesvan"));
    const QByteArray geometry = s.value(key(window, "geometry")).toByteArray();
    if (geometry.isEmpty())
        return false;
    return window->restoreGeometry(geometry);
}

bool WindowPlacement::restoreSize(QWidget* window)
{
    if (window->objectName().isEmpty())
        return false;
    QSettings s(QStringLiteral("Sevrit"), QStringLiteral("Kesvan"));
    const QSize size = s.value(key(window, "size")).toSize();
    if (!size.isValid())
        return false;
    window->resize(size.expandedTo(window->minimumSize()));
    return true;
}

void WindowPlacement::save(QWidget* window)
{
    if (window->objectName().isEmpty())
        return;
    QSettings s(QStringLiteral("Sevrit"), QStringLiteral("Kesvan"));
    s.setValue(key(window, "geometry"), window->saveGeometry());
    // A maximized window stores its normal size, so restoreSize brings it back at that size and
    // not at the maximized one.
    s.setValue(key(window, "size"), window->isMaximized() ? window->normalGeometry().size() : window->size());
    s.setValue(key(window, "maximized"), window->isMaximized());
}

int naslovnaSirina(const QString& caption)
{
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    // Example: a caption 200 pixels wide in the enlarged bold font gives 360.
    return QFontMetrics(f).horizontalAdvance(caption) + 160;
}

} // namespace tarvel::app
