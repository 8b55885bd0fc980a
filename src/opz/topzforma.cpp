/*
 * The OPZ-STAT-1 screen: a grid over the data module's OPZ table, plus the two reporting dates. It
 * has two states, set by postaviStanje. While choosing dates, only the date fields are enabled;
 * while working on rows, the grid and the action buttons are. The constructor opens the table and
 * reads the saved dates. When none are saved, it proposes dates and starts in the choosing state.
 * Leaving the second date with allowed dates fills the table through PopuniOPZStat and switches to
 * the row state. done closes the table once, however the screen ends.
 */
#include "opz/topzforma.h"

#include "app/datoteka.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/idlewatcher.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "app/waitcursor.h"
#include "app/zvuk.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/paths.h"
#include "data/lookups.h"
#include "data/opzstat.h"
#include "data/tdm.h"
#include "master/opci.h"
#include "opz/opzxml.h"
#include "opz/popuni.h"
#include "opz/topzeditforma.h"
#include "reports/layouts/ispisopz.h"
#include "reports/preview.h"

#include <QDateEdit>
#include <QDir>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvel::opz {

using app::Poruka;
using data::TDM;

namespace {

// True only for a FocusOut that the user caused; only such events start the date checks.
bool izlazak(QEvent* e)
{
    if (e->type() != QEvent::FocusOut)
        return false;
    // Only the user's own moves: the program's refocusing and other windows do not count.
    const auto r = static_cast<QFocusEvent*>(e)->reason();
    return r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
           r == Qt::ShortcutFocusReason;
}

} // namespace

TOPZForma::TOPZForma(QWidget* owner) : QDialog(owner)
{
    resize(1280, 620);
    data::TableObject* t = TDM::instance()->OPZTable;

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_model = new app::GridModel(t, this);
    m_model->setColumns(
        {QStringLiteral("POR_BROJ"), QStringLiteral("NAZIV_KUP"), QStringLiteral("VK"), QStringLiteral("RBR"),
         QStringLiteral("BROJ_DOK"), QStringLiteral("DAT_DOKUM"), QStringLiteral("DAT_DOSP"),
         QStringLiteral("BRDANA"), QStringLiteral("IZNOS"), QStringLiteral("PDV"), QStringLiteral("UKIZNOS"),
         QStringLiteral("PLIZNOS"), QStringLiteral("NEPLIZNOS")},
        {QStringLiteral("Porezni broj"), QStringLiteral("Naziv kupca"), QStringLiteral("OPB"),
         QStringLiteral("RBR računa"), QStringLiteral("Broj izdanog računa"), QStringLiteral("Datum računa"),
         QStringLiteral("Valuta plaćanja"), QStringLiteral("Dani kašnjenja"), QStringLiteral("Iznos računa"),
         QStringLiteral("Iznos PDV-a"), QStringLiteral("Iznos sa PDV-om"), QStringLiteral("Plaćeni iznos"),
         QStringLiteral("Neplaćeni dio")});
    // The numeric columns are right-aligned so their digits line up.
    for (const char* c : {"IZNOS", "PDV", "UKIZNOS", "PLIZNOS", "NEPLIZNOS", "BRDANA", "RBR"})
        m_model->setAlignment(QString::fromLatin1(c), Qt::AlignRight | Qt::AlignVCenter);
    app::bindGrid(m_grid, m_model);
    // Widths from the headings and the widest values, so no heading or amount is cut; the name column
    // takes what is left.
    m_grid->setWordWrap(false);
    const QFontMetrics fm = m_grid->fontMetrics();
    // Width samples for the first eight columns; column 1 is empty because the name column gets a
    // fixed width.
    const QString uzorci[] = {QStringLiteral("HR12345678901"),
                              QString(),
                              QStringLiteral("2"),
                              QStringLiteral("999"),
                              QStringLiteral("12345/POSL12/12"),
                              QStringLiteral("31.12.2014"),
                              QStringLiteral("31.12.2014"),
                              QStringLiteral("9999")};
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // Columns from 8 on are amounts and use one amount sample. For column 5, the width is the
        // wider of "Datum računa" and "31.12.2014", plus 18.
        const QString uzorak = c < 8 ? uzorci[c] : QStringLiteral("999.999.999,99");
        const int w = qMax(fm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()),
                           fm.horizontalAdvance(uzorak));
        m_grid->setColumnWidth(c, c == 1 ? 240 : w + 18);
    }

    m_izdaniDo = new QDateEdit(this);
    m_izdaniDo->setObjectName(QStringLiteral("izdaniDo"));
    m_nenaplaceniDo = new QDateEdit(this);
    m_nenaplaceniDo->setObjectName(QStringLiteral("nenaplaceniDo"));
    // Both date fields start at today until the saved or proposed dates replace them. Each change
    // of date updates the title.
    for (QDateEdit* e : {m_izdaniDo, m_nenaplaceniDo}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        e->setDate(Clock::today());
        e->installEventFilter(this);
        connect(e, &QDateEdit::dateChanged, this, &TOPZForma::osvjeziNaslov);
    }
    osvjeziNaslov();

    auto* desno = new QVBoxLayout;
    // Action buttons take no focus, so clicking one leaves the focus in the grid or the date
    // field.
    auto gumb = [&](const QString& text, const char* name, void (TOPZForma::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, slot);
        desno->addWidget(b);
        return b;
    };
    // Only these seven are switched off while dates are being chosen; Zatvori stays enabled.
    m_akcije << gumb(QStringLiteral("Nova stavka - F3"), "nova", &TOPZForma::novaStavka)
             << gumb(QStringLiteral("Izmijeni stavku - Ent"), "izmijeni", &TOPZForma::izmijeniStavku)
             << gumb(QStringLiteral("Briši stavku - Del"), "brisi", &TOPZForma::brisiStavku)
             << gumb(QStringLiteral("Tiskaj - F5"), "tiskaj", &TOPZForma::tiskaj)
             << gumb(QStringLiteral("Novi OPZ STAT 1 - F9"), "noviOpz", &TOPZForma::noviOpz)
             << gumb(QStringLiteral("Briši  OPZ STAT 1 - F12"), "brisiOpz", &TOPZForma::brisiOpz)
             << gumb(QStringLiteral("Generiraj XML - F10"), "xml", &TOPZForma::generirajXml);
    desno->addStretch();
    auto* zatvori = new QPushButton(QStringLiteral("Zatvori-Esc"), this);
    zatvori->setObjectName(QStringLiteral("zatvori"));
    zatvori->setAutoDefault(false);
    zatvori->setFocusPolicy(Qt::NoFocus);
    connect(zatvori, &QPushButton::clicked, this, &QDialog::reject);
    desno->addWidget(zatvori);

    auto* dolje = new QHBoxLayout;
    dolje->addWidget(new QLabel(QStringLiteral("računi izdani do:"), this));
    dolje->addWidget(m_izdaniDo);
    dolje->addSpacing(20);
    dolje->addWidget(new QLabel(QStringLiteral("i nenaplaćeni do:"), this));
    dolje->addWidget(m_nenaplaceniDo);
    dolje->addStretch();
    auto* lijevo = new QVBoxLayout;
    lijevo->addWidget(m_grid);
    lijevo->addLayout(dolje);
    auto* h = new QHBoxLayout(this);
    h->addLayout(lijevo, 1);
    h->addLayout(desno);

    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TOPZForma::izmijeniStavku);
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return onKey(target, e); });

    // An invalid issued-up-to date means no report is in progress, because noviOpz saves empty
    // dates. The proposal then starts from the current field values.
    app::guarded(this, [&] {
        t->setSort(QStringLiteral("POR_BROJ"));
        t->open();
        t->first();
        const auto [izdaniDo, nenaplaceniDo] = data::procitajOpzDatume(TDM::instance()->connection());
        if (!izdaniDo.isValid()) {
            const OpzDatumi p = PredloziRazdoblje(Clock::today(), datumi());
            m_izdaniDo->setDate(p.izdaniDo);
            m_nenaplaceniDo->setDate(p.nenaplaceniDo);
            postaviStanje(true);
        } else {
            m_izdaniDo->setDate(izdaniDo);
            // Without a saved unpaid-up-to date, that field keeps today.
            if (nenaplaceniDo.isValid())
                m_nenaplaceniDo->setDate(nenaplaceniDo);
            postaviStanje(false);
        }
    });
    // Started here and stopped in done.
    if (app::IdleWatcher* w = app::IdleWatcher::instance())
        w->start();
}

// Sends the teardown through done, so the table is closed even if the dialog is destroyed without
// closing.
TOPZForma::~TOPZForma()
{
    done(QDialog::Rejected);
}

// The first call stops the idle watcher and closes the table, provided the data module still
// exists. Later calls only pass the result on.
void TOPZForma::done(int r)
{
    if (!m_zatvoreno) {
        m_zatvoreno = true;
        if (app::IdleWatcher* w = app::IdleWatcher::instance())
            w->stop();
        if (TDM* dm = TDM::instance())
            dm->OPZTable->close();
    }
    QDialog::done(r);
}

OpzDatumi TOPZForma::datumi() const
{
    return {m_izdaniDo->date(), m_nenaplaceniDo->date()};
}

bool TOPZForma::biranjeDatuma() const
{
    return m_biranje;
}

bool TOPZForma::prazno() const
{
    const data::TableObject* t = TDM::instance()->OPZTable;
    // An unopened table counts as empty; every row action returns early on it.
    return !t->active() || t->isEmpty();
}

// true: the dates can be edited and the actions are off, with focus on the first date. false: the
// reverse, with focus on the grid.
void TOPZForma::postaviStanje(bool biranje)
{
    m_biranje = biranje;
    m_izdaniDo->setEnabled(biranje);
    m_nenaplaceniDo->setEnabled(biranje);
    for (QPushButton* b : m_akcije)
        b->setEnabled(!biranje);
    if (biranje) {
        m_izdaniDo->setFocus();
    } else {
        m_grid->setFocus();
    }
}

bool TOPZForma::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two date fields have this filter. The checks run only in the choosing state, and
    // never while a fill is running.
    if (m_biranje && !m_uProvjeri && izlazak(event)) {
        // Once the focus has gone where it was going, so the check can send it back.
        if (watched == m_izdaniDo)
            QTimer::singleShot(0, this, &TOPZForma::napustenIzdaniDo);
        else if (watched == m_nenaplaceniDo)
            QTimer::singleShot(0, this, &TOPZForma::napustenNenaplaceniDo);
    }
    return QDialog::eventFilter(watched, event);
}

void TOPZForma::osvjeziNaslov()
{
    const QString vrsta = vrstaIzvjesca(datumi());
    setWindowTitle(QStringLiteral("OPZ-STAT-1 - pregled nenaplaćenih računa") +
                   (vrsta.isEmpty() ? QString() : QStringLiteral(" - ") + vrsta));
}

// A date that is not allowed sends the focus back to the field. An allowed one may also set the
// second field; for example 31.03. is allowed, per dozvoljenIzdaniDo.
void TOPZForma::napustenIzdaniDo()
{
    if (!m_biranje || !isVisible())
        return;
    if (!dozvoljenIzdaniDo(m_izdaniDo->date())) {
        m_izdaniDo->setFocus();
        return;
    }
    if (const auto d = popunaNenaplacenogDo(m_izdaniDo->date(), Clock::today()))
        m_nenaplaceniDo->setDate(*d);
}

// The first date is checked again because a mouse click can jump past it. m_uProvjeri is set
// during the fill so that the focus changes it causes start no new check. After filling, the table
// is refreshed and put on its first row. On failure, the screen stays in the choosing state with
// the focus on the second date.
void TOPZForma::napustenNenaplaceniDo()
{
    if (!m_biranje || !isVisible())
        return;
    if (!dozvoljenIzdaniDo(m_izdaniDo->date())) {
        m_izdaniDo->setFocus();
        return;
    }
    if (!dozvoljenNenaplaceniDo(m_nenaplaceniDo->date())) {
        m_nenaplaceniDo->setFocus();
        return;
    }
    m_uProvjeri = true;
    bool ok = false;
    app::guarded(this, [&] {
        app::WaitCursor cekanje;
        PopuniOPZStat(*TDM::instance(), datumi());
        TDM::instance()->OPZTable->refresh();
        TDM::instance()->OPZTable->first();
        ok = true;
    });
    m_uProvjeri = false;
    if (ok)
        postaviStanje(false);
    else
        m_nenaplaceniDo->setFocus();
}

// The edit dialog writes the row into the shared OPZ table itself; this method only opens it and
// puts the focus back on the grid.
void TOPZForma::novaStavka()
{
    if (m_biranje)
        return;
    app::guarded(this, [this] {
        TOPZEDitForma f(this, TOPZEDitForma::Nacin::Nova);
        f.exec();
    });
    m_grid->setFocus();
}

void TOPZForma::izmijeniStavku()
{
    if (m_biranje || prazno())
        return;
    app::guarded(this, [this] {
        TOPZEDitForma f(this, TOPZEDitForma::Nacin::Izmjena);
        f.exec();
    });
    m_grid->setFocus();
}

void TOPZForma::brisiStavku()
{
    if (m_biranje || prazno())
        return;
    data::TableObject* t = TDM::instance()->OPZTable;
    // The question names the invoice number of the current row.
    if (Poruka::ask(this, QStringLiteral("Stvarno želite obrisati dokument ") +
                              t->asString(QStringLiteral("BROJ_DOK")) + QStringLiteral(" ?")))
        app::guarded(this, [t] { t->remove(); });
}

void TOPZForma::tiskaj()
{
    if (m_biranje || prazno())
        return;
    // The printout reads the company record and the rows straight from the connection. The
    // operator name stays empty when no party has the company's operator OIB.
    app::guarded(this, [this] {
        QSqlDatabase& db = TDM::instance()->connection();
        reports::OpzIspisPodaci p;
        p.tvrtka = data::procitajOpci(db);
        p.datumi = datumi();
        p.redovi = data::procitajOpzStat(db);
        const auto operater = data::partyByOib(db, QStringLiteral("KOMINT"), p.tvrtka.oibOp);
        p.operater = operater ? operater->value(QStringLiteral("NAZIV_KOM")).toString() : QString();
        p.danas = Clock::today();
        reports::TIspisOPZReport layout(p);
        reports::showPreview(layout, this);
    });
}

// Row deletion and clearing the saved dates share one transaction and are committed together.
// After that, new dates are proposed and the screen returns to the choosing state.
void TOPZForma::noviOpz()
{
    if (m_biranje)
        return;
    if (!Poruka::ask(this, QStringLiteral("Stvarno želite generirati novi OPZ-STAT-1 \robrazac? ")))
        return;
    app::guarded(this, [this] {
        QSqlDatabase& db = TDM::instance()->connection();
        data::Transaction unit(db);
        data::obrisiOpzStat(db);
        data::zapisiOpzDatume(db, QDate(), QDate());
        unit.commit();
        TDM::instance()->OPZTable->refresh();
        const OpzDatumi p = PredloziRazdoblje(Clock::today(), datumi());
        m_izdaniDo->setDate(p.izdaniDo);
        m_nenaplaceniDo->setDate(p.nenaplaceniDo);
        postaviStanje(true);
    });
}

// Only the rows are deleted; the saved dates and the row state remain.
void TOPZForma::brisiOpz()
{
    if (m_biranje || prazno())
        return;
    if (!Poruka::ask(this, QStringLiteral("Stvarno želite obrisati ovaj cijeli OPZ-STAT-1 \robrazac ? ")))
        return;
    app::guarded(this, [] {
        data::obrisiOpzStat(TDM::instance()->connection());
        TDM::instance()->OPZTable->refresh();
    });
}

void TOPZForma::generirajXml()
{
    if (m_biranje || prazno())
        return;
    app::playCue(app::Zvuk::Pitanje);
    if (!Poruka::ask(this, QStringLiteral("Stvarno želite generirati novi XML OPZ-STAT-1 dokument ? ")))
        return;
    // The xml folder is created if it does not exist, and the suggested file name comes from the
    // issued-up-to date. An empty path means the user cancelled.
    const QString folder = Paths::file(QStringLiteral("xml"));
    QDir().mkpath(folder);
    const QString path =
        app::Datoteka::save(this, QString(), QDir(folder).filePath(predlozenoImeOpzXml(m_izdaniDo->date())),
                            QStringLiteral("XML (*.xml)"));
    if (path.isEmpty())
        return;
    try {
        OpzXmlUlaz u;
        u.tvrtka = data::procitajOpci(*TDM::instance());
        u.datumi = datumi();
        u.redovi = data::procitajOpzStat(TDM::instance()->connection());
        GenerirajOPZXml(path, std::move(u));
    } catch (const TarvelError& e) {
        Poruka::inform(this, e.message());
        m_grid->setFocus();
        return;
    }
    Poruka::inform(this,
                   QStringLiteral("XML obrazac OPZ-STAT-1 je kreiran. Predajte ga sada u sustav ePorezna "));
    m_grid->setFocus();
}

// Esc always closes. While choosing dates, Enter in the first date moves on with TabFocusReason,
// so izlazak counts it as the user leaving and the first-date check runs. Enter in the second date
// runs the fill directly. In the row state, the keys act only while the grid has focus.
bool TOPZForma::onKey(QObject* target, QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (m_biranje) {
        if (app::isEnter(e) && (target == m_izdaniDo || target == m_nenaplaceniDo)) {
            if (target == m_izdaniDo)
                m_nenaplaceniDo->setFocus(Qt::TabFocusReason);
            else
                napustenNenaplaceniDo();
            return true;
        }
        return false;
    }
    if (!m_grid->hasFocus())
        return false;
    switch (e->key()) {
    case Qt::Key_F3:
        novaStavka();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        izmijeniStavku();
        return true;
    case Qt::Key_Delete:
        brisiStavku();
        return true;
    case Qt::Key_F5:
        tiskaj();
        return true;
    case Qt::Key_F9:
        noviOpz();
        return true;
    case Qt::Key_F12:
        brisiOpz();
        return true;
    case Qt::Key_F10:
        generirajXml();
        return true;
    default:
        return false;
    }
}

// Runs the screen modally; when f goes out of scope, its destructor closes the table.
void otvoriOPZ(QWidget* mainWindow)
{
    TOPZForma f(mainWindow);
    f.exec();
}

} // namespace tarvel::opz
