/*
 * Builds and runs the modal window in which one invoice is entered, copied or viewed, in two
 * variants: the companion window of TFormaRacunaUnos, with base, rate, VAT and gross per line, and
 * the customer window of TFormaRacunaUnosKup, which adds unit, price, quantity, e-invoice fields
 * and a due date. The shared constructor lays out the widgets, and each public constructor then
 * calls prepare, which picks the entry mode from the marks and the current FiskalTable row and
 * fills the fields through showNew or showStored. Every watched field passes through eventFilter,
 * which turns focus moves into fieldEntered and fieldLeft and turns keys into store, reject, a
 * step to the next field or a chooser. The m_quiet counter and the m_prepared flag keep the
 * recompute handlers from reacting to values the code writes itself. store collects the fields
 * into an InvoiceEntry for InvoiceStore, and done releases the idle watcher and saves the window
 * placement once.
 */
#include "invoicing/formaracunaunos.h"

#include "app/errorhandler.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "core/currency.h"
#include "core/format.h"
#include "data/tdm.h"
#include "invoicing/entryservices.h"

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
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace tarvel::invoicing {

using data::TableObject;

namespace {

// Display pattern for a single line field after setAmount, while TotalMask adds group separators
// for the larger grand total.
const QString FieldMask = QStringLiteral("0.00");
const QString TotalMask = QStringLiteral("###,###,###,##0.00");
const QString OibMissing = QStringLiteral("Upisali ste OIB koji ne postoji");
const QString LateInvalid = QStringLiteral("Neispravan unos. Izaberite Da ili Ne.");

QRegularExpressionValidator* amountValidator(QObject* parent)
{
    // Accepts an optional minus, up to 12 whole digits and at most two decimals after a comma or a
    // dot. An empty text and a lone "-" are valid intermediate input, and amountOf reads both as
    // 0.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,12}([,.]\\d{0,2})?")),
                                           parent);
}

QRegularExpressionValidator* rateValidator(QObject* parent)
{
    // Rates take no sign and at most two whole digits, so the highest accepted rate is 99.99.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}([,.]\\d{0,2})?")),
                                           parent);
}

// The largest amount an invoice line holds in practice; its leading digits must stay in sight.
const QString WidestAmount = QStringLiteral("-99.999.999,99");

// The caller passes the validator, which is created with the dialog as its parent, so it lives as
// long as the window.
QLineEdit* amountField(QWidget* parent, const QString& name, QValidator* validator)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    e->setValidator(validator);
    // the text plus the frame and the line edit's own margins
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(WidestAmount) + 16);
    return e;
}

// Leaving or entering a field: a focus move inside the window, not a dialog opening over it.
bool isFieldMove(const QFocusEvent* e)
{
    // The reasons excluded here are those a message box or a calendar or combo popup produces, so
    // opening one of them does not run fieldLeft or fieldEntered, and the deferred messages of
    // leaveOib and leaveLateDelivery cannot trigger themselves again.
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

QToolButton* chooseButton(QWidget* parent, const QString& name, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("?"));
    b->setToolTip(hint);
    // Without focus, Tab never stops on a choose button; it is reached by the mouse, or through F1
    // in the field beside it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// ---- construction -------------------------------------------------------------------------------

TFormaRacunaUnos::TFormaRacunaUnos(EntryMarks& marks, QWidget* parent)
    : TFormaRacunaUnos(marks, EntryVariant::Companion, parent)
{
    // prepare is kept out of the three-argument constructor, so each public constructor calls it
    // exactly once, after all of its own widgets exist.
    prepare();
}

TFormaRacunaUnos::TFormaRacunaUnos(EntryMarks& marks, EntryVariant variant, QWidget* parent)
    : QDialog(parent), m_marks(marks), m_variant(variant), m_dm(data::TDM::instance()),
      m_party(variant == EntryVariant::Customer ? m_dm->KupciTable : m_dm->KomitentiTable)
{
    const bool customer = variant == EntryVariant::Customer;
    setObjectName(customer ? QStringLiteral("FormaRacunaUnosKup") : QStringLiteral("FormaRacunaUnos"));
    setWindowTitle(QStringLiteral("Unos računa"));
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    m_head = new QGridLayout;
    outer->addLayout(m_head);

    m_oib = new QLineEdit(this);
    m_oib->setObjectName(QStringLiteral("oib"));
    // The customer mask allows 16 digits and the companion mask 11, but takePartyOfOib and
    // leaveOib act only on an 11-character OIB in either variant.
    m_oib->setInputMask(customer ? QStringLiteral("0000000000000000; ") : QStringLiteral("00000000000; "));
    m_oibChoose = chooseButton(this, QStringLiteral("oibChoose"),
                               customer ? QStringLiteral("Otvori adresar kupaca") : QString());
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("naziv"));
    m_name->setReadOnly(true);
    m_name->setFocusPolicy(Qt::NoFocus);
    m_registerName = new QLabel(this);
    m_registerName->setObjectName(QStringLiteral("nazivKom"));
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("datum"));
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date->setCalendarPopup(true);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("brRac"));
    if (customer) {
        m_number->setMaxLength(20); // BR_RAC holds 20 characters
    } else {
        // In the companion variant the number is composed by composeInvoiceNumber and is never
        // typed, so the field also leaves the tab order built in prepare.
        m_number->setReadOnly(true);
        m_number->setFocusPolicy(Qt::NoFocus);
    }
    m_payment = new QComboBox(this);
    m_payment->setObjectName(QStringLiteral("nacPlac"));
    m_payment->setEditable(true);
    // NoInsert lets the user type a payment method that is not in the list without adding it to
    // the list; the typed text is what collect stores.
    m_payment->setInsertPolicy(QComboBox::NoInsert);
    m_payment->addItems(paymentMethodTexts());
    m_payment->lineEdit()->setMaxLength(30);
    m_payment->setMinimumWidth(260);

    auto* oibRow = new QHBoxLayout;
    oibRow->addWidget(m_oib);
    oibRow->addWidget(m_oibChoose);
    m_head->addWidget(
        new QLabel(customer ? QStringLiteral("OIB kupca") : QStringLiteral("OIB operatera"), this), 0, 0);
    m_head->addLayout(oibRow, 0, 1);
    m_head->addWidget(new QLabel(QStringLiteral("Opis"), this), 0, 2);
    m_head->addWidget(m_name, 0, 3, 1, 3);
    m_head->addWidget(m_registerName, 1, 1, 1, 3);
    m_head->addWidget(new QLabel(QStringLiteral("Datum računa"), this), 2, 0);
    m_head->addWidget(m_date, 2, 1);
    m_head->addWidget(new QLabel(QStringLiteral("Broj računa"), this), 2, 2);
    m_head->addWidget(m_number, 2, 3);
    m_head->addWidget(new QLabel(QStringLiteral("Način plaćanja"), this), 3, 0);
    m_head->addWidget(m_payment, 3, 1);

    m_grid = new QGridLayout;
    outer->addLayout(m_grid);
    // The titles must follow the same column order as the widgets added per line below, since both
    // are placed by a running column index c.
    QStringList titles{QString(), QStringLiteral("Opis usluge / stavke računa")};
    if (customer)
        titles << QStringLiteral("JMJ") << QStringLiteral("Cijena") << QStringLiteral("Količina");
    titles << QStringLiteral("Osnovica")
           << (customer ? QStringLiteral("PDV %") : QStringLiteral("Stopa PDV-a")) << QStringLiteral("PDV")
           << QStringLiteral("Iznos ");
    if (customer)
        titles << QString() << QStringLiteral("KPD") << QStringLiteral("Kat.")
               << QStringLiteral("Razlog oslobođenja");
    for (int c = 0; c < titles.size(); ++c)
        m_grid->addWidget(new QLabel(titles[c], this), 0, c);
    // Grid row 0 holds the titles, so line n occupies row n and m_lines[n - 1].
    for (int n = 1; n <= LineCount; ++n) {
        LineFields& l = m_lines[n - 1];
        const QString s = QString::number(n);
        int c = 0;
        m_grid->addWidget(new QLabel(s + QLatin1Char('.'), this), n, c++);
        l.description = new QLineEdit(this);
        l.description->setObjectName(QStringLiteral("opis") + s);
        l.description->setMaxLength(100);
        l.description->setMinimumWidth(260);
        m_grid->addWidget(l.description, n, c++);
        if (customer) {
            l.unit = new QLineEdit(this);
            l.unit->setObjectName(QStringLiteral("jmj") + s);
            l.unit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\w]{0,4}")), l.unit));
            l.unit->setMaxLength(4);
            l.unit->setMinimumWidth(56);
            l.unit->setMaximumWidth(64);
            m_grid->addWidget(l.unit, n, c++);
            l.price = amountField(this, QStringLiteral("cijena") + s, amountValidator(this));
            m_grid->addWidget(l.price, n, c++);
            l.quantity = amountField(this, QStringLiteral("kolicina") + s, amountValidator(this));
            m_grid->addWidget(l.quantity, n, c++);
        }
        l.base = amountField(this, QStringLiteral("osnovica") + s, amountValidator(this));
        m_grid->addWidget(l.base, n, c++);
        l.rate = amountField(this, QStringLiteral("stopa") + s, rateValidator(this));
        l.rate->setMinimumWidth(50);
        m_grid->addWidget(l.rate, n, c++);
        l.vat = amountField(this, QStringLiteral("pdv") + s, amountValidator(this));
        m_grid->addWidget(l.vat, n, c++);
        l.gross = amountField(this, QStringLiteral("iznos") + s, amountValidator(this));
        m_grid->addWidget(l.gross, n, c++);
        if (customer) {
            l.choose = chooseButton(this, QStringLiteral("cjenik") + s, QStringLiteral("Otvori cjenik"));
            m_grid->addWidget(l.choose, n, c++);
            l.kpd = new QLineEdit(this);
            l.kpd->setObjectName(QStringLiteral("kpd") + s);
            l.kpd->setMaxLength(12);
            l.kpd->setToolTip(QStringLiteral("KPD šifra stavke (za e-račun), npr. 62.10.11"));
            l.kpd->setMinimumWidth(l.kpd->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00")) + 16);
            l.kpd->setMaximumWidth(l.kpd->minimumWidth() + 12);
            m_grid->addWidget(l.kpd, n, c++);
            l.vatCategory = new QLineEdit(this);
            l.vatCategory->setObjectName(QStringLiteral("kat") + s);
            l.vatCategory->setMaxLength(2);
            l.vatCategory->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(E|AE|K|O|Z)?"),
                                                                   QRegularExpression::CaseInsensitiveOption),
                                                l.vatCategory));
            l.vatCategory->setToolTip(QStringLiteral("Kategorija PDV-a stavke sa stopom 0 %: E oslobođeno, "
                                                     "AE prijenos porezne obveze, K isporuka u EU, O izvan "
                                                     "sustava PDV-a"));
            l.vatCategory->setMaximumWidth(
                l.vatCategory->fontMetrics().horizontalAdvance(QStringLiteral("AEW")) + 16);
            m_grid->addWidget(l.vatCategory, n, c++);
            l.reason = new QLineEdit(this);
            l.reason->setObjectName(QStringLiteral("razlog") + s);
            l.reason->setMaxLength(100);
            l.reason->setMinimumWidth(160);
            m_grid->addWidget(l.reason, n, c++);
            // The category validator is case-insensitive, so lowercase input is accepted and then
            // raised to uppercase here. textEdited fires only on user edits and not on setText, so
            // this handler does not call itself.
            connect(l.vatCategory, &QLineEdit::textEdited, l.vatCategory,
                    [e = l.vatCategory](const QString& t) { e->setText(t.toUpper()); });
        }
    }

    auto* foot = new QGridLayout;
    outer->addLayout(foot);
    m_total = new QLabel(QStringLiteral("0,00"), this);
    m_total->setObjectName(QStringLiteral("ukupno"));
    QFont big = m_total->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() * 2);
    m_total->setFont(big);
    auto* totalCaption = new QLabel(this);
    totalCaption->setObjectName(QStringLiteral("ukupnoNaslov"));
    totalCaption->setFont(big);
    // The caption's currency label is taken from the invoice date and refreshed on every date
    // change, so a changed date can change the currency shown.
    auto showCurrency = [totalCaption](const QDate& d) {
        totalCaption->setText(QStringLiteral("UKUPNO ") + currency::label(d) + QStringLiteral(": "));
    };
    showCurrency(m_date->date());
    connect(m_date, &QDateEdit::dateChanged, this, showCurrency);
    m_paragon = new QLineEdit(this);
    m_paragon->setObjectName(QStringLiteral("paragon"));
    m_paragon->setMaxLength(10); // PARAGON holds 10 characters
    m_late = new QComboBox(this);
    m_late->setObjectName(QStringLiteral("nakDost"));
    m_late->setEditable(true);
    m_late->setInsertPolicy(QComboBox::NoInsert);
    // Only these two texts pass isLateDeliveryText; the field stays editable, so other input is
    // caught by leaveLateDelivery and store.
    m_late->addItems({QString::fromLatin1(LateDeliveryYes), QString::fromLatin1(LateDeliveryNo)});
    m_late->lineEdit()->setMaxLength(10);
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("vrijeme"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The total keeps the room of the largest amount, so the fields beside it never narrow as it grows.
    m_total->setMinimumWidth(QFontMetrics(big).horizontalAdvance(WidestAmount) + 8);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch sits on the caption column, pushing the caption and the total to the right edge.
    foot->setColumnStretch(2, 1);
    foot->addWidget(new QLabel(QStringLiteral("Broj ručnog paragon računa"), this), 0, 0);
    foot->addWidget(m_paragon, 0, 1);
    foot->addWidget(totalCaption, 0, 2, Qt::AlignRight);
    foot->addWidget(m_total, 0, 3, Qt::AlignRight);
    foot->addWidget(new QLabel(QStringLiteral("Naknadna dostava u PU"), this), 1, 0);
    foot->addWidget(m_late, 1, 1);
    foot->addWidget(new QLabel(QStringLiteral("Vrijeme računa"), this), 2, 0);
    foot->addWidget(m_time, 2, 1);

    auto* buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    m_save = new QPushButton(QStringLiteral("Zapamti - F9"), this);
    m_save->setObjectName(QStringLiteral("zapamti"));
    m_save->setToolTip(QStringLiteral("Zapamti sve nove podatke na ovoj kartici"));
    m_exit = new QPushButton(QStringLiteral("Izlaz - Esc"), this);
    m_exit->setObjectName(QStringLiteral("izlaz"));
    m_exit->setToolTip(QStringLiteral("Prestanak unošenja/promjene komitenta"));
    for (QPushButton* b : {m_save, m_exit}) {
        // Without a default button, Enter in a field is never taken as a click on Zapamti;
        // eventFilter decides what Enter does.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_exit);

    connect(m_save, &QPushButton::clicked, this, &TFormaRacunaUnos::store);
    connect(m_exit, &QPushButton::clicked, this, &TFormaRacunaUnos::reject);
    connect(m_oibChoose, &QToolButton::clicked, this, &TFormaRacunaUnos::chooseParty);

    // The order of the watch calls is the order of m_watched, which prepare turns into the tab
    // order.
    for (QWidget* w : {static_cast<QWidget*>(m_oib), static_cast<QWidget*>(m_date),
                       static_cast<QWidget*>(m_number), static_cast<QWidget*>(m_payment)})
        watch(w);
    for (LineFields& l : m_lines)
        for (QWidget* w : {l.description, l.unit, l.price, l.quantity, l.base, l.rate, l.vat, l.gross})
            if (w)
                watch(w);
    for (QWidget* w :
         {static_cast<QWidget*>(m_paragon), static_cast<QWidget*>(m_late), static_cast<QWidget*>(m_time)})
        watch(w);

    // Companion mode recomputes on every change of these fields; the customer window has its own
    // triggers (mostly on leaving a field) and connects the change signals it needs itself.
    auto recompute = [this] {
        // In the customer window this handler never runs because of the variant check, and the
        // handlers connected in the TFormaRacunaUnosKup constructor take its place.
        if (!m_quiet && m_prepared && m_variant == EntryVariant::Companion)
            recomputeAll();
    };
    // Typing in the base, rate or VAT field of a line recomputes VAT, gross and the total for
    // every line.
    for (LineFields& l : m_lines)
        for (QLineEdit* e : {l.base, l.rate, l.vat})
            connect(e, &QLineEdit::textChanged, this, recompute);
    connect(m_date, &QDateEdit::dateChanged, this, recompute);
    connect(m_oib, &QLineEdit::textChanged, this, recompute);
    connect(m_payment, &QComboBox::editTextChanged, this, recompute);
    connect(m_late, &QComboBox::editTextChanged, this, recompute);
    connect(m_paragon, &QLineEdit::textChanged, this, recompute);
}

TFormaRacunaUnos::~TFormaRacunaUnos()
{
    // done sets m_closed, so this runs only when the window was prepared and then deleted without
    // passing through done; otherwise the idle watcher would stay switched off.
    if (!m_closed && m_prepared) {
        // Released without being closed (the caller deleted it): the same end as any way out.
        EntryServices::current().idleWatcher(true);
    }
}

// Every field registered here gets its focus and key events through eventFilter, takes part in the
// tab order and is disabled in view mode.
void TFormaRacunaUnos::watch(QWidget* field)
{
    field->installEventFilter(this);
    m_watched << field;
}

void TFormaRacunaUnos::prepare()
{
    // Switched off for as long as the window is open; done or the destructor turns it back on.
    EntryServices::current().idleWatcher(false);
    const OpciPodaci company = data::procitajOpci(*m_dm);

    TableObject* fiskal = m_dm->FiskalTable;
    const bool hasRow = fiskal->active() && fiskal->recNo() >= 0;
    // A row counts as fiscalized only when the FiskalTable is open, positioned on a record, and
    // its JIR value passes isFiscalized; entryMode combines that with the marks to pick New, Copy,
    // View or another mode.
    const bool fiscalized = hasRow && isFiscalized(fiskal->asString(QStringLiteral("JIR")));
    m_mode = entryMode(m_marks, fiscalized);

    // Raised while the fields are filled, so the change signals of the values written below do not
    // start a recomputation.
    ++m_quiet;
    // Today's date and the current time are set first and kept unless showStored finds valid
    // stored values.
    m_date->setDate(Clock::today());
    m_time->setTime(Clock::now().time());
    m_late->setCurrentText(QString::fromLatin1(LateDeliveryNo));
    if (m_mode == EntryMode::New) {
        showNew(company);
    } else {
        // Without a current row an empty map reaches entryFromColumns, so every field is filled
        // from an empty entry.
        const QVariantMap row = hasRow ? rowValues(*fiskal) : QVariantMap();
        InvoiceEntry entry = entryFromColumns(row, m_variant);
        // A copy keeps the stored lines but gets a freshly composed number, so it is not stored
        // under the number of its source.
        if (m_mode == EntryMode::Copy)
            entry.brRac = composeInvoiceNumber(company);
        showStored(row, entry);
    }
    --m_quiet;
    // Runs after the fields are filled, so a viewed invoice shows its values with every watched
    // field disabled.
    if (m_mode == EntryMode::View)
        disableForView();

    // Tab order as the fields stand in the window.
    QList<QWidget*> order;
    // Fields without focus, such as the read-only number of the companion variant, are left out,
    // so Tab never lands on them.
    for (QWidget* w : m_watched)
        if (w->focusPolicy() != Qt::NoFocus)
            order << w;
    // Each field is chained to the next; the last field gets no link back to the first here.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // In view mode every field is disabled, so no field takes the focus.
    if (!order.isEmpty() && m_mode != EntryMode::View)
        order.first()->setFocus();

    app::WindowPlacement::restore(this);
    // Set last: until now eventFilter and the recompute handlers ignore the events raised while
    // the window is being filled.
    m_prepared = true;
}

void TFormaRacunaUnos::showNew(const OpciPodaci& opci)
{
    // The companion variant starts every line at rate 0; the customer variant chooses 0 or 25 in
    // its own showNew.
    setDefaultRates(0);
    m_number->setText(composeInvoiceNumber(opci));
    m_payment->setCurrentText(QString::fromUtf8(DefaultPaymentMethod));
    // The OIB is filled from opci.oibOp, and locateParty shows the matching name from the register
    // beside it.
    m_oib->setText(opci.oibOp);
    locateParty(m_oib->text().trimmed());
    for (LineFields& l : m_lines)
        for (QLineEdit* e : {l.base, l.vat, l.gross})
            setAmount(e, 0);
}

void TFormaRacunaUnos::showStored(const QVariantMap& row, const InvoiceEntry& entry)
{
    m_name->setText(entry.name);
    m_oib->setText(entry.oib);
    locateParty(entry.oib.trimmed());
    // An invalid stored date or time leaves the values set in prepare, today and now.
    if (entry.date.isValid())
        m_date->setDate(entry.date);
    if (entry.time.isValid())
        m_time->setTime(entry.time);
    m_payment->setCurrentText(entry.nacPlac);
    m_paragon->setText(entry.paragon);
    m_late->setCurrentText(entry.nakDost);
    m_number->setText(entry.brRac);
    for (int n = 0; n < LineCount; ++n) {
        const InvoiceLine& line = entry.lines[n];
        m_lines[n].description->setText(line.description);
        setAmount(m_lines[n].base, line.base);
        setAmount(m_lines[n].rate, line.rate);
        setAmount(m_lines[n].vat, line.vat);
        setAmount(m_lines[n].gross, line.gross);
    }
    // The total is the stored UKIZNOS value, not a sum of the lines shown; a null column shows 0.
    const QVariant total = row.value(QStringLiteral("UKIZNOS"));
    m_total->setText(fmt::number(total.isNull() ? 0.0 : total.toDouble(), TotalMask));
}

void TFormaRacunaUnos::disableForView()
{
    m_save->setEnabled(false);
    m_oibChoose->setEnabled(false);
    // The choose button and Zapamti are not in m_watched, so they are disabled separately above.
    for (QWidget* w : m_watched)
        w->setEnabled(false);
}

// ---- field values -------------------------------------------------------------------------------

double TFormaRacunaUnos::amountOf(const QLineEdit* field)
{
    // Text that does not parse, including an empty field or a lone "-", counts as 0, and every
    // amount is rounded to cents before any comparison or computation.
    return roundToCents(fmt::parseNumber(field->text().trimmed()).value_or(0.0));
}

void TFormaRacunaUnos::setAmount(QLineEdit* field, double value)
{
    // The counter is raised and lowered instead of being set, so a write inside an already quiet
    // block, such as recomputeAll, does not end that block early.
    ++m_quiet;
    field->setText(fmt::number(roundToCents(value), FieldMask));
    --m_quiet;
}

void TFormaRacunaUnos::setDefaultRates(double rate)
{
    for (LineFields& l : m_lines)
        setAmount(l.rate, rate);
}

InvoiceLines TFormaRacunaUnos::linesShown() const
{
    InvoiceLines lines;
    for (int n = 0; n < LineCount; ++n) {
        const LineFields& f = m_lines[n];
        InvoiceLine& l = lines[n];
        l.description = f.description->text();
        l.base = amountOf(f.base);
        l.rate = amountOf(f.rate);
        l.vat = amountOf(f.vat);
        l.gross = amountOf(f.gross);
        // The quantity field exists only in the customer variant, which creates unit, price, KPD,
        // category and reason along with it, so all of them are read together here.
        if (f.quantity) {
            l.unit = f.unit->text();
            l.price = amountOf(f.price);
            l.quantity = amountOf(f.quantity);
            l.kpd = f.kpd->text().trimmed();
            // Stored in uppercase even when the field was filled by setText, which does not pass
            // through the uppercase handler.
            l.vatCategory = f.vatCategory->text().trimmed().toUpper();
            l.exemptionReason = f.reason->text().trimmed();
        }
    }
    return lines;
}

void TFormaRacunaUnos::writeLine(int n, const LineAmounts& a)
{
    setAmount(m_lines[n].base, a.base);
    setAmount(m_lines[n].vat, a.vat);
    setAmount(m_lines[n].gross, a.gross);
}

void TFormaRacunaUnos::showTotal()
{
    // The grand total is recomputed from the line values as they stand in the fields, via
    // shownTotalText.
    m_total->setText(shownTotalText(linesShown()));
}

void TFormaRacunaUnos::recomputeAll()
{
    ++m_quiet;
    for (int n = 0; n < LineCount; ++n) {
        // Each line is computed only from its own base and rate, so a VAT or gross typed by hand
        // is replaced on the next recomputation.
        const LineAmounts a = computeLine(amountOf(m_lines[n].base), amountOf(m_lines[n].rate));
        // The base is not rewritten: the user may be typing in it.
        setAmount(m_lines[n].vat, a.vat);
        setAmount(m_lines[n].gross, a.gross);
    }
    showTotal();
    --m_quiet;
}

// The column is a pointer to a LineFields member, so one search serves every column. Returns the
// zero-based line, or -1 when the field is in no line of that column; the null check keeps a null
// field from matching the columns that stay null in the companion variant.
int TFormaRacunaUnos::lineOf(QWidget* field, QLineEdit* LineFields::*column) const
{
    for (int n = 0; n < LineCount; ++n)
        if (field && m_lines[n].*column == field)
            return n;
    return -1;
}

// ---- field rules --------------------------------------------------------------------------------

void TFormaRacunaUnos::fieldEntered(QWidget* field)
{
    // Entering the VAT field fills it from the line's base and rate, and entering the gross field
    // fills it from the base and VAT, so both show a computed value before the user edits them.
    if (const int n = lineOf(field, &LineFields::vat); n >= 0)
        setAmount(m_lines[n].vat, lineVat(amountOf(m_lines[n].base), amountOf(m_lines[n].rate)));
    else if (const int g = lineOf(field, &LineFields::gross); g >= 0)
        setAmount(m_lines[g].gross, lineGross(amountOf(m_lines[g].base), amountOf(m_lines[g].vat)));
}

void TFormaRacunaUnos::fieldLeft(QWidget* field)
{
    if (field == m_oib) {
        leaveOib();
    } else if (field == m_date) {
        leaveDate();
    } else if (field == m_late) {
        leaveLateDelivery();
    } else if (const int n = lineOf(field, &LineFields::gross); n >= 0) {
        // A gross amount left with a zero base is split back into base, VAT and gross at the
        // line's rate; with a base already entered, the gross is left as typed.
        if (amountOf(m_lines[n].base) == 0) {
            writeLine(n, lineFromGrossRecomputed(amountOf(m_lines[n].gross), amountOf(m_lines[n].rate)));
            recomputeAll();
        }
    } else if (QLineEdit* e = qobject_cast<QLineEdit*>(field)) {
        // Amount fields show their two decimals once the user is done with them.
        for (const LineFields& l : m_lines)
            for (QLineEdit* a : {l.base, l.rate, l.vat, l.price, l.quantity})
                if (a && a == e && !e->text().isEmpty())
                    setAmount(e, amountOf(e));
    }
}

bool TFormaRacunaUnos::helpKey(QWidget* field)
{
    // F1 opens the register only from the OIB field and only while its choose button is enabled,
    // which is not the case in view mode.
    if (field != m_oib || !m_oibChoose->isEnabled())
        return false;
    chooseParty();
    return true;
}

bool TFormaRacunaUnos::locateParty(const QString& oib)
{
    // Opened on first use, so a search never runs on a closed table.
    if (!m_party->active())
        m_party->open();
    // An empty OIB is never searched and always clears the register name shown under the OIB.
    const bool found = !oib.isEmpty() && m_party->locate(QStringLiteral("POR_BROJ"), oib);
    m_registerName->setText(found ? m_party->asString(QStringLiteral("NAZIV_KOM")) : QString());
    return found;
}

bool TFormaRacunaUnos::takePartyOfOib()
{
    const QString oib = m_oib->text().trimmed();
    // Only an 11-character OIB that is found replaces the typed text and the name with the
    // register's POR_BROJ and NAZIV_KOM.
    if (oib.size() != 11 || !locateParty(oib))
        return false;
    m_oib->setText(m_party->asString(QStringLiteral("POR_BROJ")));
    m_name->setText(m_party->asString(QStringLiteral("NAZIV_KOM")));
    return true;
}

void TFormaRacunaUnos::leaveOib()
{
    // Nothing happens for an OIB that is not 11 characters long; only a complete OIB that is not
    // in the register leads to the message and the chooser.
    if (m_oib->text().trimmed().size() != 11 || takePartyOfOib())
        return;
    // After the focus move has finished: a dialog opened inside it would fight over the focus.
    QTimer::singleShot(0, this, [this] {
        app::Poruka::inform(this, OibMissing);
        m_oib->setFocus();
        chooseParty();
    });
}

// Opens the register chooser and copies the chosen OIB and name into the window, replacing what
// was there.
void TFormaRacunaUnos::chooseParty()
{
    // Calling locateParty with an empty OIB opens the table and clears the register name before
    // the chooser uses it.
    if (!m_party->active())
        locateParty(QString());
    // Operators: the register opens on the operator of the book's current invoice; customers: first row.
    QString position;
    TableObject* fiskal = m_dm->FiskalTable;
    if (m_variant == EntryVariant::Companion && fiskal->active() && fiskal->recNo() >= 0)
        position = fiskal->asString(QStringLiteral("OIB")).trimmed();
    const ChosenParty chosen = EntryServices::current().chooseParty(this, m_party, position);
    // A party added in the register is not among the rows read before it opened.
    m_party->refresh();
    m_oib->setText(chosen.oib);
    m_name->setText(chosen.name);
    // Positions the table on the chosen party and shows its register name; a chooser closed
    // without a choice leaves an empty OIB and clears the name.
    locateParty(chosen.oib.trimmed());
}

void TFormaRacunaUnos::leaveDate()
{
    // Only switches to late delivery when the date calls for it; a later date does not switch the
    // field back.
    if (impliesLateDelivery(m_date->date(), Clock::today()))
        m_late->setCurrentText(QString::fromLatin1(LateDeliveryYes));
}

void TFormaRacunaUnos::leaveLateDelivery()
{
    // A valid text leaves the field in peace; any other text is reported after the focus move has
    // finished, and the focus is returned to the field.
    if (isLateDeliveryText(m_late->currentText()))
        return;
    QTimer::singleShot(0, this, [this] {
        app::Poruka::inform(this, LateInvalid);
        m_late->setFocus();
    });
}

// Reads every shared field as shown, without validation; the customer variant adds the due date in
// its own collect.
InvoiceEntry TFormaRacunaUnos::collect() const
{
    InvoiceEntry e;
    e.oib = m_oib->text();
    e.name = m_name->text();
    e.date = m_date->date();
    e.time = m_time->time();
    e.brRac = m_number->text();
    e.nacPlac = m_payment->currentText();
    e.paragon = m_paragon->text();
    e.nakDost = m_late->currentText();
    e.lines = linesShown();
    return e;
}

// ---- storing and leaving ------------------------------------------------------------------------

void TFormaRacunaUnos::store()
{
    // F9 and Enter in the time field also reach store, so the disabled state in view mode must be
    // checked here and not only on the button.
    if (!m_save->isEnabled())
        return;
    // Checked before anything is stored; the window stays open with the focus on the faulty field.
    if (!isLateDeliveryText(m_late->currentText())) {
        app::Poruka::inform(this, LateInvalid);
        m_late->setFocus();
        return;
    }
    // F9 does not leave the field it is pressed in; its rules are applied first, so that a base typed
    // in the customer window is not stored without its VAT and gross amounts.
    // In the OIB field only the name is taken; an unknown OIB is reported when the field is left.
    if (QWidget* f = focusWidget(); f == m_oib)
        takePartyOfOib();
    else if (f && f != m_late && m_watched.contains(f))
        fieldLeft(f);
    StoreResult result;
    const InvoiceEntry entry = collect();
    // A TarvelError is reported and the window stays open with all entered values, so the user can
    // correct them and store again.
    try {
        result = InvoiceStore(*m_dm).store(entry, m_variant, m_mode);
    } catch (const TarvelError& e) {
        app::handleError(e);
        return;
    }
    // Tells the caller through the shared marks whether a new record was appended.
    m_marks.appendedMark = result.appended;
    // InvoiceStore may store the invoice under a different number than the one shown; the user is
    // told both the old and the new number before the window closes.
    if (result.numberChanged) {
        m_number->setText(result.brRac);
        app::Poruka::inform(this, numberChangedNotice(entry.brRac, result.brRac));
    }
    accept();
}

void TFormaRacunaUnos::reject()
{
    // Leaving without storing clears both marks, so the caller sees no new or appended invoice.
    m_marks.newMark = false;
    m_marks.appendedMark = false;
    QDialog::reject();
}

void TFormaRacunaUnos::done(int result)
{
    // accept and reject both end in done, and the flag keeps the placement save and the idle
    // watcher's release to a single run.
    if (!m_closed) {
        m_closed = true;
        app::WindowPlacement::save(this);
        EntryServices::current().idleWatcher(true);
    }
    QDialog::done(result);
}

bool TFormaRacunaUnos::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QWidget*>(watched);
    // Events of widgets that are not watched, including the choose buttons and the register name,
    // go to the default handling unchanged.
    if (!field || !m_watched.contains(field))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus events raised while prepare sets the first focus are ignored, as is any focus move
        // caused by a window or popup.
        if (m_prepared && isFieldMove(static_cast<QFocusEvent*>(event)))
            fieldEntered(field);
        break;
    case QEvent::FocusOut:
        if (m_prepared && isFieldMove(static_cast<QFocusEvent*>(event)))
            fieldLeft(field);
        break;
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Combinations with Ctrl or Alt keep their usual meaning in every field.
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            break;
        switch (k->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // A date or time field would step through its sections; Tab leaves the field.
            if (qobject_cast<QDateTimeEdit*>(field)) {
                if (k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier))
                    focusNextChild();
                else
                    focusPreviousChild();
                return true;
            }
            break;
        case Qt::Key_F9:
            // Consumed, so the key does not also reach the field or the dialog.
            store();
            return true;
        case Qt::Key_Escape:
            // Consumed here, so the dialog's own Escape handling does not close the window a
            // second time.
            reject();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The time field comes last among the shared fields, so Enter there stores the
            // invoice; in any other field Enter moves on like Tab.
            if (field == m_time)
                store();
            else
                focusNextChild();
            return true;
        case Qt::Key_F1:
            // When the field has no chooser, F1 keeps its usual handling.
            if (helpKey(field))
                return true;
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- customer mode ------------------------------------------------------------------------------

TFormaRacunaUnosKup::TFormaRacunaUnosKup(EntryMarks& marks, QWidget* parent)
    : TFormaRacunaUnos(marks, EntryVariant::Customer, parent)
{
    m_dueLabel = new QLabel(QStringLiteral("Valuta / Platiti do:"), this);
    m_due = new QDateEdit(this);
    m_due->setObjectName(QStringLiteral("valuta"));
    m_due->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_due->setCalendarPopup(true);
    m_head->addWidget(m_dueLabel, 3, 2);
    m_head->addWidget(m_due, 3, 3);
    // The due date follows the payment list in the tab order.
    m_watched.insert(m_watched.indexOf(m_payment) + 1, m_due);
    m_due->installEventFilter(this);

    for (int n = 0; n < LineCount; ++n) {
        connect(m_lines[n].choose, &QToolButton::clicked, this, [this, n] { chooseArticle(n + 1); });
        // F9, Esc and Enter work in the e-invoice fields as in every other field
        for (QWidget* w : {m_lines[n].kpd, m_lines[n].vatCategory, m_lines[n].reason})
            watch(w);
    }
    // Line 5 takes price x quantity at every change of its base.
    connect(m_lines[4].base, &QLineEdit::textChanged, this, [this] {
        // baseFromPriceOfLine writes the base through setAmount, which raises m_quiet, so the
        // textChanged it causes does not run this handler again.
        if (!m_quiet && m_prepared)
            baseFromPriceOfLine(4);
    });
    // Unlike the companion handler, the line fields are not connected here: in the customer window
    // lines are recomputed when a field is left, and only header and footer changes recompute at
    // once.
    auto recompute = [this] {
        if (!m_quiet && m_prepared)
            recomputeAll();
    };
    connect(m_date, &QDateEdit::dateChanged, this, recompute);
    connect(m_due, &QDateEdit::dateChanged, this, recompute);
    connect(m_oib, &QLineEdit::textChanged, this, recompute);
    connect(m_payment, &QComboBox::editTextChanged, this, recompute);
    connect(m_late, &QComboBox::editTextChanged, this, recompute);
    connect(m_paragon, &QLineEdit::textChanged, this, recompute);
    prepare();
}

void TFormaRacunaUnosKup::showNew(const OpciPodaci& opci)
{
    // A company whose uPdv is "Ne" starts its lines at rate 0; any other value starts them at 25.
    setDefaultRates(opci.uPdv == QLatin1String("Ne") ? 0 : 25);
    m_number->setText(composeInvoiceNumber(opci));
    m_payment->setCurrentText(QString::fromUtf8(CustomerDefaultPayment));
    m_due->setDate(Clock::today());
    // A new invoice starts with the due date hidden; leavePayment shows it when the chosen payment
    // method calls for it.
    m_dueLabel->setVisible(false);
    m_due->setVisible(false);
    // A new customer invoice starts without a customer, unlike the companion variant, which starts
    // with the company's own OIB.
    locateParty(QString());
    for (LineFields& l : m_lines) {
        // Quantity starts at 1, so a price chosen or typed becomes the base unchanged.
        setAmount(l.quantity, 1);
        for (QLineEdit* e : {l.price, l.base, l.vat, l.gross})
            setAmount(e, 0);
    }
}

void TFormaRacunaUnosKup::showStored(const QVariantMap& row, const InvoiceEntry& entry)
{
    TFormaRacunaUnos::showStored(row, entry);
    for (int n = 0; n < LineCount; ++n) {
        m_lines[n].unit->setText(entry.lines[n].unit);
        m_lines[n].kpd->setText(entry.lines[n].kpd);
        m_lines[n].vatCategory->setText(entry.lines[n].vatCategory);
        m_lines[n].reason->setText(entry.lines[n].exemptionReason);
        m_lines[n].reason->setCursorPosition(0);
        setAmount(m_lines[n].quantity, entry.lines[n].quantity);
        setAmount(m_lines[n].price, entry.lines[n].price);
    }
    // A copy gets today's date, due date and time instead of those of its source.
    if (m_mode == EntryMode::Copy) {
        m_date->setDate(Clock::today());
        m_due->setDate(Clock::today());
        m_time->setTime(Clock::now().time());
    } else {
        // A stored invoice without a valid due date gets today's date.
        m_due->setDate(entry.valuta.isValid() ? entry.valuta : Clock::today());
    }
    const bool due = showsDueDate(entry.nacPlac);
    m_dueLabel->setVisible(due);
    m_due->setVisible(due);
}

void TFormaRacunaUnosKup::disableForView()
{
    TFormaRacunaUnos::disableForView();
    // The line choose buttons are not in m_watched, so the base disableForView leaves them
    // enabled; they are disabled here.
    for (LineFields& l : m_lines)
        for (QWidget* w : {static_cast<QWidget*>(l.choose), static_cast<QWidget*>(l.kpd),
                           static_cast<QWidget*>(l.vatCategory), static_cast<QWidget*>(l.reason)})
            w->setEnabled(false);
}

void TFormaRacunaUnosKup::fieldEntered(QWidget* field)
{
    // Entering a base field refills it from price and quantity, so a base typed by hand in the
    // customer window does not last past a re-entry of that field.
    if (const int n = lineOf(field, &LineFields::base); n >= 0)
        baseFromPriceOfLine(n);
    else
        TFormaRacunaUnos::fieldEntered(field);
}

void TFormaRacunaUnosKup::fieldLeft(QWidget* field)
{
    // Leaving the payment list only shows or hides the due date; the recompute handler connected
    // to its text change has already run.
    if (field == m_payment) {
        leavePayment();
        return;
    }
    if (field == m_oib || field == m_date || field == m_late) {
        TFormaRacunaUnos::fieldLeft(field);
        return;
    }
    if (const int n = lineOf(field, &LineFields::gross); n >= 0) {
        // Unlike the companion variant, a gross typed in the customer window always sets the
        // line's base and VAT, whether or not a base was already entered.
        writeLine(n, lineFromGrossKept(amountOf(m_lines[n].gross), amountOf(m_lines[n].rate)));
        showTotal();
        return;
    }
    for (QLineEdit* LineFields::*c : {&LineFields::base, &LineFields::rate, &LineFields::vat,
                                      &LineFields::unit, &LineFields::price, &LineFields::quantity}) {
        if (const int n = lineOf(field, c); n >= 0) {
            // The unit is text and is not formatted as an amount; an empty amount field stays
            // empty instead of showing 0,00.
            if (c != &LineFields::unit && !(m_lines[n].*c)->text().isEmpty())
                setAmount(m_lines[n].*c, amountOf(m_lines[n].*c));
            recomputeAll();
            return;
        }
    }
}

bool TFormaRacunaUnosKup::helpKey(QWidget* field)
{
    if (const int n = lineOf(field, &LineFields::description); n >= 0) {
        // F1 in a description is always consumed, so when the chooser is disabled in view mode the
        // key does nothing.
        if (m_lines[n].choose->isEnabled())
            chooseArticle(n + 1);
        return true;
    }
    return TFormaRacunaUnos::helpKey(field);
}

void TFormaRacunaUnosKup::leavePayment()
{
    const bool due = showsDueDate(m_payment->currentText());
    m_dueLabel->setVisible(due);
    m_due->setVisible(due);
}

void TFormaRacunaUnosKup::baseFromPriceOfLine(int n)
{
    setAmount(m_lines[n].base, baseFromPrice(amountOf(m_lines[n].price), amountOf(m_lines[n].quantity)));
}

void TFormaRacunaUnosKup::chooseArticle(int line)
{
    const int n = line - 1;
    // line is one-based, as the button connections in the constructor pass n + 1; values outside 1
    // to LineCount are ignored.
    if (n < 0 || n >= LineCount)
        return;
    LineFields& l = m_lines[n];
    // The focus is moved to the description before the chooser opens, so the line that gets the
    // article is the one the user sees as current.
    l.description->setFocus();
    const ChosenArticle a = EntryServices::current().chooseArticle(this);
    ++m_quiet;
    l.description->setText(a.name);
    l.unit->setText(a.unit);
    l.kpd->setText(a.kpd);
    l.vatCategory->setText(a.vatCategory);
    l.reason->setText(a.exemptionReason);
    l.reason->setCursorPosition(0); // the beginning of a long reason is what tells it apart
    setAmount(l.price, a.price);
    setAmount(l.rate, a.rate);
    // Base, VAT and gross are derived from the article's price with VAT at its rate, kept as given
    // rather than rebuilt from price times quantity.
    writeLine(n, lineFromGrossKept(a.priceWithVat, a.rate));
    --m_quiet;
    // With a known price the user is sent on to the quantity; an article without a price sends the
    // user to the price field instead.
    if (a.price != 0)
        l.quantity->setFocus();
    else
        l.price->setFocus();
    if (n == LineCount - 1)
        showTotal();
}

InvoiceEntry TFormaRacunaUnosKup::collect() const
{
    InvoiceEntry e = TFormaRacunaUnos::collect();
    // The due date is stored even while it is hidden, so it then carries the value set by showNew
    // or showStored.
    e.valuta = m_due->date();
    return e;
}

// ---- the book's way in ---------------------------------------------------------------------------

void otvoriUnosRacuna(QWidget* owner, EntryMarks& marks)
{
    data::TDM* dm = data::TDM::instance();
    // Cleared before the window opens, so a window closed without storing leaves it false.
    marks.appendedMark = false;
    std::unique_ptr<TFormaRacunaUnos> w;
    // The data module's companionMode decides between the two variants; both use the same marks.
    if (dm->companionMode)
        w = std::make_unique<TFormaRacunaUnos>(marks, owner);
    else
        w = std::make_unique<TFormaRacunaUnosKup>(marks, owner);
    // exec returns after done has run, so when unique_ptr deletes the window the destructor finds
    // it closed and releases nothing a second time.
    w->exec();
}

} // namespace tarvel::invoicing
