/*
 * Declares the invoiced-sums dialog and its two fixed-period variants. TFakturiranoForma does all
 * the work in its constructor, from a period and the journal bounds. TFormaGrafikonDuznika and
 * TPoMjesecimaForma only pin that period to days or to months. The accessors give read-only access
 * to the computed rows, the table, the chart and the bounds.
 */
#pragma once

#include "receivables/dnevnik.h"
#include "receivables/otvorene.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace tarvel::receivables {

class StupcaniGraf;

// What was invoiced within the ledger journal's bounds: the table of sums and its bar chart.
class TFakturiranoForma : public QDialog
{
    Q_OBJECT
public:
    TFakturiranoForma(Razdoblje razdoblje, const DnevnikGranice& granice, QWidget* parent = nullptr);

    const QVector<Fakturirano>& rows() const { return m_rows; }
    QTableWidget* tablica() const { return m_tablica; }
    StupcaniGraf* graf() const { return m_graf; }
    const DnevnikGranice& granice() const { return m_granice; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Held by value, so the dialog keeps its own copy of the bounds it was built from.
    DnevnikGranice m_granice;
    QVector<Fakturirano> m_rows;
    QTableWidget* m_tablica = nullptr;
    StupcaniGraf* m_graf = nullptr;
    QPushButton* m_tiskanje = nullptr;
    QPushButton* m_zatvori = nullptr;
};

// "Grafički prikaz fakturiranog po danima".
class TFormaGrafikonDuznika : public TFakturiranoForma
{
    Q_OBJECT
public:
    explicit TFormaGrafikonDuznika(const DnevnikGranice& granice, QWidget* parent = nullptr)
        : TFakturiranoForma(Razdoblje::Dan, granice, parent)
    {
    }
};

// "Grafički prikaz fakturiranog po mjesecima".
class TPoMjesecimaForma : public TFakturiranoForma
{
    Q_OBJECT
public:
    explicit TPoMjesecimaForma(const DnevnikGranice& granice, QWidget* parent = nullptr)
        : TFakturiranoForma(Razdoblje::Mjesec, granice, parent)
    {
    }
};

} // namespace tarvel::receivables
