/*
 * The invoice book dialog. It lists FISKAL rows through a KnjigaRacunaModel bound to a table view,
 * filters them by name, OIB and fiscal state, and starts every operation on the data module's
 * current FISKAL row from a column of buttons; each button's function key is matched in
 * keyPressEvent. The constructor reopens FISKAL (no filter, sorted by AUTOKEY, on the last row)
 * and the party table (KUPCI in customer mode, KOMINT in companion mode), and opens fiscalization
 * when the company data names a certificate. The dialog is also the FiskalniPrikaz that
 * fiscal::FiskalizirajRacun reports its progress, notices and confirmations to. done() releases
 * the tables, the idle watcher and the fiscal connection once, and the destructor calls it when
 * the dialog was not closed.
 */
#include "invoicing/formaracuna.h"

#include "app/busyindicator.h"
#include "app/errorhandler.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "core/format.h"
#include "data/lookups.h"
#include "data/opci.h"
#include "data/store.h"
#include "data/tdm.h"
#include "fiscal/certifikat.h"
#include "fiscal/fiskalnostanje.h"
#include "invoicing/entryservices.h"
#include "invoicing/eracunracuna.h"
#include "invoicing/formaracunaunos.h"
#include "invoicing/invoiceentry.h"
#include "invoicing/ispisracuna.h"
#include "invoicing/receiptjob.h"
#include "reports/layouts/invoicelayouts.h"
#include "reports/preview.h"
#include "reports/tableobjectsource.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvel::invoicing {

namespace {

// Appended to the main window's title in companion mode; the endsWith check in showEvent keeps a
// second opening of the book from adding it twice.
const QString CompanionCaption = QStringLiteral(" za mjenjačnice");

// A fixed 24x14 colour sample for the legend. Without autoFillBackground the palette's Window
// colour would not be painted.
QLabel* swatch(const QColor& c)
{
    auto* l = new QLabel;
    l->setFixedSize(24, 14);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c);
    l->setPalette(p);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFormaRacuna::TFormaRacuna(QWidget* parent)
    : QDialog(parent), m_dm(data::TDM::instance()), m_fiskal(m_dm->FiskalTable),
      m_customer(!m_dm->companionMode), m_party(m_dm->partyTable(partyTableName()))
{
    setWindowTitle(QStringLiteral("Knjiga računa"));
    setObjectName(QStringLiteral("FormaRacuna"));
    {
        // The wait cursor lasts only for this block, which covers reopening the tables and the
        // certificate checks.
        app::WaitCursor wait;
        // Both tables are closed first so that the filter and sort below apply on a fresh open,
        // with nothing left over from an earlier use of the shared table objects.
        if (m_party->active())
            m_party->close();
        if (m_fiskal->active())
            m_fiskal->close();
        m_fiskal->setFilter({});
        m_fiskal->setSort(QStringLiteral("AUTOKEY"));
        m_fiskal->open();
        // With AUTOKEY ascending, the last row is the newest invoice.
        m_fiskal->last();
        m_party->open();
        const data::OpciPodaci opci = data::procitajOpci(*m_dm, data::Lozinke::S);
        const QString imeCert = opci.imeCert.trimmed();
        // Only a named certificate makes the book fiscal-ready. Without one, showEvent disables
        // the fiscalize and certificate buttons, and gumbFiskaliziraj never enables the fiscalize
        // button again.
        if (!imeCert.isEmpty()) {
            m_fiscalReady = true;
            const QString& lozinka = opci.passCert;
            // Runs under app::guarded. m_fiscalReady has already been set and is not cleared,
            // whatever this call does.
            app::guarded(this, [&] { fiscal::otvoriFiskalizaciju(imeCert, lozinka); });
            // Computed here but shown only in showEvent, after the dialog appears; an empty string
            // means there is nothing to warn about.
            m_upozorenjeIsteka =
                fiscal::upozorenjeIsteka(fiscal::provjeriCertifikat(imeCert, lozinka), Clock::today());
        }
    }

    // The list
    m_model = new KnjigaRacunaModel(m_fiskal, m_customer, this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("ListaRacuna"));
    // The binding ties the view to the table's current row; followTable is called after every
    // change to that row made outside the view.
    m_binding = app::bindGrid(m_list, m_model);
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(20);
    // Every heading and a typical value whole; the default width cuts dates, payment methods and names.
    {
        QFont bold = m_list->horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics heading(bold);
        const QFontMetrics cell(m_list->font());
        // Each column gets the wider of its bold heading and the model's typical value, plus 24
        // px. For example, a 60 px heading and an 80 px value give a column of 104 px.
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_list->setColumnWidth(
                c, std::max(heading.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()),
                            cell.horizontalAdvance(m_model->tipicnaVrijednost(c))) +
                       24);
    }
    // Lets eventFilter turn Return/Enter into izmijeni and Delete into brisi before the view
    // handles them.
    m_list->installEventFilter(this);
    connect(m_list, &QTableView::doubleClicked, this, [this] { izmijeni(); });

    // Legend
    auto* legend = new QGroupBox(QStringLiteral("Legenda računa"), this);
    auto* lg = new QGridLayout(legend);
    // The same green and the model's red mark the rows in the list, so the legend must stay in
    // step with KnjigaRacunaModel.
    lg->addWidget(swatch(QColor(0, 150, 0)), 0, 0);
    lg->addWidget(new QLabel(QStringLiteral("Fiskalizirani računi")), 0, 1);
    lg->addWidget(swatch(KnjigaRacunaModel::crvena()), 1, 0);
    lg->addWidget(new QLabel(QStringLiteral("Potrebno fiskalizirati")), 1, 1);

    // Search
    auto* search = new QGroupBox(QStringLiteral("Traži po"), this);
    auto* sg = new QGridLayout(search);
    m_name = new QLineEdit(search);
    m_name->setMaxLength(100);
    m_oib = new QLineEdit(search);
    m_oib->setMaxLength(13);
    m_oibChoose = new QToolButton(search);
    m_oibChoose->setText(QStringLiteral("?"));
    // primijeniFilter casts the index straight to Prikaz, so these items must stay in the enum's
    // order. Index 2 ("Sve") shows every invoice by default.
    m_show = new QComboBox(search);
    m_show->addItems(
        {QStringLiteral("Fiskalizirano"), QStringLiteral("Nefiskalizirano"), QStringLiteral("Sve")});
    m_show->setCurrentIndex(2);
    sg->addWidget(new QLabel(QStringLiteral("Nazivu")), 0, 0);
    sg->addWidget(m_name, 0, 1, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("OIB-u")), 1, 0);
    sg->addWidget(m_oib, 1, 1);
    sg->addWidget(m_oibChoose, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("Prikaži:")), 2, 0);
    sg->addWidget(m_show, 2, 1, 1, 2);
    // Every keystroke refilters the list. The event filter adds Up/Down row moves to both boxes,
    // and clearing on focus to the name box.
    for (QLineEdit* e : {m_name, m_oib}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this,
                [this] { app::guarded(this, [this] { primijeniFilter(); }); });
    }
    connect(m_show, &QComboBox::currentIndexChanged, this,
            [this] { app::guarded(this, [this] { primijeniFilter(); }); });
    // An empty OIB from the chooser, as when it is cancelled, leaves the box unchanged. Any new
    // text refilters through textChanged.
    connect(m_oibChoose, &QToolButton::clicked, this, [this] {
        app::guarded(this, [this] {
            const ChosenParty c = EntryServices::current().chooseParty(this, m_party, QString());
            if (!c.oib.isEmpty())
                m_oib->setText(c.oib);
        });
    });

    // Split over two labels and hidden until napredak shows them while an invoice is being
    // fiscalized.
    m_wait1 = new QLabel(QStringLiteral("Molim pričekajte, "), this);
    m_wait2 = new QLabel(QStringLiteral("fiskalizacija računa u tijeku....."), this);
    m_wait1->hide();
    m_wait2->hide();

    auto* buttons = new QVBoxLayout;
    // The key is kept in the "tipka" property for keyPressEvent. A key of 0 leaves the button
    // mouse-only; Enter and Delete reach the list through eventFilter instead.
    addButton(QStringLiteral("Novi - F3"), Qt::Key_F3, &TFormaRacuna::novi);
    addButton(QStringLiteral("Izmijeni - Ent"), 0, &TFormaRacuna::izmijeni);
    addButton(QStringLiteral("Briši / Storno - Del"), 0, &TFormaRacuna::brisi);
    addButton(QStringLiteral("Kopiraj izabrani - F12"), Qt::Key_F12, &TFormaRacuna::kopiraj);
    m_fiscalButton =
        addButton(QStringLiteral("Fiskaliziraj - F10"), Qt::Key_F10, &TFormaRacuna::fiskaliziraj);
    m_printButton = addButton(QStringLiteral("Tiskaj račun - F6"), Qt::Key_F6, &TFormaRacuna::tiskaj);
    addButton(QStringLiteral("Pošalji na eMail - F7"), Qt::Key_F7, &TFormaRacuna::posaljiEmail);
    // Only the customer book has e-invoices, so button() returns nullptr for these two captions in
    // companion mode.
    if (m_customer) {
        addButton(QStringLiteral("Pošalji e-račun - F8"), Qt::Key_F8, &TFormaRacuna::posaljiERacun)
            ->setToolTip(QStringLiteral("Zapisuje e-račun izabranog računa u mapu za posrednika"));
        addButton(QStringLiteral("e-račun predan - F11"), Qt::Key_F11, &TFormaRacuna::eRacunPoslan)
            ->setToolTip(QStringLiteral("Označava da je posrednik preuzeo e-račun"));
    }
    m_logButton = addButton(QStringLiteral("Tiskaj dnevnik računa - F5"), Qt::Key_F5, &TFormaRacuna::dnevnik);
    m_logButton->setToolTip(
        QStringLiteral("Klikom na gumb ispisat će se samo računi izdani na današnji dan "));
    m_certButton =
        addButton(QStringLiteral("Potvrda certifikata - F2"), Qt::Key_F2, &TFormaRacuna::potvrdaCertifikata);
    // A null slot means addButton connects nothing, so the close button is wired to reject here.
    QPushButton* close = addButton(QStringLiteral("Zatvori - Esc"), 0, nullptr);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton* b : m_buttons) {
        // Turned off so that Enter in a search box does not click a dialog default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(m_wait1);
    buttons->addWidget(m_wait2);

    auto* side = new QVBoxLayout;
    side->addWidget(search);
    side->addWidget(legend);
    side->addLayout(buttons);
    auto* main = new QHBoxLayout(this);
    main->addWidget(m_list, 1);
    main->addLayout(side);
    // As much of the list as the screen allows, so more columns show without scrolling.
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    // For example, a 1920x1080 screen gives 1880 clamped to 1500 wide, and 960 high, which lies
    // between 650 and 1000.
    resize(std::clamp(avail.width() - 40, 1100, 1500), std::clamp(avail.height() - 120, 650, 1000));
}

TFormaRacuna::~TFormaRacuna()
{
    // Makes sure the release in done() also happens when the dialog is destroyed without being
    // closed.
    if (!m_closed)
        done(QDialog::Rejected);
}

QPushButton* TFormaRacuna::addButton(const QString& caption, int key, void (TFormaRacuna::*slot)())
{
    auto* b = new QPushButton(caption, this);
    b->setProperty("tipka", key);
    // The lambda calls the member through the pointer-to-member under app::guarded, so every
    // button operation runs the same way.
    if (slot)
        connect(b, &QPushButton::clicked, this,
                [this, slot] { app::guarded(this, [this, slot] { (this->*slot)(); }); });
    m_buttons << b;
    return b;
}

QPushButton* TFormaRacuna::button(const QString& caption) const
{
    // Matches the whole caption, key suffix included, such as "Novi - F3"; returns the first
    // match.
    for (QPushButton* b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

QString TFormaRacuna::partyTableName() const
{
    return m_customer ? QStringLiteral("KUPCI") : QStringLiteral("KOMINT");
}

void TFormaRacuna::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows only call the base class; the title, warnings and idle watcher are set up once.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (!m_customer) {
        // In companion mode the main window's title gets the suffix, unless it already ends with
        // it.
        if (QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr)
            if (!mainWindow->windowTitle().endsWith(CompanionCaption))
                mainWindow->setWindowTitle(mainWindow->windowTitle() + CompanionCaption);
    }
    if (!m_fiscalReady) {
        m_fiscalButton->setEnabled(false);
        m_certButton->setEnabled(false);
    } else if (imaNefiskaliziranih(*m_dm)) {
        QTimer::singleShot(0, this, [this] {
            app::Poruka::inform(
                this, QStringLiteral("Imate nefiskaliziranih računa! \rMolimo Vas da fiskalizirate sve "
                                     "račune.\r\r Račune koji nisu odmah fiskalizirani, potrebno je "
                                     "naknadno fiskalizirati najkasnije u roku od 48 sati."));
        });
    }
    if (m_fiscalReady && !m_upozorenjeIsteka.isEmpty())
        QTimer::singleShot(0, this, [this] { app::Poruka::inform(this, m_upozorenjeIsteka); });
    // Reselects the newest invoice and hands focus to the list, since the search boxes and buttons
    // are built first.
    m_fiskal->last();
    focusList();
    // Switched on here and off in done(), so the two calls always come in pairs.
    EntryServices::current().idleWatcher(true);
}

void TFormaRacuna::done(int result)
{
    // m_closed makes the release run once, whether done() is reached through Esc, the close button
    // or the destructor.
    if (!m_closed) {
        m_closed = true;
        app::guarded(this, [this] {
            if (m_party->active())
                m_party->close();
            if (m_fiskal->active())
                m_fiskal->close();
            // FiskalTable is shared through the data module, so the book's search filter must not
            // outlive the book.
            m_fiskal->setFilter({});
        });
        EntryServices::current().idleWatcher(false);
        EntryServices::current().clearServiceLabel();
        fiscal::zatvoriFiskalizaciju();
    }
    QDialog::done(result);
}

void TFormaRacuna::keyPressEvent(QKeyEvent* event)
{
    // The function keys reach the book from the list and from the search boxes alike.
    if (event->modifiers() == Qt::NoModifier)
        for (QPushButton* b : m_buttons)
            if (b->property("tipka").toInt() == event->key()) {
                if (b->isEnabled())
                    b->click();
                event->accept();
                return;
            }
    QDialog::keyPressEvent(event);
}

bool TFormaRacuna::eventFilter(QObject* watched, QEvent* event)
{
    // Clearing the name box on focus refilters the list through textChanged.
    if (event->type() == QEvent::FocusIn && watched == m_name)
        m_name->clear();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_list) {
            // Returning true keeps the view from handling the key itself.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                app::guarded(this, [this] { izmijeni(); });
                return true;
            }
            if (key == Qt::Key_Delete) {
                app::guarded(this, [this] { brisi(); });
                return true;
            }
        } else if ((watched == m_name || watched == m_oib) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            if (m_fiskal->active())
                key == Qt::Key_Up ? m_fiskal->prior() : m_fiskal->next();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The list and the data module's current row

void TFormaRacuna::focusList()
{
    m_list->setFocus();
    m_binding->followTable();
}

bool TFormaRacuna::hasCurrent() const
{
    // False when the table is closed or empty, or when it has no row positioned; every operation
    // returns early on false.
    return m_fiskal->active() && !m_fiskal->isEmpty() && m_fiskal->recNo() >= 0;
}

bool TFormaRacuna::certificateNamed() const
{
    // Reads the company data again on each call, unlike m_fiscalReady, which is fixed when the
    // dialog is built.
    return !data::procitajOpci(*m_dm).imeCert.trimmed().isEmpty();
}

void TFormaRacuna::primijeniFilter()
{
    // Remembered before filtering, because refiltering can move focus.
    const bool listChoiceHadFocus = m_show->hasFocus();
    const qint64 key = m_fiskal->currentKey();
    const auto prikaz = Prikaz(m_show->currentIndex());
    // A nullopt filter becomes an empty Filter, which shows every row.
    const std::optional<data::Filter> f = filterKnjige(m_name->text(), m_oib->text(), prikaz, m_customer);
    m_fiskal->setFilter(f.value_or(data::Filter{}));
    // Stays on the same invoice when it still passes the filter; otherwise it goes to the last
    // row. For example, typing a name that excludes the current invoice selects the newest
    // matching one.
    if (key < 0 || !m_fiskal->moveToKey(key))
        m_fiskal->last();
    m_binding->followTable();
    if (listChoiceHadFocus)
        m_list->setFocus();
}

// ---------------------------------------------------------------------------------------------
// FiskalniPrikaz

void TFormaRacuna::napredak(bool vidljiv)
{
    m_wait1->setVisible(vidljiv);
    m_wait2->setVisible(vidljiv);
    // Processes pending paint events so the labels appear during the blocking fiscal call. User
    // input is excluded so that clicks cannot start another operation meanwhile.
    if (vidljiv)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormaRacuna::cekanje(bool ukljuceno)
{
    // The busy indicator lives exactly as long as the unique_ptr holds it; reset removes it.
    if (ukljuceno)
        m_busy = std::make_unique<app::BusyIndicator>(this, QStringLiteral("Fiskalizacija računa u tijeku"));
    else
        m_busy.reset();
}

void TFormaRacuna::gumbFiskaliziraj(bool omogucen)
{
    m_fiscalButton->setEnabled(omogucen && m_fiscalReady);
}

void TFormaRacuna::statusniTimer(bool radi)
{
    EntryServices::current().statusTimer(radi);
}

void TFormaRacuna::obavijest(const QString& tekst)
{
    // The busy panel is hidden first so the message is not shown beneath it.
    if (m_busy)
        m_busy->hidePanel();
    app::Poruka::inform(this, tekst);
}

void TFormaRacuna::potvrda(const QString& jir, const QString& zki, const QString& trajanje)
{
    if (m_busy)
        m_busy->hidePanel();
    EntryServices::current().confirmation(this, *m_fiskal, jir, zki, trajanje);
}

// ---------------------------------------------------------------------------------------------
// Operations

void TFormaRacuna::otvoriUnos()
{
    // The entry dialog depends on the mode: the customer form or the companion form, both given
    // the current marks.
    if (m_customer) {
        TFormaRacunaUnosKup w(m_marks, this);
        w.exec();
    } else {
        TFormaRacunaUnos w(m_marks, this);
        w.exec();
    }
    // The party table is reopened if the entry left it closed, then the list follows the row the
    // entry left current.
    if (!m_party->active())
        m_party->open();
    m_binding->followTable();
}

// Returns false only when the user declines; after fiskaliziraj it returns true whatever the
// outcome.
bool TFormaRacuna::fiskalizirajUpit()
{
    if (!app::Poruka::ask(this, QStringLiteral("Fiskalizirate račun broj ") +
                                    m_fiskal->asString(QStringLiteral("BR_RAC")) + QStringLiteral(" ?")))
        return false;
    fiskaliziraj();
    return true;
}

void TFormaRacuna::ispisUpit()
{
    // Printing is offered only for an invoice with a JIR whose CIS message does not start with
    // "Greška", so a declined or failed fiscalization skips the question.
    if (m_fiskal->asString(QStringLiteral("JIR")).trimmed().isEmpty() ||
        m_fiskal->asString(QStringLiteral("CIS_PORUKA")).startsWith(QStringLiteral("Greška")))
        return;
    if (app::Poruka::ask(this, QStringLiteral("Ispisujete račun broj ") +
                                   m_fiskal->asString(QStringLiteral("BR_RAC")) + QStringLiteral(" ?")))
        tiskaj();
}

void TFormaRacuna::nakonUnosa()
{
    if (!hasCurrent())
        return;
    // Fiscalization is offered only for an unfiscalized appended row, with a certificate named,
    // that is not an e-invoice. Printing is offered afterwards for a new invoice, and ispisUpit
    // itself requires a JIR.
    if (m_fiskal->asString(QStringLiteral("JIR")).trimmed().isEmpty() && m_marks.appendedMark &&
        certificateNamed() && !jeERacunUKnjizi())
        fiskalizirajUpit();
    if (m_marks.newMark)
        ispisUpit();
}

void TFormaRacuna::novi()
{
    m_marks = EntryMarks::forNew();
    otvoriUnos();
    nakonUnosa();
}

void TFormaRacuna::izmijeni()
{
    if (!hasCurrent())
        return;
    if (isFiscalized(m_fiskal->asString(QStringLiteral("JIR"))))
        app::Poruka::inform(this, QStringLiteral("Račun je fiskaliziran i ne smije se mijenjati!"));
    m_marks = EntryMarks::forEdit();
    otvoriUnos();
}

void TFormaRacuna::kopiraj()
{
    if (!hasCurrent())
        return;
    if (!app::Poruka::ask(this, QStringLiteral("Stvarno želite kopirati račun br. ") +
                                    m_fiskal->asString(QStringLiteral("BR_RAC")) + QStringLiteral(" ") +
                                    QStringLiteral("\r") +
                                    QStringLiteral("i iz njega napraviti novi s istim podacima ?")))
        return;
    m_marks = EntryMarks::forCopy();
    otvoriUnos();
    // Cleared once the copy's entry closes, so the marks no longer describe a copy during
    // nakonUnosa and until the next operation sets them.
    m_marks.copyMark = false;
    nakonUnosa();
}

void TFormaRacuna::brisi()
{
    if (!hasCurrent())
        return;
    // A fiscalized invoice is not deleted. StornirajRacun writes a cancellation and returns its
    // number, which the fiscalize question then names.
    if (isFiscalized(m_fiskal->asString(QStringLiteral("JIR")))) {
        if (!app::Poruka::ask(
                this, QStringLiteral("Račun je fiskaliziran i ne smije se brisati!\r\rIzvršiti će se storno "
                                     "kreiranjem i fiskaliziranjem računa s minus iznosom")))
            return;
        QString brRac;
        {
            app::WaitCursor wait;
            brRac = StornirajRacun(*m_dm);
        }
        m_binding->followTable();
        // jeERacunUKnjizi checks the row that is current after the cancellation, and an e-invoice
        // cancellation is not sent to the fiscal service.
        if (!jeERacunUKnjizi() && app::Poruka::ask(this, QStringLiteral("Fiskalizirate račun broj ") + brRac +
                                                             QStringLiteral(" ?"))) {
            fiskaliziraj();
            ispisUpit();
        }
        focusList();
        return;
    }
    const BrisanjeRacuna plan = planBrisanja(*m_dm);
    const QString question = QStringLiteral("Stvarno želite obrisati račun: ") +
                             m_fiskal->asString(QStringLiteral("BR_RAC")) + QStringLiteral(" ?");
    if (app::Poruka::ask(this, question)) {
        // When planBrisanja reports brojJeBroj, one confirmation deletes with true; otherwise the
        // same question is asked a second time before deleting with false.
        if (plan.brojJeBroj)
            obrisiRacun(*m_dm, true);
        else if (app::Poruka::ask(this, question))
            obrisiRacun(*m_dm, false);
    }
    focusList();
}

bool TFormaRacuna::jeERacunUKnjizi() const
{
    // True for any non-blank state, so both "Z" and "P" count as an e-invoice.
    return !m_fiskal->asString(QStringLiteral("ERACUN")).trimmed().isEmpty();
}

void TFormaRacuna::fiskaliziraj()
{
    if (!hasCurrent())
        return;
    // An e-invoice is fiscalized through the e-invoice exchange; the fiscal service must not get it too.
    if (jeERacunUKnjizi()) {
        app::Poruka::inform(this,
                            QStringLiteral("Račun broj %1 je e-račun: fiskalizira se razmjenom e-računa "
                                           "preko informacijskog posrednika, a ne slanjem u Poreznu upravu.")
                                .arg(m_fiskal->asString(QStringLiteral("BR_RAC")).trimmed()));
        return;
    }
    // Disabled for the whole synchronous exchange. Re-enabling still goes through m_fiscalReady.
    gumbFiskaliziraj(false);
    fiscal::FiskalizirajRacun(*m_dm, m_fiskal, *this);
    gumbFiskaliziraj(true);
    m_binding->followTable();
}

void TFormaRacuna::tiskaj()
{
    if (!hasCurrent())
        return;
    m_printButton->setEnabled(false);
    // The guard re-enables printing and refocuses the list on every exit, including the Traka40
    // return and exceptions.
    struct Again
    {
        TFormaRacuna* f;
        ~Again()
        {
            f->m_printButton->setEnabled(true);
            f->focusList();
        }
    } again{this};
    const data::OpciPodaci opci = data::procitajOpci(*m_dm);
    // Only a warning; printing goes ahead when the invoice is unfiscalized.
    if (potrebnoFiskalizirati(*m_fiskal) && !opci.imeCert.trimmed().isEmpty())
        app::Poruka::inform(this,
                            QStringLiteral("Račun nije fiskaliziran! Prije ispisa i predaje kupcu obvezna je "
                                           "fiskalizacija u Poreznu upravu"));
    const IzgledRacuna izgled = izgledRacuna(opci.ispis, m_customer, opci.oib);
    // The 40-column layout is printed directly; every other layout opens in a preview.
    if (izgled == IzgledRacuna::Traka40) {
        ispisiRacun40(*m_dm, partyTableName());
        return;
    }
    const std::unique_ptr<reports::Report> layout =
        izgledZaRacun(*m_dm, partyTableName(), m_customer, izgled);
    reports::showPreview(*layout, this);
}

void TFormaRacuna::posaljiEmail()
{
    if (!hasCurrent())
        return;
    const PrimateljRacuna komu = primateljRacuna(*m_dm, partyTableName());
    // Refused when the party has no e-mail address, or when the print layout is neither A4 nor A5.
    if (komu.adresa.isEmpty()) {
        app::Poruka::inform(
            this, QStringLiteral("Slanje na eMail za ") + komu.naziv +
                      QStringLiteral(" nije moguće pošto ne postoji upisana eMail adresa u podacima o "
                                     "kupcu !"));
        return;
    }
    const QString ispis = data::procitajOpci(*m_dm).ispis;
    if (ispis != QLatin1String("A4") && ispis != QLatin1String("A5")) {
        app::Poruka::inform(this, QStringLiteral("Račun se e-mailom šalje samo kad je ispis na A4 ili A5."));
        return;
    }
    if (!app::Poruka::ask(this, QStringLiteral("Račun će biti poslan na adresu ") + komu.adresa +
                                    QStringLiteral("\r\rNastavljate slanje ?")))
        return;
    const QString brRac = m_fiskal->asString(QStringLiteral("BR_RAC"));
    {
        app::BusyIndicator busy(this, QStringLiteral("Slanje računa e-poštom na ") + komu.adresa);
        // Returns focus to the list when the send finishes or throws, before the busy indicator
        // closes.
        struct Again
        {
            TFormaRacuna* f;
            ~Again()
            {
                f->m_printButton->setEnabled(true);
                f->focusList();
            }
        } again{this};
        PosaljiJednog(*m_dm, partyTableName(), m_customer, komu);
    }
    // Reached only when PosaljiJednog returned normally, after the busy indicator has closed.
    app::Poruka::inform(this,
                        QStringLiteral("Račun broj ") + brRac +
                            QStringLiteral(" uspješno poslan na e-mail adresu kupca. Možete nastaviti rad."));
}

void TFormaRacuna::posaljiERacun()
{
    if (!hasCurrent())
        return;
    const QString brRac = m_fiskal->asString(QStringLiteral("BR_RAC")).trimmed();
    const QVariantMap red = rowValues(*m_fiskal);
    // For an older cancellation without STORNO_OD, the candidates are offered one by one, newest
    // first. The first one confirmed is stored as the cancelled invoice; when none is confirmed,
    // nothing is written.
    if (stornoBezOznake(red)) {
        // an older cancellation: its credit note names the cancelled invoice, which the user confirms
        bool izabran = false;
        for (const StorniraniKandidat& k : kandidatiStorna(*m_dm, red))
            if (app::Poruka::ask(this, QStringLiteral("Stornira li račun broj %1 račun broj %2 od %3 ?")
                                           .arg(brRac, k.brRac, fmt::date(k.datum)))) {
                oznaciStornirani(*m_dm, k.autokey);
                izabran = true;
                break;
            }
        if (!izabran) {
            app::Poruka::inform(this, QStringLiteral("Nije izabran račun koji stornira račun broj %1, pa se "
                                                     "e-račun (odobrenje) ne može napisati.")
                                          .arg(brRac));
            return;
        }
    }
    QString put;
    {
        app::WaitCursor wait;
        // Qualified so that it calls the namespace function, which writes the file and sets the
        // state, not this member.
        put = invoicing::posaljiERacun(*m_dm);
    }
    m_dm->OpcaTable->close();
    app::Poruka::inform(this, QStringLiteral("E-račun broj %1 zapisan je u datoteku\r%2\r\rPredajte ga "
                                             "informacijskom posredniku, pa ga označite kao predan (F11).")
                                  .arg(brRac, QDir::toNativeSeparators(put)));
    focusList();
}

void TFormaRacuna::eRacunPoslan()
{
    if (!hasCurrent())
        return;
    const QString brRac = m_fiskal->asString(QStringLiteral("BR_RAC")).trimmed();
    const QString stanje = m_fiskal->asString(QStringLiteral("ERACUN")).trimmed();
    if (stanje.isEmpty()) {
        app::Poruka::inform(this, QStringLiteral("Račun broj %1 nije e-račun.").arg(brRac));
        return;
    }
    // A "P" state goes back to written; any other state, "Z" included, becomes sent.
    const bool poslan = stanje == QLatin1String(ERacunPoslan);
    if (!app::Poruka::ask(this, poslan
                                    ? QStringLiteral("E-račun broj %1 označen je kao predan posredniku. "
                                                     "Vraćate oznaku (e-račun nije predan) ?")
                                          .arg(brRac)
                                    : QStringLiteral("Je li posrednik preuzeo e-račun broj %1 ?").arg(brRac)))
        return;
    oznaciPoslan(*m_dm, !poslan);
    focusList();
}

void TFormaRacuna::dnevnik()
{
    if (!hasCurrent())
        return;
    m_logButton->setEnabled(false);
    struct Again
    {
        TFormaRacuna* f;
        ~Again() { f->m_logButton->setEnabled(true); }
    } again{this};
    // A separate FISKAL object on the same connection, so the book's filter and current row stay
    // as they are while the day's log is read.
    data::TableObject upit(&m_dm->connection(), QStringLiteral("FISKAL"));
    pripremiDnevnik(upit, Clock::today());
    if (upit.isEmpty()) {
        app::Poruka::inform(
            this, QStringLiteral("Na današnji dan nemate izdanih računa pa ispis dnevnika nije moguć. "
                                 "Možete nastaviti rad."));
        return;
    }
    reports::TableObjectSource rows(upit);
    reports::TFormaObracunReport layout(&rows, data::procitajOpci(*m_dm).stupci(), Clock::today());
    reports::showPreview(layout, this);
}

void TFormaRacuna::potvrdaCertifikata()
{
    struct Again
    {
        TFormaRacuna* f;
        ~Again() { f->focusList(); }
    } again{this};
    // With the "40" print setting the certificate check is printed in the 40-column layout;
    // otherwise the certificate report is used.
    if (data::procitajOpci(*m_dm).ispis == QLatin1String("40"))
        ispisiCertifikat40(*m_dm, partyTableName());
    else
        EntryServices::current().certificateReport(this, *m_dm);
}

void otvoriKnjiguRacuna(QWidget* owner)
{
    // The dialog lives on the stack and runs modally; when it returns, the destructor releases
    // anything done() has not.
    TFormaRacuna f(owner);
    f.exec();
}

} // namespace tarvel::invoicing
