/*
 * A scrollable bar chart with one bar per value, each in its own colour with its value text above
 * it. setStupci stores the bars and clamps the start, pomakni scrolls, and prikazi rebuilds the
 * series, axes and texts for a window of up to perPage bars. smjestiVrijednosti places the texts
 * from the current series and runs again on plot-area and size changes. The scroll bar moves one
 * bar at a time, up to the last full window. The constructor already builds an empty chart.
 */
#include "receivables/stupcigraf.h"

#include "core/format.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace tarvel::receivables::ui {

namespace {

QColor bojaStupca(int i)
{
    static const QColor boje[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                  QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                  QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                  QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                                  QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
    // The colour follows the absolute bar index, so a bar keeps its colour while scrolling.
    return boje[i % int(std::size(boje))];
}

QString tekstVrijednosti(double v)
{
    return fmt::number(v, QStringLiteral("###,###,##0"));
}

} // namespace

StupciGraf::StupciGraf(const QString& naslov, const QString& osY, const QString& podnozje, QWidget* parent)
    : QWidget(parent), m_chart(new QChart), m_osY(osY), m_podnozje(podnozje)
{
    m_chart->setTitle(naslov);
    QFont f = m_chart->titleFont();
    f.setBold(true);
    m_chart->setTitleFont(f);
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("grafView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("grafScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_scroll);
    connect(m_scroll, &QScrollBar::valueChanged, this, &StupciGraf::pomakni);
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { smjestiVrijednosti(); });
    // Builds the empty chart at once: a single empty category and a 0..1 axis.
    prikazi();
}

void StupciGraf::setOsY(const QString& title)
{
    m_osY = title;
    // The axis title lives on an axis that prikazi recreates, so the whole chart is rebuilt.
    prikazi();
}

void StupciGraf::setStupci(const QVector<Stupac>& stupci)
{
    m_stupci = stupci;
    // The last start leaves a full window. 20 bars allow starts 0 to 12; 5 bars allow only 0, and
    // the scroll bar is hidden.
    const int max = std::max(0, int(m_stupci.size()) - perPage);
    m_prvi = std::clamp(m_prvi, 0, max);
    // Keeps setRange and setValue from calling pomakni through valueChanged before prikazi runs.
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, max);
    m_scroll->setPageStep(perPage);
    m_scroll->setValue(m_prvi);
    m_scroll->setVisible(max > 0);
    prikazi();
}

void StupciGraf::pomakni(int prvi)
{
    prvi = std::clamp(prvi, 0, std::max(0, int(m_stupci.size()) - perPage));
    // The same start does not rebuild the chart.
    if (prvi == m_prvi)
        return;
    m_prvi = prvi;
    const QSignalBlocker block(m_scroll);
    m_scroll->setValue(prvi);
    prikazi();
}

void StupciGraf::prikazi()
{
    qDeleteAll(m_tekstovi);
    m_tekstovi.clear();
    m_chart->removeAllSeries();
    // removeAllSeries has deleted the series, so the pointer is cleared before anything can place
    // texts through it.
    m_series = nullptr;
    for (QAbstractAxis* a : m_chart->axes())
        m_chart->removeAxis(a), delete a;

    // Because m_prvi never exceeds size-perPage, n stays between 0 and perPage.
    const int n = std::min<int>(perPage, int(m_stupci.size()) - m_prvi);
    // Stacked, one set per bar with a value only in its own category: every bar full width, each in
    // its own colour.
    m_series = new QStackedBarSeries;
    m_series->setBarWidth(0.6);
    QStringList oznake;
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const Stupac& s = m_stupci[m_prvi + i];
        auto* set = new QBarSet(s.oznaka);
        // Set i has a value only in its own category, so every category shows exactly one bar.
        for (int j = 0; j < n; ++j)
            set->append(j == i ? s.vrijednost : 0.0);
        set->setColor(bojaStupca(m_prvi + i));
        set->setBorderColor(bojaStupca(m_prvi + i).darker(130));
        m_series->append(set);
        // Two documents may carry the same label; the axis needs them apart.
        QString o = s.oznaka;
        // Repeated labels get trailing spaces, as in "R1", "R1 ". The bar set keeps the label
        // without them.
        while (oznake.contains(o))
            o += QLatin1Char(' ');
        oznake << o;
        lo = std::min(lo, s.vrijednost);
        hi = std::max(hi, s.vrijednost);
    }
    m_chart->addSeries(m_series);
    auto* x = new QBarCategoryAxis;
    // With no bars the axis still gets one empty category.
    x->append(oznake.isEmpty() ? QStringList{QString()} : oznake);
    x->setTitleText(m_podnozje);
    m_chart->addAxis(x, Qt::AlignBottom);
    m_series->attachAxis(x);
    auto* y = new QValueAxis;
    if (lo == 0 && hi == 0)
        hi = 1;
    // Room above (and below) the bars for their values.
    const double pad = (hi - lo) * 0.15;
    // Values 100 and -20 give a pad of 18 and a range of -38 to 118. When every value is negative,
    // the top stays at 0.
    y->setRange(lo < 0 ? lo - pad : 0, hi > 0 ? hi + pad : 0);
    y->setTitleText(m_osY);
    y->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(y, Qt::AlignLeft);
    m_series->attachAxis(y);

    for (int i = 0; i < n; ++i) {
        auto* t = new QGraphicsSimpleTextItem(tekstVrijednosti(m_stupci[m_prvi + i].vrijednost), m_chart);
        t->setZValue(10);
        m_tekstovi << t;
    }
    smjestiVrijednosti();
}

void StupciGraf::smjestiVrijednosti()
{
    if (!m_series)
        return;
    for (int i = 0; i < m_tekstovi.size(); ++i) {
        const double v = m_stupci[m_prvi + i].vrijednost;
        // The anchor is the bar's top, or the zero line for a negative bar, so every text sits
        // above the bar or above the baseline.
        const QPointF top = m_chart->mapToPosition(QPointF(i, std::max(0.0, v)), m_series);
        const QRectF r = m_tekstovi[i]->boundingRect();
        m_tekstovi[i]->setPos(top.x() - r.width() / 2, top.y() - r.height() - 2);
    }
}

void StupciGraf::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    smjestiVrijednosti();
}

QStringList StupciGraf::oznakeNaGrafu() const
{
    QStringList out;
    // These are the bar sets' own labels, without the spaces the axis may add.
    if (m_series)
        for (QBarSet* s : m_series->barSets())
            out << s->label();
    return out;
}

QStringList StupciGraf::vrijednostiNaGrafu() const
{
    QStringList out;
    for (QGraphicsSimpleTextItem* t : m_tekstovi)
        out << t->text();
    return out;
}

QImage StupciGraf::slika() const
{
    return m_view->grab().toImage();
}

} // namespace tarvel::receivables::ui
