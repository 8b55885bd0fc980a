#pragma once

// Checks of a prepared page as a reader sees it: every text inside its box and on the sheet, no text
// running into another, nothing printed over a picture (a printed code keeps 2 mm of blank margin).
#include "reports/prepared.h"

#include <QFontMetricsF>
#include <QImage>
#include <QStringList>

namespace pagecheck {

using tarvel::reports::PreparedItem;
using tarvel::reports::PreparedPage;

inline double textWidthMm(const PreparedItem& it)
{
    QImage fine(1, 1, QImage::Format_Mono);
    fine.setDotsPerMeterX(qRound(1200 / 0.0254));
    fine.setDotsPerMeterY(qRound(1200 / 0.0254));
    return QFontMetricsF(it.font, &fine).horizontalAdvance(it.text) * 25.4 / 1200;
}

// Where the text's ink lies across the line, in mm, as the renderer aligns it in its box.
inline std::pair<double, double> inkSpan(const PreparedItem& it)
{
    const double w = textWidthMm(it);
    const QRectF& r = it.rect;
    if (it.wrap) // broken at words inside its box
        return {r.left(), std::min(r.right(), r.left() + w)};
    if (it.alignment & Qt::AlignRight)
        return {r.right() - w, r.right()};
    if (it.alignment & Qt::AlignHCenter)
        return {r.center().x() - w / 2, r.center().x() + w / 2};
    return {r.left(), r.left() + w};
}

inline QString describe(const PreparedItem& it)
{
    if (it.kind == PreparedItem::Kind::Picture)
        return QStringLiteral("<picture %1>").arg(it.name);
    return QLatin1Char('"') + it.text.left(40) + QLatin1Char('"');
}

// What a reader would see wrong on the page: texts that leave their box or the sheet, texts that run
// into each other, anything within 2 mm of a picture.
inline QStringList problems(const PreparedPage& page)
{
    QStringList found;
    const QSizeF sheet = page.size();
    std::vector<const PreparedItem*> items;
    for (const PreparedItem& it : page.items) {
        const bool text = it.kind == PreparedItem::Kind::Text && !it.text.trimmed().isEmpty();
        if (!text && it.kind != PreparedItem::Kind::Picture)
            continue;
        items.push_back(&it);
        QRectF ink = it.rect;
        if (text) {
            const auto [x0, x1] = inkSpan(it);
            ink = QRectF(x0, it.rect.top(), x1 - x0, it.rect.height());
            if (!it.wrap && textWidthMm(it) > it.rect.width() + 0.2)
                found << describe(it) + QStringLiteral(" leaves its box");
        }
        if (ink.left() < -0.01 || ink.top() < -0.01 || ink.right() > sheet.width() + 0.01 ||
            ink.bottom() > sheet.height() + 0.01)
            found << describe(it) + QStringLiteral(" leaves the page");
    }
    auto area = [](const PreparedItem& it) {
        if (it.kind == PreparedItem::Kind::Picture)
            return it.rect.adjusted(-2, -2, 2, 2);
        const auto [x0, x1] = inkSpan(it);
        return QRectF(x0, it.rect.top(), x1 - x0, it.rect.height());
    };
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            const QRectF a = area(*items[i]), b = area(*items[j]);
            const double across = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
            const double down = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            if (across > 0.2 && down > 0.5)
                found << describe(*items[i]) + QStringLiteral(" / ") + describe(*items[j]);
        }
    return found;
}

} // namespace pagecheck
