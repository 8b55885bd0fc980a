#pragma once

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

class QScrollBar;

class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QStackedBarSeries;

namespace tarvel::receivables::ui {

// A bar chart on Qt Charts: one bar per value, each its own colour, its label under it and its value
// ("###,###,##0") above it, at most `perPage` bars at a time with a scroll bar for the rest.
class StupciGraf : public QWidget
{
    Q_OBJECT
public:
    struct Stupac
    {
        QString oznaka;
        double vrijednost = 0;
    };

    StupciGraf(const QString& naslov, const QString& osY, const QString& podnozje, QWidget* parent = nullptr);
    void setStupci(const QVector<Stupac>& stupci);
    void setOsY(const QString& title);
    const QVector<Stupac>& stupci() const { return m_stupci; }
    int prvi() const { return m_prvi; } // the first bar shown
    void pomakni(int prvi);
    static constexpr int perPage = 8;

    // The shown bars and their value texts, as drawn (for tests and the print).
    QStringList oznakeNaGrafu() const;
    QStringList vrijednostiNaGrafu() const;
    QImage slika() const; // the chart as it stands on the screen
    QChart* chart() const { return m_chart; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void prikazi();
    void smjestiVrijednosti();

    QChart* m_chart;
    QChartView* m_view;
    QScrollBar* m_scroll;
    QString m_osY;
    QString m_podnozje;
    QVector<Stupac> m_stupci;
    int m_prvi = 0;
    QVector<QGraphicsSimpleTextItem*> m_tekstovi;
    QStackedBarSeries* m_series = nullptr;
};

} // namespace tarvel::receivables::ui
