/*
 * A dialog that edits one price-list row, new or existing, through line edits whose object names
 * are the table's column names. The constructor puts the table into append or edit state and fills
 * the fields. Each field is written back to the row when it loses focus (upisi), and entering the
 * gross-price field recomputes it from price and rate. zapamti writes every field, checks the KPD
 * code and posts; any other close cancels the pending edit in done. F9, Esc, the arrows and Enter
 * are handled by onKey through a KeyRouter.
 */
#include "master/cjenikeditforma.h"

#include "app/grid.h"
#include "app/guarded.h"
#include "app/keys.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/format.h"
#include "data/tableobject.h"
#include "eracun/kpd.h"
#include "master/cjenik.h"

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

namespace tarvel::master {

namespace {

const QString amountMask = QStringLiteral("###,###,##0.00");

// Only these three columns are parsed as numbers in upisi; every other field is stored as its
// text.
bool isNumberField(const QString& column)
{
    return column == QLatin1String("CIJENA") || column == QLatin1String("STOPA") ||
           column == QLatin1String("CIJENA_SA");
}

} // namespace

TCjenikEditForma::TCjenikEditForma(QWidget* owner, data::TableObject& cjenik, bool novi)
    : QDialog(owner), m_table(cjenik), m_novi(novi)
{
    setWindowTitle(novi ? QStringLiteral("Unos novog podatka") : QStringLiteral("Izmjena podataka"));
    auto* grid = new QGridLayout;
    int row = 0;
    auto field = [&](const QString& label, const QString& column, int maxLength, const QString& unit = {}) {
        auto* e = new QLineEdit(this);
        // The object name is the column name. show and upisi find the column through it, so a
        // field and its column must keep the same name.
        e->setObjectName(column);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(e, row, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, this), row, 2);
        ++row;
        return e;
    };
    m_id = field(QStringLiteral("ID:"), QStringLiteral("ID"), 0);
    m_id->setReadOnly(true);
    // ID is shown but never written, because upisi skips read-only fields.
    m_id->setFocusPolicy(Qt::NoFocus);
    m_naziv = field(QStringLiteral("Opis"), QStringLiteral("NAZIV"), 100);
    m_jmj = field(QStringLiteral("JMJ"), QStringLiteral("JMJ"), 4);
    m_cijena =
        field(QStringLiteral("Cijena bez PDV-a"), QStringLiteral("CIJENA"), 20, currency::labelToday());
    m_stopa = field(QStringLiteral("Stopa PDV-a %"), QStringLiteral("STOPA"), 10);
    m_cijenaSa =
        field(QStringLiteral("Cijena sa PDV-om"), QStringLiteral("CIJENA_SA"), 20, currency::labelToday());
    for (QLineEdit* e : {m_cijena, m_stopa, m_cijenaSa})
        e->setAlignment(Qt::AlignRight);
    // What an e-invoice line needs: the product classification, and for a 0 % rate its VAT category
    // and the exemption reason.
    m_kpd = field(QStringLiteral("KPD šifra"), QStringLiteral("KPD"), 12);
    m_kpd->setToolTip(QStringLiteral("Klasifikacija proizvoda po djelatnostima (KPD 2025), npr. 62.10.11"));
    m_pdvKat = field(QStringLiteral("Kategorija PDV-a (0 %)"), QStringLiteral("PDV_KAT"), 2);
    // Accepts only an empty field or one of the listed categories, in either letter case; the
    // textEdited handler below turns it to upper case.
    m_pdvKat->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(E|AE|K|O|Z)?"), QRegularExpression::CaseInsensitiveOption),
        m_pdvKat));
    m_pdvKat->setToolTip(
        QStringLiteral("Za stopu 0 %: E oslobođeno, AE prijenos porezne obveze, K isporuka u "
                       "EU, O izvan sustava PDV-a"));
    connect(m_pdvKat, &QLineEdit::textEdited, m_pdvKat, [this](const QString& t) {
        const int pos = m_pdvKat->cursorPosition();
        m_pdvKat->setText(t.toUpper());
        m_pdvKat->setCursorPosition(pos);
        m_pdvKat->setModified(true); // setText forgets that the user typed it
    });
    m_pdvRazlog = field(QStringLiteral("Razlog oslobođenja"), QStringLiteral("PDV_RAZLOG"), 100);

    m_zapamti = new QPushButton(QStringLiteral("Zapamti - F9"), this);
    m_izlaz = new QPushButton(QStringLiteral("Izlaz - Esc"), this);
    for (QPushButton* b : {m_zapamti, m_izlaz}) {
        // No auto-default, so Enter in a field never presses a button on its own; onKey decides
        // what Enter does.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_zapamti);
    buttons->addStretch();
    buttons->addWidget(m_izlaz);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(buttons);
    connect(m_zapamti, &QPushButton::clicked, this, &TCjenikEditForma::zapamti);
    connect(m_izlaz, &QPushButton::clicked, this, &TCjenikEditForma::izlaz);

    if (novi) {
        // A new row is appended after moving to the last one; izlaz returns to the last row after
        // cancelling.
        m_table.last();
        m_table.append();
    } else {
        m_table.edit();
    }
    auto show = [this](QLineEdit* e, const QString& mask = {}) {
        const QVariant v = m_table.value(e->objectName());
        // Null numbers and unmasked fields show the table's text; masked numbers show with
        // grouping and two decimals.
        e->setText(mask.isEmpty() || v.isNull() ? m_table.asString(e->objectName())
                                                : fmt::number(v.toDouble(), mask));
    };
    show(m_id);
    show(m_naziv);
    show(m_jmj);
    show(m_cijena, amountMask);
    show(m_stopa);
    show(m_cijenaSa, amountMask);
    show(m_kpd);
    show(m_pdvKat);
    show(m_pdvRazlog);

    // ID gets no filter, so it is never written back.
    for (QLineEdit* e : {m_naziv, m_jmj, m_cijena, m_stopa, m_cijenaSa, m_kpd, m_pdvKat, m_pdvRazlog})
        e->installEventFilter(this);
    new app::KeyRouter(this, [this](QObject* t, QKeyEvent* e) { return onKey(t, e); });
    m_naziv->setFocus();
}

QLineEdit* TCjenikEditForma::polje(const QString& column) const
{
    return findChild<QLineEdit*>(column);
}

void TCjenikEditForma::upisi(QLineEdit* e)
{
    const QString column = e->objectName();
    // Untouched fields are not written, so the values loaded in the constructor stay as stored and
    // are not reparsed from their formatted text.
    if (e->isReadOnly() || !e->isModified())
        return;
    if (isNumberField(column)) {
        const QString t = e->text().trimmed();
        if (t.isEmpty()) {
            // An emptied number field stores null rather than zero.
            m_table.setValue(column, QVariant());
        } else {
            const auto n = fmt::parseNumber(t);
            // On a bad number the modified flag stays set, so the next focus-out or zapamti tries
            // the field again.
            if (!n)
                throw TarvelError(ErrorKind::InvalidNumber,
                                  QStringLiteral("'%1' is not a valid floating point value").arg(t));
            m_table.setValue(column, *n);
        }
    } else {
        m_table.setValue(column, e->text());
    }
    e->setModified(false);
}

void TCjenikEditForma::izracunajCijenuSa()
{
    // Writes the pending price and rate first, so the gross price is computed from what the fields
    // show, not from the values stored earlier.
    upisi(m_cijena);
    upisi(m_stopa);
    const double v =
        cijenaSaPdv(m_table.asDouble(QStringLiteral("CIJENA")), m_table.asDouble(QStringLiteral("STOPA")));
    m_table.setValue(QStringLiteral("CIJENA_SA"), v);
    m_cijenaSa->setText(fmt::number(v, amountMask));
    // With the flag cleared, upisi does not write this field back on focus-out; the row already
    // holds v.
    m_cijenaSa->setModified(false);
}

bool TCjenikEditForma::eventFilter(QObject* watched, QEvent* event)
{
    auto* e = qobject_cast<QLineEdit*>(watched);
    // Focus-out is ignored while the dialog is hidden, and while focus is being sent back to a
    // field with a bad value.
    if (e && event->type() == QEvent::FocusOut && isVisible() && !m_neispravno) {
        bool upisano = false;
        // upisano stays false when upisi throws inside app::guarded.
        app::guarded(this, [&] {
            upisi(e);
            upisano = true;
        });
        if (!upisano) {
            // The next typing belongs into the field that holds the bad value, not into the next one.
            m_neispravno = e;
            // Deferred to the event loop, so the refocus happens after Qt has finished moving
            // focus to the next field.
            QTimer::singleShot(0, this, [this, e] {
                e->setFocus(Qt::OtherFocusReason);
                e->selectAll();
                m_neispravno = nullptr;
            });
        }
    } else if (e == m_cijenaSa && event->type() == QEvent::FocusIn && !m_neispravno &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        app::guarded(this, [this] { izracunajCijenuSa(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TCjenikEditForma::zapamti()
{
    app::guarded(this, [this] {
        // Every field is written, including the one that still has focus when F9 is pressed.
        for (QLineEdit* e : {m_naziv, m_jmj, m_cijena, m_stopa, m_cijenaSa, m_kpd, m_pdvKat, m_pdvRazlog})
            upisi(e);
        if (const QString poruka = provjeraKpd(m_kpd->text()); !poruka.isEmpty()) {
            m_kpd->setFocus(Qt::OtherFocusReason);
            m_kpd->selectAll();
            throw TarvelError(ErrorKind::Other, poruka);
        }
        // KPD is stored in kpdOblik's form after upisi stored the raw text.
        m_table.setValue(QStringLiteral("KPD"), eracun::kpdOblik(m_kpd->text()));
        // post runs only when every field was written and the KPD check passed; a throw above ends
        // in app::guarded without accepting.
        m_table.post();
        accept();
    });
}

void TCjenikEditForma::izlaz()
{
    // Cancels the append or edit; for a new row the table then goes back to its last row.
    m_table.cancel();
    if (m_novi)
        m_table.last();
    reject();
}

void TCjenikEditForma::done(int r)
{
    // done runs on every close, including accept after a post, so an edit left open by closing the
    // window is cancelled too.
    m_table.cancel();
    QDialog::done(r);
}

bool TCjenikEditForma::onKey(QObject* target, QKeyEvent* e)
{
    // Combinations with Ctrl or Alt are left to other handlers.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_F9:
        zapamti();
        return true;
    case Qt::Key_Escape:
        izlaz();
        return true;
    case Qt::Key_Up:
        focusPreviousChild();
        return true;
    case Qt::Key_Down:
        focusNextChild();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the gross price, the last numeric field, saves the row without visiting the
        // e-invoice fields. On a button it clicks the button, and anywhere else it moves to the
        // next field.
        if (target == m_cijenaSa) {
            zapamti();
        } else if (auto* b = qobject_cast<QPushButton*>(target)) {
            b->click();
        } else {
            focusNextChild();
        }
        return true;
    default:
        return false;
    }
}

} // namespace tarvel::master
