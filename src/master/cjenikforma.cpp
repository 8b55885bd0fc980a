/*
 * Runs the price-list screen over its own CJENIK table object: a grid bound through a GridModel, a
 * search box whose every change becomes the table's filter, and buttons, a context menu and keys
 * that all lead to the same few slots. In maintenance mode new and changed rows go through
 * TCjenikEditForma, deletion asks first, and printing hands the filtered rows to
 * TIspisCjenikaReport. In selection mode Enter or a double click copies the current row into
 * m_odabrani and accepts, while Esc marks nothing chosen. The constructor opens the table, and it
 * is cancelled and closed once, from done or the destructor, whichever comes first.
 */
#include "master/cjenikforma.h"

#include "app/errorhandler.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "app/waitcursor.h"
#include "data/opci.h"
#include "data/tdm.h"
#include "master/cjenikeditforma.h"
#include "master/ispiscjenika.h"
#include "reports/preview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvel::master {

using data::TDM;

TCjenikForma::TCjenikForma(QWidget* owner, Nacin nacin)
    : QDialog(owner), m_nacin(nacin), m_table(TDM::instance()->ownTable(QStringLiteral("CJENIK"), this))
{
    setWindowTitle(QStringLiteral("Cijenik"));
    resize(760, 480);
    data::TableObject* t = m_table;

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_model = new app::GridModel(t, this);
    m_model->setColumns({QStringLiteral("ID"), QStringLiteral("NAZIV"), QStringLiteral("JMJ"),
                         QStringLiteral("CIJENA"), QStringLiteral("STOPA"), QStringLiteral("CIJENA_SA"),
                         QStringLiteral("KPD")},
                        {QStringLiteral("ID"), QStringLiteral("Opis"), QStringLiteral("JMJ"),
                         QStringLiteral("Cijena bez PDVa"), QStringLiteral("Stopa PDV-a"),
                         QStringLiteral("Cijena sa PDV-om"), QStringLiteral("KPD")});
    app::bindGrid(m_grid, m_model);
    // Every column sizes to its content except column 1, the description, which takes the
    // remaining width.
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    m_novi = new QPushButton(QStringLiteral("Novi - F3"), this);
    m_izmjena = new QPushButton(
        nacin == Nacin::Izbor ? QStringLiteral("Izbor - Ent") : QStringLiteral("Izmjena - Ent"), this);
    m_brisanje = new QPushButton(QStringLiteral("Brisanje - Del"), this);
    m_tiskanje = new QPushButton(QStringLiteral("Tiskanje-F5"), this);
    m_zatvori = new QPushButton(QStringLiteral("Zatvori-Esc"), this);
    m_trazi = new QLineEdit(this);
    m_trazi->setObjectName(QStringLiteral("trazi"));
    m_trazi->setMaxLength(50);
    // Buttons never become the dialog's default and take focus only by Tab, so Enter is left for
    // onKey to route and a mouse click leaves the focus in the grid or the search box.
    for (QPushButton* b : {m_novi, m_izmjena, m_brisanje, m_tiskanje, m_zatvori}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    // Selection mode only picks an article, so the delete and print buttons are switched off.
    if (nacin == Nacin::Izbor) {
        m_brisanje->setEnabled(false);
        m_tiskanje->setEnabled(false);
    }
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_novi);
    bar->addWidget(m_izmjena);
    bar->addWidget(m_brisanje);
    bar->addWidget(m_tiskanje);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Traži po opisu"), this));
    bar->addWidget(m_trazi, 1);
    bar->addWidget(m_zatvori);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_grid);
    v->addLayout(bar);
    // Tab from the search box goes straight to the grid.
    setTabOrder(m_trazi, m_grid);

    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("&Novi"), this, &TCjenikForma::novi);
    m_menu->addAction(QStringLiteral("&Izmjena"), this, &TCjenikForma::izmjena);
    m_menu->addAction(QStringLiteral("&Brisanje"), this, &TCjenikForma::brisanje);
    m_menu->addAction(QStringLiteral("&Zatvori"), this, &TCjenikForma::zatvori);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup position arrives in viewport coordinates, hence the mapping through the viewport
    // and not the view.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(m_grid->viewport()->mapToGlobal(p)); });

    connect(m_novi, &QPushButton::clicked, this, &TCjenikForma::novi);
    connect(m_izmjena, &QPushButton::clicked, this, &TCjenikForma::izmjena);
    connect(m_brisanje, &QPushButton::clicked, this, &TCjenikForma::brisanje);
    connect(m_tiskanje, &QPushButton::clicked, this, &TCjenikForma::tiskanje);
    connect(m_zatvori, &QPushButton::clicked, this, &TCjenikForma::zatvori);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TCjenikForma::izmjena);
    connect(m_trazi, &QLineEdit::textChanged, this, &TCjenikForma::traziPromijenjen);
    // Keys for the whole dialog go to onKey, which returns true for the ones it has handled.
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return onKey(target, e); });

    // Starts with nothing chosen, so closing without a pick leaves an empty article.
    m_odabrani.reset();
    // The table is opened and put on its first row inside app::guarded, as every table call on
    // this screen is.
    app::guarded(this, [t] {
        t->open();
        t->first();
    });
    m_trazi->setFocus();
}

TCjenikForma::~TCjenikForma()
{
    // Closes the table when the dialog is destroyed without passing through done; after done the
    // call does nothing.
    zatvoriTablicu();
}

void TCjenikForma::traziPromijenjen(const QString& text)
{
    // Each change of the search text replaces the table's filter with filterCjenika of the whole
    // text.
    app::guarded(this, [&] { m_table->setFilter(filterCjenika(text)); });
}

void TCjenikForma::novi()
{
    app::guarded(this, [this] {
        // true makes the edit form append a new row instead of editing the current one; focus
        // returns to the grid once it closes.
        TCjenikEditForma f(this, *m_table, true);
        f.exec();
    });
    m_grid->setFocus();
}

void TCjenikForma::izmjena()
{
    data::TableObject* t = m_table;
    // In selection mode the current row becomes the result and the dialog accepts; on a closed or
    // empty table nothing happens and the screen stays open.
    if (m_nacin == Nacin::Izbor) {
        if (t->active() && !t->isEmpty()) {
            m_odabrani = OdabraniArtikl::izReda(*t);
            accept();
        }
        return;
    }
    // Editing needs a current record: a closed table, an empty one or a negative record number
    // does nothing.
    if (!t->active() || t->isEmpty() || t->recNo() < 0)
        return;
    app::guarded(this, [this, t] {
        TCjenikEditForma f(this, *t, false);
        f.exec();
    });
    m_grid->setFocus();
}

void TCjenikForma::brisanje()
{
    data::TableObject* t = m_table;
    if (!t->active() || t->isEmpty() || t->recNo() < 0)
        return;
    // The question names the article by its NAZIV, and only a yes removes the current row.
    if (app::Poruka::ask(this, pitanjeBrisanjaCijene(t->asString(QStringLiteral("NAZIV")))))
        app::guarded(this, [t] { t->remove(); });
    m_grid->setFocus();
}

void TCjenikForma::tiskanje()
{
    if (!m_table->active() || m_table->isEmpty())
        return;
    app::guarded(this, [this] {
        app::WaitCursor wait;
        TIspisCjenikaReport layout(*m_table, data::procitajOpci(*TDM::instance()));
        reports::PreparedReport pages = layout.prepare();
        // The busy cursor covers only building the pages; it is lifted before the preview so the
        // preview window does not appear under it.
        wait.lift();
        reports::showPreview(pages, this);
    });
}

void TCjenikForma::zatvori()
{
    // odustani records that nothing was chosen, so odabrani reads as empty after Esc or Zatvori.
    if (m_nacin == Nacin::Izbor)
        m_odabrani.odustani();
    reject();
}

void TCjenikForma::zatvoriTablicu()
{
    if (m_closed)
        return;
    m_closed = true;
    // Pending edits are cancelled before closing; m_closed keeps the second caller, done or the
    // destructor, from repeating this.
    m_table->cancel();
    m_table->close();
}

void TCjenikForma::done(int r)
{
    // Accept and reject both end here, so the table is closed before exec returns.
    zatvoriTablicu();
    QDialog::done(r);
}

bool TCjenikForma::onKey(QObject* target, QKeyEvent* e)
{
    // Ctrl and Alt combinations pass through untouched, so shortcuts handled by the widgets keep
    // working.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // The grid's events can arrive on its viewport as well as on the view, so both count as the
    // grid.
    const bool inGrid = target == m_grid || target == m_grid->viewport();
    switch (e->key()) {
    case Qt::Key_F3:
        novi();
        return true;
    case Qt::Key_F5:
        tiskanje();
        return true;
    case Qt::Key_Escape:
        zatvori();
        return true;
    case Qt::Key_Delete:
        // Delete outside the grid stays with the focused widget, so it still deletes text in the
        // search box.
        if (!inGrid)
            return false;
        brisanje();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter edits or chooses in the grid, presses a focused button, and elsewhere moves on;
        // from the search box that is the grid, by the tab order set in the constructor.
        if (inGrid)
            izmjena();
        else if (auto* b = qobject_cast<QPushButton*>(target))
            b->click();
        else
            focusNextChild();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down in the search box move the table's current row, so the user can walk the
        // filtered list without leaving the box; elsewhere they keep their normal meaning.
        if (target != m_trazi)
            return false;
        app::guarded(this, [this, e] {
            if (e->key() == Qt::Key_Up)
                m_table->prior();
            else
                m_table->next();
        });
        return true;
    default:
        return false;
    }
}

} // namespace tarvel::master
