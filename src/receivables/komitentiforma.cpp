/*
 * Shows the party register for one kind, either to maintain it or to pick a row. It owns a table
 * object sorted by DefaultSort and shown through KomitentiModel bound to the grid; the search
 * boxes set a filter and header clicks change the sort, and both move to the first row. Keys from
 * the grid, its viewport, the search boxes and the dialog all go through handleKey, which presses
 * the matching button, so each button's enabled state decides what its key does. New and change
 * open TKomitentiEditForma on the same table object and refresh it when accepted. done closes the
 * table once and saves the window placement.
 */
#include "receivables/komitentiforma.h"

#include "app/errorhandler.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "core/errors.h"
#include "data/opci.h"
#include "data/tdm.h"
#include "receivables/komitentieditforma.h"
#include "receivables/komitentimodel.h"
#include "receivables/komitentiunosreport.h"
#include "reports/preview.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvel::receivables {

namespace {

// The button never takes focus and is never default, so Enter reaches handleKey instead of
// clicking a default button.
QPushButton* actionButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// One static default per kind; every kind other than Customers shares the operators slot. The
// constructor copies the default, so setDefaultCardOpener affects only forms built afterwards.
TKomitentiForma::CardOpener& defaultCardOpener(PartyKind kind)
{
    static TKomitentiForma::CardOpener operators, customers;
    return kind == PartyKind::Customers ? customers : operators;
}

} // namespace

void TKomitentiForma::setDefaultCardOpener(PartyKind kind, CardOpener opener)
{
    defaultCardOpener(kind) = std::move(opener);
}

TKomitentiForma::TKomitentiForma(PartyKind kind, Mode mode, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_kind(kind),
      m_table(data::TDM::instance()->ownTable(partyTableName(kind), this))
{
    setObjectName(QStringLiteral("KomitentiForma"));
    const PartyTexts& t = partyTexts(m_kind);
    const bool selecting = mode == Mode::Selection;
    setWindowTitle(selecting ? t.selectionTitle : t.title);

    // The table is sorted, opened and put on its first row before the model reads it.
    m_table->setSort(DefaultSort);
    m_table->open();
    m_table->first();

    m_model = new KomitentiModel(m_table, this);
    m_model->setColumns(registerColumns(), registerTitles(m_kind));

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_binding = app::bindGrid(m_grid, m_model);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Widths for the first seven columns; the last column stretches.
    const int widths[] = {95, 220, 150, 130, 90, 90, 170};
    for (int i = 0; i < int(std::size(widths)); ++i)
        m_grid->setColumnWidth(i, widths[i]);
    // The bold section marks the current sort column, starting on the name column; sortBy moves
    // it.
    m_model->setBoldSection(registerColumns().indexOf(QStringLiteral("NAZIV_KOM")));

    m_searchPanel = new QGroupBox(QStringLiteral("Traži po"), this);
    m_nazivu = new QLineEdit(m_searchPanel);
    m_nazivu->setObjectName(QStringLiteral("nazivu"));
    m_nazivu->setMaxLength(100);
    m_oibu = new QLineEdit(m_searchPanel);
    m_oibu->setObjectName(QStringLiteral("oibu"));
    m_oibu->setMaxLength(13);
    auto* searchLayout = new QHBoxLayout(m_searchPanel);
    searchLayout->addWidget(new QLabel(QStringLiteral("Nazivu"), m_searchPanel));
    searchLayout->addWidget(m_nazivu, 3);
    searchLayout->addSpacing(12);
    searchLayout->addWidget(new QLabel(QStringLiteral("OIB-u"), m_searchPanel));
    searchLayout->addWidget(m_oibu, 1);

    m_novi = actionButton(QStringLiteral("Novi - F3"), QStringLiteral("btnNovi"), this);
    m_izmjena = actionButton(selecting ? QStringLiteral("Izbor - Enter") : QStringLiteral("Izmjena - Ent"),
                             QStringLiteral("btnIzmjena"), this);
    m_brisanje = actionButton(QStringLiteral("Brisanje - Del"), QStringLiteral("btnBrisanje"), this);
    m_tiskanje = actionButton(QStringLiteral("Tiskanje - F5"), QStringLiteral("btnTiskanje"), this);
    m_kartica = actionButton(t.cardButton, QStringLiteral("btnKartica"), this);
    m_zatvori = actionButton(QStringLiteral("Zatvori-Esc"), QStringLiteral("btnZatvori"), this);
    // In selection mode delete and print are disabled, and the change button instead picks the
    // current row. The card button stays disabled until an opener is set, and setCardOpener
    // enables it only in Maintenance mode.
    m_brisanje->setEnabled(!selecting);
    m_tiskanje->setEnabled(!selecting);
    m_kartica->setEnabled(false);
    if (defaultCardOpener(m_kind))
        setCardOpener(defaultCardOpener(m_kind));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_novi, m_izmjena, m_brisanje, m_tiskanje, m_kartica})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_zatvori);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_searchPanel);
    layout->addLayout(buttons);
    resize(1000, 560);

    connect(m_novi, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { novi(); }); });
    connect(m_izmjena, &QPushButton::clicked, this,
            [this] { app::guarded(this, [this] { izmjenaIliIzbor(); }); });
    connect(m_brisanje, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { brisanje(); }); });
    connect(m_tiskanje, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { tiskanje(); }); });
    connect(m_kartica, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { kartica(); }); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QTableView::doubleClicked, this,
            [this] { app::guarded(this, [this] { izmjenaIliIzbor(); }); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { app::guarded(this, [this, section] { sortBy(section); }); });
    connect(m_nazivu, &QLineEdit::textEdited, this,
            [this] { app::guarded(this, [this] { search(m_nazivu); }); });
    connect(m_oibu, &QLineEdit::textEdited, this, [this] { app::guarded(this, [this] { search(m_oibu); }); });

    // All four widgets get the filter, so the shortcut keys work whichever of them has focus.
    for (QWidget* w : {static_cast<QWidget*>(m_grid), m_grid->viewport(), static_cast<QWidget*>(m_nazivu),
                       static_cast<QWidget*>(m_oibu)})
        w->installEventFilter(this);
    m_grid->setFocus();

    app::WindowPlacement::restore(this);
}

// Makes sure the placement is saved and the table cancelled and closed even when the form is
// destroyed without done.
TKomitentiForma::~TKomitentiForma()
{
    if (!m_closed)
        done(QDialog::Rejected);
}

void TKomitentiForma::positionAt(const QString& oib)
{
    if (!oib.isEmpty())
        m_table->locate(QStringLiteral("POR_BROJ"), oib);
}

void TKomitentiForma::setNewEnabled(bool enabled)
{
    m_novi->setEnabled(enabled);
}

void TKomitentiForma::setCardOpener(CardOpener opener)
{
    m_cardOpener = std::move(opener);
    m_kartica->setEnabled(m_cardOpener && m_mode == Mode::Maintenance);
}

// positionAt runs before exec, so the selection opens on the given OIB. A cancelled dialog never
// sets m_choice.
PartyChoice TKomitentiForma::izaberi(QWidget* owner, PartyKind kind, const QString& positionOib,
                                     bool newEnabled)
{
    TKomitentiForma register_(kind, Mode::Selection, owner);
    register_.positionAt(positionOib);
    register_.setNewEnabled(newEnabled);
    register_.exec();
    return register_.selection();
}

void TKomitentiForma::showEvent(QShowEvent* event)
{
    // Customers are "Kupci" whatever title the caller gave the screen.
    if (m_kind == PartyKind::Customers)
        setWindowTitle(partyTexts(m_kind).title);
    QDialog::showEvent(event);
}

// m_closed makes this teardown run once, although the destructor may call done again. The table's
// signals to this form are disconnected first, so cancel and close do not call back into a closing
// form. Table errors are reported but do not stop the dialog from closing.
void TKomitentiForma::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        app::WindowPlacement::save(this);
        disconnect(m_table, nullptr, this, nullptr);
        try {
            m_table->cancel();
            m_table->close();
        } catch (const TarvelError& e) {
            app::handleError(e);
        }
    }
    QDialog::done(result);
}

// Only handled key presses are consumed, so ordinary typing still reaches the search boxes.
bool TKomitentiForma::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        bool handled = false;
        app::guarded(this, [&] { handled = handleKey(static_cast<QKeyEvent*>(event), watched); });
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TKomitentiForma::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    app::guarded(this, [&] { handled = handleKey(event, this); });
    if (!handled)
        QDialog::keyPressEvent(event);
}

// Only no modifier, keypad or Shift pass; Ctrl and Alt combinations are left alone. press returns
// true even for a disabled button, so for example Delete in selection mode is swallowed rather
// than deleting text in a search box. Up and Down in a search box move the table row, letting the
// user search and step through rows without leaving the box; in the grid they return false for
// normal navigation.
bool TKomitentiForma::handleKey(QKeyEvent* event, QObject* target)
{
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    auto press = [](QPushButton* b) {
        if (b->isEnabled())
            b->click();
        return true;
    };
    switch (event->key()) {
    case Qt::Key_F3:
        return press(m_novi);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return press(m_izmjena);
    case Qt::Key_Delete:
        return press(m_brisanje);
    case Qt::Key_F5:
        return press(m_tiskanje);
    case Qt::Key_F7:
        return press(m_kartica);
    case Qt::Key_Escape:
        return press(m_zatvori);
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (target == m_nazivu || target == m_oibu) {
            if (m_table->active() && !m_table->isEmpty()) {
                if (event->key() == Qt::Key_Up)
                    m_table->prior();
                else
                    m_table->next();
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The table is refreshed only after an accepted edit, so the posted row shows; focus then returns
// to the grid.
void TKomitentiForma::novi()
{
    TKomitentiEditForma edit(TKomitentiEditForma::State::New, m_table, this);
    if (edit.exec() == QDialog::Accepted)
        m_table->refresh();
    m_grid->setFocus();
}

// Does nothing on an empty table. In selection mode the current OIB and name become the choice and
// the dialog is accepted.
void TKomitentiForma::izmjenaIliIzbor()
{
    if (m_table->isEmpty())
        return;
    if (m_mode == Mode::Selection) {
        m_choice = {m_table->asString(QStringLiteral("POR_BROJ")),
                    m_table->asString(QStringLiteral("NAZIV_KOM"))};
        accept();
        return;
    }
    TKomitentiEditForma edit(TKomitentiEditForma::State::Change, m_table, this);
    if (edit.exec() == QDialog::Accepted)
        m_table->refresh();
    m_grid->setFocus();
}

// Deleting is refused while the party has invoices; otherwise the user is asked first.
void TKomitentiForma::brisanje()
{
    if (m_mode == Mode::Selection || m_table->isEmpty())
        return;
    const PartyTexts& t = partyTexts(m_kind);
    const QString oib = m_table->asString(QStringLiteral("POR_BROJ"));
    const QString naziv = m_table->asString(QStringLiteral("NAZIV_KOM"));
    if (hasInvoices(m_table->database(), m_kind, oib))
        app::Poruka::inform(this, t.deleteRefused(naziv));
    else if (app::Poruka::ask(this, t.deleteQuestion(naziv)))
        m_table->remove();
    m_grid->setFocus();
}

// The company header comes from the general data. paused stays in scope until the preview returns,
// covering the report's whole run over m_table.
void TKomitentiForma::tiskanje()
{
    if (m_mode == Mode::Selection || m_table->isEmpty())
        return;
    const data::OpciPodaci opci = data::procitajOpci(*data::TDM::instance());
    const CompanyHeader company{opci.naziv, opci.ulica, opci.mjesto, opci.oib};

    const app::PausedGrid paused(m_binding);
    TKomitentiUnosReport report(m_table, m_kind, company);
    reports::showPreview(report, this);
}

// The same conditions as the button's enabled state are checked again here, because this method is
// reached through the click lambda.
void TKomitentiForma::kartica()
{
    if (m_cardOpener && m_mode == Mode::Maintenance && !m_table->isEmpty())
        m_cardOpener(this, {m_table->asString(QStringLiteral("POR_BROJ")),
                            m_table->asString(QStringLiteral("NAZIV_KOM"))});
}

// Only the box that was edited sets the filter; the other box's text is not combined with it.
void TKomitentiForma::search(QLineEdit* box)
{
    m_table->setFilter(box == m_nazivu ? nameSearch(box->text()) : oibSearch(box->text()));
    m_table->first();
}

// The section is mapped to a shown column name, and out-of-range sections are ignored. The next
// sort is computed from the current sort and the clicked column.
void TKomitentiForma::sortBy(int section)
{
    const QStringList columns = m_model->shownColumns();
    if (section < 0 || section >= columns.size())
        return;
    m_table->setSort(nextSort(m_table->sort(), columns[section]));
    m_model->setBoldSection(section);
    m_table->first();
}

} // namespace tarvel::receivables
