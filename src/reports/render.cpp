/*
 * Draws prepared report pages, whose item positions and sizes are in millimetres, onto a QPainter
 * by turning millimetres into device pixels with the given dots per inch. renderPage walks one
 * page's items and draws text, rich text, lines, frames and pictures. pageImage paints a single
 * page onto a white image at a chosen resolution. renderReport paints a range of pages onto a
 * paged device such as a printer, giving each page its own layout and letting a callback stop the
 * job before any page. Barcode module images are drawn as filled vector rectangles instead of
 * scaled bitmaps.
 */
#include "reports/render.h"

#include "reports/barcode.h"
#include "reports/textmeasure.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextOption>

namespace tarvel::reports {

namespace {

// Millimetre-to-pixel factors for each axis, dpi / 25.4 because an inch is 25.4 mm; at 300 dpi, 10
// mm becomes about 118 px.
struct Scale
{
    double x, y;
    QRectF rect(const QRectF& mm) const
    {
        return QRectF(mm.left() * x, mm.top() * y, mm.width() * x, mm.height() * y);
    }
    QPointF point(const QPointF& mm) const { return QPointF(mm.x() * x, mm.y() * y); }
    // Pen widths follow the x factor alone and never fall below one pixel, so a 0.1 mm line at 96
    // dpi (about 0.38 px) still draws 1 px wide.
    double pen(double mm) const { return std::max(1.0, mm * x); }
};

void drawFrame(QPainter& p, const QRectF& r, int sides, double penPx)
{
    p.setPen(QPen(Qt::black, penPx));
    p.setBrush(Qt::NoBrush);
    // A full frame is one rectangle; any other mask draws each chosen edge on its own, so LeftSide
    // | BottomSide gives an L shape.
    if (sides == AllSides) {
        p.drawRect(r);
        return;
    }
    if (sides & LeftSide)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & TopSide)
        p.drawLine(r.topLeft(), r.topRight());
    if (sides & RightSide)
        p.drawLine(r.topRight(), r.bottomRight());
    if (sides & BottomSide)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Each dark module as a filled rectangle: sharp on any printer, vector in a PDF.
void drawModules(QPainter& p, const QRectF& r, const QImage& img)
{
    // One module size for both axes, the smaller ratio, keeps modules square; the symbol starts at
    // the rectangle's top-left and may leave a margin on one side.
    const double m = std::min(r.width() / img.width(), r.height() / img.height());
    QPainterPath path;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width();) {
            // Pixel index 1 is a dark module; a run of dark pixels in a row becomes a single
            // rectangle, so a row 0,1,1,1,0 adds one rectangle 3 modules wide.
            if (img.pixelIndex(x, y) != 1) {
                ++x;
                continue;
            }
            int end = x;
            while (end < img.width() && img.pixelIndex(end, y) == 1)
                ++end;
            path.addRect(QRectF(r.left() + x * m, r.top() + y * m, (end - x) * m, m));
            x = end;
        }
    }
    p.save();
    // Without antialiasing, neighbouring rectangles meet edge to edge with no grey seams between
    // them.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.restore();
}

} // namespace

void renderPage(QPainter& p, const PreparedPage& page, double dpiX, double dpiY)
{
    const Scale s{dpiX / 25.4, dpiY / 25.4};
    // Font, pen and brush changes made per item stay inside this save/restore and do not leak to
    // the caller's painter.
    p.save();
    for (const PreparedItem& it : page.items) {
        const QRectF r = s.rect(it.rect);
        switch (it.kind) {
        case PreparedItem::Kind::Text: {
            p.setFont(it.font);
            p.setPen(Qt::black);
            int flags = int(it.alignment);
            // Wrapped text breaks at words inside its rectangle; unwrapped text is not clipped, so
            // a long line may run past its box.
            flags |= it.wrap ? Qt::TextWordWrap : Qt::TextDontClip;
            p.drawText(r, flags, it.text);
            if (it.frameSides)
                drawFrame(p, r, it.frameSides, s.pen(it.penWidth));
            break;
        }
        case PreparedItem::Kind::RichText: {
            QTextDocument doc;
            // Laying out against the target device measures fonts as they will actually be drawn
            // there.
            doc.documentLayout()->setPaintDevice(p.device());
            doc.setDefaultFont(it.font);
            doc.setDocumentMargin(0);
            doc.setDefaultTextOption(QTextOption(it.alignment));
            if (measure::isHtml(it.html))
                doc.setHtml(it.html);
            else
                doc.setPlainText(it.html);
            // The width fixes where lines break; after the translate, the clip rectangle starts at
            // the item's own origin.
            doc.setTextWidth(r.width());
            p.save();
            p.translate(r.topLeft());
            doc.drawContents(&p, QRectF(0, 0, r.width(), r.height()));
            p.restore();
            if (it.frameSides)
                drawFrame(p, r, it.frameSides, s.pen(it.penWidth));
            break;
        }
        case PreparedItem::Kind::Line:
            p.setPen(QPen(Qt::black, s.pen(it.penWidth)));
            p.drawLine(s.point(it.line.p1()), s.point(it.line.p2()));
            break;
        case PreparedItem::Kind::Rect:
            // A Rect item with no sides chosen still gets all four.
            drawFrame(p, r, it.frameSides ? it.frameSides : AllSides, s.pen(it.penWidth));
            break;
        case PreparedItem::Kind::Picture: {
            if (barcode::isModuleImage(it.image)) {
                drawModules(p, r, it.image);
                break;
            }
            // Ordinary pictures are scaled to fit while keeping their aspect ratio, anchored at
            // the top-left corner.
            const QSizeF fit = QSizeF(it.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.topLeft(), fit), it.image);
            break;
        }
        }
    }
    p.restore();
}

QImage pageImage(const PreparedPage& page, double dpi)
{
    const QSizeF mm = page.size();
    QImage img(qRound(measure::toPx(mm.width(), dpi)), qRound(measure::toPx(mm.height(), dpi)),
               QImage::Format_RGB32);
    // Dots per metre is dpi / 0.0254, e.g. 96 dpi gives 3780; renderPage then reads the image's
    // logical dpi, so pixel size and scale agree.
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    renderPage(p, page, img.logicalDpiX(), img.logicalDpiY());
    return img;
}

bool renderReport(const PreparedReport& report, QPagedPaintDevice& device, int from, int to,
                  const std::function<bool(int)>& beforePage)
{
    const int n = report.pageCount();
    // A to outside 1..n means the last page and from is raised to at least 1; with 5 pages, from 0
    // and to 0 prints pages 1 to 5.
    if (to < 1 || to > n)
        to = n;
    from = std::max(1, from);
    if (n == 0 || from > to)
        return false;
    // The first page's layout has to be set before begin(), because opening the painter starts
    // that page.
    device.setPageLayout(report.pages[from - 1].setup.pageLayout());
    QPainter p;
    if (!p.begin(&device))
        return false;
    for (int i = from; i <= to; ++i) {
        // A false answer stops the job: the painter is ended so the pages already drawn are
        // finished, and the result is false.
        if (beforePage && !beforePage(i)) {
            p.end();
            return false;
        }
        const PreparedPage& page = report.pages[i - 1];
        if (i > from) {
            // Each later page's layout is set before newPage(), so the new sheet takes that page's
            // size and orientation.
            device.setPageLayout(page.setup.pageLayout());
            device.newPage();
        }
        renderPage(p, page, device.logicalDpiX(), device.logicalDpiY());
    }
    return p.end();
}

} // namespace tarvel::reports
