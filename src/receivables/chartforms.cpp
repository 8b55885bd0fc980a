/*
 * Builds the invoiced-sums dialog in its constructor alone. It queries the totals per day or per
 * month within the journal bounds, fills a read-only table with one row per period and feeds the
 * same rows into a two-series bar chart. Table and chart share a splitter above the print and
 * close buttons. Nothing in the dialog recomputes the rows after construction. Each key press goes
 * first to tipkaIspisaIliZatvaranja, and only a key it leaves goes on to the dialog's default
 * handling.
 */
#include "receivables/chartforms.h"

#include "app/waitcursor.h"
#include "core/clock.h"
#include "core/currency.h"
#include "core/format.h"
#include "data/tdm.h"
#include "receivables/stupcanigraf.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvel::receivables {

TFakturiranoForma::TFakturiranoForma(Razdoblje razdoblje, const DnevnikGranice& granice, QWidget* parent)
    : QDialog(parent), m_granice(granice)
{
    // Razdoblje::Dan selects the day layout, and any other period gets the month layout, including
    // the object name and the window title.
    const bool poDanima = razdoblje == Razdoblje::Dan;
    setObjectName(poDanima ? QStringLiteral("FormaGrafikonDuznika") : QStringLiteral("PoMjesecimaForma"));
    setWindowTitle(poDanima ? QStringLiteral("Grafički prikaz fakturiranog po danima")
                            : QStringLiteral("Grafički prikaz fakturiranog po mjesecima"));
    // Today is read once and used both by the query and as the fallback date for the currency
    // label, so the two cannot disagree.
    const QDate today = Clock::today();
    {
        // The block limits the busy cursor to the query alone.
        app::WaitCursor wait;
        m_rows = fakturiranoPo(data::TDM::instance()->connection(), granice, razdoblje, today);
    }

    const QString amount = QStringLiteral("###,###,##0.00");
    // Month rows split the period into a year column and a month column, so the month table has
    // five columns against four; the alignment rule below counts on this.
    const QStringList titles =
        poDanima ? QStringList{QStringLiteral("Datum"), QStringLiteral("Osnovica"), QStringLiteral("PDV"),
                               QStringLiteral("Fakturirano")}
                 : QStringList{QStringLiteral("Godina"), QStringLiteral("Mjesec"), QStringLiteral("Osnovica"),
                               QStringLiteral("PDV"), QStringLiteral("Fakturirano")};
    // The table is sized before filling, so setItem can place every cell by its row and column
    // index.
    m_tablica = new QTableWidget(int(m_rows.size()), int(titles.size()), this);
    m_tablica->setObjectName(QStringLiteral("tablica"));
    m_tablica->setHorizontalHeaderLabels(titles);
    m_tablica->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tablica->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tablica->verticalHeader()->hide();
    QStringList labels;
    StupcaniGraf::Serija fakturirano{QStringLiteral("Fakturirano"), {}};
    StupcaniGraf::Serija pdv{QStringLiteral("Iznos PDVa"), {}};
    // Each row feeds the table cells, one chart label and both series in the same pass, so the
    // bars keep the table's row order.
    for (int r = 0; r < m_rows.size(); ++r) {
        const Fakturirano& f = m_rows[r];
        QStringList cells;
        // In month mode only the year and month of f.dan are shown, with the patterns 0000 and 00.
        if (poDanima)
            cells << fmt::date(f.dan);
        else
            cells << fmt::number(f.dan.year(), QStringLiteral("0000"))
                  << fmt::number(f.dan.month(), QStringLiteral("00"));
        cells << fmt::number(f.osnovica, amount) << fmt::number(f.pdv, amount)
              << fmt::number(f.fakturirano, amount);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The leading period columns (one for days, two for months) are centred and every
            // amount is right-aligned. In month mode, for example, column 1 (Mjesec) is centred
            // and column 2 (Osnovica) is right-aligned.
            item->setTextAlignment(c < (poDanima ? 1 : 2) ? Qt::AlignCenter
                                                          : Qt::AlignRight | Qt::AlignVCenter);
            m_tablica->setItem(r, c, item);
        }
        // Chart labels use QDate::toString: a two-digit year for days, and month with a four-digit
        // year for months.
        labels << f.dan.toString(poDanima ? QStringLiteral("dd.MM.yy") : QStringLiteral("MM.yyyy"));
        // Only fakturirano and pdv are charted; osnovica appears in the table alone.
        fakturirano.vrijednosti << f.fakturirano;
        pdv.vrijednosti << f.pdv;
    }
    m_tablica->resizeColumnsToContents();
    m_tablica->horizontalHeader()->setStretchLastSection(true);

    m_graf = new StupcaniGraf(this);
    m_graf->setObjectName(QStringLiteral("graf"));
    // The currency label is taken for the journal's upper document date when that box is set,
    // otherwise for today.
    const QDate reference = granice.dokumDo.isValid() ? granice.dokumDo : today;
    m_graf->postavi(poDanima ? QStringLiteral("Fakturirano po danima")
                             : QStringLiteral("Fakturirano po mjesecima"),
                    poDanima ? QStringLiteral("Dani") : QStringLiteral("Mjeseci"), currency::label(reference),
                    labels, {fakturirano, pdv});

    m_tiskanje = new QPushButton(QStringLiteral("Tiskanje grafikona-F5"), this);
    m_tiskanje->setObjectName(QStringLiteral("btnTiskanje"));
    m_zatvori = new QPushButton(QStringLiteral("Zatvori-Esc"), this);
    m_zatvori->setObjectName(QStringLiteral("btnZatvori"));
    // Neither button is a default button or takes focus, so Enter in the table does not trigger
    // them; F5 and Esc reach them through keyPressEvent.
    for (QPushButton* b : {m_tiskanje, m_zatvori}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_tiskanje, &QPushButton::clicked, this, [this] { m_graf->ispisi(this); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_tablica);
    split->addWidget(m_graf);
    split->setStretchFactor(1, 1);
    // The month table starts wider (420 against 380) for its extra column, and stretch factor 1
    // gives the chart any extra width on resize.
    split->setSizes({poDanima ? 380 : 420, 700});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_tiskanje);
    buttons->addStretch();
    buttons->addWidget(m_zatvori);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    resize(1150, 600);
}

void TFakturiranoForma::keyPressEvent(QKeyEvent* event)
{
    // A key the helper does not consume goes on to QDialog's default handling.
    if (!tipkaIspisaIliZatvaranja(event, m_tiskanje, m_zatvori))
        QDialog::keyPressEvent(event);
}

} // namespace tarvel::receivables
