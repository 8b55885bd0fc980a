/*
 * A dialog that closes a customer's open documents against one payment. The constructor reads the
 * customer's balances, copies the offered rows into the closing table and wraps them in a
 * Zatvaranje, which ZatvaranjeModel shows without owning. The amount box starts with the total
 * open. It must be confirmed, by Enter or by leaving it, before rows are marked; oznaci and
 * automatski confirm it themselves first. nastavi appends one batch line per marked row and
 * accepts, and done empties the closing table once, however the dialog ends.
 */
#include "receivables/zatvaranjeforma.h"

#include "app/guarded.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/format.h"
#include "data/tdm.h"
#include "receivables/ledgerui.h"
#include "receivables/prometna.h"

#include <QApplication>
#include <QBrush>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvel::receivables {

using app::Poruka;

namespace {

QString amount(qint64 cents)
{
    // Grouped thousands and two decimals, used for the list's two amount columns.
    return fmt::number(izCenti(cents), QStringLiteral("###,###,##0.00"));
}

} // namespace

void ZatvaranjeModel::osvjezi()
{
    // A full reset, since one automatic pass or cancel can change any number of rows at once.
    beginResetModel();
    endResetModel();
}

int ZatvaranjeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_z->stavke().size());
}

int ZatvaranjeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant ZatvaranjeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_z->stavke().size())
        return {};
    const ZatvaranjeStavka& s = m_z->stavke()[index.row()];
    if (role == Qt::BackgroundRole)
        return s.zatvaranje ? QVariant(QBrush(QColor(0x9c, 0xe0, 0x9c))) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return index.column() >= 3 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return fmt::date(s.datDokum);
    case 1:
        return s.brojDok;
    case 2:
        return fmt::date(s.datDosp);
    case 3:
        return amount(s.dugovanje);
    case 4:
        return s.zatvaranje ? amount(*s.zatvaranje) : QString();
    }
    return {};
}

QVariant ZatvaranjeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The currency label follows both amount titles; a section past the fifth gets an empty string
    // from value().
    const QString v = currency::labelToday();
    const QStringList titles{QStringLiteral("Datum računa"), QStringLiteral("Broj računa"),
                             QStringLiteral("Dospijeva"), QStringLiteral("Otvoreno ") + v,
                             QStringLiteral("Zatvara se ") + v};
    return titles.value(section);
}

TZatvaranjeForma::TZatvaranjeForma(const QString& oib, const QDate& datumPlacanja, const QString& brojIzvoda,
                                   QWidget* parent, const QString& nacin)
    : QDialog(parent), m_oib(oib), m_datum(datumPlacanja), m_izvod(brojIzvoda), m_nacin(nacin)
{
    setObjectName(QStringLiteral("ZatvaranjeForma"));
    setWindowTitle(QStringLiteral("Zatvaranje računa"));

    QSqlDatabase& db = data::TDM::instance()->connection();
    // The closing table receives the same rows in the same order, with balances converted back
    // from cents.
    const QVector<ZatvaranjeStavka> stavke = stavkeZatvaranja(saldaKupca(db, oib).dokumenti);
    QVector<data::ClosingRow> rows;
    for (const ZatvaranjeStavka& s : stavke)
        rows.append({s.datDokum, s.brojDok, s.datDosp, izCenti(s.dugovanje)});
    data::fillClosingTable(db, rows);
    m_z = std::make_unique<Zatvaranje>(stavke);

    m_iznos = new QLineEdit(this);
    m_iznos->setObjectName(QStringLiteral("iznosPlacanja"));
    m_iznos->setAlignment(Qt::AlignRight);
    m_model = new ZatvaranjeModel(m_z.get(), this);
    m_lista = ui::lista(QStringLiteral("lista"), m_model, this);
    // Only the first four columns get widths; the share column keeps its default.
    const int widths[] = {100, 160, 100, 120};
    for (int i = 0; i < int(std::size(widths)); ++i)
        m_lista->setColumnWidth(i, widths[i]);
    m_automatski = ui::gumb(QStringLiteral("Automatski - F7"), QStringLiteral("btnAutomatski"), this);
    m_oznaci = ui::gumb(QStringLiteral("Označi - SPACE"), QStringLiteral("btnOznaci"), this);
    m_nastavi = ui::gumb(QStringLiteral("Nastavi - Ent"), QStringLiteral("btnNastavi"), this);
    m_zatvori = ui::gumb(QStringLiteral("Zatvori-Esc"), QStringLiteral("btnZatvori"), this);
    // Continuing stays off until an amount matches a row exactly or a row is marked.
    m_nastavi->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Iznos plaćanja:"), this));
    top->addWidget(m_iznos);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_automatski, m_oznaci, m_nastavi})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_zatvori);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_lista, 1);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(m_automatski, &QPushButton::clicked, this,
            [this] { app::guarded(this, [this] { automatski(); }); });
    connect(m_oznaci, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { oznaci(); }); });
    connect(m_nastavi, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { nastavi(); }); });
    connect(m_zatvori, &QPushButton::clicked, this, [this] {
        app::guarded(this, [this] {
            // Once the amount is confirmed this button reads "Poništi - Esc" and returns to amount
            // entry instead of closing.
            if (m_potvrdjeno)
                ponisti();
            else
                reject();
        });
    });
    // Keys are routed to tipka; the amount box also has this dialog as its event filter, so
    // leaving the box confirms the amount.
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return tipka(target, e); });
    m_iznos->installEventFilter(this);

    // Before confirmation the remaining amount is the total open, so the box is prefilled with it.
    prikaziPreostalo();
    if (!stavke.isEmpty())
        m_lista->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                             QItemSelectionModel::Rows);
    m_iznos->setFocus();
    m_iznos->selectAll();
}

TZatvaranjeForma::~TZatvaranjeForma()
{
    // Going through done here empties the closing table even when the dialog was never closed.
    if (!m_closed)
        done(QDialog::Rejected);
}

void TZatvaranjeForma::done(int result)
{
    if (!m_closed) {
        // Set first, so a second done or the destructor does not empty the table again. The filter
        // is removed so that focus leaving the box while closing does not confirm the amount.
        m_closed = true;
        m_iznos->removeEventFilter(this);
        app::guarded(this, [] { data::emptyClosingTable(data::TDM::instance()->connection()); });
    }
    QDialog::done(result);
}

void TZatvaranjeForma::prikaziPreostalo()
{
    // Written without group separators; if left unchanged, this text is what potvrdiIznos parses.
    m_iznos->setText(fmt::number(izCenti(m_z->preostalo()), QStringLiteral("0.00;-0.00")));
}

void TZatvaranjeForma::potvrdiIznos()
{
    // A repeated Enter or focus-out after confirming must not replace the amount and wipe the
    // shares it set.
    if (m_potvrdjeno)
        return;
    const auto n = fmt::parseNumber(m_iznos->text().trimmed());
    // An empty box means an amount of 0. Unreadable text throws before m_potvrdjeno is set, so the
    // box stays editable.
    if (!n && !m_iznos->text().trimmed().isEmpty())
        throw TarvelError(ErrorKind::InvalidNumber,
                          QStringLiteral("'%1' nije ispravan broj.").arg(m_iznos->text().trimmed()));
    m_potvrdjeno = true;
    const int marked = m_z->potvrdiIznos(n.value_or(0.0));
    m_model->osvjezi();
    m_lista->setFocus();
    // Only an exact balance match marks a row here and allows continuing at once.
    if (marked >= 0) {
        m_nastavi->setEnabled(true);
        m_lista->selectionModel()->setCurrentIndex(
            m_model->index(marked, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    prikaziPreostalo();
    m_iznos->setEnabled(false);
    m_zatvori->setText(QStringLiteral("Poništi - Esc"));
}

void TZatvaranjeForma::oznaci()
{
    if (!m_potvrdjeno)
        potvrdiIznos();
    // The model reset drops the current index, so the row is read before the reset and selected
    // again after it.
    const int row = m_lista->currentIndex().row();
    if (row < 0)
        return;
    if (m_z->oznaci(row) == Zatvaranje::Oznaka::NemaIznosa) {
        QApplication::beep();
        Poruka::inform(this, QStringLiteral("Potrošili ste sav iznos !"));
    }
    m_model->osvjezi();
    m_lista->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
    // Enabled even when nothing was left to give; nastavi itself refuses when the shares add up to
    // nothing.
    m_nastavi->setEnabled(true);
    prikaziPreostalo();
}

void TZatvaranjeForma::automatski()
{
    if (!m_potvrdjeno)
        potvrdiIznos();
    m_z->automatski();
    m_model->osvjezi();
    m_nastavi->setEnabled(true);
    prikaziPreostalo();
    if (m_model->rowCount() > 0)
        m_lista->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                             QItemSelectionModel::Rows);
    m_lista->setFocus();
}

void TZatvaranjeForma::nastavi()
{
    // Shares summing to 0 cents, including no shares at all, write nothing and keep the dialog
    // open.
    if (m_z->zatvoreno() == 0) {
        Poruka::inform(this,
                       QStringLiteral("Niste označili stavku koju želite zatvoriti pa prijenos stavke i veza "
                                      "prema zaduženju nije moguća."));
        m_lista->setFocus();
        return;
    }
    data::appendBatchLines(data::TDM::instance()->connection(),
                           m_z->stavkeNaplate(m_oib, m_datum, m_izvod, m_nacin));
    // Set after the append returns and before accept, so the caller can tell that lines were
    // written.
    m_zapisano = true;
    accept();
}

void TZatvaranjeForma::ponisti()
{
    // Back to amount entry: every share is cleared, and the remaining amount is the total again
    // and refills the box.
    m_z->ponisti();
    m_model->osvjezi();
    m_potvrdjeno = false;
    prikaziPreostalo();
    m_iznos->setEnabled(true);
    m_zatvori->setText(QStringLiteral("Zatvori - Esc"));
    m_nastavi->setEnabled(false);
    m_iznos->setFocus();
    m_iznos->selectAll();
}

bool TZatvaranjeForma::tipka(QObject* target, QKeyEvent* e)
{
    // Any modifier other than Shift or the keypad's leaves the key to the focused widget.
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_F7:
        automatski();
        return true;
    case Qt::Key_Space:
        // Space is taken only on the list, so it can still be typed in the amount box.
        if (target != m_lista)
            return false;
        oznaci();
        return true;
    case Qt::Key_Escape:
        // Esc acts through the close button, whose meaning changes once the amount is confirmed.
        return ui::druk(m_zatvori);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In the amount box Enter only confirms the amount; elsewhere it goes through the Continue
        // button, which stays disabled until something is marked.
        if (target == m_iznos) {
            potvrdiIznos();
            return true;
        }
        return ui::druk(m_nastavi);
    }
    return false;
}

bool TZatvaranjeForma::eventFilter(QObject* watched, QEvent* event)
{
    // Confirms when focus leaves the unconfirmed box of a visible dialog. It runs guarded because
    // potvrdiIznos throws on unreadable text, and the event still reaches the base filter.
    if (watched == m_iznos && event->type() == QEvent::FocusOut && !m_potvrdjeno && isVisible())
        app::guarded(this, [this] { potvrdiIznos(); });
    return QDialog::eventFilter(watched, event);
}

} // namespace tarvel::receivables
