#pragma once

#include "opz/razdoblje.h"

#include <QDialog>

class QDateEdit;
class QKeyEvent;
class QPushButton;
class QTableView;

namespace tarvel::app {
class GridModel;
}

namespace tarvel::opz {

// "OPZ-STAT-1 - pregled nenaplaćenih računa": the reporting dates, the computed list of unpaid
// invoices (OPZSTAT), its row editing, the printed form and the e-filing file.
class TOPZForma : public QDialog
{
    Q_OBJECT
public:
    explicit TOPZForma(QWidget* owner);
    ~TOPZForma() override;

    OpzDatumi datumi() const;
    bool biranjeDatuma() const; // the "choosing dates" state

    void novaStavka();
    void izmijeniStavku();
    void brisiStavku();
    void tiskaj();
    void noviOpz();
    void brisiOpz();
    void generirajXml();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void postaviStanje(bool biranje);
    void napustenIzdaniDo();
    void osvjeziNaslov(); // the title names the kind of report the dates make
    void napustenNenaplaceniDo();
    bool onKey(QObject* target, QKeyEvent* e);
    bool prazno() const;

    QTableView* m_grid;
    app::GridModel* m_model;
    QDateEdit* m_izdaniDo;
    QDateEdit* m_nenaplaceniDo;
    QList<QPushButton*> m_akcije;
    bool m_biranje = false;
    bool m_zatvoreno = false;
    bool m_uProvjeri = false;
};

// The main window's "OPZ-STAT-1".
void otvoriOPZ(QWidget* mainWindow);

} // namespace tarvel::opz
