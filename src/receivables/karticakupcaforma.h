#pragma once

#include "receivables/komitenti.h"
#include "receivables/prometna.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTimer;

namespace tarvel::data {
class TableObject;
}

namespace tarvel::receivables {

class KomitentiModel;
class StupcaniGraf;

// The card's documents: every document of the customer, or only the open ones.
class KarticaDokumentiModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setDokumenti(const QVector<data::DocumentSums>& svi, bool samoOtvoreni);
    bool samoOtvoreni() const { return m_samoOtvoreni; }
    const QVector<data::DocumentSums>& prikazani() const { return m_prikazani; }
    int rowOf(const QString& brojDok) const; // -1 when not shown

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<data::DocumentSums> m_svi, m_prikazani;
    bool m_samoOtvoreni = true;
};

// The customer card: the customer's entries, documents and balances, the reversal and deletion of an
// entry, the chart of the documents' balances and the card's print.
class TKarticaKupcaForma : public QDialog
{
    Q_OBJECT
public:
    TKarticaKupcaForma(const QString& oib, const QString& naziv, QWidget* parent = nullptr);
    ~TKarticaKupcaForma() override;

    QTableView* stavke() const { return m_stavke; }
    QTableView* dokumenti() const { return m_dokumenti; }
    QTableView* stavkeDokumenta() const { return m_stavkeDokumenta; }
    bool prikazujeStavkeDokumenta() const;
    KarticaDokumentiModel* dokumentiModel() const { return m_dokModel; }
    data::TableObject* stavkeTablica() const { return m_prometna.get(); }
    StupcaniGraf* graf() const { return m_graf; }
    QPushButton* gumbStorno() const { return m_storno; }
    QPushButton* gumbBrisi() const { return m_brisi; }
    // The totals panel: "Ukupno račun:" and "Ukupno kupac:", each as document, charged, received, balance.
    QStringList ukupnoRacun() const;
    QStringList ukupnoKupac() const;
    const KarticaSalda& salda() const { return m_salda; }

    void osvjezi(); // all five views again, the entries list back on the same entry

protected:
    void done(int result) override;

private:
    void storno();
    void brisi();
    void tiskanje();
    void ispisiGraf();
    void omoguciGumbe();
    void prikaziDokument(const QString& brojDok);
    void naStavku();
    void naDokument();
    void sortiraj(int section);
    void prebaciDokumente();
    void klikDokumenta();
    void klikStavkeDokumenta();
    void popuniUkupno();
    void popuniGraf();

    QString m_oib;
    QString m_naziv;
    std::unique_ptr<data::TableObject> m_prometna;  // the entries list
    std::unique_ptr<data::TableObject> m_dokStavke; // the document's entries list
    KomitentiModel* m_stavkeModel = nullptr;
    KomitentiModel* m_dokStavkeModel = nullptr;
    KarticaDokumentiModel* m_dokModel = nullptr;
    KarticaSalda m_salda;
    QString m_trenutniDokument;
    bool m_closed = false;

    QStackedWidget* m_stack = nullptr;
    QTableView* m_stavke = nullptr;
    QTableView* m_stavkeDokumenta = nullptr;
    QTableView* m_dokumenti = nullptr;
    QLabel* m_racun[4] = {};
    QLabel* m_kupac[4] = {};
    StupcaniGraf* m_graf = nullptr;
    QPushButton* m_tiskanje = nullptr;
    QPushButton* m_storno = nullptr;
    QPushButton* m_brisi = nullptr;
    QPushButton* m_zatvori = nullptr;
    QPushButton* m_ispisiGraf = nullptr;
    QTimer* m_timer = nullptr;
};

// Opens the card of the party the register is on.
void otvoriKarticu(QWidget* owner, const PartyChoice& party);

} // namespace tarvel::receivables
