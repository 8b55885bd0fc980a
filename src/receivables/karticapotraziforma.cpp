/*
 * Builds the screen of what each customer still owes, for the ledger journal's bounds as of today.
 * The constructor loads the open items and the customer names in one database block, groups the
 * items per customer into the upper model and sums the grand totals in whole cents. The current
 * customer row drives showCustomer, which filters m_stavke by OIB into the lower invoices model
 * and fills the "Ukupno kupac" labels. m_svi chooses between all rows and unpaid rows only;
 * clicking the bold label flips it through the event filter. Printing reuses customerRows but
 * orders each customer's rows by rbr instead of by balance.
 */
#include "receivables/karticapotraziforma.h"

#include "app/guarded.h"
#include "app/waitcursor.h"
#include "core/clock.h"
#include "core/currency.h"
#include "core/errors.h"
#include "data/tdm.h"
#include "receivables/chartforms.h"
#include "receivables/ispisotvorenih.h"
#include "receivables/stupcanigraf.h"
#include "reports/preview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

namespace tarvel::receivables {

namespace {

// Shared by the money columns and the per-customer totals: grouped thousands with two decimals
// always shown.
const QString Amount = QStringLiteral("###,###,##0.00");

// Both grids are built here: read-only, one whole row selected at a time, row height of the font
// plus 6 pixels, and clickable headers so sectionClicked can drive sorting.
QTableView* listView(QAbstractItemModel* model, const QString& name, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setTabKeyNavigation(false);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
    v->horizontalHeader()->setSectionsClickable(true);
    v->horizontalHeader()->setHighlightSections(false);
    return v;
}

// Each column is a title, an accessor and a display format, with an empty format for text. The
// seven fixed columns are followed by RazrediKasnjenja lateness columns, each reading poKasnjenju
// at its own index. The lambda captures i by value, so every column keeps its index after the loop
// ends.
QList<TKarticaPotraziForma::KupciModel::Stupac> customerColumns()
{
    using S = TKarticaPotraziForma::KupciModel::Stupac;
    QList<S> c{
        {QStringLiteral("OIB"), [](const KupacOtvoreno& k) { return QVariant(k.porBroj); }, {}},
        {QStringLiteral("Naziv kupca"), [](const KupacOtvoreno& k) { return QVariant(k.naziv); }, {}},
        {QStringLiteral("Neto"), [](const KupacOtvoreno& k) { return QVariant(k.iznos); }, Amount},
        {QStringLiteral("PDV"), [](const KupacOtvoreno& k) { return QVariant(k.pdv); }, Amount},
        {QStringLiteral("Fakturirano"), [](const KupacOtvoreno& k) { return QVariant(k.potrazuje); }, Amount},
        {QStringLiteral("Naplaćeno"), [](const KupacOtvoreno& k) { return QVariant(k.duguje); }, Amount},
        {QStringLiteral("Duguje"), [](const KupacOtvoreno& k) { return QVariant(k.saldo); }, Amount},
    };
    // Indexed without a check, so the list must hold at least RazrediKasnjenja names.
    const QStringList classes = naziviRazredaKasnjenja();
    for (int i = 0; i < RazrediKasnjenja; ++i)
        c << S{classes[i], [i](const KupacOtvoreno& k) { return QVariant(k.poKasnjenju[i]); }, Amount};
    return c;
}

// Days past due use the pattern "0", so they show as a whole number.
QList<TKarticaPotraziForma::RacuniModel::Stupac> documentColumns()
{
    return {
        {QStringLiteral("Izdan dana"), [](const OtvorenaStavka& s) { return QVariant(s.datDokum); }, {}},
        {QStringLiteral("Broj računa"), [](const OtvorenaStavka& s) { return QVariant(s.brojDok); }, {}},
        {QStringLiteral("Dospijeva"), [](const OtvorenaStavka& s) { return QVariant(s.datDosp); }, {}},
        {QStringLiteral("Fakturirano"), [](const OtvorenaStavka& s) { return QVariant(s.ukIznos); }, Amount},
        {QStringLiteral("Naplaćeno"), [](const OtvorenaStavka& s) { return QVariant(s.plIznos); }, Amount},
        {QStringLiteral("Saldo po računu"), [](const OtvorenaStavka& s) { return QVariant(s.neplIznos); },
         Amount},
        {QStringLiteral("Dani kašnjenja"), [](const OtvorenaStavka& s) { return QVariant(s.brDana); },
         QStringLiteral("0")},
    };
}

} // namespace

// The bounds are derived from the journal and today's date before any loading, so the open items
// reflect the day the screen opens.
TKarticaPotraziForma::TKarticaPotraziForma(const DnevnikGranice& dnevnik, QWidget* parent)
    : QDialog(parent), m_granice(graniceOtvorenih(dnevnik, Clock::today()))
{
    setObjectName(QStringLiteral("KarticaPotraziForma"));
    setWindowTitle(QStringLiteral("Kartica potraživanja po kupcima "));
    QHash<QString, QString> names;
    {
        // The wait cursor is scoped to this block, so it covers only the two database reads on the
        // single TDM connection.
        app::WaitCursor wait;
        QSqlDatabase& db = data::TDM::instance()->connection();
        m_stavke = PopuniOtvorene(db, m_granice);
        names = data::naziviKupaca(db);
    }

    m_kupci = new KupciModel(customerColumns(), this);
    m_kupci->setRows(otvorenoPoKupcima(m_stavke, names));
    m_racuni = new RacuniModel(documentColumns(), this);
    m_kupciGrid = listView(m_kupci, QStringLiteral("kupci"), this);
    m_racuniGrid = listView(m_racuni, QStringLiteral("racuni"), this);
    // OIB 95 pixels, name 200, and every money and lateness column 95.
    m_kupciGrid->setColumnWidth(0, 95);
    m_kupciGrid->setColumnWidth(1, 200);
    for (int c = 2; c < m_kupci->columnCount(); ++c)
        m_kupciGrid->setColumnWidth(c, 95);
    m_racuniGrid->horizontalHeader()->setStretchLastSection(true);

    // Totals panel.
    auto* totals = new QWidget(this);
    auto* tl = new QGridLayout(totals);
    tl->setContentsMargins(0, 0, 0, 0);
    const QString heads[] = {QStringLiteral("Fakturirano:"), QStringLiteral("Naplaćeno:"),
                             QStringLiteral("Saldo:")};
    for (int i = 0; i < 3; ++i) {
        auto* h = new QLabel(heads[i], totals);
        h->setAlignment(Qt::AlignRight);
        tl->addWidget(h, 0, 2 + i);
    }
    tl->addWidget(new QLabel(QStringLiteral("Ukupno kupac:"), totals), 1, 0);
    tl->addWidget(new QLabel(QStringLiteral("Sveukupno:"), totals), 2, 0);
    for (int i = 0; i < 4; ++i) {
        m_ukupnoKupac[i] = new QLabel(totals);
        m_ukupnoKupac[i]->setObjectName(QStringLiteral("ukupnoKupac%1").arg(i));
        if (i > 0)
            m_ukupnoKupac[i]->setAlignment(Qt::AlignRight);
        tl->addWidget(m_ukupnoKupac[i], 1, 1 + i);
    }
    // Each amount is rounded to whole cents with llround(x * 100) before it is added. For example
    // 0.10 and 0.20 add as 10 + 20 = 30 cents and show as 0.30, not a drifting floating sum. The
    // balance also comes from the cent difference rather than from subtracting two doubles.
    double paid = 0, charged = 0;
    qint64 paidCents = 0, chargedCents = 0;
    for (const OtvorenaStavka& s : m_stavke) {
        paidCents += std::llround(s.plIznos * 100);
        chargedCents += std::llround(s.ukIznos * 100);
    }
    paid = paidCents / 100.0;
    charged = chargedCents / 100.0;
    const QString grand = QStringLiteral("###,###,###.##");
    const double grandValues[] = {charged, paid, (chargedCents - paidCents) / 100.0};
    for (int i = 0; i < 3; ++i) {
        m_sveukupno[i] = new QLabel(fmt::number(grandValues[i], grand), totals);
        m_sveukupno[i]->setObjectName(QStringLiteral("sveukupno%1").arg(i));
        m_sveukupno[i]->setAlignment(Qt::AlignRight);
        tl->addWidget(m_sveukupno[i], 2, 2 + i);
    }
    // Column 1 takes the spare width; the three amount columns keep at least 120 pixels each.
    tl->setColumnStretch(1, 1);
    for (int c = 2; c < 5; ++c)
        tl->setColumnMinimumWidth(c, 120);

    // The chart of debts by customer.
    m_graf = new StupcaniGraf(this);
    m_graf->setObjectName(QStringLiteral("graf"));
    // One bar per customer, in the model's order at construction time, labelled by name, with a
    // single "Duguje" series taken from saldo.
    QStringList labels;
    StupcaniGraf::Serija saldo{QStringLiteral("Duguje"), {}};
    for (const KupacOtvoreno& k : m_kupci->rows()) {
        labels << k.naziv;
        saldo.vrijednosti << k.saldo;
    }
    m_graf->postavi(QStringLiteral("Dugovanja po kupcima"), QStringLiteral("Kupci"),
                    currency::label(m_granice.valuta), labels, {saldo}, true);
    auto* ispisiGraf = new QPushButton(QStringLiteral("Ispiši graf"), this);
    ispisiGraf->setObjectName(QStringLiteral("btnIspisiGraf"));
    ispisiGraf->setAutoDefault(false);
    connect(ispisiGraf, &QPushButton::clicked, this, [this] { m_graf->ispisi(this); });

    // A mouse release on this label is turned into prebaciRacune by eventFilter.
    m_racuniLabel = new QLabel(this);
    m_racuniLabel->setObjectName(QStringLiteral("racuniLabel"));
    m_racuniLabel->setCursor(Qt::PointingHandCursor);
    m_racuniLabel->installEventFilter(this);
    QFont bold = m_racuniLabel->font();
    bold.setBold(true);
    m_racuniLabel->setFont(bold);

    m_tiskanje = new QPushButton(QStringLiteral("Tiskanje - F5"), this);
    m_tiskanje->setObjectName(QStringLiteral("btnTiskanje"));
    m_zatvori = new QPushButton(QStringLiteral("Zatvori-Esc"), this);
    m_zatvori->setObjectName(QStringLiteral("btnZatvori"));
    // The buttons never take focus and are not auto-default, so Enter stays with keyPressEvent,
    // which moves focus instead of pressing a button.
    for (QPushButton* b : {m_tiskanje, m_zatvori}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_tiskanje, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { tiskanje(); }); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);

    // Selecting row 0 after the sort moves the current row, which through currentRowChanged
    // reloads the invoices for the new first customer.
    connect(m_kupciGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Alternating: after an ascending sort the next click sorts descending.
        m_kupciDescending = m_kupci->boldSection() == section ? !m_kupciDescending : false;
        m_kupci->sortBy(section, m_kupciDescending);
        m_kupciGrid->selectRow(0);
    });
    // The invoice grid always sorts ascending by the clicked column.
    connect(m_racuniGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { m_racuni->sortBy(section, false); });
    // Both a row change and a model reset rebuild the lower grid, since a reset can leave the
    // current index on a different customer or none.
    connect(m_kupciGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showCustomer(); });
    connect(m_kupci, &QAbstractItemModel::modelReset, this, [this] { showCustomer(); });

    auto* chartBox = new QWidget(this);
    auto* cl = new QVBoxLayout(chartBox);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(m_graf, 1);
    auto* chartButtons = new QHBoxLayout;
    chartButtons->addWidget(m_racuniLabel, 1);
    chartButtons->addWidget(ispisiGraf);
    cl->addLayout(chartButtons);
    cl->addWidget(m_racuniGrid, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_kupciGrid);
    split->addWidget(chartBox);
    split->setSizes({260, 420});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_tiskanje);
    buttons->addStretch();
    buttons->addWidget(m_zatvori);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(totals);
    layout->addLayout(buttons);
    resize(1250, 780);

    // showCustomer is still called explicitly, because with no customers nothing is selected and
    // no signal fires; the lower grid and the totals must be filled either way.
    if (m_kupci->rowCount() > 0)
        m_kupciGrid->selectRow(0);
    showCustomer();
    m_kupciGrid->setFocus();
}

// Matches the customer by exact OIB. When m_svi is false, only rows whose unpaid amount rounds to
// a nonzero cent are kept: neplIznos 0.004 gives llround(0.4) = 0 and is dropped, while 0.01 gives
// 1 and is kept.
QVector<OtvorenaStavka> TKarticaPotraziForma::customerRows(const QString& oib) const
{
    QVector<OtvorenaStavka> out;
    for (const OtvorenaStavka& s : m_stavke)
        if (s.porBroj == oib && (m_svi || std::llround(s.neplIznos * 100) != 0))
            out << s;
    return out;
}

// When there is no valid current row, a default KupacOtvoreno is used and the three money labels
// are blanked rather than showing zeros.
void TKarticaPotraziForma::showCustomer()
{
    const int r = m_kupciGrid->currentIndex().row();
    const bool any = r >= 0 && r < m_kupci->rowCount();
    const KupacOtvoreno k = any ? m_kupci->row(r) : KupacOtvoreno{};
    QVector<OtvorenaStavka> rows = customerRows(k.porBroj);
    // The largest unpaid amount comes first. stable_sort keeps the loaded order among equal
    // balances, so fully paid invoices keep their relative order below the open ones.
    std::stable_sort(rows.begin(), rows.end(), [](const OtvorenaStavka& a, const OtvorenaStavka& b) {
        return a.neplIznos > b.neplIznos;
    });
    m_racuni->setRows(rows);
    m_racuniLabel->setText((m_svi ? QStringLiteral("Svi računi") : QStringLiteral("Otvoreni računi")) +
                           QStringLiteral(" za ") + k.naziv);
    m_ukupnoKupac[0]->setText(k.naziv);
    m_ukupnoKupac[1]->setText(any ? fmt::number(k.potrazuje, Amount) : QString());
    m_ukupnoKupac[2]->setText(any ? fmt::number(k.duguje, Amount) : QString());
    m_ukupnoKupac[3]->setText(any ? fmt::number(k.saldo, Amount) : QString());
}

// Only the lower grid and its label change; the customer totals and the chart come from customer
// rows and stay as they are.
void TKarticaPotraziForma::prebaciRacune()
{
    m_svi = !m_svi;
    showCustomer();
}

// Four fields joined with '|': name, charged, received and balance, as the labels show them.
QString TKarticaPotraziForma::ukupnoKupacText() const
{
    QStringList t;
    for (QLabel* l : m_ukupnoKupac)
        t << l->text();
    return t.join(QLatin1Char('|'));
}

// Three fields joined with '|': charged, received and balance.
QString TKarticaPotraziForma::sveukupnoText() const
{
    QStringList t;
    for (QLabel* l : m_sveukupno)
        t << l->text();
    return t.join(QLatin1Char('|'));
}

// With no customers nothing is printed. The report gets every customer row in its current sort
// order, plus a callback giving each customer's rows, filtered by m_svi as on screen but ordered
// by rbr.
void TKarticaPotraziForma::tiskanje()
{
    if (m_kupci->rowCount() == 0)
        return;
    auto rows = [this](const QString& oib) {
        QVector<OtvorenaStavka> r = customerRows(oib);
        std::stable_sort(r.begin(), r.end(),
                         [](const OtvorenaStavka& a, const OtvorenaStavka& b) { return a.rbr < b.rbr; });
        return r;
    };
    TIspisOtvorenihReport report(m_kupci->rows(), rows, procitajTvrtku());
    reports::showPreview(report, this);
}

// Only a mouse release on the label is consumed; every other event continues to QDialog.
bool TKarticaPotraziForma::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_racuniLabel && event->type() == QEvent::MouseButtonRelease) {
        prebaciRacune();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The print and close keys are handled first. Enter then moves focus to the next child, so it
// never triggers a default button.
void TKarticaPotraziForma::keyPressEvent(QKeyEvent* event)
{
    if (tipkaIspisaIliZatvaranja(event, m_tiskanje, m_zatvori))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarvel::receivables
