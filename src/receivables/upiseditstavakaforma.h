#pragma once

#include "receivables/prometna.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvel::data {
class TableObject;
}

namespace tarvel::receivables {

// One line of the charges and payments batch, new or changed, or one ledger entry corrected in place
// (the journal's correction).
class TUpisEditStavakaForma : public QDialog
{
    Q_OBJECT
public:
    enum class Izvor { NovaStavka, IzmjenaStavke, IspravakPrometa };

    // A line of the batch: a new one appended to `privr`, or its current line changed.
    TUpisEditStavakaForma(BatchMode mode, Izvor izvor, data::TableObject* privr, QWidget* parent = nullptr);
    // The correction of the ledger entry with this AUTOKEY: the mode and the boxes come from the entry.
    TUpisEditStavakaForma(const data::LedgerEntry& entry, QWidget* parent = nullptr);

    // The journal's entry point: corrects the PROMETNA entry with this AUTOKEY; true when it was stored.
    static bool ispraviStavkuPrometa(QWidget* owner, qint64 prometnaKey);

    BatchMode mode() const { return m_mode; }
    Izvor izvor() const { return m_izvor; }
    bool spremljeno() const { return m_spremljeno; }
    StavkaUnos unos() const; // the boxes as they stand

    QLineEdit* oib() const { return m_oib; }
    QLineEdit* naziv() const { return m_naziv; }
    QDateEdit* datum() const { return m_datum; }
    QDateEdit* dospijeva() const { return m_dospijeva; }
    QLineEdit* brojRacuna() const { return m_brojRacuna; }
    QLineEdit* brojIzvoda() const { return m_brojIzvoda; }
    QLineEdit* opis() const { return m_opis; }
    QLineEdit* pdv() const { return m_pdv; }
    QLineEdit* iznos() const { return m_iznos; }
    QComboBox* nacin() const { return m_nacin; } // payment mode: "Način plaćanja:" T, O or Z
    QLabel* zbrojNaloga() const { return m_zbroj; }
    QPushButton* gumbZapamti() const { return m_zapamti; }

    void spremi();           // "Zapamti - F9"
    void provjeriOib();      // leaving the OIB box
    void izaberiKupca();     // "?" / F1 beside the OIB
    void zatvaranjeRacuna(); // "?" / F1 beside "Broj računa:" in payment mode

Q_SIGNALS:
    void batchChanged(); // lines were added to the batch (by the closing of invoices)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void fill(const StavkaUnos& u);
    void osvjeziZbroj();
    bool tipka(QObject* target, class QKeyEvent* event);

    BatchMode m_mode;
    Izvor m_izvor;
    data::TableObject* m_privr = nullptr;
    qint64 m_prometnaKey = -1;
    bool m_spremljeno = false;
    bool m_provjeraOib = false;

    QLineEdit* m_oib = nullptr;
    QPushButton* m_oibUpit = nullptr;
    QLineEdit* m_naziv = nullptr;
    QLabel* m_datumNaslov = nullptr;
    QDateEdit* m_datum = nullptr;
    QLabel* m_dospijevaNaslov = nullptr;
    QDateEdit* m_dospijeva = nullptr;
    QLineEdit* m_brojRacuna = nullptr;
    QPushButton* m_racunUpit = nullptr;
    QLineEdit* m_brojIzvoda = nullptr;
    QLineEdit* m_opis = nullptr;
    QLabel* m_pdvNaslov = nullptr;
    QLineEdit* m_pdv = nullptr;
    QLabel* m_iznosNaslov = nullptr;
    QLineEdit* m_iznos = nullptr;
    QLabel* m_nacinNaslov = nullptr;
    QComboBox* m_nacin = nullptr;
    QLabel* m_zbroj = nullptr;
    QPushButton* m_zapamti = nullptr;
    QPushButton* m_zatvori = nullptr;
};

} // namespace tarvel::receivables
