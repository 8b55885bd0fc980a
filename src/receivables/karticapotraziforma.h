#pragma once

#include "receivables/dnevnik.h"
#include "receivables/otvorene.h"
#include "receivables/popismodel.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace tarvel::receivables {

class StupcaniGraf;

// "Kartica potraživanja po kupcima ": what every customer still owes within the ledger journal's
// bounds (the open items are computed into OTVORENE when the screen opens), the chosen customer's open
// invoices with their days past due, the chart of debts by customer and the print.
class TKarticaPotraziForma : public QDialog
{
    Q_OBJECT
public:
    explicit TKarticaPotraziForma(const DnevnikGranice& granice, QWidget* parent = nullptr);

    using KupciModel = PopisModel<KupacOtvoreno>;
    using RacuniModel = PopisModel<OtvorenaStavka>;
    KupciModel* kupci() const { return m_kupci; }
    RacuniModel* racuni() const { return m_racuni; }
    const GraniceOtvorenih& granice() const { return m_granice; }
    const QVector<OtvorenaStavka>& stavke() const { return m_stavke; }
    StupcaniGraf* graf() const { return m_graf; }
    QString ukupnoKupacText() const; // the "Ukupno kupac:" row as shown
    QString sveukupnoText() const;   // the "Sveukupno:" row as shown
    bool sviRacuni() const { return m_svi; }
    void prebaciRacune(); // the label click: all rows / open rows only

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCustomer();
    void tiskanje();
    QVector<OtvorenaStavka> customerRows(const QString& oib) const;

    GraniceOtvorenih m_granice;
    QVector<OtvorenaStavka> m_stavke;
    KupciModel* m_kupci;
    RacuniModel* m_racuni;
    bool m_svi = false;
    bool m_kupciDescending = true;
    QTableView* m_kupciGrid = nullptr;
    QTableView* m_racuniGrid = nullptr;
    QLabel* m_racuniLabel = nullptr;
    QLabel* m_ukupnoKupac[4] = {};
    QLabel* m_sveukupno[3] = {};
    StupcaniGraf* m_graf = nullptr;
    QPushButton* m_tiskanje = nullptr;
    QPushButton* m_zatvori = nullptr;
};

} // namespace tarvel::receivables
