#pragma once

#include <QDialog>

class QDateEdit;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace tarvel::opz {

// "Unos nove stavke" / "Izmjena stavke": one OPZSTAT row typed or corrected by hand. It writes the
// row through the data module's OPZSTAT table object (appended, or the current row) and closes.
class TOPZEDitForma : public QDialog
{
    Q_OBJECT
public:
    enum class Nacin { Nova, Izmjena };
    TOPZEDitForma(QWidget* owner, Nacin nacin);

    // "Zapamti - F9": false (with a message, the focus on the field) when a value is not allowed.
    bool zapamti();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void napustenOib();
    void izaberiKupca();
    bool onKey(QKeyEvent* e);
    QLineEdit* broj(const QString& name, const QString& tekst);

    Nacin m_nacin;
    QLineEdit* m_oib;
    QPushButton* m_izbor;
    QLineEdit* m_naziv;
    QLineEdit* m_vk;
    QLineEdit* m_rbr;
    QLineEdit* m_brojDok;
    QDateEdit* m_datDokum;
    QDateEdit* m_datDosp;
    QLineEdit* m_brDana;
    QLineEdit* m_iznos;
    QLineEdit* m_pdv;
    QLineEdit* m_ukIznos;
    QLineEdit* m_plIznos;
    QLineEdit* m_neplIznos;
    bool m_uProvjeri = false;
};

} // namespace tarvel::opz
