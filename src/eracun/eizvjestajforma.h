#pragma once

#include "eracun/naplate.h"
#include "receivables/popismodel.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace tarvel::eracun {

// "eIzvještavanje o naplati": a month's payments on e-invoices, the reported ones changed since, and
// the writing of the month's signed documents into the reports folder.
class TEIzvjestajForma : public QDialog
{
    Q_OBJECT
public:
    using NaplateModel = receivables::PopisModel<StavkaNaplate>;
    using IspravciModel = receivables::PopisModel<ZaIspravak>;

    explicit TEIzvjestajForma(QWidget* parent = nullptr);

    QDateEdit* mjesec() const { return m_mjesec; }
    QTableView* naplate() const { return m_naplate; }
    QTableView* ispravci() const { return m_ispravci; }
    QLabel* zbroj() const { return m_zbroj; }
    QLabel* mapa() const { return m_mapa; }
    QPushButton* gumbZapisi() const { return m_zapisi; }
    QPushButton* gumbIspravljeno() const { return m_ispravljeno; }
    const PregledNaplata& pregled() const { return m_pregled; }

    void osvjezi();     // the chosen month read again
    void zapisi();      // "Zapiši izvješća - F9"
    void ispravljeno(); // "Ispravljeno": the selected correction was made with the Tax Administration

private:
    bool tipka(QObject* target, class QKeyEvent* e);

    QDateEdit* m_mjesec = nullptr;
    QTableView* m_naplate = nullptr;
    QTableView* m_ispravci = nullptr;
    NaplateModel* m_naplateModel = nullptr;
    IspravciModel* m_ispravciModel = nullptr;
    QLabel* m_zbroj = nullptr;
    QLabel* m_mapa = nullptr;
    QPushButton* m_zapisi = nullptr;
    QPushButton* m_ispravljeno = nullptr;
    QPushButton* m_zatvori = nullptr;
    PregledNaplata m_pregled;
    QString m_oibTvrtke;
};

// The main window's opener.
void otvoriEIzvjestavanje(QWidget* parent);

} // namespace tarvel::eracun
