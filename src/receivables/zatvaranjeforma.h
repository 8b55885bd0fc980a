#pragma once

#include "receivables/zatvaranje.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace tarvel::receivables {

// The closing's list: the open documents with their shares; marked rows on green.
class ZatvaranjeModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ZatvaranjeModel(Zatvaranje* z, QObject* parent = nullptr) : QAbstractTableModel(parent), m_z(z)
    {
    }
    void osvjezi();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Zatvaranje* m_z;
};

// "Zatvaranje računa": a payment distributed over the customer's open documents, one batch payment
// line per marked document.
class TZatvaranjeForma : public QDialog
{
    Q_OBJECT
public:
    TZatvaranjeForma(const QString& oib, const QDate& datumPlacanja, const QString& brojIzvoda,
                     QWidget* parent = nullptr, const QString& nacin = NacinNaplateT);
    ~TZatvaranjeForma() override;

    const Zatvaranje& zatvaranje() const { return *m_z; }
    bool potvrdjeno() const { return m_potvrdjeno; }
    bool zapisano() const { return m_zapisano; }
    double preostalo() const { return izCenti(m_z->preostalo()); }
    QLineEdit* iznos() const { return m_iznos; }
    QTableView* lista() const { return m_lista; }
    QPushButton* gumbNastavi() const { return m_nastavi; }
    QPushButton* gumbZatvori() const { return m_zatvori; }

    void potvrdiIznos(); // leaving "Iznos plaćanja:"
    void oznaci();       // Space
    void automatski();   // F7
    void nastavi();      // Enter
    void ponisti();      // Esc after the amount was confirmed

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prikaziPreostalo();
    bool tipka(QObject* target, class QKeyEvent* e);

    QString m_oib;
    QDate m_datum;
    QString m_izvod;
    QString m_nacin; // the payment's method, for every line it writes
    std::unique_ptr<Zatvaranje> m_z;
    ZatvaranjeModel* m_model = nullptr;
    bool m_potvrdjeno = false;
    bool m_zapisano = false;
    bool m_closed = false;

    QLineEdit* m_iznos = nullptr;
    QTableView* m_lista = nullptr;
    QPushButton* m_automatski = nullptr;
    QPushButton* m_oznaci = nullptr;
    QPushButton* m_nastavi = nullptr;
    QPushButton* m_zatvori = nullptr;
};

} // namespace tarvel::receivables
