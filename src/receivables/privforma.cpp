/*
 * The dialog for the PRIVR batch, which holds charges or payments that have not been posted yet.
 * The constructor opens PRIVR sorted by AUTOKEY and lets the first line's VK override the
 * requested mode; the columns, titles and total then follow that mode. Buttons, the context menu,
 * double-clicks and keys all reach the same member functions, each wrapped in app::guarded. After
 * an action that changes the batch, otvoriPrivr reopens the table at the previous line and
 * refreshes the total. done closes everything once, whether the dialog ends normally or is
 * destroyed.
 */
#include "receivables/privforma.h"

#include "app/grid.h"
#include "app/guarded.h"
#include "app/idlewatcher.h"
#include "app/keys.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "app/waitcursor.h"
#include "app/zvuk.h"
#include "core/clock.h"
#include "core/format.h"
#include "data/tdm.h"
#include "receivables/ledgerreports.h"
#include "receivables/ledgerui.h"
#include "receivables/parties.h"
#include "receivables/upiseditstavakaforma.h"
#include "reports/preview.h"
#include "reports/tableobjectsource.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvel::receivables {

using app::Poruka;

namespace {

QString noticeFor(BatchMode mode)
{
    // The batch holds lines of the kind `mode` now works in.
    if (mode == BatchMode::Zaduzenje)
        return QStringLiteral("Imate neproknjižene stavke zaduženja pa unos plaćanja nije moguć !\n\n"
                              "Proknjižite stavke pa onda nastavite unos plaćanja\n\n"
                              "Otvorit ću Vam sada knjiženje tih zaduženja");
    return QStringLiteral("Imate neproknjižene stavke plaćanja pa unos zaduženja nije moguć !\n\n"
                          "Proknjižite stavke pa onda nastavite unos zaduženja\n\n"
                          "Otvorit ću Vam sada knjiženje tih plaćanja");
}

void otvori(QWidget* owner, BatchMode mode)
{
    TPrivForma f(mode, owner);
    // The notice is shown before exec, so the user confirms the switch before the batch screen
    // appears.
    if (f.modeSwitched()) {
        app::playCue(app::Zvuk::Pitanje);
        Poruka::inform(owner, f.modeNotice());
    }
    f.exec();
}

} // namespace

void otvoriZaduzenja(QWidget* owner)
{
    otvori(owner, BatchMode::Zaduzenje);
}

void otvoriNaplatu(QWidget* owner)
{
    otvori(owner, BatchMode::Naplata);
}

TPrivForma::TPrivForma(BatchMode chosen, QWidget* parent)
    : QDialog(parent), m_mode(chosen), m_privr(data::TDM::instance()->ownTable(QStringLiteral("PRIVR"), this))
{
    setObjectName(QStringLiteral("PrivForma"));
    m_privr->setSort(QStringLiteral("AUTOKEY"));
    m_privr->open();
    m_privr->first();
    // This has to come after open and first because it reads the first line's VK; an empty batch
    // passes an empty VK and keeps the requested mode.
    m_mode = batchModeFor(chosen, m_privr->isEmpty() ? QString() : m_privr->asString(QStringLiteral("VK")),
                          &m_switched);
    const bool naplata = m_mode == BatchMode::Naplata;
    setWindowTitle(naplata ? QStringLiteral("Evidencija naplate") : QStringLiteral("Evidencija zaduženja"));

    m_model = new app::GridModel(m_privr, this);
    // Payments show DUGUJE and an extra NAC_NAPL column, while charges show POTRAZUJE; OPIS is
    // always last.
    QStringList stupci{
        QStringLiteral("POR_BROJ"), QStringLiteral("NAZIV_KOM"),
        QStringLiteral("VK"),       QStringLiteral("DAT_DOKUM"),
        QStringLiteral("BROJ_DOK"), naplata ? QStringLiteral("DUGUJE") : QStringLiteral("POTRAZUJE")};
    QStringList naslovi{QStringLiteral("OIB"),
                        QStringLiteral("Kupac"),
                        QStringLiteral("VK"),
                        QStringLiteral("Datum dokumenta"),
                        QStringLiteral("Broj dokumenta"),
                        naplata ? QStringLiteral("Naplaćeno") : QStringLiteral("Zaduženje")};
    if (naplata) {
        stupci << QStringLiteral("NAC_NAPL");
        naslovi << QStringLiteral("Način");
    }
    stupci << QStringLiteral("OPIS");
    naslovi << QStringLiteral("Opis");
    m_model->setColumns(stupci, naslovi);
    // Both amount columns are named, although a given mode only shows one of them.
    for (const char* c : {"DUGUJE", "POTRAZUJE"})
        m_model->setAlignment(QString::fromLatin1(c), Qt::AlignRight);
    m_lista = new QTableView(this);
    m_lista->setObjectName(QStringLiteral("lista"));
    m_binding = app::bindGrid(m_lista, m_model);
    m_lista->setTabKeyNavigation(false);
    m_lista->horizontalHeader()->setStretchLastSection(true);
    // Widths follow the column order above; payment mode adds 50 for "Način", and the last column,
    // "Opis", stretches.
    QList<int> widths{100, 220, 30, 110, 150, 110};
    if (naplata)
        widths << 50;
    for (int i = 0; i < int(widths.size()); ++i)
        m_lista->setColumnWidth(i, widths[i]);

    m_ukupnoNaslov =
        new QLabel(naplata ? QStringLiteral("Ukupno naplaćeno:") : QStringLiteral("Ukupno zaduženo"), this);
    m_ukupno = new QLabel(this);
    m_ukupno->setObjectName(QStringLiteral("ukupno"));
    m_ukupno->setMinimumWidth(120);
    m_ukupno->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = m_ukupno->font();
    bold.setBold(true);
    m_ukupno->setFont(bold);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filterOib"));
    m_filter->setMaxLength(13);
    m_filterUpit = ui::gumb(QStringLiteral("?"), QStringLiteral("btnFilterUpit"), this);
    m_indikator = new QLabel(QStringLiteral(" Filter OFF"), this);
    m_indikator->setObjectName(QStringLiteral("filterIndikator"));
    m_indikator->setAutoFillBackground(true);
    m_indikator->setMinimumWidth(80);
    // The indicator is not a button; eventFilter turns a mouse release on it into ponistiFilter.
    m_indikator->installEventFilter(this);

    m_novi = ui::gumb(QStringLiteral("Novi - F3"), QStringLiteral("btnNovi"), this);
    m_izmijeni = ui::gumb(QStringLiteral("Izmijeni - Ent"), QStringLiteral("btnIzmijeni"), this);
    m_brisi = ui::gumb(QStringLiteral("Briši - Del"), QStringLiteral("btnBrisi"), this);
    m_tiskaj = ui::gumb(QStringLiteral("Tiskaj - F5"), QStringLiteral("btnTiskaj"), this);
    m_knjizi = ui::gumb(QStringLiteral("Knjiži - F9"), QStringLiteral("btnKnjizi"), this);
    m_brisiSve = ui::gumb(QStringLiteral("Briši sve - F12"), QStringLiteral("btnBrisiSve"), this);
    m_zatvori = ui::gumb(QStringLiteral("Zatvori-Esc"), QStringLiteral("btnZatvori"), this);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("gumbi"));
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {m_novi, m_izmijeni, m_brisi, m_tiskaj, m_knjizi, m_brisiSve})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_zatvori);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("OIB kupca:"), this));
    filterRow->addWidget(m_filter);
    filterRow->addWidget(m_filterUpit);
    filterRow->addWidget(m_indikator);
    filterRow->addStretch();
    filterRow->addWidget(m_ukupnoNaslov);
    filterRow->addWidget(m_ukupno);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lista, 1);
    layout->addLayout(filterRow);
    layout->addWidget(panel);
    resize(960, 560);

    m_menu = new QMenu(this);
    // Each menu entry runs its member function through app::guarded, the same path the buttons
    // use.
    auto item = [this](const QString& text, void (TPrivForma::*fn)()) {
        QAction* a = m_menu->addAction(text);
        connect(a, &QAction::triggered, this,
                [this, fn] { app::guarded(this, [this, fn] { (this->*fn)(); }); });
    };
    item(QStringLiteral("&Novi"), &TPrivForma::novi);
    item(QStringLiteral("&Izmjena"), &TPrivForma::izmijeni);
    item(QStringLiteral("&Brisanje"), &TPrivForma::brisi);
    item(QStringLiteral("Briši &sve"), &TPrivForma::brisiSve);
    item(QStringLiteral("&Knjiženje"), &TPrivForma::knjizi);
    item(QStringLiteral("&Tiskanje"), &TPrivForma::tiskaj);
    connect(m_menu->addAction(QStringLiteral("&Zatvori")), &QAction::triggered, this, &QDialog::reject);
    for (QWidget* w : {static_cast<QWidget*>(m_lista), panel}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { m_menu->popup(w->mapToGlobal(p)); });
    }

    connect(m_novi, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { novi(); }); });
    connect(m_izmijeni, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { izmijeni(); }); });
    connect(m_brisi, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { brisi(); }); });
    connect(m_tiskaj, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { tiskaj(); }); });
    connect(m_knjizi, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { knjizi(); }); });
    connect(m_brisiSve, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { brisiSve(); }); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_filterUpit, &QPushButton::clicked, this,
            [this] { app::guarded(this, [this] { izaberiFilterKupca(); }); });
    connect(m_filter, &QLineEdit::textChanged, this, [this] { app::guarded(this, [this] { filtriraj(); }); });
    connect(m_lista, &QTableView::doubleClicked, this,
            [this] { app::guarded(this, [this] { izmijeni(); }); });
    // The router hands each key event to tipka, which decides whether the key is consumed.
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return tipka(target, e); });

    osvjeziUkupno();
    m_lista->setFocus();
    app::WindowPlacement::restore(this);
}

TPrivForma::~TPrivForma()
{
    // A dialog destroyed without being closed still goes through done, so the idle watcher stops,
    // the placement is saved and PRIVR is closed.
    if (!m_closed)
        done(QDialog::Rejected);
}

QString TPrivForma::modeNotice() const
{
    return m_switched ? noticeFor(m_mode) : QString();
}

void TPrivForma::showEvent(QShowEvent* event)
{
    app::IdleWatcher::instance()->start();
    QDialog::showEvent(event);
}

void TPrivForma::done(int result)
{
    // m_closed makes this cleanup run once, even when the destructor calls done after a reject.
    if (!m_closed) {
        m_closed = true;
        app::IdleWatcher::instance()->stop();
        app::WindowPlacement::save(this);
        // Any pending edit is cancelled before the close, inside guarded, so a failure here is
        // reported and QDialog::done still runs.
        app::guarded(this, [this] {
            m_privr->cancel();
            m_privr->close();
        });
    }
    QDialog::done(result);
}

void TPrivForma::osvjeziUkupno()
{
    // The totals come from the connection rather than from m_privr, so they do not pass through
    // the form's filter.
    const data::BatchTotals t = data::batchTotals(data::TDM::instance()->connection());
    m_ukupno->setText(
        fmt::number(m_mode == BatchMode::Naplata ? t.duguje : t.potrazuje, QStringLiteral("###,###,##0.00")));
}

void TPrivForma::otvoriPrivr()
{
    // The current line's key is saved so the reopened table returns to it; a key that is gone, or
    // -1 when the table was closed, falls back to the first line.
    const qint64 key = m_privr->active() ? m_privr->currentKey() : -1;
    m_privr->close();
    m_privr->setSort(QStringLiteral("AUTOKEY"));
    m_privr->open();
    if (key < 0 || !m_privr->moveToKey(key))
        m_privr->first();
    osvjeziUkupno();
}

void TPrivForma::stavka(int izvor)
{
    const auto which = TUpisEditStavakaForma::Izvor(izvor);
    if (which == TUpisEditStavakaForma::Izvor::IzmjenaStavke && m_privr->isEmpty())
        return;
    TUpisEditStavakaForma f(m_mode, which, m_privr, this);
    // batchChanged reopens the list while the entry form is still open, so lines saved there show
    // up at once.
    connect(&f, &TUpisEditStavakaForma::batchChanged, this,
            [this] { app::guarded(this, [this] { otvoriPrivr(); }); });
    f.exec();
    // The entry form can leave PRIVR in insert or edit state; cancelling it keeps a half-finished
    // record from going into the reopen.
    if (m_privr->state() != data::TableObject::State::Browse)
        m_privr->cancel();
    otvoriPrivr();
    m_lista->setFocus();
}

void TPrivForma::novi()
{
    stavka(int(TUpisEditStavakaForma::Izvor::NovaStavka));
}

void TPrivForma::izmijeni()
{
    stavka(int(TUpisEditStavakaForma::Izvor::IzmjenaStavke));
}

void TPrivForma::brisi()
{
    if (m_privr->isEmpty())
        return;
    app::playCue(app::Zvuk::Pitanje);
    if (!Poruka::ask(this, QStringLiteral("Stvarno želite obrisati dokument ") +
                               m_privr->asString(QStringLiteral("BROJ_DOK")) + QStringLiteral(" ?")))
        return;
    // Only the total is refreshed here; the table object moves its own cursor after the removal.
    m_privr->remove();
    osvjeziUkupno();
}

void TPrivForma::brisiSve()
{
    // The count covers the whole batch, so a filter that hides every line does not block emptying
    // it.
    if (data::batchTotals(data::TDM::instance()->connection()).lines == 0)
        return;
    app::playCue(app::Zvuk::Pitanje);
    if (!Poruka::ask(this, QStringLiteral("Stvarno želite obrisati sve stavke ? ")))
        return;
    // The table is closed before emptyBatch deletes its rows; because it is then inactive,
    // otvoriPrivr finds no key and goes to the first line.
    m_privr->close();
    data::emptyBatch(data::TDM::instance()->connection());
    otvoriPrivr();
}

void TPrivForma::knjizi()
{
    if (m_privr->isEmpty())
        return;
    app::playCue(app::Zvuk::Pitanje);
    if (!Poruka::ask(this, QStringLiteral("Stvarno knjižite sve stavke ? ")))
        return;
    // The lines the list shows, in its order: a customer filter limits the posting to them.
    QVector<qint64> keys;
    keys.reserve(m_privr->recordCount());
    for (int i = 0; i < m_privr->recordCount(); ++i)
        keys.append(m_privr->valueAt(i, QStringLiteral("AUTOKEY")).toLongLong());
    app::WaitCursor wait;
    try {
        knjiziStavke(data::TDM::instance()->connection(), keys, Clock::today());
    } catch (...) {
        otvoriPrivr();
        throw;
    }
    otvoriPrivr();
}

void TPrivForma::tiskaj()
{
    if (m_privr->isEmpty())
        return;
    const master::OpciPodaci company = ui::podaciTvrtke();
    // The report walks the batch; the list follows again afterwards.
    m_binding->setPaused(true);
    // The destructor resumes the binding on every exit from tiskaj, including when the preview
    // throws.
    struct Resume
    {
        app::GridBinding* b;
        ~Resume() { b->setPaused(false); }
    } resume{m_binding};
    reports::TableObjectSource source(*m_privr);
    TIspisPrivReport report(&source, company, Clock::today());
    reports::showPreview(report, this);
}

void TPrivForma::filtriraj()
{
    const QString text = m_filter->text();
    m_privr->close();
    data::Filter f;
    // The Ne condition on an empty string leaves out lines with no OIB, which would otherwise
    // match any prefix; empty text adds no conditions and shows every line.
    if (!text.isEmpty()) {
        f.add({QStringLiteral("POR_BROJ"), data::Condition::Op::Ne, QString()});
        f.add({QStringLiteral("POR_BROJ"), data::Condition::Op::BeginsWith, text});
    }
    m_privr->setFilter(f);
    m_privr->setSort(QStringLiteral("AUTOKEY"));
    m_privr->open();
    m_privr->first();
    QPalette p = m_indikator->palette();
    // On: white text on green. Off: the dialog's own window colour with black text.
    if (text.isEmpty()) {
        m_indikator->setText(QStringLiteral("Filter Off"));
        p.setColor(QPalette::Window, palette().color(QPalette::Window));
        p.setColor(QPalette::WindowText, Qt::black);
    } else {
        m_indikator->setText(QStringLiteral("Filter On"));
        p.setColor(QPalette::Window, QColor(0x00, 0x80, 0x00));
        p.setColor(QPalette::WindowText, Qt::white);
    }
    m_indikator->setPalette(p);
}

void TPrivForma::ponistiFilter()
{
    // Clearing the text fires textChanged, so filtriraj reopens the unfiltered batch before the
    // cursor moves to the last line.
    m_filter->clear();
    m_lista->setFocus();
    m_privr->last();
}

void TPrivForma::izaberiFilterKupca()
{
    // The picker runs with "Novi - F3" disabled; leaving it without a choice returns an empty OIB,
    // which clears the filter.
    m_filter->setText(IzaberiKomitenta(this, QStringLiteral("KUPCI"), QString(), false).oib);
}

bool TPrivForma::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_indikator && event->type() == QEvent::MouseButtonRelease) {
        app::guarded(this, [this] { ponistiFilter(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TPrivForma::tipka(QObject* target, QKeyEvent* e)
{
    // Any modifier other than keypad or Shift, such as Ctrl+F3, leaves the key unhandled.
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_F3:
        return ui::druk(m_novi);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ui::druk(m_izmijeni);
    case Qt::Key_Delete:
        // Delete is taken only in the list, so in the OIB box it still deletes characters.
        if (target != m_lista)
            return false;
        return ui::druk(m_brisi);
    case Qt::Key_F5:
        return ui::druk(m_tiskaj);
    case Qt::Key_F9:
        return ui::druk(m_knjizi);
    case Qt::Key_F12:
        return ui::druk(m_brisiSve);
    case Qt::Key_Escape:
        return ui::druk(m_zatvori);
    }
    return false;
}

} // namespace tarvel::receivables
