/*
 * Browses the POSTA table of places and postal numbers in a grid, with a type-ahead search, a
 * choice of sort order, and adding, changing and deleting through a small edit dialog. TPostaForma
 * opens its own table object sorted by place. It closes that object once, from done or from the
 * destructor, whichever runs first. In picker mode Enter records the current row's text and
 * accepts, and the add and delete buttons are hidden. TUpisEditPostaForma works on the row the
 * caller's table is positioned on and writes through zapisiPostu before it accepts.
 */
#include "master/postaforma.h"

#include "app/errorhandler.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/keys.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "data/tdm.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvel::master {

using data::TDM;

TPostaForma::TPostaForma(QWidget* owner, Nacin nacin)
    : QDialog(owner), m_nacin(nacin), m_table(TDM::instance()->ownTable(QStringLiteral("POSTA"), this))
{
    setWindowTitle(QStringLiteral("Pregled poštanskih brojeva"));
    setGeometry(100, 30, 418, 400);
    data::TableObject* t = m_table;

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_model = new app::GridModel(t, this);
    m_model->setColumns({QStringLiteral("BNAZ"), QStringLiteral("NOVIBR")},
                        {QStringLiteral("Mjesto"), QStringLiteral("Broj")});
    m_model->setAlignment(QStringLiteral("NOVIBR"), Qt::AlignHCenter);
    app::bindGrid(m_grid, m_model);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    m_trazi = new QLineEdit(this);
    m_trazi->setObjectName(QStringLiteral("trazi"));
    m_redoslijed = new QComboBox(this);
    m_redoslijed->setObjectName(QStringLiteral("redoslijed"));
    m_redoslijed->addItems({QStringLiteral("Mjestu"), QStringLiteral("Poštanskom broju")});
    m_novi = new QPushButton(QStringLiteral("&Novi-F3"), this);
    m_izmjena = new QPushButton(
        nacin == Nacin::Izbor ? QStringLiteral("Izbor-Enter") : QStringLiteral("&Izmjena-Ent"), this);
    m_brisanje = new QPushButton(QStringLiteral("&Brisanje-Del"), this);
    m_zatvori = new QPushButton(QStringLiteral("Zatvori"), this);
    for (QPushButton* b : {m_novi, m_izmjena, m_brisanje, m_zatvori}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    // Only the buttons are hidden: F3 still reaches novi in picker mode, because onKey does not
    // check the mode for it.
    if (nacin == Nacin::Izbor) {
        m_novi->hide();
        m_brisanje->hide();
    }

    auto* search = new QGridLayout;
    search->addWidget(new QLabel(QStringLiteral("Traži:"), this), 0, 0);
    search->addWidget(m_trazi, 0, 1);
    search->addWidget(new QLabel(QStringLiteral("Redoslijed po:"), this), 1, 0);
    search->addWidget(m_redoslijed, 1, 1);
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {m_novi, m_izmjena, m_brisanje, m_zatvori})
        bar->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_grid);
    v->addLayout(search);
    v->addLayout(bar);

    connect(m_novi, &QPushButton::clicked, this, &TPostaForma::novi);
    connect(m_izmjena, &QPushButton::clicked, this, &TPostaForma::izmjena);
    connect(m_brisanje, &QPushButton::clicked, this, &TPostaForma::brisanje);
    connect(m_zatvori, &QPushButton::clicked, this, &TPostaForma::zatvori);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TPostaForma::izmjena);
    // Index 1 sorts by postal number; any other index sorts by place.
    connect(m_redoslijed, &QComboBox::currentIndexChanged, this, [this](int i) {
        postaviRedoslijed(i == 1 ? PostaRedoslijed::PostanskiBroj : PostaRedoslijed::Mjesto);
    });
    // textEdited fires only for the user's own typing, so the uppercase setText does not trigger
    // this handler again. The cursor is put back because setText moves it to the end.
    connect(m_trazi, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = m_trazi->cursorPosition();
            m_trazi->setText(upper);
            m_trazi->setCursorPosition(pos);
        }
    });
    // Each non-empty change of the search text moves the table to the match in the current order.
    // Clearing the field leaves the table where it is.
    connect(m_trazi, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            app::guarded(this, [&] { traziPostu(*m_table, redoslijed(), text); });
    });
    m_trazi->installEventFilter(this);
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return onKey(target, e); });

    // The table is sorted by BNAZ before it opens, which matches the place order set just below.
    app::guarded(this, [t] {
        t->setSort(QStringLiteral("BNAZ"));
        t->open();
        t->first();
    });
    // This sets the length limit and validator for the place order. The combo box already sits at
    // index 0, so no index-change signal fires here.
    postaviRedoslijed(PostaRedoslijed::Mjesto);
    m_trazi->setFocus();
}

TPostaForma::~TPostaForma()
{
    // zatvoriTablicu closes the table only if done has not already done it.
    zatvoriTablicu();
}

PostaRedoslijed TPostaForma::redoslijed() const
{
    return m_redoslijed->currentIndex() == 1 ? PostaRedoslijed::PostanskiBroj : PostaRedoslijed::Mjesto;
}

void TPostaForma::postaviRedoslijed(PostaRedoslijed r)
{
    const int index = r == PostaRedoslijed::PostanskiBroj ? 1 : 0;
    // When this is called directly with a new order, the rest of the method runs twice, once
    // inside the signal and once here, with the same values both times.
    if (m_redoslijed->currentIndex() != index)
        m_redoslijed->setCurrentIndex(index); // comes back here through the signal
    m_trazi->clear();
    m_trazi->setMaxLength(duljinaTrazenjaPoste(r));
    if (r == PostaRedoslijed::PostanskiBroj)
        m_trazi->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_trazi));
    else
        m_trazi->setValidator(nullptr);
    app::guarded(this, [this, r] { m_table->setSort(sortPoste(r)); });
}

void TPostaForma::novi()
{
    app::guarded(this, [this] {
        TUpisEditPostaForma f(this, *m_table, true);
        f.exec();
    });
}

void TPostaForma::izmjena()
{
    data::TableObject* t = m_table;
    // There is nothing to act on unless the table is open, not empty and positioned on a record
    // (recNo not below zero).
    if (!t->active() || t->isEmpty() || t->recNo() < 0)
        return;
    if (m_nacin == Nacin::Izbor) {
        // The returned text comes from the current row, read before accept ends the dialog and the
        // table is closed.
        m_odabrano = pttKomitenta(*t);
        accept();
        return;
    }
    app::guarded(this, [this, t] {
        TUpisEditPostaForma f(this, *t, false);
        f.exec();
    });
}

void TPostaForma::brisanje()
{
    data::TableObject* t = m_table;
    if (!t->active() || t->isEmpty() || t->recNo() < 0)
        return;
    // Deleting asks first, naming the place and number of the current row in the question.
    if (app::Poruka::ask(this, pitanjeBrisanjaPoste(t->asString(QStringLiteral("BNAZ")),
                                                    t->asString(QStringLiteral("NOVIBR")))))
        app::guarded(this, [t] { t->remove(); });
}

void TPostaForma::zatvori()
{
    reject();
}

void TPostaForma::zatvoriTablicu()
{
    // Both done and the destructor call this method; m_closed makes the table close only once.
    if (m_closed)
        return;
    m_closed = true;
    m_table->close();
}

void TPostaForma::done(int r)
{
    zatvoriTablicu();
    QDialog::done(r);
}

bool TPostaForma::event(QEvent* e)
{
    // Whenever the window becomes active again, for example after an edit dialog closes, the
    // search field takes focus back.
    if (e->type() == QEvent::WindowActivate)
        m_trazi->setFocus();
    return QDialog::event(e);
}

bool TPostaForma::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_trazi && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Moving to another widget in this window clears the search text. Losing focus to another
        // window or a popup, such as the order list, keeps it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_trazi->clear();
    }
    return QDialog::eventFilter(watched, event);
}

bool TPostaForma::onKey(QObject* target, QKeyEvent* e)
{
    // Combinations with Ctrl or Alt are left to the default handling.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const bool inGrid = target == m_grid || target == m_grid->viewport();
    switch (e->key()) {
    case Qt::Key_F3:
        novi();
        return true;
    case Qt::Key_Escape:
        zatvori();
        return true;
    case Qt::Key_Delete:
        // Delete removes a row only while the grid or its viewport has focus, so in the search
        // field it still deletes text. In picker mode this key is never handled here.
        if (!inGrid || m_nacin == Nacin::Izbor)
            return false;
        brisanje();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a focused button presses that button; anywhere else it does what izmjena does,
        // which is edit or pick.
        if (auto* b = qobject_cast<QPushButton*>(target))
            b->click();
        else
            izmjena();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down typed in the search field step the table's current row without leaving the
        // field. Elsewhere the widget under focus handles them.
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

// m_table is the caller's table, not a copy. When novi is false it must already be positioned on
// the row to change.
TUpisEditPostaForma::TUpisEditPostaForma(QWidget* owner, data::TableObject& posta, bool novi)
    : QDialog(owner), m_table(posta), m_novi(novi)
{
    setWindowTitle(novi ? QStringLiteral("Upis novog PTT broja") : QStringLiteral("Ažuriranje PTT broja"));
    m_mjesto = new QLineEdit(this);
    m_mjesto->setObjectName(QStringLiteral("BNAZ"));
    // The column holds 25 characters; a longer place is refused as it is typed, never cut on save.
    m_mjesto->setMaxLength(25);
    m_broj = new QLineEdit(this);
    m_broj->setObjectName(QStringLiteral("NOVIBR"));
    // A postal number is at most five characters, and the validator accepts digits only.
    m_broj->setMaxLength(5);
    m_broj->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_broj));
    m_kreni = new QPushButton(QStringLiteral("Kreni"), this);
    m_zatvori = new QPushButton(QStringLiteral("Zatvori"), this);
    for (QPushButton* b : {m_kreni, m_zatvori})
        b->setAutoDefault(false);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Mjesto:"), this), 0, 0);
    g->addWidget(m_mjesto, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Broj:"), this), 1, 0);
    g->addWidget(m_broj, 1, 1);
    auto* h = new QHBoxLayout;
    h->addWidget(m_kreni);
    h->addWidget(m_zatvori);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addLayout(h);
    connect(m_kreni, &QPushButton::clicked, this, &TUpisEditPostaForma::kreni);
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);
    // Room for a whole place name, and for the caption beside the title bar's buttons.
    const QFontMetrics fm(font());
    m_mjesto->setMinimumWidth(fm.horizontalAdvance(QString(25, QLatin1Char('A'))) + 12);
    setMinimumWidth(qMax(minimumSizeHint().width(), app::naslovnaSirina(windowTitle())));
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (e->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        // Enter in the number field saves. On a button it presses that button, and anywhere else
        // it moves focus to the next field.
        if (!app::isEnter(e))
            return false;
        if (target == m_broj)
            kreni();
        else if (auto* b = qobject_cast<QPushButton*>(target))
            b->click();
        else
            focusNextChild();
        return true;
    });
    // When a row is being changed, both fields start from the table's current row.
    if (!novi) {
        m_mjesto->setText(m_table.asString(QStringLiteral("BNAZ")));
        m_broj->setText(m_table.asString(QStringLiteral("NOVIBR")));
    }
    m_mjesto->setFocus();
}

void TUpisEditPostaForma::kreni()
{
    app::guarded(this, [this] {
        // If zapisiPostu throws, accept is skipped and the dialog stays open with the values that
        // were typed.
        zapisiPostu(m_table, m_novi, m_mjesto->text(), m_broj->text());
        accept();
    });
}

} // namespace tarvel::master
