/*
 * Dialog for the monthly report of collected payments. The user picks a month, sees its payments
 * with their states and the reported payments changed since, writes the signed reports and marks
 * corrections as done. Each refresh reads the month through pregledNaplata into m_pregled, which
 * feeds both table models, the total label and whether the buttons are enabled. zapisi and
 * ispravljeno change stored data and then call osvjezi so the view matches it. Slots run inside
 * app::guarded, and keys go through tipka.
 */
#include "eracun/eizvjestajforma.h"

#include "app/guarded.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "app/waitcursor.h"
#include "core/clock.h"
#include "core/format.h"
#include "data/opci.h"
#include "data/tdm.h"
#include "receivables/ledgerui.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvel::eracun {

using app::Poruka;

namespace {

// Display format for euro amounts in both tables and in the total label.
const QString Iznos = QStringLiteral("###,###,##0.00");

// Text for the "Stanje" column. For a payment that cannot be reported, it is the reason itself,
// which the message after writing points the user to.
QString stanjeTekst(const StavkaNaplate& s)
{
    switch (s.stanje) {
    case StanjeNaplate::ZaPrijavu:
        return QStringLiteral("Za prijavu");
    case StanjeNaplate::Naknadna:
        return QStringLiteral("Za prijavu (naknadno knjižena)");
    case StanjeNaplate::Prijavljena:
        return QStringLiteral("Prijavljena: ") + s.datoteka;
    case StanjeNaplate::Neispravna:
        return s.greska;
    }
    return {};
}

// Columns of the payments table, each with a title, a getter from the row and an optional display
// format. The amount is turned from cents into euros, so 123456 cents shows as 1234.56 under the
// format.
QList<TEIzvjestajForma::NaplateModel::Stupac> stupciNaplata()
{
    using R = StavkaNaplate;
    return {
        {QStringLiteral("Broj računa"), [](const R& s) { return QVariant(s.naplata.brojDokumenta); }, {}},
        {QStringLiteral("Datum računa"), [](const R& s) { return QVariant(s.naplata.datumIzdavanja); }, {}},
        {QStringLiteral("OIB kupca"), [](const R& s) { return QVariant(s.naplata.oibPrimatelja); }, {}},
        {QStringLiteral("Datum naplate"), [](const R& s) { return QVariant(s.naplata.datumNaplate); }, {}},
        {QStringLiteral("Iznos"), [](const R& s) { return QVariant(double(s.naplata.iznosCenti) / 100.0); },
         Iznos},
        {QStringLiteral("Način"), [](const R& s) { return QVariant(opisNacina(s.naplata.nacin)); }, {}},
        {QStringLiteral("Stanje"), [](const R& s) { return QVariant(stanjeTekst(s)); }, {}},
    };
}

// Columns of the corrections table, read from the stored report entry and from the reason it needs
// correcting.
QList<TEIzvjestajForma::IspravciModel::Stupac> stupciIspravaka()
{
    using R = ZaIspravak;
    return {
        {QStringLiteral("Datoteka"), [](const R& z) { return QVariant(z.prijava.datoteka); }, {}},
        {QStringLiteral("Broj računa"), [](const R& z) { return QVariant(z.prijava.brojRacuna); }, {}},
        {QStringLiteral("Datum naplate"), [](const R& z) { return QVariant(z.prijava.datNapl); }, {}},
        {QStringLiteral("Prijavljeni iznos"), [](const R& z) { return QVariant(z.prijava.iznos); }, Iznos},
        {QStringLiteral("Što se promijenilo"), [](const R& z) { return QVariant(z.razlog); }, {}},
    };
}

} // namespace

TEIzvjestajForma::TEIzvjestajForma(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EIzvjestajForma"));
    setWindowTitle(QStringLiteral("eIzvještavanje o naplati"));
    // The company's OIB is read once when the dialog opens and passed to every pregledNaplata
    // call.
    m_oibTvrtke = receivables::ui::podaciTvrtke().oib.trimmed();

    m_mjesec = new QDateEdit(this);
    m_mjesec->setObjectName(QStringLiteral("mjesec"));
    m_mjesec->setDisplayFormat(QStringLiteral("MM.yyyy"));
    // No month before January 2026 can be picked, matching the earliest issue date the report
    // builder accepts.
    m_mjesec->setMinimumDate(QDate(2026, 1, 1));
    // The report is due by the 20th of the following month: the month before this one is the usual choice.
    const QDate prosli = Clock::today().addMonths(-1);
    // The date is set before the dateChanged connection exists, so this does not trigger a
    // refresh; the first refresh runs at the end of the constructor. For example, opened on
    // 15.03.2026, the editor shows 02.2026.
    m_mjesec->setDate(QDate(prosli.year(), prosli.month(), 1));

    m_naplateModel = new NaplateModel(stupciNaplata(), this);
    m_naplate = receivables::ui::lista(QStringLiteral("naplate"), m_naplateModel, this);
    m_ispravciModel = new IspravciModel(stupciIspravaka(), this);
    m_ispravci = receivables::ui::lista(QStringLiteral("ispravci"), m_ispravciModel, this);
    m_ispravci->setMaximumHeight(150);
    // Widths for the first six of the seven payment columns and for the first four of the five
    // correction columns.
    const int sirine[] = {130, 95, 100, 95, 100, 170};
    for (int i = 0; i < int(std::size(sirine)); ++i)
        m_naplate->setColumnWidth(i, sirine[i]);
    const int sirineIspravaka[] = {190, 130, 95, 120};
    for (int i = 0; i < int(std::size(sirineIspravaka)); ++i)
        m_ispravci->setColumnWidth(i, sirineIspravaka[i]);

    m_zbroj = new QLabel(this);
    m_zbroj->setObjectName(QStringLiteral("zbroj"));
    QFont bold = m_zbroj->font();
    bold.setBold(true);
    m_zbroj->setFont(bold);
    m_mapa = new QLabel(this);
    m_mapa->setObjectName(QStringLiteral("mapa"));
    m_mapa->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_zapisi =
        receivables::ui::gumb(QStringLiteral("Zapiši izvješća - F9"), QStringLiteral("btnZapisi"), this);
    m_ispravljeno =
        receivables::ui::gumb(QStringLiteral("Ispravljeno"), QStringLiteral("btnIspravljeno"), this);
    m_zatvori = receivables::ui::gumb(QStringLiteral("Zatvori - Esc"), QStringLiteral("btnZatvori"), this);

    auto* vrh = new QHBoxLayout;
    vrh->addWidget(new QLabel(QStringLiteral("Mjesec naplate:"), this));
    vrh->addWidget(m_mjesec);
    vrh->addStretch();
    vrh->addWidget(m_zbroj);
    auto* dno = new QHBoxLayout;
    dno->addWidget(m_zapisi);
    dno->addWidget(m_ispravljeno);
    dno->addStretch();
    dno->addWidget(m_zatvori);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(vrh);
    layout->addWidget(m_naplate, 3);
    auto* naslovIspravaka =
        new QLabel(QStringLiteral("Prijavljene naplate promijenjene nakon prijave (ispravite ih "
                                  "u sustavu Porezne uprave, zatim označite \"Ispravljeno\"):"),
                   this);
    naslovIspravaka->setWordWrap(true);
    layout->addWidget(naslovIspravaka);
    layout->addWidget(m_ispravci, 1);
    layout->addWidget(m_mapa);
    layout->addLayout(dno);
    resize(980, 620);

    // Each slot runs through app::guarded. Zatvori closes through reject, as Esc does in tipka.
    connect(m_mjesec, &QDateEdit::dateChanged, this, [this] { app::guarded(this, [this] { osvjezi(); }); });
    connect(m_zapisi, &QPushButton::clicked, this, [this] { app::guarded(this, [this] { zapisi(); }); });
    connect(m_ispravljeno, &QPushButton::clicked, this,
            [this] { app::guarded(this, [this] { ispravljeno(); }); });
    connect(m_zatvori, &QPushButton::clicked, this, &QDialog::reject);
    new app::KeyRouter(this, [this](QObject* target, QKeyEvent* e) { return tipka(target, e); });

    app::guarded(this, [this] {
        // What an interrupted run left in the folder is never offered for upload.
        opremiMapu(data::TDM::instance()->connection(), mapaIzvjesca());
        osvjezi();
    });
    m_mjesec->setFocus();
}

void TEIzvjestajForma::osvjezi()
{
    app::WaitCursor wait;
    m_pregled = pregledNaplata(data::TDM::instance()->connection(), m_mjesec->date(), m_oibTvrtke);
    m_naplateModel->setRows(m_pregled.stavke);
    m_ispravciModel->setRows(m_pregled.zaIspravak);
    m_zbroj->setText(QStringLiteral("Broj naplata za prijavu: %1, ukupno %2 EUR")
                         .arg(m_pregled.brojZaPrijavu())
                         .arg(fmt::number(double(m_pregled.centiZaPrijavu()) / 100.0, Iznos)));
    m_mapa->setText(QStringLiteral("Mapa izvješća: ") + QDir::toNativeSeparators(mapaIzvjesca()));
    // Writing is enabled only when the month has something to report, and Ispravljeno only when a
    // correction is listed.
    m_zapisi->setEnabled(m_pregled.brojZaPrijavu() > 0);
    m_ispravljeno->setEnabled(!m_pregled.zaIspravak.isEmpty());
}

void TEIzvjestajForma::zapisi()
{
    // zapisi is public as well as a slot, so a direct call with nothing to report only informs the
    // user.
    if (m_pregled.brojZaPrijavu() == 0) {
        Poruka::inform(this, QStringLiteral("Za izabrani mjesec nema naplata za prijavu."));
        return;
    }
    // The certificate's password is needed to sign.
    const data::OpciPodaci tvrtka = data::procitajOpci(*data::TDM::instance(), data::Lozinke::S);
    IshodPisanja ishod;
    {
        app::WaitCursor wait;
        ishod = zapisiIzvjesca(data::TDM::instance()->connection(), m_mjesec->date(),
                               {mapaIzvjesca(), tvrtka.oib.trimmed(), {tvrtka.imeCert, tvrtka.passCert}});
    }
    // Refreshing after the write shows the written payments in their new state and recounts what
    // is left to report.
    osvjezi();
    QStringList imena;
    // The message lists only file names, since the folder is shown once above them.
    for (const QString& f : ishod.datoteke)
        imena << QFileInfo(f).fileName();
    QString tekst = QStringLiteral("Zapisane su naplate (%1) u mapu\n%2:\n%3\n\nUčitajte datoteke u sustav "
                                   "eIzvještavanja Porezne uprave do 20. u mjesecu.")
                        .arg(ishod.naplata)
                        .arg(QDir::toNativeSeparators(mapaIzvjesca()), imena.join(QLatin1Char('\n')));
    if (ishod.neispravnih > 0)
        tekst += QStringLiteral("\n\nNaplate koje nije moguće prijaviti: %1 (razlog je u stupcu \"Stanje\").")
                     .arg(ishod.neispravnih);
    Poruka::inform(this, tekst);
}

void TEIzvjestajForma::ispravljeno()
{
    const QModelIndex i = m_ispravci->currentIndex();
    // Returns quietly when nothing is selected or the index points past the rows, as it can after
    // a refresh that shortened the list.
    if (!i.isValid() || i.row() >= m_ispravciModel->rows().size())
        return;
    const ZaIspravak& z = m_ispravciModel->row(i.row());
    if (!Poruka::ask(this,
                     QStringLiteral("Je li naplata računa %1 (%2) ispravljena u sustavu Porezne uprave?")
                         .arg(z.prijava.brojRacuna, fmt::date(z.prijava.datNapl))))
        return;
    // The entry is marked with today's date. The refresh then reloads both lists and the button
    // states.
    data::oznaciIspravljeno(data::TDM::instance()->connection(), z.prijava.autokey, Clock::today());
    osvjezi();
}

bool TEIzvjestajForma::tipka(QObject* target, QKeyEvent* e)
{
    Q_UNUSED(target);
    // Any modifier other than Shift or keypad leaves the key to default handling, so Ctrl+F9 does
    // nothing here.
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F9:
        // F9 goes through the Zapiši button rather than calling zapisi directly, and the key
        // counts as handled only as druk reports.
        return receivables::ui::druk(m_zapisi);
    }
    return false;
}

void otvoriEIzvjestavanje(QWidget* parent)
{
    // The dialog lives on the stack, and exec blocks until it closes.
    TEIzvjestajForma f(parent);
    f.exec();
}

} // namespace tarvel::eracun
