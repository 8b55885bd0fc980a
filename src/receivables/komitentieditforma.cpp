/*
 * Edits one party row of the register's table object. Each input box is made through box(), which
 * records it together with its column, so the Change load, the Enter order and the store in
 * zapamti all walk the same two parallel lists. In New mode no row exists until leaving the OIB
 * box runs acceptOib, which checks the number and appends the row only once. zapamti writes the
 * boxes and posts. The destructor and done cancel the table whenever nothing was stored.
 */
#include "receivables/komitentieditforma.h"

#include "app/errorhandler.h"
#include "app/poruka.h"
#include "core/errors.h"
#include "core/oib.h"
#include "data/tableobject.h"
#include "master/master.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvel::receivables {

TKomitentiEditForma::TKomitentiEditForma(State state, data::TableObject* table, QWidget* parent)
    : QDialog(parent), m_state(state), m_table(table)
{
    setObjectName(QStringLiteral("KomitentiEditForma"));
    m_kind = partyKindOf(m_table->tableName());
    const PartyTexts& t = partyTexts(m_kind);
    setWindowTitle(t.editTitle);

    auto* form = new QFormLayout;
    m_oib = box(QStringLiteral("oib"), 16, QStringLiteral("POR_BROJ"));
    form->addRow(QStringLiteral("OIB"), m_oib);
    m_naziv = box(QStringLiteral("naziv"), 100, QStringLiteral("NAZIV_KOM"));
    form->addRow(QStringLiteral("Naziv:"), m_naziv);
    form->addRow(QStringLiteral("Ulica i broj:"),
                 box(QStringLiteral("ulica"), 40, QStringLiteral("ULICA_KOM")));
    m_ptt = box(QStringLiteral("ptt"), 40, QStringLiteral("PTT_KOM"));
    m_pttPick = new QToolButton(this);
    m_pttPick->setObjectName(QStringLiteral("pttPick"));
    m_pttPick->setText(QStringLiteral("?"));
    m_pttPick->setFocusPolicy(Qt::NoFocus);
    auto* pttRow = new QHBoxLayout;
    pttRow->addWidget(m_ptt, 1);
    pttRow->addWidget(m_pttPick);
    form->addRow(QStringLiteral("HPBroj i mjesto:"), pttRow);
    m_ziro = box(QStringLiteral("ziro"), 21, QStringLiteral("ZIRO"));
    form->addRow(t.accountLabel, m_ziro);
    form->addRow(QStringLiteral("Telefon:"), box(QStringLiteral("telefon"), 15, QStringLiteral("TELEFON")));
    form->addRow(t.faxLabel, box(QStringLiteral("telefax"), 15, QStringLiteral("TELEFAX")));
    m_email = box(QStringLiteral("email"), 40, QStringLiteral("FNAZIV"));
    form->addRow(QStringLiteral("e-Mail"), m_email);
    // m_eRacun stays null for other kinds, and both the load and the store check it before use.
    if (m_kind == PartyKind::Customers) {
        // a business that receives e-invoices; a natural person does not
        m_eRacun = new QCheckBox(QStringLiteral("Prima e-račune"), this);
        m_eRacun->setObjectName(QStringLiteral("eRacun"));
        form->addRow(QString(), m_eRacun);
    }

    m_zapamti = new QPushButton(QStringLiteral("Zapamti - F9"), this);
    m_zapamti->setObjectName(QStringLiteral("btnZapamti"));
    m_izlaz = new QPushButton(QStringLiteral("Izlaz - Esc"), this);
    m_izlaz->setObjectName(QStringLiteral("btnIzlaz"));
    for (QPushButton* b : {m_zapamti, m_izlaz}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        // A click must not take the focus: leaving the OIB box runs its check.
        b->setFocusPolicy(Qt::NoFocus);
    }
    // The button stays disabled until the name box first receives focus (see the FocusIn case in
    // eventFilter); zapamti also checks this state, so F9 obeys it as well.
    m_zapamti->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_zapamti);
    buttons->addWidget(m_izlaz);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(m_zapamti, &QPushButton::clicked, this, &TKomitentiEditForma::zapamti);
    connect(m_izlaz, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pttPick, &QToolButton::clicked, this, &TKomitentiEditForma::pickPostalCode);
    // Forces the account number to upper case. The cursor position is restored because setText
    // moves it to the end. textEdited fires only for user edits, so the setText here does not
    // re-enter this handler.
    connect(m_ziro, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = m_ziro->cursorPosition();
            m_ziro->setText(upper);
            m_ziro->setCursorPosition(pos);
        }
    });

    // The table is put in edit mode on its current row and every box is loaded from its column; a
    // trimmed ERACUN of "D" checks the box. The OIB box is locked, and zapamti likewise skips it
    // in Change mode, so the key column is never rewritten.
    if (m_state == State::Change) {
        m_table->edit();
        for (int i = 0; i < m_boxes.size(); ++i)
            m_boxes[i]->setText(m_table->asString(m_columns[i]));
        if (m_eRacun)
            m_eRacun->setChecked(m_table->asString(QStringLiteral("ERACUN")).trimmed() == QLatin1String("D"));
        m_oib->setEnabled(false);
        m_naziv->setFocus();
    } else {
        m_oib->setFocus();
    }
}

// Repeats done's cancel for a form destroyed without going through done. m_closing is set first,
// so a focus-out from the OIB box during teardown does not start acceptOib.
TKomitentiEditForma::~TKomitentiEditForma()
{
    m_closing = true;
    if (!m_stored)
        m_table->cancel();
}

// The order of calls sets the Enter order, and each box's index in m_boxes pairs it with its
// column in m_columns.
QLineEdit* TKomitentiEditForma::box(const QString& name, int maxLength, const QString& column)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->installEventFilter(this);
    m_boxes << e;
    m_columns << column;
    return e;
}

// Every way of closing passes through here. Only an unposted edit or an appended row is cancelled,
// and m_closing stops the OIB check while the dialog hides.
void TKomitentiEditForma::done(int result)
{
    m_closing = true;
    if (!m_stored)
        m_table->cancel();
    QDialog::done(result);
}

// The check runs only for the OIB box in New mode, and not while closing or while a check is
// already running, since acceptOib moves focus itself. The listed reasons leave out popup,
// menu-bar and window-activation changes, so opening a message box or switching windows does not
// trigger it.
bool TKomitentiEditForma::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == m_naziv)
            m_zapamti->setEnabled(true);
        break;
    case QEvent::FocusOut: {
        if (watched != m_oib || m_state != State::New || m_closing || m_checking)
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason ||
            reason == Qt::ShortcutFocusReason)
            acceptOib();
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys with any modifier other than keypad are left to the line edit.
        if (key->modifiers() & ~Qt::KeypadModifier)
            break;
        // Enter in the e-mail box stores the form. Elsewhere it moves to the next enabled box in
        // m_boxes order, skipping the disabled OIB box in Change mode. TabFocusReason is used so
        // that leaving the OIB box runs its check. Returning true keeps the line edit from also
        // seeing the key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_email) {
                zapamti();
            } else {
                const int i = m_boxes.indexOf(static_cast<QLineEdit*>(watched));
                for (int j = i + 1; j < m_boxes.size(); ++j)
                    if (m_boxes[j]->isEnabled()) {
                        m_boxes[j]->setFocus(Qt::TabFocusReason);
                        break;
                    }
            }
            return true;
        }
        if (key->key() == Qt::Key_F1 && watched == m_ptt) {
            pickPostalCode();
            return true;
        }
        // F9 and Esc are routed to the dialog's own handler, so they act the same from any box.
        if (key->key() == Qt::Key_F9 || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TKomitentiEditForma::keyPressEvent(QKeyEvent* event)
{
    // F9 stores only without other modifiers. Esc rejects, and done then cancels the table. Return
    // and Enter are swallowed so QDialog never fires a default button.
    if (event->key() == Qt::Key_F9 && !(event->modifiers() & ~Qt::KeypadModifier)) {
        zapamti();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // no default button
    QDialog::keyPressEvent(event);
}

// Done's destructor clears m_checking on every return path, exceptions included, so the focus
// moves made here do not re-enter through the FocusOut filter. An invalid checksum blocks only if
// the user declines the question. The row is appended only the first time, and a later accepted
// number overwrites POR_BROJ in that same row. Lookup or append errors are shown and keep the
// focus in the box.
bool TKomitentiEditForma::acceptOib()
{
    m_checking = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_checking};

    const QString typed = m_oib->text();
    auto back = [this] {
        m_oib->setFocus(Qt::OtherFocusReason);
        return false;
    };
    if (typed.trimmed().isEmpty())
        return back();
    if (!isValidOib(typed) && !app::Poruka::ask(this, OibCheckQuestion))
        return back();
    try {
        if (oibExists(m_table->database(), m_table->tableName(), typed)) {
            app::Poruka::inform(this, DuplicateOibNotice);
            return back();
        }
        if (!m_appended) {
            m_table->append();
            m_appended = true;
        }
        m_table->setValue(QStringLiteral("POR_BROJ"), typed);
    } catch (const TarvelError& e) {
        app::handleError(e);
        return back();
    }
    m_acceptedOib = typed;
    m_naziv->setFocus(Qt::OtherFocusReason);
    return true;
}

// In New mode the checks are rerun when no row was appended yet, or when the box now holds a
// different number from m_acceptedOib. m_stored is set only after post succeeds; if post throws,
// the error is shown and the form stays open, and closing it then cancels.
void TKomitentiEditForma::zapamti()
{
    if (!m_zapamti->isEnabled())
        return;
    // A number typed again after it was taken goes through the same checks before it is stored.
    if (m_state == State::New && (!m_appended || m_oib->text() != m_acceptedOib) && !acceptOib())
        return;
    try {
        for (int i = 0; i < m_boxes.size(); ++i)
            if (m_boxes[i] != m_oib || m_state == State::New)
                m_table->setValue(m_columns[i], m_boxes[i]->text());
        if (m_eRacun)
            m_table->setValue(QStringLiteral("ERACUN"),
                              m_eRacun->isChecked() ? QStringLiteral("D") : QString());
        m_table->post();
    } catch (const TarvelError& e) {
        app::handleError(e);
        return;
    }
    m_stored = true;
    accept();
}

// An error from the picker is shown and the box is left unchanged, as it is when nothing is
// picked. The window is then reactivated and focus put back on the postal box, because the picker
// is a separate window.
void TKomitentiEditForma::pickPostalCode()
{
    std::optional<QString> picked;
    try {
        picked = master::izaberiPostu(this);
    } catch (const TarvelError& e) {
        app::handleError(e);
        return;
    }
    if (picked)
        m_ptt->setText(*picked);
    activateWindow();
    m_ptt->setFocus(Qt::OtherFocusReason);
}

} // namespace tarvel::receivables
