/*
 * A customer card dialog that lists a customer's journal entries, the balances per document and a
 * bar chart of those balances, and lets the user reverse, delete or print entries. Two table
 * objects over PROMETNA share the customer's OIB filter. m_prometna drives the main grid and the
 * buttons, and m_dokStavke is reopened with an extra BROJ_DOK filter whenever a document is
 * clicked, then shown on the second page of a stacked widget. KarticaDokumentiModel holds the sums
 * from saldaKupca and shows either all documents or only open ones. osvjezi is the refresh path
 * after every change, and done closes everything once, with the destructor routed through it.
 */
#include "receivables/karticakupcaforma.h"

#include "app/guarded.h"
#include "app/keys.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "core/currency.h"
#include "core/format.h"
#include "data/tdm.h"
#include "receivables/komitenti.h"
#include "receivables/komitentimodel.h"
#include "receivables/ledgerreports.h"
#include "receivables/ledgerui.h"
#include "receivables/stupcanigraf.h"
#include "reports/preview.h"
#include "reports/tableobjectsource.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvel::receivables {

using app::Poruka;

namespace {

const QString AmountMask = QStringLiteral("###,###,##0.00");

// Keys of the entry grid columns; their order matches entryTitles, the widths array and the
// section numbers that sortiraj maps back to a column.
QStringList entryColumns()
{
    return {QStringLiteral("DAT_DOKUM"), QStringLiteral("VK"),     QStringLiteral("BROJ_DOK"),
            QStringLiteral("DAT_DOSP"),  QStringLiteral("IZNOS"),  QStringLiteral("PDV"),
            QStringLiteral("POTRAZUJE"), QStringLiteral("DUGUJE"), QStringLiteral("NALOG"),
            QStringLiteral("OPIS")};
}

QStringList entryTitles()
{
    return {QStringLiteral("Datum"),       QStringLiteral("VK"),        QStringLiteral("Račun"),
            QStringLiteral("Dospijeva"),   QStringLiteral("Neto"),      QStringLiteral("PDV"),
            QStringLiteral("Fakturirano"), QStringLiteral("Naplaćeno"), QStringLiteral("Izvod"),
            QStringLiteral("Opis")};
}

// Each call returns an unopened table object over PROMETNA limited to this customer's rows, in
// AUTOKEY order; callers open it themselves.
std::unique_ptr<data::TableObject> entriesTable(const QString& oib)
{
    auto t =
        std::make_unique<data::TableObject>(&data::TDM::instance()->connection(), QStringLiteral("PROMETNA"));
    data::Filter f;
    f.add({QStringLiteral("POR_BROJ"), data::Condition::Op::Eq, oib});
    t->setFilter(f);
    t->setSort(QStringLiteral("AUTOKEY"));
    for (const char* c : {"IZNOS", "PDV", "POTRAZUJE", "DUGUJE"})
        t->setDisplayFormat(QString::fromLatin1(c), QStringLiteral("###,###,###.##"));
    return t;
}

} // namespace

// ---- KarticaDokumentiModel ----------------------------------------------------------------------

void KarticaDokumentiModel::setDokumenti(const QVector<data::DocumentSums>& svi, bool samoOtvoreni)
{
    // m_svi keeps every document, while m_prikazani holds only the shown ones, namely those that
    // openOnCard approves when samoOtvoreni is set.
    beginResetModel();
    m_svi = svi;
    m_samoOtvoreni = samoOtvoreni;
    m_prikazani.clear();
    for (const auto& d : m_svi)
        if (!samoOtvoreni || d.openOnCard())
            m_prikazani.append(d);
    endResetModel();
    // The title of column 1 depends on m_samoOtvoreni, so the view is told to redraw that header
    // section.
    Q_EMIT headerDataChanged(Qt::Horizontal, 1, 1);
}

// Linear search that returns the first shown row with that document number, or -1 when the
// document is hidden or absent.
int KarticaDokumentiModel::rowOf(const QString& brojDok) const
{
    for (int i = 0; i < m_prikazani.size(); ++i)
        if (m_prikazani[i].brojDok == brojDok)
            return i;
    return -1;
}

int KarticaDokumentiModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_prikazani.size());
}

int KarticaDokumentiModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant KarticaDokumentiModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_prikazani.size())
        return {};
    const data::DocumentSums& d = m_prikazani[index.row()];
    // Columns 3 to 5 hold amounts and are right-aligned.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= 3 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return fmt::date(d.datDokum);
    case 1:
        return d.brojDok;
    case 2:
        return fmt::date(d.datDosp);
    case 3:
        return fmt::number(d.potrazuje, AmountMask);
    case 4:
        return fmt::number(d.duguje, AmountMask);
    case 5:
        return fmt::number(d.saldo(), AmountMask);
    }
    return {};
}

QVariant KarticaDokumentiModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return QStringLiteral("Izdan dana");
    case 1:
        // A click on this section toggles the filter, and the title names the mode currently in
        // force.
        return m_samoOtvoreni ? QStringLiteral("Otvoreni računi") : QStringLiteral("Svi računi");
    case 2:
        return QStringLiteral("Dospijeva");
    case 3:
        return QStringLiteral("Fakturirano");
    case 4:
        return QStringLiteral("Naplaćeno");
    case 5:
        return QStringLiteral("Saldo po računu");
    }
    return {};
}

// ---- TKarticaKupcaForma -------------------------------------------------------------------------

TKarticaKupcaForma::TKarticaKupcaForma(const QString& oib, const QString& naziv, QWidget* parent)
    : QDialog(parent), m_oib(oib), m_naziv(naziv)
{
    setObjectName(QStringLiteral("KarticaKupcaForma"));
    setWindowTitle(QStringLiteral("Kartica kupca za ") + QStringLiteral(" - ") + naziv);

    // Only m_prometna is opened here; m_dokStavke stays closed until prikaziDokument sets its
    // filter.
    m_prometna = entriesTable(oib);
    m_prometna->open();
    m_prometna->first();
    m_dokStavke = entriesTable(oib);

    m_stavkeModel = new KomitentiModel(m_prometna.get(), this);
    m_stavkeModel->setColumns(entryColumns(), entryTitles());
    m_dokStavkeModel = new KomitentiModel(m_dokStavke.get(), this);
    m_dokStavkeModel->setColumns(entryColumns(), entryTitles());
    m_dokModel = new KarticaDokumentiModel(this);

    m_stavke = ui::lista(QStringLiteral("stavke"), m_stavkeModel, this);
    m_stavke->horizontalHeader()->setSectionsClickable(true);
    m_stavkeDokumenta = ui::lista(QStringLiteral("stavkeDokumenta"), m_dokStavkeModel, this);
    m_dokumenti = ui::lista(QStringLiteral("dokumenti"), m_dokModel, this);
    m_dokumenti->horizontalHeader()->setSectionsClickable(true);
    // Nine widths for the ten entry columns, so OPIS keeps its default width; the documents grid
    // likewise gets widths for five of its six columns.
    const int widths[] = {80, 30, 120, 80, 85, 75, 90, 90, 70};
    for (int i = 0; i < int(std::size(widths)); ++i) {
        m_stavke->setColumnWidth(i, widths[i]);
        m_stavkeDokumenta->setColumnWidth(i, widths[i]);
    }
    const int docWidths[] = {80, 130, 80, 95, 95};
    for (int i = 0; i < int(std::size(docWidths)); ++i)
        m_dokumenti->setColumnWidth(i, docWidths[i]);

    // Page 0 holds the customer's entries and page 1 a single document's entries;
    // prikazujeStavkeDokumenta and omoguciGumbe test this index.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_stavke);
    m_stack->addWidget(m_stavkeDokumenta);

    // Totals panel.
    auto* totals = new QWidget(this);
    auto* grid = new QGridLayout(totals);
    const QStringList heads{QStringLiteral("Račun:"), QStringLiteral("Fakturirano:"),
                            QStringLiteral("Naplaćeno:"), QStringLiteral("Saldo:")};
    for (int i = 0; i < heads.size(); ++i) {
        auto* h = new QLabel(heads[i], totals);
        h->setAlignment(i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        grid->addWidget(h, 0, i + 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("Ukupno račun:"), totals), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Ukupno kupac:"), totals), 2, 0);
    // Index 0 holds the document number and 1–3 hold Fakturirano, Naplaćeno and Saldo, matching
    // the heading row; ukupnoRacun and ukupnoKupac return the labels in this order.
    for (int i = 0; i < 4; ++i) {
        m_racun[i] = new QLabel(totals);
        m_kupac[i] = new QLabel(totals);
        m_racun[i]->setObjectName(QStringLiteral("racun%1").arg(i));
        m_kupac[i]->setObjectName(QStringLiteral("kupac%1").arg(i));
        for (QLabel* l : {m_racun[i], m_kupac[i]}) {
            l->setAlignment(i == 0 ? Qt::AlignLeft : Qt::AlignRight);
            l->setMinimumWidth(i == 0 ? 140 : 100);
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        grid->addWidget(m_racun[i], 1, i + 1);
        grid->addWidget(m_kupac[i], 2, i + 1);
    }

    m_graf = new StupcaniGraf(this);
    m_graf->setObjectName(QStringLiteral("graf"));
    m_graf->setMinimumHeight(240);

    m_tiskanje = ui::gumb(QStringLiteral("Tiskanje - F5"), QStringLiteral("btnTiskanje"), this);
    m_storno = ui::gumb(QStringLiteral("Storno - Del"), QStringLiteral("btnStorno"), this);
    m_brisi = ui::gumb(QStringLiteral("Briši - F9"), QStringLiteral("btnBrisi"), this);
    m_zatvori = ui::gumb(QStringLiteral("Zatvori-Esc"), QStringLiteral("btnZatvori"), this);
    m_ispisiGraf = ui::gumb(QStringLiteral("Ispiši graf"), QStringLiteral("btnIspisiGraf"), this);

    auto* left = new QVBoxLayout;
    left->addWidget(m_stack, 3);
    auto* lower = new QHBoxLayout;
    lower->addWidget(m_dokumenti, 3);
    auto* chartBox = new QVBoxLayout;
    chartBox->addWidget(m_graf, 1);
    chartBox->addWidget(m_ispisiGraf, 0, Qt::AlignRight);
    lower->addLayout(chartBox, 2);
    left->addLayout(lower, 3);
    left->addWidget(totals);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_tiskanje, m_storno, m_brisi})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_zatvori);
    left->addLayout(buttons);
    setLayout(left);
    resize(1180, 760);

    connect(m_tiskanje, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { tiskanje(); }); });
    connect(m_storno, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { storno(); }); });
    connect(m_brisi, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { brisi(); }); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ispisiGraf, &QPushButton::clicked, this,
            [this] { app::guarded(this, [this] { ispisiGraf(); }); });
    connect(m_stavke->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { app::guarded(this, [this, s] { sortiraj(s); }); });
    // Only section 1, the document number, toggles between open and all documents.
    connect(m_dokumenti->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (s == 1)
            app::guarded(this, [this] { prebaciDokumente(); });
    });
    connect(m_stavke->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { app::guarded(this, [this] { naStavku(); }); });
    connect(m_dokumenti->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { app::guarded(this, [this] { naDokument(); }); });
    connect(m_dokumenti, &QTableView::clicked, this,
            [this] { app::guarded(this, [this] { klikDokumenta(); }); });
    connect(m_stavkeDokumenta, &QTableView::clicked, this, [this] { klikStavkeDokumenta(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { omoguciGumbe(); });
    // The buttons follow the focus; the timer catches what no focus signal tells.
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, [this] { omoguciGumbe(); });
    m_timer->start();

    new app::KeyRouter(this, [this](QObject*, QKeyEvent* e) {
        // Any modifier other than Keypad or Shift, e.g. Ctrl+F5, lets the key pass on untouched.
        if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return false;
        switch (e->key()) {
        case Qt::Key_F5:
            // Shortcuts press the buttons through ui::druk, whose result decides whether the key
            // is consumed.
            return ui::druk(m_tiskanje);
        case Qt::Key_Delete:
            return ui::druk(m_storno);
        case Qt::Key_F9:
            return ui::druk(m_brisi);
        case Qt::Key_Escape:
            return ui::druk(m_zatvori);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter moves the focus like Tab and is always consumed.
            focusNextChild();
            return true;
        }
        return false;
    });

    // Loads the sums, selection, totals and chart before the first show; omoguciGumbe runs only
    // after the focus is on the entries.
    osvjezi();
    m_stavke->setFocus();
    omoguciGumbe();
    app::WindowPlacement::restore(this);
}

TKarticaKupcaForma::~TKarticaKupcaForma()
{
    // A dialog destroyed without being closed still goes through done, so the timer, the qApp
    // connection and both tables are torn down.
    if (!m_closed)
        done(QDialog::Rejected);
}

void TKarticaKupcaForma::done(int result)
{
    // m_closed makes this cleanup run only once, whether it is reached from accept, reject or the
    // destructor.
    if (!m_closed) {
        m_closed = true;
        m_timer->stop();
        // Drops the focusChanged connection so it no longer reaches a closing dialog; omoguciGumbe
        // also returns early once m_closed is set.
        disconnect(qApp, nullptr, this, nullptr);
        app::WindowPlacement::save(this);
        m_prometna->close();
        m_dokStavke->close();
    }
    QDialog::done(result);
}

bool TKarticaKupcaForma::prikazujeStavkeDokumenta() const
{
    return m_stack->currentIndex() == 1;
}

void TKarticaKupcaForma::osvjezi()
{
    // Remembers the current record by key and by row, because the refresh may move it or drop it.
    const qint64 key = m_prometna->currentKey();
    const int row = m_prometna->recNo();
    m_prometna->refresh();
    // If there was no key or it is gone, the old row is clamped into range, e.g. row 5 with five
    // records left becomes row 4.
    if (key < 0 || !m_prometna->moveToKey(key)) {
        if (!m_prometna->isEmpty())
            m_prometna->moveTo(std::clamp(row, 0, m_prometna->recordCount() - 1));
    }
    m_salda = saldaKupca(data::TDM::instance()->connection(), m_oib);
    // Copied before the model is reset so the same document can be selected again by number
    // afterwards.
    const QString doc = m_trenutniDokument;
    // Keeps the current mode, open documents only or all of them.
    m_dokModel->setDokumenti(m_salda.dokumenti, m_dokModel->samoOtvoreni());
    // m_dokStavke is refreshed only once a document has been opened in it.
    if (m_dokStavke->active())
        m_dokStavke->refresh();
    // The grids follow their table objects.
    if (m_prometna->recNo() >= 0)
        m_stavke->selectionModel()->setCurrentIndex(m_stavkeModel->index(m_prometna->recNo(), 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    const int docRow = m_dokModel->rowOf(doc);
    if (docRow >= 0)
        m_dokumenti->selectionModel()->setCurrentIndex(
            m_dokModel->index(docRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Runs last, so m_trenutniDokument and the invoice totals follow the current entry whether or
    // not the selection calls above changed them.
    naStavku();
    popuniGraf();
}

void TKarticaKupcaForma::naStavku()
{
    const int row = m_stavke->currentIndex().row();
    // Moves the table object only when the grid row differs, keeping the two in step.
    if (row >= 0 && row != m_prometna->recNo())
        m_prometna->moveTo(row);
    m_trenutniDokument = m_prometna->isEmpty() ? QString() : m_prometna->asString(QStringLiteral("BROJ_DOK"));
    popuniUkupno();
}

void TKarticaKupcaForma::naDokument()
{
    const int row = m_dokumenti->currentIndex().row();
    // Ignores -1 and any row beyond the shown list.
    if (row < 0 || row >= m_dokModel->prikazani().size())
        return;
    m_trenutniDokument = m_dokModel->prikazani()[row].brojDok;
    popuniUkupno();
}

void TKarticaKupcaForma::popuniUkupno()
{
    const data::DocumentSums* doc = nullptr;
    // Takes the last document with that number; none is taken when the entries table is empty, so
    // the invoice row shows blanks.
    for (const auto& d : m_salda.dokumenti)
        if (d.brojDok == m_trenutniDokument && !m_prometna->isEmpty())
            doc = &d;
    m_racun[0]->setText(doc ? doc->brojDok : QString());
    m_racun[1]->setText(doc ? fmt::number(doc->potrazuje, AmountMask) : QString());
    m_racun[2]->setText(doc ? fmt::number(doc->duguje, AmountMask) : QString());
    m_racun[3]->setText(doc ? fmt::number(doc->saldo(), AmountMask) : QString());
    // An empty ledger shows empty sums, not zeros.
    const bool any = !m_salda.dokumenti.isEmpty();
    // The customer row has no document number, so its first label stays empty.
    m_kupac[0]->clear();
    m_kupac[1]->setText(any ? fmt::number(m_salda.kupac.potrazuje, AmountMask) : QString());
    m_kupac[2]->setText(any ? fmt::number(m_salda.kupac.duguje, AmountMask) : QString());
    m_kupac[3]->setText(any ? fmt::number(m_salda.kupac.saldo(), AmountMask) : QString());
}

QStringList TKarticaKupcaForma::ukupnoRacun() const
{
    QStringList out;
    for (QLabel* l : m_racun)
        out << l->text();
    return out;
}

QStringList TKarticaKupcaForma::ukupnoKupac() const
{
    QStringList out;
    for (QLabel* l : m_kupac)
        out << l->text();
    return out;
}

void TKarticaKupcaForma::popuniGraf()
{
    QStringList labels;
    StupcaniGraf::Serija saldo{QStringLiteral("Saldo"), {}};
    // The bars come from the shown documents, so switching to open documents only also trims the
    // chart.
    for (const auto& d : m_dokModel->prikazani()) {
        labels << d.brojDok;
        saldo.vrijednosti << d.saldo();
    }
    m_graf->postavi(QStringLiteral("Saldo po računima"), QStringLiteral("Računi"), currency::labelToday(),
                    labels, {saldo}, true);
}

void TKarticaKupcaForma::omoguciGumbe()
{
    if (m_closed)
        return;
    // Reversal and deletion act on m_prometna's current record, so they are enabled only while the
    // main entries page is shown and neither the documents grid nor the document's entries has
    // focus.
    const bool stavkeImajuFokus =
        m_stack->currentIndex() == 0 && !m_dokumenti->hasFocus() && !m_stavkeDokumenta->hasFocus();
    m_storno->setEnabled(stavkeImajuFokus);
    m_brisi->setEnabled(stavkeImajuFokus);
}

void TKarticaKupcaForma::sortiraj(int section)
{
    const QStringList cols = entryColumns();
    if (section < 0 || section >= cols.size())
        return;
    // nextSort derives the new order from the current sort and the clicked column; the clicked
    // section is then marked bold.
    m_prometna->setSort(nextSort(m_prometna->sort(), cols[section]));
    m_stavkeModel->setBoldSection(section);
    // Restarts from the first record, which osvjezi then reselects in the grid.
    m_prometna->first();
    osvjezi();
}

void TKarticaKupcaForma::prebaciDokumente()
{
    m_dokModel->setDokumenti(m_salda.dokumenti, !m_dokModel->samoOtvoreni());
    popuniGraf();
}

void TKarticaKupcaForma::klikDokumenta()
{
    // Acts only on a click the documents grid received while it had focus.
    if (!m_dokumenti->hasFocus())
        return;
    const int row = m_dokumenti->currentIndex().row();
    if (row < 0 || row >= m_dokModel->prikazani().size())
        return;
    prikaziDokument(m_dokModel->prikazani()[row].brojDok);
}

void TKarticaKupcaForma::prikaziDokument(const QString& brojDok)
{
    // Closed before the filter changes and reopened with both the OIB and the document number, so
    // it shows only that document's entries.
    m_dokStavke->close();
    data::Filter f;
    f.add({QStringLiteral("POR_BROJ"), data::Condition::Op::Eq, m_oib});
    f.add({QStringLiteral("BROJ_DOK"), data::Condition::Op::Eq, brojDok});
    m_dokStavke->setFilter(f);
    m_dokStavke->open();
    m_dokStavke->first();
    // Switches to page 1, where omoguciGumbe then disables reversal and deletion.
    m_stack->setCurrentIndex(1);
    omoguciGumbe();
}

void TKarticaKupcaForma::klikStavkeDokumenta()
{
    if (!m_stavkeDokumenta->hasFocus())
        return;
    // A focused click on the document's entries returns to the main list.
    m_stack->setCurrentIndex(0);
    m_stavke->setFocus();
    omoguciGumbe();
}

void TKarticaKupcaForma::storno()
{
    if (m_prometna->isEmpty())
        return;
    const QString broj = m_prometna->asString(QStringLiteral("BROJ_DOK"));
    if (!Poruka::ask(this,
                     QStringLiteral("Stvarno stornirate ovaj dokument br: ") + broj + QStringLiteral(" ?")))
        return;
    // Reverses the current entry with today's date, then osvjezi reloads the sums and restores the
    // position.
    stornirajStavku(data::TDM::instance()->connection(), m_prometna->currentKey(), Clock::today());
    osvjezi();
}

void TKarticaKupcaForma::brisi()
{
    if (m_prometna->isEmpty())
        return;
    const QString broj = m_prometna->asString(QStringLiteral("BROJ_DOK"));
    if (!Poruka::ask(this,
                     QStringLiteral("Stvarno brišete ovaj dokument br: ") + broj +
                         QStringLiteral(" ?\n\nBrisanjem ćete trajno izgubiti podatak o ovoj stavci !")))
        return;
    // Deletes by the current key; if that key is then gone, osvjezi falls back to the old row.
    obrisiStavku(data::TDM::instance()->connection(), m_prometna->currentKey());
    osvjezi();
}

void TKarticaKupcaForma::tiskanje()
{
    if (m_prometna->isEmpty())
        return;
    auto* tdm = data::TDM::instance();
    const master::OpciPodaci company = ui::podaciTvrtke();

    // ziro and email stay empty unless KUPCI has a row with this OIB; they are then filled from
    // its ZIRO and FNAZIV columns.
    KupacZaglavlje kupac{m_naziv, m_oib, {}, {}};
    data::TableObject kupci(&tdm->connection(), QStringLiteral("KUPCI"));
    data::Filter f;
    f.add({QStringLiteral("POR_BROJ"), data::Condition::Op::Eq, m_oib});
    kupci.setFilter(f);
    kupci.open();
    if (!kupci.isEmpty()) {
        kupac.ziro = kupci.asString(QStringLiteral("ZIRO"));
        kupac.email = kupci.asString(QStringLiteral("FNAZIV"));
    }
    kupci.close();

    // The card prints by document and stays so sorted.
    m_prometna->setSort(QStringLiteral("BROJ_DOK"));
    // Marks the BROJ_DOK header bold to show the new order.
    m_stavkeModel->setBoldSection(entryColumns().indexOf(QStringLiteral("BROJ_DOK")));
    m_prometna->first();
    osvjezi();
    // The report reads straight from m_prometna in its new order.
    reports::TableObjectSource source(*m_prometna);
    TIspisKarticeKupcaReport report(&source, company, kupac, Clock::today());
    reports::showPreview(report, this);
}

void TKarticaKupcaForma::ispisiGraf()
{
    // Prints the chart's current image under a title with the customer's name.
    TIspisGrafaReport report(QStringLiteral("Saldo po računima - ") + m_naziv, m_graf->slika());
    reports::showPreview(report, this);
}

void otvoriKarticu(QWidget* owner, const PartyChoice& party)
{
    // Modal: the dialog lives on the stack and exec returns only after it closes, so the
    // destructor then finds the cleanup already done.
    TKarticaKupcaForma card(party.oib, party.naziv, owner);
    card.exec();
}

} // namespace tarvel::receivables
