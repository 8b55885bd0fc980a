/*
 * A dialog for typing in or correcting one OPZSTAT row. The constructor builds the fields and
 * fills them: with defaults for a new row, or from the current row of the data module's OPZ table
 * when editing. One event filter on every child does the automatic filling as the user moves
 * between fields. Leaving the OIB starts a deferred lookup of the buyer, which may open the buyer
 * picker. zapamti checks every field before it writes anything, then appends or edits the row and
 * posts it. m_uProvjeri stops a second OIB check from starting while one check or the picker is
 * still running.
 */
#include "opz/topzeditforma.h"

#include "app/guarded.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "data/lookups.h"
#include "data/tdm.h"
#include "receivables/parties.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvel::opz {

using app::Poruka;
using data::TDM;

namespace {

// Display pattern for every amount field, used both for the defaults and for the computed totals.
const QString Iznos = QStringLiteral("###,###,##0.00");

QString cijeli(double v)
{
    // Cuts the fraction toward zero through the qint64 cast, so RBR and BRDANA show as whole
    // numbers: 3.0 gives "3" and 2.7 gives "2".
    return QString::number(qint64(v));
}

// True only for a FocusOut that the user caused; eventFilter starts its leave-field handling only
// on these events.
bool izlazak(QEvent* e)
{
    if (e->type() != QEvent::FocusOut)
        return false;
    // Only the user's own moves: the program's refocusing and other windows do not count.
    const auto r = static_cast<QFocusEvent*>(e)->reason();
    return r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
           r == Qt::ShortcutFocusReason;
}

} // namespace

// The mode picks the title, and it decides whether the fields get defaults or the values of the
// table's current row.
TOPZEDitForma::TOPZEDitForma(QWidget* owner, Nacin nacin) : QDialog(owner), m_nacin(nacin)
{
    setWindowTitle(nacin == Nacin::Nova ? QStringLiteral("Unos nove stavke")
                                        : QStringLiteral("Izmjena stavke"));
    // The field being typed in stands out.
    setStyleSheet(QStringLiteral("QLineEdit, QDateEdit { background: palette(window); }"
                                 "QLineEdit:focus, QDateEdit:focus { background: white; }"));

    m_oib = new QLineEdit(this);
    m_oib->setObjectName(QStringLiteral("oib"));
    m_oib->setMaxLength(16);
    m_izbor = new QPushButton(QStringLiteral("?"), this);
    m_izbor->setObjectName(QStringLiteral("izbor"));
    // With no focus, clicking the button leaves the focus in the OIB field, so the click does not
    // also fire the leave-OIB check.
    m_izbor->setFocusPolicy(Qt::NoFocus);
    // Not auto-default, so Enter never clicks it; Enter is handled in onKey.
    m_izbor->setAutoDefault(false);
    m_izbor->setFixedWidth(m_izbor->fontMetrics().horizontalAdvance(QStringLiteral("??")) + 16);
    m_naziv = new QLineEdit(this);
    m_naziv->setObjectName(QStringLiteral("naziv"));
    // The name is filled only from the buyer lookup or the picker, and Tab skips it.
    m_naziv->setReadOnly(true);
    m_naziv->setFocusPolicy(Qt::NoFocus);
    m_naziv->setMinimumWidth(m_naziv->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    // A long name shows from its beginning.
    connect(m_naziv, &QLineEdit::textChanged, m_naziv, [this] { m_naziv->setCursorPosition(0); });
    m_vk = new QLineEdit(this);
    m_vk->setObjectName(QStringLiteral("vk"));
    // One character only; zapamti then accepts just 1, 2 or 3.
    m_vk->setMaxLength(1);
    m_vk->setPlaceholderText(QStringLiteral("1 - 2 - 3"));
    m_vk->setToolTip(QStringLiteral("1 - 2 - 3"));
    m_rbr = broj(QStringLiteral("rbr"), QString());
    m_brojDok = new QLineEdit(this);
    m_brojDok->setObjectName(QStringLiteral("brojDok"));
    m_brojDok->setMaxLength(30);
    auto datum = [this](const QString& name) {
        auto* e = new QDateEdit(this);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    m_datDokum = datum(QStringLiteral("datDokum"));
    m_datDosp = datum(QStringLiteral("datDosp"));
    m_brDana = broj(QStringLiteral("brDana"), QString());
    m_iznos = broj(QStringLiteral("iznos"), QString());
    m_pdv = broj(QStringLiteral("pdv"), QString());
    m_ukIznos = broj(QStringLiteral("ukIznos"), QString());
    m_plIznos = broj(QStringLiteral("plIznos"), QString());
    m_neplIznos = broj(QStringLiteral("neplIznos"), QString());

    auto* form = new QFormLayout;
    auto* oibRed = new QHBoxLayout;
    oibRed->addWidget(m_oib);
    oibRed->addWidget(m_izbor);
    form->addRow(QStringLiteral("OIB/Porezni broj:"), oibRed);
    form->addRow(QStringLiteral("Naziv kupca:"), m_naziv);
    form->addRow(QStringLiteral("Oznaka por.broja:"), m_vk);
    form->addRow(QStringLiteral("R.B. računa:"), m_rbr);
    form->addRow(QStringLiteral("Broj računa:"), m_brojDok);
    form->addRow(QStringLiteral("Datum računa:"), m_datDokum);
    form->addRow(QStringLiteral("Valuta plaćanja:"), m_datDosp);
    form->addRow(QStringLiteral("Broj dana kašnjenja:"), m_brDana);
    form->addRow(QStringLiteral("Iznos računa:"), m_iznos);
    form->addRow(QStringLiteral("Iznos PDVa:"), m_pdv);
    form->addRow(QStringLiteral("Iznos računa sa PDVom:"), m_ukIznos);
    form->addRow(QStringLiteral("Plaćeni iznos računa:"), m_plIznos);
    form->addRow(QStringLiteral("Neplaćeni dio računa:"), m_neplIznos);

    auto* zapamtiBtn = new QPushButton(QStringLiteral("Zapamti - F9"), this);
    zapamtiBtn->setObjectName(QStringLiteral("zapamti"));
    auto* zatvori = new QPushButton(QStringLiteral("Zatvori-Esc"), this);
    for (QPushButton* b : {zapamtiBtn, zatvori}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto* gumbi = new QHBoxLayout;
    gumbi->addStretch();
    gumbi->addWidget(zapamtiBtn);
    gumbi->addWidget(zatvori);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(gumbi);

    // The tab chain starts at the OIB and then goes to the VK code, so the read-only name and the
    // "?" button are never reached by Tab.
    setTabOrder(m_oib, m_vk);
    QWidget* prev = m_vk;
    for (QWidget* w : std::initializer_list<QWidget*>{m_rbr, m_brojDok, m_datDokum, m_datDosp, m_brDana,
                                                      m_iznos, m_pdv, m_ukIznos, m_plIznos, m_neplIznos}) {
        setTabOrder(prev, w);
        prev = w;
    }

    connect(m_izbor, &QPushButton::clicked, this, &TOPZEDitForma::izaberiKupca);
    connect(zapamtiBtn, &QPushButton::clicked, this, [this] {
        if (zapamti())
            accept();
    });
    connect(zatvori, &QPushButton::clicked, this, &QDialog::reject);
    // Every child that exists at this point gets the filter, and eventFilter then tells the fields
    // apart by pointer.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    new app::KeyRouter(this, [this](QObject*, QKeyEvent* e) { return onKey(e); });

    // In edit mode, the table's current row is the row being corrected and later saved.
    data::TableObject* t = TDM::instance()->OPZTable;
    if (nacin == Nacin::Nova) {
        m_vk->setText(QStringLiteral("1"));
        m_rbr->setText(QStringLiteral("1"));
        m_datDokum->setDate(Clock::today());
        m_datDosp->setDate(Clock::today());
        // Delay days start as "0"; all five amounts start as 0 in the amount pattern.
        for (QLineEdit* e : {m_brDana, m_iznos, m_pdv, m_ukIznos, m_plIznos, m_neplIznos})
            e->setText(e == m_brDana ? QStringLiteral("0") : fmt::number(0, Iznos));
    } else {
        m_oib->setText(t->asString(QStringLiteral("POR_BROJ")));
        m_naziv->setText(t->asString(QStringLiteral("NAZIV_KUP")));
        m_vk->setText(t->asString(QStringLiteral("VK")));
        // RBR and BRDANA are stored as numbers, so they are read as doubles and shown without a
        // fraction.
        m_rbr->setText(cijeli(t->asDouble(QStringLiteral("RBR"))));
        m_brojDok->setText(t->asString(QStringLiteral("BROJ_DOK")));
        m_datDokum->setDate(t->asDate(QStringLiteral("DAT_DOKUM")));
        m_datDosp->setDate(t->asDate(QStringLiteral("DAT_DOSP")));
        m_brDana->setText(cijeli(t->asDouble(QStringLiteral("BRDANA"))));
        // Pairs each amount field with its column so that one loop loads all five.
        const std::pair<QLineEdit*, const char*> iznosi[] = {{m_iznos, "IZNOS"},
                                                             {m_pdv, "PDV"},
                                                             {m_ukIznos, "UKIZNOS"},
                                                             {m_plIznos, "PLIZNOS"},
                                                             {m_neplIznos, "NEPLIZNOS"}};
        for (const auto& [e, col] : iznosi)
            e->setText(fmt::number(t->asDouble(QString::fromLatin1(col)), Iznos));
    }
    // Work starts in the OIB field, where leaving triggers the buyer check.
    m_oib->setFocus();
}

// Creates a right-aligned numeric field; every caller here passes empty text.
QLineEdit* TOPZEDitForma::broj(const QString& name, const QString& tekst)
{
    auto* e = new QLineEdit(tekst, this);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    return e;
}

bool TOPZEDitForma::eventFilter(QObject* watched, QEvent* event)
{
    // A check already running, or the picker being open, must not schedule another check.
    if (watched == m_oib && izlazak(event) && !m_uProvjeri) {
        // After the focus has gone where it was going, so the check can send it back.
        QTimer::singleShot(0, this, &TOPZEDitForma::napustenOib);
    } else if (watched == m_datDokum && izlazak(event) && m_nacin == Nacin::Nova) {
        // Only a new row copies the invoice date into the due date; an edited row keeps its stored
        // dates.
        m_datDosp->setDate(m_datDokum->date());
    } else if (event->type() == QEvent::FocusIn) {
        // In a new row, the due date is reset to the invoice date each time the focus enters that
        // field.
        if (watched == m_datDosp && m_nacin == Nacin::Nova)
            m_datDosp->setDate(m_datDokum->date());
        // In a new row, the total is recomputed on entry as amount plus VAT, with unreadable text
        // counted as 0: 100 and 25 give 125.
        if (watched == m_ukIznos && m_nacin == Nacin::Nova)
            m_ukIznos->setText(fmt::number(fmt::parseNumber(m_iznos->text()).value_or(0) +
                                               fmt::parseNumber(m_pdv->text()).value_or(0),
                                           Iznos));
        // In both modes, the unpaid part is recomputed on entry as total minus paid: 125 and 50
        // give 75.
        if (watched == m_neplIznos)
            m_neplIznos->setText(fmt::number(fmt::parseNumber(m_ukIznos->text()).value_or(0) -
                                                 fmt::parseNumber(m_plIznos->text()).value_or(0),
                                             Iznos));
    }
    // The filter never swallows an event; each one still reaches its field.
    return QDialog::eventFilter(watched, event);
}

// Runs on a zero timer after the OIB field is left. It returns early if a check is already running
// or the dialog has closed in the meantime. An empty OIB sends the focus back, so the field cannot
// be left blank by Tab or mouse. A known OIB is replaced by the stored one, the stored name is
// filled in, and the focus moves on to the VK code. An unknown OIB gets a message and opens the
// picker.
void TOPZEDitForma::napustenOib()
{
    if (m_uProvjeri || !isVisible())
        return;
    m_uProvjeri = true;
    const QString oib = m_oib->text().trimmed();
    if (oib.isEmpty()) {
        m_oib->setFocus();
    } else if (const auto kupac =
                   data::partyByOib(TDM::instance()->connection(), QStringLiteral("KUPCI"), oib)) {
        m_oib->setText(kupac->value(QStringLiteral("POR_BROJ")).toString());
        m_naziv->setText(kupac->value(QStringLiteral("NAZIV_KOM")).toString());
        // The user may already have tabbed into the VK field; moving the focus again there would
        // not be needed.
        if (!m_vk->hasFocus())
            m_vk->setFocus();
    } else {
        Poruka::inform(this, QStringLiteral("Upisali ste OIB koji ne postoji u evidenciji. Otvorit ću listu "
                                            "kupaca pa izaberite ispravan"));
        m_oib->setFocus();
        izaberiKupca();
    }
    // This stays true through the picker call, because izaberiKupca restores the value it found.
    m_uProvjeri = false;
}

// Saves the flag and sets it, so focus changes caused by the picker schedule no OIB check. It
// restores the flag afterwards, so a call made from napustenOib leaves that check still marked as
// running. The picker starts from the typed OIB, and the OIB and name it returns are written back.
void TOPZEDitForma::izaberiKupca()
{
    const bool bio = m_uProvjeri;
    m_uProvjeri = true;
    const receivables::PartyChoice c =
        receivables::IzaberiKomitenta(this, QStringLiteral("KUPCI"), m_oib->text().trimmed(), false);
    m_oib->setText(c.oib);
    m_naziv->setText(c.naziv);
    m_oib->setFocus();
    m_uProvjeri = bio;
}

// All numbers are read and checked before the table is touched, so a bad field leaves the row
// unchanged. The whole-number fields must have no fraction, and amounts are stored through
// Zaokruzi. The write happens inside app::guarded, and true is returned only when post went
// through.
bool TOPZEDitForma::zapamti()
{
    const QString vk = m_vk->text().trimmed();
    if (vk != QLatin1String("1") && vk != QLatin1String("2") && vk != QLatin1String("3")) {
        Poruka::inform(this, QStringLiteral("Oznaka poreznog broja može biti samo 1, 2 ili 3."));
        m_vk->setFocus();
        return false;
    }
    struct Polje
    {
        QLineEdit* e;
        const char* stupac;
        const char* natpis;
        bool cijeli;
    };
    const Polje polja[] = {
        {m_rbr, "RBR", "R.B. računa:", true},
        {m_brDana, "BRDANA", "Broj dana kašnjenja:", true},
        {m_iznos, "IZNOS", "Iznos računa:", false},
        {m_pdv, "PDV", "Iznos PDVa:", false},
        {m_ukIznos, "UKIZNOS", "Iznos računa sa PDVom:", false},
        {m_plIznos, "PLIZNOS", "Plaćeni iznos računa:", false},
        {m_neplIznos, "NEPLIZNOS", "Neplaćeni dio računa:", false},
    };
    QVariantMap vrijednosti;
    for (const Polje& p : polja) {
        const auto v = fmt::parseNumber(p.e->text());
        // Whole-number test: 3 passes, 3.5 fails and the focus goes to that field with its text
        // selected.
        if (!v || (p.cijeli && *v != std::floor(*v))) {
            Poruka::inform(this,
                           QStringLiteral("U polje \"%1\" upišite %2.")
                               .arg(QString::fromUtf8(p.natpis),
                                    p.cijeli ? QStringLiteral("cijeli broj") : QStringLiteral("iznos")));
            p.e->setFocus();
            p.e->selectAll();
            return false;
        }
        vrijednosti[QString::fromLatin1(p.stupac)] = p.cijeli ? *v : Zaokruzi(*v);
    }
    bool ok = false;
    app::guarded(this, [&] {
        data::TableObject* t = TDM::instance()->OPZTable;
        if (m_nacin == Nacin::Nova)
            t->append();
        else
            t->edit();
        t->setValue(QStringLiteral("POR_BROJ"), m_oib->text().trimmed());
        t->setValue(QStringLiteral("VK"), vk);
        t->setValue(QStringLiteral("BROJ_DOK"), m_brojDok->text().trimmed());
        t->setValue(QStringLiteral("DAT_DOKUM"), m_datDokum->date());
        t->setValue(QStringLiteral("DAT_DOSP"), m_datDosp->date());
        for (auto it = vrijednosti.cbegin(); it != vrijednosti.cend(); ++it)
            t->setValue(it.key(), it.value());
        // If posting fails, cancel throws away the pending append or edit, so the table is not
        // left in edit state. The exception is then passed on to guarded, and ok stays false.
        try {
            t->post();
        } catch (...) {
            t->cancel();
            throw;
        }
        ok = true;
    });
    return ok;
}

// F1 opens the picker, but only from the OIB field. F9 saves from anywhere, but is ignored without
// a message while the OIB or the invoice number is empty. Enter in the last field saves without
// that emptiness test. Enter elsewhere moves on, Esc closes, and every other key gives false.
bool TOPZEDitForma::onKey(QKeyEvent* e)
{
    const bool f1 = e->key() == Qt::Key_F1 && m_oib->hasFocus();
    if (f1) {
        izaberiKupca();
        return true;
    }
    // A save that succeeds closes the dialog as accepted; one that fails keeps it open, with the
    // focus on the bad field.
    if (e->key() == Qt::Key_F9 || (app::isEnter(e) && m_neplIznos->hasFocus())) {
        if (e->key() == Qt::Key_F9 &&
            (m_oib->text().trimmed().isEmpty() || m_brojDok->text().trimmed().isEmpty()))
            return true;
        if (zapamti())
            accept();
        return true;
    }
    if (app::isEnter(e)) {
        focusNextChild(); // a Tab move, so leaving the field is checked as for Tab
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return false;
}

} // namespace tarvel::opz
