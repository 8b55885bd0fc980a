/*
 * A dialog for one receivables line: a new batch line, a change to the batch row that privr
 * currently points at, or a correction of a posted ledger entry found by its AUTOKEY. Both
 * constructors call build, then fill the fields from a StavkaUnos. spremi reads the fields back
 * through unos, turns them into columns with stavkaColumns, and writes them either with
 * updateLedgerEntry or by append/edit, setValue and post on the batch table. The mode picks the
 * captions and the visible fields: a charge shows due date and VAT, a payment shows the payment
 * method and the invoice-closing lookup. Focus-out on the OIB checks the customer, and tipka
 * handles Esc, F9, F1 and Enter.
 */
#include "receivables/upiseditstavakaforma.h"

#include "app/guarded.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "data/tableobject.h"
#include "data/tdm.h"
#include "receivables/ledgerui.h"
#include "receivables/parties.h"
#include "receivables/zatvaranjeforma.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvel::receivables {

using app::Poruka;

namespace {

QString amountText(double v)
{
    return fmt::number(v, QStringLiteral("0.00"));
}

// An empty box counts as 0. Text that does not parse throws TarvelError with the text in the
// message. A number that parses is passed through Zaokruzi.
double amountOf(QLineEdit* box)
{
    const QString t = box->text().trimmed();
    if (t.isEmpty())
        return 0.0;
    const auto n = fmt::parseNumber(t);
    if (!n)
        throw TarvelError(ErrorKind::InvalidNumber, QStringLiteral("'%1' nije ispravan broj.").arg(t));
    return Zaokruzi(*n);
}

// The customer with this OIB: its stored OIB and name; nothing when there is none.
std::optional<std::pair<QString, QString>> findCustomer(const QString& oib)
{
    // Filters KUPCI on POR_BROJ equal to the given OIB and takes the first row's POR_BROJ and
    // NAZIV_KOM.
    data::TableObject kupci(&data::TDM::instance()->connection(), QStringLiteral("KUPCI"));
    data::Filter f;
    f.add({QStringLiteral("POR_BROJ"), data::Condition::Op::Eq, oib});
    kupci.setFilter(f);
    kupci.open();
    if (kupci.isEmpty())
        return std::nullopt;
    return std::make_pair(kupci.asString(QStringLiteral("POR_BROJ")),
                          kupci.asString(QStringLiteral("NAZIV_KOM")));
}

QDateEdit* dateBox(const QString& name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    // Both date boxes start at Clock::today().
    d->setDate(Clock::today());
    return d;
}

QLineEdit* box(const QString& name, int maxLength, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

TUpisEditStavakaForma::TUpisEditStavakaForma(BatchMode mode, Izvor izvor, data::TableObject* privr,
                                             QWidget* parent)
    : QDialog(parent), m_mode(mode), m_izvor(izvor), m_privr(privr)
{
    build();
    // Editing fills the fields from the batch row. The amount comes from DUGUJE in payment mode
    // and from POTRAZUJE in charge mode, and a blank NAC_NAPL keeps the default "T".
    if (izvor == Izvor::IzmjenaStavke && privr && !privr->isEmpty()) {
        StavkaUnos u;
        u.oib = privr->asString(QStringLiteral("POR_BROJ"));
        u.datDokum = privr->asDate(QStringLiteral("DAT_DOKUM"));
        u.datDosp = privr->asDate(QStringLiteral("DAT_DOSP"));
        u.brojDok = privr->asString(QStringLiteral("BROJ_DOK"));
        u.nalog = privr->asString(QStringLiteral("NALOG"));
        u.opis = privr->asString(QStringLiteral("OPIS"));
        u.iznos = privr->asDouble(mode == BatchMode::Naplata ? QStringLiteral("DUGUJE")
                                                             : QStringLiteral("POTRAZUJE"));
        u.pdv = privr->asDouble(QStringLiteral("PDV"));
        if (const QString n = privr->asString(QStringLiteral("NAC_NAPL")).trimmed(); !n.isEmpty())
            u.nacin = n;
        fill(u);
        // The name comes from the batch row itself, not from a KUPCI lookup.
        m_naziv->setText(privr->asString(QStringLiteral("NAZIV_KOM")));
    }
}

TUpisEditStavakaForma::TUpisEditStavakaForma(const data::LedgerEntry& entry, QWidget* parent)
    : QDialog(parent), m_mode(correctionMode(entry)), m_izvor(Izvor::IspravakPrometa),
      m_prometnaKey(entry.autokey)
{
    build();
    fill(unosFromEntry(entry));
    // When no customer has the entry's OIB, the name box stays empty.
    if (const auto c = findCustomer(entry.porBroj))
        m_naziv->setText(c->second);
}

bool TUpisEditStavakaForma::ispraviStavkuPrometa(QWidget* owner, qint64 prometnaKey)
{
    // false when the entry no longer exists; otherwise whether the dialog saved.
    const auto entry = data::ledgerEntry(data::TDM::instance()->connection(), prometnaKey);
    if (!entry)
        return false;
    TUpisEditStavakaForma f(*entry, owner);
    f.exec();
    return f.spremljeno();
}

void TUpisEditStavakaForma::build()
{
    setObjectName(QStringLiteral("UpisEditStavakaForma"));
    setWindowTitle(m_izvor == Izvor::NovaStavka ? QStringLiteral("Unos nove stavke")
                                                : QStringLiteral("Izmjena stavke"));
    const bool naplata = m_mode == BatchMode::Naplata;

    m_oib = box(QStringLiteral("oib"), 16, this);
    m_oibUpit = ui::gumb(QStringLiteral("?"), QStringLiteral("btnOibUpit"), this);
    m_naziv = box(QStringLiteral("naziv"), 100, this);
    m_naziv->setReadOnly(true);
    m_naziv->setFocusPolicy(Qt::NoFocus);
    m_datumNaslov =
        new QLabel(naplata ? QStringLiteral("Datum plaćanja:") : QStringLiteral("Datum računa:"), this);
    m_datum = dateBox(QStringLiteral("datum"), this);
    m_dospijevaNaslov = new QLabel(QStringLiteral("Dospijeva:"), this);
    m_dospijeva = dateBox(QStringLiteral("dospijeva"), this);
    m_brojRacuna = box(QStringLiteral("brojRacuna"), BrojDokWidth, this);
    m_racunUpit = ui::gumb(QStringLiteral("?"), QStringLiteral("btnRacunUpit"), this);
    // The batch keeps 7 characters of the statement number, the ledger 20.
    m_brojIzvoda = box(QStringLiteral("brojIzvoda"),
                       m_izvor == Izvor::IspravakPrometa ? LedgerNalogWidth : BatchNalogWidth, this);
    m_brojIzvoda->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_opis = box(QStringLiteral("opis"), OpisWidth, this);
    m_pdvNaslov = new QLabel(QStringLiteral("Iznos PDVa:"), this);
    m_pdv = box(QStringLiteral("pdv"), 20, this);
    m_iznosNaslov =
        new QLabel(naplata ? QStringLiteral("Naplaćeno:") : QStringLiteral("Zaduženje sa PDVom:"), this);
    m_iznos = box(QStringLiteral("iznos"), 20, this);
    // Amounts are right-aligned and start as 0.00.
    for (QLineEdit* e : {m_pdv, m_iznos}) {
        e->setAlignment(Qt::AlignRight);
        e->setText(amountText(0));
    }
    // How the payment was made, as the monthly e-report of payments on e-invoices names it.
    m_nacinNaslov = new QLabel(QStringLiteral("Način plaćanja:"), this);
    m_nacin = new QComboBox(this);
    m_nacin->setObjectName(QStringLiteral("nacin"));
    m_nacin->addItem(QStringLiteral("T - transakcijski račun"), NacinNaplateT);
    m_nacin->addItem(QStringLiteral("O - obračunsko plaćanje"), NacinNaplateO);
    m_nacin->addItem(QStringLiteral("Z - ostalo"), NacinNaplateZ);
    m_zbroj = new QLabel(this);
    m_zbroj->setObjectName(QStringLiteral("zbrojNaloga"));
    m_zbroj->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_zapamti = ui::gumb(QStringLiteral("Zapamti - F9"), QStringLiteral("btnZapamti"), this);
    m_zatvori = ui::gumb(QStringLiteral("Zatvori-Esc"), QStringLiteral("btnZatvori"), this);

    auto* grid = new QGridLayout;
    int r = 0;
    auto row = [&](QWidget* caption, QWidget* field, QWidget* extra = nullptr) {
        grid->addWidget(caption, r, 0);
        grid->addWidget(field, r, 1);
        if (extra)
            grid->addWidget(extra, r, 2);
        ++r;
    };
    row(new QLabel(QStringLiteral("OIB/Porezni broj:"), this), m_oib, m_oibUpit);
    row(new QLabel(QStringLiteral("Naziv kupca:"), this), m_naziv);
    row(m_datumNaslov, m_datum);
    row(m_dospijevaNaslov, m_dospijeva);
    row(new QLabel(QStringLiteral("Broj računa:"), this), m_brojRacuna, m_racunUpit);
    row(new QLabel(QStringLiteral("Broj izvoda:"), this), m_brojIzvoda);
    row(new QLabel(QStringLiteral("Opis:"), this), m_opis);
    row(m_nacinNaslov, m_nacin);
    row(m_pdvNaslov, m_pdv);
    row(m_iznosNaslov, m_iznos);
    row(new QLabel(QStringLiteral("Zbroj naloga:"), this), m_zbroj);
    grid->setColumnMinimumWidth(1, 320);
    // The due date and VAT show only in charge mode. The method shows only in payment mode, and
    // the invoice lookup shows only for payments outside a correction.
    for (QWidget* w : {static_cast<QWidget*>(m_dospijevaNaslov), static_cast<QWidget*>(m_dospijeva),
                       static_cast<QWidget*>(m_pdvNaslov), static_cast<QWidget*>(m_pdv)})
        w->setVisible(!naplata);
    m_nacinNaslov->setVisible(naplata);
    m_nacin->setVisible(naplata);
    m_racunUpit->setVisible(naplata && m_izvor != Izvor::IspravakPrometa);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_zapamti);
    buttons->addStretch();
    buttons->addWidget(m_zatvori);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // spremi can throw, from amountOf or from post, so the buttons run their actions through
    // app::guarded.
    connect(m_zapamti, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { spremi(); }); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_oibUpit, &QPushButton::clicked, this,
            [this] { app::guarded(this, [this] { izaberiKupca(); }); });
    connect(m_racunUpit, &QPushButton::clicked, this,
            [this] { app::guarded(this, [this] { zatvaranjeRacuna(); }); });
    // The event filter watches focus-out on these two boxes for the OIB check and the due date.
    m_oib->installEventFilter(this);
    m_datum->installEventFilter(this);
    // Keys anywhere in the dialog are routed to tipka.
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return tipka(target, e); });
    osvjeziZbroj();
    m_oib->setFocus();
}

void TUpisEditStavakaForma::fill(const StavkaUnos& u)
{
    m_oib->setText(u.oib);
    // A missing document date is shown as the box's minimum date, which unos turns back into a
    // null date.
    m_datum->setDate(u.datDokum.isValid() ? u.datDokum : m_datum->minimumDate());
    // A missing due date leaves the box at today.
    if (u.datDosp.isValid())
        m_dospijeva->setDate(u.datDosp);
    m_brojRacuna->setText(u.brojDok);
    // A ledger NALOG is cut to the box's length; a 20-character one shown in the 7-character batch
    // box keeps its first 7.
    m_brojIzvoda->setText(u.nalog.left(m_brojIzvoda->maxLength()));
    m_opis->setText(u.opis);
    m_iznos->setText(amountText(u.iznos));
    m_pdv->setText(amountText(u.pdv));
    const int i = m_nacin->findData(u.nacin);
    // An unknown method falls back to the first item, "T".
    m_nacin->setCurrentIndex(i < 0 ? 0 : i);
}

StavkaUnos TUpisEditStavakaForma::unos() const
{
    StavkaUnos u;
    u.oib = m_oib->text().trimmed();
    u.datDokum = m_datum->date() == m_datum->minimumDate() ? QDate() : m_datum->date();
    u.datDosp = m_dospijeva->date();
    u.brojDok = m_brojRacuna->text();
    u.nalog = m_brojIzvoda->text();
    u.opis = m_opis->text();
    u.iznos = amountOf(m_iznos);
    // In payment mode the hidden VAT box is never parsed, so its text cannot cause an error.
    u.pdv = m_mode == BatchMode::Zaduzenje ? amountOf(m_pdv) : 0.0;
    u.nacin = m_nacin->currentData().toString();
    return u;
}

void TUpisEditStavakaForma::osvjeziZbroj()
{
    // The running total shown is the batch's DUGUJE sum, read again from the database on each
    // call.
    m_zbroj->setText(fmt::number(data::batchTotals(data::TDM::instance()->connection()).duguje,
                                 QStringLiteral("###,###,##0.00")));
}

void TUpisEditStavakaForma::spremi()
{
    // unos may throw here, before any row is opened for writing.
    const QVariantMap cols = stavkaColumns(m_mode, unos());
    if (m_izvor == Izvor::IspravakPrometa) {
        data::updateLedgerEntry(data::TDM::instance()->connection(), m_prometnaKey, cols);
    } else {
        if (m_izvor == Izvor::NovaStavka)
            m_privr->append();
        else
            m_privr->edit();
        try {
            for (auto it = cols.cbegin(); it != cols.cend(); ++it)
                m_privr->setValue(it.key(), it.value());
            m_privr->post();
        } catch (...) {
            m_privr->cancel();
            throw;
        }
    }
    // The flag is set only after the write has succeeded; spremljeno reports it after exec.
    m_spremljeno = true;
    accept();
}

void TUpisEditStavakaForma::izaberiKupca()
{
    const PartyChoice c = IzaberiKomitenta(this, QStringLiteral("KUPCI"), QString(), false);
    // An empty OIB from the chooser means nothing was chosen, and the fields stay as they are.
    if (c.oib.isEmpty())
        return;
    m_oib->setText(c.oib);
    m_naziv->setText(c.naziv);
}

void TUpisEditStavakaForma::provjeriOib()
{
    // The message box and the chooser take focus from the OIB box, which would start another
    // focus-out check; this flag stops that. Reset clears it on every return, including
    // exceptions.
    if (m_provjeraOib)
        return;
    m_provjeraOib = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_provjeraOib};
    const QString oib = m_oib->text().trimmed();
    if (oib.isEmpty()) {
        // With no OIB, focus goes back to the box after the current focus change finishes, so the
        // user cannot leave it empty.
        QTimer::singleShot(0, m_oib, [this] { m_oib->setFocus(); });
        return;
    }
    if (const auto c = findCustomer(oib)) {
        m_oib->setText(c->first);
        m_naziv->setText(c->second);
        return;
    }
    Poruka::inform(this,
                   QStringLiteral("Upisali ste OIB koji ne postoji u evidenciji. Otvorit ću listu kupaca "
                                  "pa izaberite ispravan"));
    m_oib->setFocus();
    // An unknown OIB is not kept: after the notice, the customer chooser opens.
    izaberiKupca();
}

void TUpisEditStavakaForma::zatvaranjeRacuna()
{
    // The lookup works only for payments outside a ledger correction, and only once an OIB is
    // entered.
    if (m_mode != BatchMode::Naplata || m_izvor == Izvor::IspravakPrometa ||
        m_oib->text().trimmed().isEmpty())
        return;
    TZatvaranjeForma f(m_oib->text().trimmed(), m_datum->date(), m_brojIzvoda->text(), this);
    f.exec();
    if (f.zapisano()) {
        osvjeziZbroj();
        Q_EMIT batchChanged();
        // Part of the payment is still unused, so the user is sent back to the amount to enter the
        // rest.
        if (f.preostalo() > 0) {
            Poruka::inform(
                this, QStringLiteral("Upisani iznos plaćanja nije do kraja iskorišten pa nastavite unos !"));
            m_iznos->setFocus();
            m_iznos->selectAll();
        }
    }
}

bool TUpisEditStavakaForma::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // The check runs only while the dialog is shown, so losing focus while it closes does
        // nothing.
        if (watched == m_oib && isVisible())
            app::guarded(this, [this] { provjeriOib(); });
        // On a new line the due date follows the date until it is changed after that.
        if (watched == m_datum && m_izvor == Izvor::NovaStavka) {
            // The due date is overwritten each time the date box loses focus on a new line; the
            // blocker keeps its change signals quiet.
            const QSignalBlocker block(m_dospijeva);
            m_dospijeva->setDate(m_datum->date());
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TUpisEditStavakaForma::tipka(QObject* target, QKeyEvent* e)
{
    // Only Shift and the keypad flag are allowed, so Ctrl and Alt combinations pass through
    // unhandled.
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F9:
        // F9 saves only when both the OIB and the invoice number are filled; otherwise the key is
        // consumed with no action.
        if (!m_oib->text().trimmed().isEmpty() && !m_brojRacuna->text().trimmed().isEmpty())
            spremi();
        return true;
    case Qt::Key_F1:
        // F1 opens the lookup that belongs to the focused box; on any other box it is not handled.
        if (target == m_oib)
            izaberiKupca();
        else if (target == m_brojRacuna)
            zatvaranjeRacuna();
        else
            return false;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the amount box saves; anywhere else it moves to the next field, like Tab.
        if (target == m_iznos)
            spremi();
        else
            focusNextChild();
        return true;
    }
    return false;
}

} // namespace tarvel::receivables
