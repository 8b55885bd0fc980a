/*
 * Draws a paged bar chart on Qt Charts. postavi stores the title, footer, axis title, point labels
 * and series, and showPage rebuilds the series, axes and value texts for up to eight points
 * starting at m_first. The scroll bar and idiNaStranicu both go through pomakni, which clamps the
 * start before rebuilding. placeLabels moves each value text whenever the plot area or the widget
 * size changes, using m_valuePoints, which is kept parallel to m_valueTexts. For printing,
 * slikaStranice switches page and chart size, renders an image, then restores both, and ispisi
 * asks it for one image per page.
 */
#include "receivables/stupcanigraf.h"

#include "core/format.h"
#include "reports/preview.h"
#include "reports/report.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace tarvel::receivables {

namespace {

// Ten fixed colours, built once; callers take an index modulo the list size, so the eleventh bar
// reuses the first colour.
const QList<QColor>& barColours()
{
    static const QList<QColor> p{QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
                                 QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                 QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
                                 QColor(0x17, 0xbe, 0xcf)};
    return p;
}

// Whole numbers with thousands grouping, by the program's own number pattern.
QString valueText(double v)
{
    return fmt::number(v, QStringLiteral("###,###,##0"));
}

// The category axis wants unique texts; equal names (two customers of one name) get an invisible mark.
QStringList unique(const QStringList& labels)
{
    // Example: ["A", "A", ""] gives "A", "A" plus one zero-width space, and " ".
    QStringList out;
    for (QString l : labels) {
        // An empty label becomes a single space before the duplicate check.
        if (l.isEmpty())
            l = QStringLiteral(" ");
        // Each repeat adds one more zero-width space, so a third "A" carries two marks.
        while (out.contains(l))
            l += QChar(0x200B);
        out << l;
    }
    return out;
}

} // namespace

// The view and the scroll bar take no focus, so keys such as F5 and Esc stay with the screen
// around the chart.
StupcaniGraf::StupcaniGraf(QWidget* parent) : QWidget(parent)
{
    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("chartScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setPageStep(TockeNaStranici);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_view, 1);
    l->addWidget(m_scroll);
    // Dragging the scroll bar goes straight to pomakni, which does the clamping and the rebuild.
    connect(m_scroll, &QScrollBar::valueChanged, this, &StupcaniGraf::pomakni);
    // The pixel position of every value changes with the plot area, so the texts are placed again
    // each time it changes.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeLabels(); });
}

void StupcaniGraf::postavi(const QString& naslov, const QString& podnozje, const QString& lijevaOs,
                           const QStringList& oznake, const QList<Serija>& serije, bool bojaPoStupcu)
{
    m_title = naslov;
    m_footer = podnozje;
    m_axis = lijevaOs;
    m_labels = oznake;
    m_series = serije;
    // A colour per bar applies only with exactly one series; with more series the request is
    // ignored.
    m_colourEach = bojaPoStupcu && serije.size() == 1;
    // The current start survives new data but is clamped to it. Example: 20 labels gives 3 pages
    // and a last start of 16; new data with 5 labels brings m_first to 0.
    m_first = std::clamp(m_first, 0, lastStart());
    // Blocks valueChanged, so setRange and setValue cannot call pomakni and rebuild the chart
    // before showPage below.
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, lastStart());
    m_scroll->setValue(m_first);
    // The scroll bar is shown only when there is more than one page.
    m_scroll->setVisible(brojStranica() > 1);
    showPage();
}

int StupcaniGraf::lastStart() const
{
    // The start of the last page is always a multiple of eight. With 17 labels there are 3 pages
    // and it is 16, and that page holds one point.
    return (brojStranica() - 1) * TockeNaStranici;
}

int StupcaniGraf::brojStranica() const
{
    // Ceiling division with a floor of one page, so no labels still gives one page and a last
    // start of 0.
    return std::max(1, int((m_labels.size() + TockeNaStranici - 1) / TockeNaStranici));
}

void StupcaniGraf::idiNaStranicu(int page)
{
    // The page is clamped to 0 .. brojStranica()-1 and turned into its first point.
    pomakni(std::clamp(page, 0, brojStranica() - 1) * TockeNaStranici);
}

void StupcaniGraf::pomakni(int prvi)
{
    prvi = std::clamp(prvi, 0, lastStart());
    // An unchanged start skips the rebuild, unless the chart has no series yet, as before the
    // first showPage.
    if (prvi == m_first && !m_chart->series().isEmpty())
        return;
    m_first = prvi;
    // Keeps the setValue below from calling pomakni again through valueChanged.
    const QSignalBlocker block(m_scroll);
    m_scroll->setValue(prvi);
    showPage();
}

QStringList StupcaniGraf::prikazaneOznake() const
{
    // mid stops at the end of the list, so the last page returns fewer than eight labels.
    return m_labels.mid(m_first, TockeNaStranici);
}

QStringList StupcaniGraf::prikazaneVrijednosti() const
{
    QStringList out;
    for (const QGraphicsSimpleTextItem* t : m_valueTexts)
        out << t->text();
    return out;
}

void StupcaniGraf::showPage()
{
    // The value texts are children of the chart, so they are deleted here before the new page's
    // texts are made.
    qDeleteAll(m_valueTexts);
    m_valueTexts.clear();
    m_valuePoints.clear();
    m_chart->removeAllSeries();
    for (QAbstractAxis* a : m_chart->axes())
        m_chart->removeAxis(a);
    m_chart->setTitle(m_title);
    QFont titleFont = m_chart->titleFont();
    titleFont.setBold(true);
    titleFont.setPointSize(12);
    m_chart->setTitleFont(titleFont);

    const int from = m_first;
    // The number of points on this page is between 0 and 8. For example, 17 labels starting at 16
    // give count 1.
    const int count = std::max(0, std::min(TockeNaStranici, int(m_labels.size()) - from));
    double lo = 0, hi = 0;
    QAbstractBarSeries* series = nullptr;
    if (m_colourEach) {
        // One set per bar, each with its value in its own category: a colour per bar.
        auto* s = new QStackedBarSeries;
        // Set i holds its value only in category i and zeros elsewhere. With three points, set 1
        // is [0, v1, 0], so each category shows one bar in its own colour.
        for (int i = 0; i < count; ++i) {
            auto* set = new QBarSet(m_labels[from + i]);
            // The colour index is the absolute point index, so a point keeps its colour from page
            // to page.
            set->setColor(barColours()[(from + i) % barColours().size()]);
            set->setBorderColor(set->color().darker(130));
            for (int j = 0; j < count; ++j)
                *set << (i == j ? m_series[0].vrijednosti.value(from + i) : 0.0);
            s->append(set);
        }
        s->setBarWidth(0.6);
        series = s;
    } else {
        auto* s = new QBarSeries;
        for (int k = 0; k < m_series.size(); ++k) {
            auto* set = new QBarSet(m_series[k].naziv);
            set->setColor(barColours()[k % barColours().size()]);
            for (int i = 0; i < count; ++i)
                *set << m_series[k].vrijednosti.value(from + i);
            s->append(set);
        }
        series = s;
    }
    // lo and hi start at 0 and cover every series, so the value axis always includes zero.
    for (const Serija& s : m_series)
        for (int i = 0; i < count; ++i) {
            lo = std::min(lo, s.vrijednosti.value(from + i));
            hi = std::max(hi, s.vrijednosti.value(from + i));
        }
    m_chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(unique(m_labels.mid(from, count)));
    x->setTitleText(m_footer);
    auto* y = new QValueAxis;
    y->setTitleText(m_axis);
    y->setLabelFormat(QStringLiteral("%.0f"));
    // The margin is 15% of the span. Values from -50 to 200 give a margin of 37.5 and a range of
    // -87.5 to 237.5. When every value is 0, 1 is added, giving a range of 0 to 1.
    const double room = (hi - lo) * 0.15 + (hi == lo ? 1 : 0);
    y->setRange(lo < 0 ? lo - room : 0, hi + room);
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // The legend is shown only for grouped bars with more than one series; in per-bar mode the
    // category labels name the bars.
    m_chart->legend()->setVisible(!m_colourEach && m_series.size() > 1);
    m_chart->legend()->setAlignment(Qt::AlignBottom);

    // The values above the bars, as the program formats amounts.
    const int sets = m_colourEach ? 1 : int(m_series.size());
    // In per-bar mode there is only one series, so k is always 0 and there is one text per point.
    for (int k = 0; k < m_series.size(); ++k)
        for (int i = 0; i < count; ++i) {
            const double v = m_series[k].vrijednosti.value(from + i);
            double xPos = i;
            if (!m_colourEach && sets > 1)
                xPos += (k - (sets - 1) / 2.0) * (static_cast<QBarSeries*>(series)->barWidth() / sets);
            auto* t = new QGraphicsSimpleTextItem(valueText(v), m_chart);
            t->setZValue(10);
            m_valueTexts << t;
            // Stores the anchor in chart coordinates (category index, value) and the series index,
            // in the same order as m_valueTexts.
            m_valuePoints << qMakePair(QPointF(xPos, v), k);
        }
    placeLabels();
}

void StupcaniGraf::placeLabels()
{
    const QList<QAbstractSeries*> all = m_chart->series();
    // Before the first showPage there is no series to map through, so there is nothing to place.
    if (all.isEmpty())
        return;
    for (int i = 0; i < m_valueTexts.size(); ++i) {
        QGraphicsSimpleTextItem* t = m_valueTexts[i];
        // Every series shares the same axes, so mapping through the first series gives the
        // position for any text.
        const QPointF p = m_chart->mapToPosition(m_valuePoints[i].first, all.first());
        const QRectF r = t->boundingRect();
        // A negative value's text goes 2 px below the bar's end, and any other value's text goes 2
        // px above it.
        const bool below = m_valuePoints[i].first.y() < 0;
        t->setPos(p.x() - r.width() / 2, below ? p.y() + 2 : p.y() - r.height() - 2);
    }
}

void StupcaniGraf::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLabels();
}

QImage StupcaniGraf::slikaStranice(int page, const QSize& size)
{
    // Remembers the screen's start, renders the requested page at the image size, then restores
    // the geometry and the start.
    const int keep = m_first;
    idiNaStranicu(page);
    const QRectF old = m_chart->geometry();
    m_chart->setGeometry(QRectF(QPointF(0, 0), size));
    placeLabels();
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        m_chart->scene()->render(&p, QRectF(QPointF(0, 0), size), m_chart->geometry());
    }
    m_chart->setGeometry(old);
    pomakni(keep);
    // Needed even when pomakni returns early because the start did not change; the texts were last
    // placed for the image size.
    placeLabels();
    return img;
}

QImage StupcaniGraf::slika() const
{
    // The view as it is drawn now, at the widget's current size.
    return m_view->grab().toImage();
}

void StupcaniGraf::ispisi(QWidget* owner)
{
    // One data row per page; the detail band starts a new page before each row and draws that
    // page's image from slikaStranice.
    class ChartReport : public reports::Report
    {
    public:
        ChartReport(StupcaniGraf* g)
        {
            setPage(reports::PageSetup::a4Landscape());
            setTitle(g->m_title);
            QList<QVariantMap> pages;
            for (int i = 0; i < g->brojStranica(); ++i)
                pages << QVariantMap{{QStringLiteral("PAGE"), i}};
            setSource(std::make_shared<reports::ListSource>(pages));
            auto& d = detail(185);
            d.newPageBefore();
            d.picture([g](const reports::Context& c) {
                 return g->slikaStranice(c.value(QStringLiteral("PAGE")).toInt(), QSize(1600, 1060));
             })
                .name(QStringLiteral("graf"))
                .at(0, 0, 277, 184);
        }
    };
    ChartReport report(this);
    reports::showPreview(report, owner);
}

bool tipkaIspisaIliZatvaranja(QKeyEvent* event, QPushButton* print, QPushButton* close)
{
    // Any modifier other than the keypad flag leaves the key unhandled, so Ctrl+F5 and similar
    // keys pass through.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    QPushButton* b = event->key() == Qt::Key_F5 ? print : event->key() == Qt::Key_Escape ? close : nullptr;
    if (b && b->isEnabled())
        b->click();
    // F5 and Esc count as handled even when their button is disabled, so the key is consumed
    // without any action.
    return b != nullptr;
}

} // namespace tarvel::receivables
