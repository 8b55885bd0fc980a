#pragma once

#include "receivables/prometna.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace tarvel::data {
class TableObject;
}

namespace tarvel::app {
class GridModel;
class GridBinding;
} // namespace tarvel::app

namespace tarvel::receivables {

// The charges and payments batch: lines typed here are reviewed, printed and posted into the ledger.
class TPrivForma : public QDialog
{
    Q_OBJECT
public:
    // `chosen` is the mode of the main window's button; a batch holding lines of the other kind wins.
    explicit TPrivForma(BatchMode chosen, QWidget* parent = nullptr);
    ~TPrivForma() override;

    BatchMode mode() const { return m_mode; }
    bool modeSwitched() const { return m_switched; }
    QString modeNotice() const; // the notice of a switched mode; empty when it was not switched

    QTableView* lista() const { return m_lista; }
    QLineEdit* filterOib() const { return m_filter; }
    QLabel* filterIndikator() const { return m_indikator; }
    QLabel* ukupno() const { return m_ukupno; }
    QMenu* izbornik() const { return m_menu; }
    data::TableObject* privr() const { return m_privr; }

    void novi();
    void izmijeni();
    void brisi();
    void tiskaj();
    void knjizi();
    void brisiSve();
    void filtriraj();
    void ponistiFilter(); // a click on the indicator
    void izaberiFilterKupca();
    void osvjeziUkupno();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool tipka(QObject* target, class QKeyEvent* e);
    void otvoriPrivr();
    void stavka(int izvor);

    BatchMode m_mode;
    bool m_switched = false;
    bool m_closed = false;
    data::TableObject* m_privr;
    app::GridModel* m_model = nullptr;
    app::GridBinding* m_binding = nullptr;

    QTableView* m_lista = nullptr;
    QLabel* m_ukupnoNaslov = nullptr;
    QLabel* m_ukupno = nullptr;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_filterUpit = nullptr;
    QLabel* m_indikator = nullptr;
    QMenu* m_menu = nullptr;
    QPushButton* m_novi = nullptr;
    QPushButton* m_izmijeni = nullptr;
    QPushButton* m_brisi = nullptr;
    QPushButton* m_tiskaj = nullptr;
    QPushButton* m_knjizi = nullptr;
    QPushButton* m_brisiSve = nullptr;
    QPushButton* m_zatvori = nullptr;
};

// "Zaduženja" and "Naplata" of the main window: the batch screen, with its notice when the batch holds
// lines of the other kind.
void otvoriZaduzenja(QWidget* owner);
void otvoriNaplatu(QWidget* owner);

} // namespace tarvel::receivables
