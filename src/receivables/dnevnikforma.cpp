/*
 * Builds the "Izvještaji" journal dialog around its own PROMETNA table object, shown through
 * KomitentiModel in a grid bound by app::bindGrid. The filter boxes feed granice(), and
 * rebuildFilter applies dnevnikFilter of that result to the table and switches the indicator.
 * Button clicks other than close, double-clicks, header clicks and box edits run their handler
 * through radi, which shows an InvalidDate error as a message and leaves other errors to
 * app::guarded. Keys reach handleKey through the KeyRouter, which clicks the matching button.
 * Correction calls one process-wide callback set by setCorrection, and done() saves the placement
 * and closes the table once.
 */
#include "receivables/dnevnikforma.h"

#include "app/datoteka.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/keys.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "app/waitcursor.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/tdm.h"
#include "receivables/chartforms.h"
#include "receivables/ispisprometne.h"
#include "receivables/karticapotraziforma.h"
#include "receivables/komitentimodel.h"
#include "receivables/parties.h"
#include "reports/preview.h"
#include "reports/tableobjectsource.h"

#include <QComboBox>
#include <QGridLayout>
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

TDnevnikForma::Correction& correction()
{
    // A function-local static, so every form shares one callback; until setCorrection is called it
    // is empty and ispravi does nothing.
    static TDnevnikForma::Correction c;
    return c;
}

// Action buttons are never default buttons and take no focus, so Enter and Tab stay with the boxes
// and the grid; their keys arrive through handleKey.
QPushButton* actionButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLineEdit* dateBox(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Digit mask with a space as the blank character, so an untouched box reads "  .  .    ",
    // which blank() treats as empty.
    e->setInputMask(QStringLiteral("99.99.9999; "));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    return e;
}

} // namespace

void TDnevnikForma::setCorrection(Correction c)
{
    // Replaces the callback for every form, including forms already open.
    correction() = std::move(c);
}

const QStringList& TDnevnikForma::columns()
{
    // The order must match titles() entry for entry, and the widths array in the constructor.
    static const QStringList c{"POR_BROJ", "NAZIV_KUP", "VK",        "BROJ_DOK", "DAT_DOKUM",
                               "DAT_DOSP", "DAT_KNJIZ", "POTRAZUJE", "DUGUJE",   "IZNOS",
                               "PDV",      "NALOG",     "OPIS"};
    return c;
}

const QStringList& TDnevnikForma::titles()
{
    static const QStringList t{QStringLiteral("OIB kupca"),
                               QStringLiteral("Naziv kupca"),
                               QStringLiteral("VK"),
                               QStringLiteral("Broj računa"),
                               QStringLiteral("Datum dokumenta"),
                               QStringLiteral("Dospijeće"),
                               QStringLiteral("Knjiženo"),
                               QStringLiteral("Fakturirano"),
                               QStringLiteral("Naplaćeno"),
                               QStringLiteral("Neto iznos"),
                               QStringLiteral("PDV"),
                               QStringLiteral("Izvod"),
                               QStringLiteral("Opis")};
    return t;
}

TDnevnikForma::TDnevnikForma(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DnevnikForma"));
    setWindowTitle(QStringLiteral("Izvještaji"));
    auto* tdm = data::TDM::instance();
    m_table = new data::TableObject(&tdm->connection(), QStringLiteral("PROMETNA"), this);
    // NAZIV_KUP is filled from KUPCI.NAZIV_KOM by matching POR_BROJ, which is why sortBy refuses
    // to sort on it.
    m_table->addLookup({QStringLiteral("NAZIV_KUP"), QStringLiteral("POR_BROJ"), QStringLiteral("KUPCI"),
                        QStringLiteral("POR_BROJ"), QStringLiteral("NAZIV_KOM"), 60});
    for (const char* c : {"DUGUJE", "POTRAZUJE", "IZNOS", "PDV"})
        m_table->setDisplayFormat(QString::fromLatin1(c), QStringLiteral("###,###,##0.00"));
    // AUTOKEY order is entry order, and last() starts the cursor on the final row in that order.
    m_table->setSort(QStringLiteral("AUTOKEY"));
    m_table->open();
    m_table->last();

    m_model = new KomitentiModel(m_table, this);
    m_model->setColumns(columns(), titles());
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_binding = app::bindGrid(m_grid, m_model);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // "Datum dokumenta" is the widest title of the dates.
    const int widths[] = {95, 190, 30, 110, 130, 85, 85, 95, 95, 95, 80, 70, 200};
    for (int i = 0; i < int(std::size(widths)); ++i)
        m_grid->setColumnWidth(i, widths[i]);

    auto* filters = new QWidget(this);
    m_oib = new QLineEdit(filters);
    m_oib->setObjectName(QStringLiteral("oib"));
    m_oib->setMaxLength(13);
    m_oib->setFixedWidth(m_oib->fontMetrics().horizontalAdvance(QStringLiteral("00000000000000")) + 12);
    m_oibIzbor = new QPushButton(QStringLiteral("?"), filters);
    m_oibIzbor->setObjectName(QStringLiteral("btnOibIzbor"));
    m_oibIzbor->setAutoDefault(false);
    m_oibIzbor->setFixedWidth(28);
    m_vk = new QComboBox(filters);
    m_vk->setObjectName(QStringLiteral("vk"));
    m_vk->addItems({QStringLiteral("Z"), QStringLiteral("N"), SveVrste});
    m_vk->setCurrentText(SveVrste);
    m_dokumOd = dateBox(QStringLiteral("dokumOd"), filters);
    m_dokumDo = dateBox(QStringLiteral("dokumDo"), filters);
    m_dospOd = dateBox(QStringLiteral("dospOd"), filters);
    m_dospDo = dateBox(QStringLiteral("dospDo"), filters);
    m_indikator = new QPushButton(filters);
    m_indikator->setObjectName(QStringLiteral("indikator"));
    m_indikator->setAutoDefault(false);
    m_indikator->setFocusPolicy(Qt::NoFocus);
    m_indikator->setFixedWidth(m_indikator->fontMetrics().horizontalAdvance(QStringLiteral(" Filter OFF ")) +
                               24);
    // The indicator starts off because every box starts empty.
    showIndicator(false);

    auto* fl = new QGridLayout(filters);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(new QLabel(QStringLiteral("OIB kupca:"), filters), 0, 0);
    auto* oibRow = new QHBoxLayout;
    oibRow->addWidget(m_oib);
    oibRow->addWidget(m_oibIzbor);
    fl->addLayout(oibRow, 1, 0);
    fl->addWidget(new QLabel(QStringLiteral("VK"), filters), 0, 1);
    fl->addWidget(m_vk, 1, 1);
    fl->addWidget(new QLabel(QStringLiteral("Datum dokumenta:"), filters), 0, 2, 1, 4);
    fl->addWidget(new QLabel(QStringLiteral("Od"), filters), 1, 2);
    fl->addWidget(m_dokumOd, 1, 3);
    fl->addWidget(new QLabel(QStringLiteral("Do"), filters), 1, 4);
    fl->addWidget(m_dokumDo, 1, 5);
    fl->addWidget(new QLabel(QStringLiteral("Datum dospijeća"), filters), 0, 6, 1, 4);
    fl->addWidget(new QLabel(QStringLiteral("Od"), filters), 1, 6);
    fl->addWidget(m_dospOd, 1, 7);
    fl->addWidget(new QLabel(QStringLiteral("Do"), filters), 1, 8);
    fl->addWidget(m_dospDo, 1, 9);
    fl->addWidget(m_indikator, 1, 10);
    fl->setColumnStretch(11, 1);
    fl->setHorizontalSpacing(8);

    m_ispravi = actionButton(QStringLiteral("Ispravi stavku -Ent"), QStringLiteral("btnIspravi"), this);
    m_brisi = actionButton(QStringLiteral("Briši stavku - Del"), QStringLiteral("btnBrisi"), this);
    m_tiskaj = actionButton(QStringLiteral("Tiskaj promet-F5"), QStringLiteral("btnTiskaj"), this);
    m_excel = actionButton(QStringLiteral("Prebaci u Excel - F6"), QStringLiteral("btnExcel"), this);
    m_potrazivanja =
        actionButton(QStringLiteral("Otvorena potraživanja - F8"), QStringLiteral("btnPotrazivanja"), this);
    m_poDanima = actionButton(QStringLiteral("Fakt. po danima - F9"), QStringLiteral("btnPoDanima"), this);
    m_poMjesecima =
        actionButton(QStringLiteral("Fakt. po mjesecima - F10"), QStringLiteral("btnPoMjesecima"), this);
    m_zatvori = actionButton(QStringLiteral("Zatvori-Esc"), QStringLiteral("btnZatvori"), this);
    auto* buttons = new QGridLayout;
    const QList<QPushButton*> row1{m_ispravi, m_brisi, m_tiskaj, m_excel};
    const QList<QPushButton*> row2{m_potrazivanja, m_poDanima, m_poMjesecima, m_zatvori};
    for (int i = 0; i < 4; ++i) {
        buttons->addWidget(row1[i], 0, i);
        buttons->addWidget(row2[i], 1, i);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(1180, 640);

    // on() ties a button to a member function pointer and calls it through radi; fn is captured by
    // value, so it outlives this lambda.
    auto on = [this](QPushButton* b, auto fn) {
        connect(b, &QPushButton::clicked, this, [this, fn] { radi([this, fn] { (this->*fn)(); }); });
    };
    on(m_ispravi, &TDnevnikForma::ispravi);
    on(m_brisi, &TDnevnikForma::brisi);
    on(m_tiskaj, &TDnevnikForma::tiskaj);
    on(m_excel, &TDnevnikForma::izvezi);
    on(m_oibIzbor, &TDnevnikForma::izaberiKupca);
    on(m_indikator, &TDnevnikForma::filterOff);
    connect(m_potrazivanja, &QPushButton::clicked, this,
            [this] { radi([this] { otvori(Pregled::Potrazivanja); }); });
    connect(m_poDanima, &QPushButton::clicked, this, [this] { radi([this] { otvori(Pregled::PoDanima); }); });
    connect(m_poMjesecima, &QPushButton::clicked, this,
            [this] { radi([this] { otvori(Pregled::PoMjesecima); }); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { radi([this] { ispravi(); }); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { radi([this, section] { sortBy(section); }); });

    // Rebuilds also go through radi. An impossible date typed into a box shows the message and
    // leaves the previous filter in place, because granice() throws before anything is changed.
    auto rebuild = [this] { radi([this] { rebuildFilter(); }); };
    connect(m_oib, &QLineEdit::textChanged, this, rebuild);
    connect(m_vk, &QComboBox::currentIndexChanged, this, rebuild);
    for (QLineEdit* box : {m_dokumOd, m_dokumDo, m_dospOd, m_dospDo})
        connect(box, &QLineEdit::textChanged, this, [this, box, rebuild] {
            // A date counts once it is complete (or emptied); a half-typed one changes nothing yet.
            if (!datumNedovrsen(box->text()))
                rebuild();
        });

    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return handleKey(e, target); });
    // Tab runs through the filter boxes into the grid; the buttons take no focus, so they are left
    // out.
    const QList<QWidget*> order{m_oib, m_vk, m_dokumOd, m_dokumDo, m_dospOd, m_dospDo, m_grid};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Placement is restored here and saved in done().
    app::WindowPlacement::restore(this);
}

TDnevnikForma::~TDnevnikForma()
{
    // Reached when the form is destroyed without being closed, so the placement is still saved and
    // the table still closed. Inside the destructor this class's own done() is the one that runs.
    if (!m_closed)
        done(QDialog::Rejected);
}

void TDnevnikForma::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every show focuses the grid and moves to the last row before the binding follows the table.
    m_grid->setFocus();
    radi([this] {
        // last() is skipped on an empty table.
        if (!m_table->isEmpty())
            m_table->last();
        m_binding->followTable();
    });
}

void TDnevnikForma::done(int result)
{
    // m_closed keeps the teardown to one run, although done is reached through reject, accept and
    // the destructor. Signals from the table are cut before it closes, so they no longer reach a
    // form that is closing.
    if (!m_closed) {
        m_closed = true;
        app::WindowPlacement::save(this);
        disconnect(m_table, nullptr, this, nullptr);
        m_table->close();
    }
    QDialog::done(result);
}

void TDnevnikForma::radi(const std::function<void()>& action)
{
    app::guarded(this, [&] {
        try {
            action();
        } catch (const TarvelError& e) {
            // Only InvalidDate is handled here; every other error is rethrown to app::guarded.
            if (e.kind() != ErrorKind::InvalidDate)
                throw;
            app::Poruka::inform(this, e.message()); // the message names the box
        }
    });
}

DnevnikGranice TDnevnikForma::granice() const
{
    DnevnikGranice g;
    g.oib = m_oib->text();
    g.vk = m_vk->currentText();
    auto date = [](QLineEdit* box, const QString& name) {
        // value_or turns an empty box into an invalid QDate, which DnevnikGranice reads as no
        // bound. The boxes are read in order, so the error names the first impossible box.
        return datumIzPolja(box->text(), name).value_or(QDate());
    };
    g.dokumOd = date(m_dokumOd, QStringLiteral("Datum dokumenta Od"));
    g.dokumDo = date(m_dokumDo, QStringLiteral("Datum dokumenta Do"));
    g.dospOd = date(m_dospOd, QStringLiteral("Datum dospijeća Od"));
    g.dospDo = date(m_dospDo, QStringLiteral("Datum dospijeća Do"));
    return g;
}

void TDnevnikForma::showIndicator(bool on)
{
    m_indikator->setText(on ? QStringLiteral("Filter On") : QStringLiteral("Filter Off"));
    m_indikator->setStyleSheet(
        on ? QStringLiteral("color: white; background-color: green; font-weight: bold;") : QString());
}

void TDnevnikForma::rebuildFilter()
{
    // filterOff clears five boxes, and each one fires textChanged; this flag drops those rebuilds
    // so the filter is rebuilt once at the end.
    if (m_clearing)
        return;
    const DnevnikGranice g = granice();
    // Each of these reads the keys again: the sort only when a title click changed it.
    if (m_table->sort() != QLatin1String("AUTOKEY"))
        m_table->setSort(QStringLiteral("AUTOKEY"));
    m_table->setFilter(dnevnikFilter(g));
    m_model->setBoldSection(-1);
    showIndicator(!g.isEmpty());
    m_table->last();
}

void TDnevnikForma::filterOff()
{
    m_clearing = true;
    m_oib->clear();
    m_vk->setCurrentText(SveVrste);
    for (QLineEdit* box : {m_dokumOd, m_dokumDo, m_dospOd, m_dospDo})
        box->clear();
    m_clearing = false;
    rebuildFilter();
    m_grid->setFocus();
}

void TDnevnikForma::ispravi()
{
    // Nothing happens on an empty table or when no callback is set. The table is refreshed only
    // when the callback reports that the entry was stored.
    if (m_table->isEmpty() || !correction())
        return;
    if (correction()(this, m_table->currentKey()))
        m_table->refresh();
    m_grid->setFocus();
}

void TDnevnikForma::brisi()
{
    if (m_table->isEmpty())
        return;
    // The question names the document number of the current row; the row is removed only when the
    // user confirms.
    const QString question = QStringLiteral("Stvarno želite obrisati dokument ") +
                             m_table->asString(QStringLiteral("BROJ_DOK")) +
                             QStringLiteral(" ?\n\nStavka će biti trajno izbrisana iz evidencije");
    if (app::Poruka::ask(this, question))
        m_table->remove();
    m_grid->setFocus();
}

void TDnevnikForma::tiskaj()
{
    if (m_table->isEmpty())
        return;
    // The call comes before the button is disabled, so a thrown date error cannot leave the button
    // disabled.
    granice();                   // an impossible date stops the print
    m_tiskaj->setEnabled(false); // one preview at a time, whatever the key repeat
    // The local guard enables the button again however the function is left, including by an
    // exception from the preview.
    struct Enable
    {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{m_tiskaj};
    // Locals are destroyed in reverse order: the report, then the row source, then the paused
    // grid, and the button is enabled last.
    const app::PausedGrid paused(m_binding);
    reports::TableObjectSource rows(*m_table);
    TIspisPrometneReport report(&rows, procitajTvrtku());
    reports::showPreview(report, this);
}

void TDnevnikForma::izvezi()
{
    // Bounds are read before the emptiness check, so an impossible date is reported even when the
    // grid is empty.
    const DnevnikGranice g = granice();
    if (m_table->isEmpty())
        return;
    // The suggested name is Vezbar.xlsx in the location Paths::file gives; an empty result means
    // the dialog was cancelled.
    const QString file = app::Datoteka::save(this, QStringLiteral("Prebaci u Excel"),
                                             Paths::file(QStringLiteral("Vezbar.xlsx")),
                                             QStringLiteral("Excel radna knjiga (*.xlsx)"));
    if (file.isEmpty())
        return;
    {
        app::WaitCursor wait;
        // The export runs its own query on the shared connection with the same bounds rather than
        // reading the grid; the row count it returns is not used.
        IzveziPromet(data::TDM::instance()->connection(), g, file);
    }
    app::Poruka::inform(this, potvrdaIzvoza(file));
}

void TDnevnikForma::otvori(Pregled which)
{
    // The bounds are read once, and each dialog runs modally and is destroyed at the end of its
    // case.
    const DnevnikGranice g = granice();
    switch (which) {
    case Pregled::Potrazivanja: {
        TKarticaPotraziForma f(g, this);
        f.exec();
        break;
    }
    case Pregled::PoDanima: {
        TFormaGrafikonDuznika f(g, this);
        f.exec();
        break;
    }
    case Pregled::PoMjesecima: {
        TPoMjesecimaForma f(g, this);
        f.exec();
        break;
    }
    }
    m_grid->setFocus();
}

void TDnevnikForma::izaberiKupca()
{
    // The picker starts from the trimmed typed prefix. Setting the text fires textChanged, which
    // rebuilds the filter.
    const PartyChoice c = IzaberiKomitenta(this, QStringLiteral("KUPCI"), m_oib->text().trimmed(), false);
    m_oib->setText(c.oib);
}

void TDnevnikForma::sortBy(int section)
{
    const QStringList shown = m_model->shownColumns();
    // An out-of-range section or the lookup column NAZIV_KUP is ignored. Otherwise nextSort gets
    // the new sort from the current one, the title turns bold and the cursor goes to the first
    // row.
    if (section < 0 || section >= shown.size() || shown[section] == QLatin1String("NAZIV_KUP"))
        return;
    m_table->setSort(nextSort(m_table->sort(), shown[section]));
    m_model->setBoldSection(section);
    m_table->first();
}

bool TDnevnikForma::handleKey(QKeyEvent* event, QObject* target)
{
    // Any modifier other than Shift or the keypad flag passes the key on, so Ctrl+F5 does not
    // print.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    const QList<QObject*> boxes{m_grid,    m_grid->viewport(), this,     m_oib,   m_vk,
                                m_dokumOd, m_dokumDo,          m_dospOd, m_dospDo};
    if (!boxes.contains(target)) // the kind box's open list, the buttons
        return false;
    // press reports the key as handled even when the button is disabled, so F5 during a print is
    // swallowed rather than passed on.
    auto press = [](QPushButton* b) {
        if (b->isEnabled())
            b->click();
        return true;
    };
    // Keys sent to the dialog itself count as grid keys.
    const bool inGrid = target == m_grid || target == m_grid->viewport() || target == this;
    if (app::isEnter(event)) {
        if (inGrid)
            return press(m_ispravi);
        // Enter in the grid opens a correction; in a filter box it moves focus to the next box.
        focusNextChild(); // Enter moves to the next box
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        // Delete removes an entry only from the grid; in a box it returns false so the line edit
        // still deletes a character.
        return inGrid ? press(m_brisi) : false;
    case Qt::Key_F5:
        return press(m_tiskaj);
    case Qt::Key_F6:
        return press(m_excel);
    case Qt::Key_F8:
        return press(m_potrazivanja);
    case Qt::Key_F9:
        return press(m_poDanima);
    case Qt::Key_F10:
        return press(m_poMjesecima);
    case Qt::Key_Escape:
        return press(m_zatvori);
    default:
        return false;
    }
}

void otvoriDnevnik(QWidget* mainWindow)
{
    // The journal runs modally and is destroyed when exec returns.
    TDnevnikForma f(mainWindow);
    f.exec();
}

} // namespace tarvel::receivables
