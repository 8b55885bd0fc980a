#pragma once

#include <QImage>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QChart;
class QKeyEvent;
class QPushButton;
class QChartView;
class QScrollBar;
class QGraphicsSimpleTextItem;

namespace tarvel::receivables {

// The ledger screens' bar chart: a title, a footer under the bars, the left axis title, bars labelled
// with their value ("###,###,##0") above them (below a negative one), eight points at a time with a
// scroll bar to move through the rest. With one series and `bojaPoStupcu` every bar gets a colour of
// its own.
class StupcaniGraf : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TockeNaStranici = 8;

    struct Serija
    {
        QString naziv;
        QVector<double> vrijednosti; // one per point
    };

    explicit StupcaniGraf(QWidget* parent = nullptr);

    void postavi(const QString& naslov, const QString& podnozje, const QString& lijevaOs,
                 const QStringList& oznake, const QList<Serija>& serije, bool bojaPoStupcu = false);

    int brojStranica() const;
    int stranica() const { return m_first / TockeNaStranici; } // 0-based
    void idiNaStranicu(int page);
    int prvi() const { return m_first; } // the first point shown
    // Shows the points from `prvi` on (at most up to the last page's start).
    void pomakni(int prvi);
    QChart* chart() const { return m_chart; }
    QStringList prikazaneOznake() const;      // the points shown
    QStringList prikazaneVrijednosti() const; // the texts written on their bars, in order

    // A page of the chart as a picture of this size (for the print); the chart as it stands on the
    // screen.
    QImage slikaStranice(int page, const QSize& size);
    QImage slika() const;
    // "Ispiši graf" / "Tiskanje grafikona-F5": every page in the program's print preview.
    void ispisi(QWidget* owner);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int lastStart() const;
    void showPage();
    void placeLabels();

    QChart* m_chart;
    QChartView* m_view;
    QScrollBar* m_scroll;
    QString m_title, m_footer, m_axis;
    QStringList m_labels;
    QList<Serija> m_series;
    bool m_colourEach = false;
    int m_first = 0;
    QList<QGraphicsSimpleTextItem*> m_valueTexts;
    QList<QPair<QPointF, int>> m_valuePoints; // (index, value) and the series
};

// F5 and Esc on the screens that show such a chart: their print and close buttons. True when handled.
bool tipkaIspisaIliZatvaranja(QKeyEvent* event, QPushButton* print, QPushButton* close);

} // namespace tarvel::receivables
