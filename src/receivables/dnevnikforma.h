#pragma once

#include "receivables/dnevnik.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tarvel::data {
class TableObject;
}
namespace tarvel::app {
class GridBinding;
}

namespace tarvel::receivables {

class KomitentiModel;

// "Izvještaji": the whole ledger entry by entry with its five filter boxes; correction and deletion of
// an entry, the turnover print and export, and the claims and charts within the journal's bounds.
// The journal filters a table object of its own, so the data module's ledger stays unfiltered.
class TDnevnikForma : public QDialog
{
    Q_OBJECT
public:
    explicit TDnevnikForma(QWidget* parent = nullptr);
    ~TDnevnikForma() override;

    // The boxes as they stand; raises TarvelError (InvalidDate) for an impossible date.
    DnevnikGranice granice() const;
    data::TableObject* table() const { return m_table; }
    KomitentiModel* model() const { return m_model; }

    // The item screen in correction mode (true when the entry was stored); the shell puts it in.
    using Correction = std::function<bool(QWidget* owner, qint64 autokey)>;
    static void setCorrection(Correction correction);
    enum class Pregled { Potrazivanja, PoDanima, PoMjesecima };

    static const QStringList& columns();
    static const QStringList& titles();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool handleKey(QKeyEvent* event, QObject* target);
    void rebuildFilter();
    void filterOff();
    void ispravi();
    void brisi();
    void tiskaj();
    void izvezi();
    void otvori(Pregled which);
    void izaberiKupca();
    void sortBy(int section);
    void showIndicator(bool on);
    // Runs a handler through the kit's guard; an impossible date is the message naming its box.
    void radi(const std::function<void()>& action);

    data::TableObject* m_table;
    KomitentiModel* m_model = nullptr;
    app::GridBinding* m_binding = nullptr;
    bool m_closed = false;
    bool m_clearing = false;

    QTableView* m_grid = nullptr;
    QLineEdit* m_oib = nullptr;
    QPushButton* m_oibIzbor = nullptr;
    QComboBox* m_vk = nullptr;
    QLineEdit* m_dokumOd = nullptr;
    QLineEdit* m_dokumDo = nullptr;
    QLineEdit* m_dospOd = nullptr;
    QLineEdit* m_dospDo = nullptr;
    QPushButton* m_indikator = nullptr;
    QPushButton* m_ispravi = nullptr;
    QPushButton* m_brisi = nullptr;
    QPushButton* m_tiskaj = nullptr;
    QPushButton* m_excel = nullptr;
    QPushButton* m_potrazivanja = nullptr;
    QPushButton* m_poDanima = nullptr;
    QPushButton* m_poMjesecima = nullptr;
    QPushButton* m_zatvori = nullptr;
};

// The main window's "Pregledi".
void otvoriDnevnik(QWidget* mainWindow);

} // namespace tarvel::receivables
