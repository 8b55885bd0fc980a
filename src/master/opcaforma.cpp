/*
 * Edits the single row of company data and supplies the default company services. TOpcaForma
 * builds every input through edit or choice, which register it in m_fields under its column name.
 * prikazi copies an OpciPodaci read together with its passwords into those widgets, podaci gathers
 * them back on top of the columns that were read, and zapamti saves the result and accepts. The
 * certificate, its password and the exchange database path start disabled and are toggled by a
 * Ctrl key chord. The OIB fields are checked after they lose focus, and done closes the company
 * table and stops the idle watcher.
 */
#include "master/opcaforma.h"

#include "app/datoteka.h"
#include "app/errorhandler.h"
#include "app/grid.h"
#include "app/guarded.h"
#include "app/idlewatcher.h"
#include "app/keys.h"
#include "app/poruka.h"
#include "core/format.h"
#include "core/oib.h"
#include "data/tdm.h"
#include "master/companyservices.h"
#include "master/opcamemoforma.h"
#include "util/printers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvel::master {

using data::TDM;

namespace {

// Both accessors read CompanyServices::current() on every call, so a member replaced there is seen
// by the next click or key.
const auto& operatorRegister()
{
    return CompanyServices::current().operatorRegister;
}

const auto& premisesRegistration()
{
    return CompanyServices::current().premisesRegistration;
}

const QString certFilter = QStringLiteral("PFX files (*.pfx)|*.pfx");
const QString mdbFilter = QStringLiteral("MDB files (*.mdb)|*.mdb");

// Returns a line edit's text or a combo box's current text, which for the editable printer box is
// the typed text; a missing column or another widget type gives an empty string.
QString text(const QHash<QString, QWidget*>& f, const char* column)
{
    QWidget* w = f.value(QLatin1String(column));
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return QString();
}

} // namespace

CompanyServices& CompanyServices::current()
{
    // Built from defaults on first use and kept for the rest of the process.
    static CompanyServices s = defaults();
    return s;
}

CompanyServices CompanyServices::defaults()
{
    // Only printers has a default; the operator register and premises registration stay empty,
    // which leaves their buttons disabled until the shell sets them.
    CompanyServices s;
    s.printers = [] { return Printeri{util::installedPrinters(), util::currentPrinterName()}; };
    return s;
}

QLineEdit* TOpcaForma::edit(const QString& column, int maxLength, bool digits)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(column);
    e->setMaxLength(maxLength);
    // The validator accepts up to maxLength digits and nothing else, partial input included: for
    // OIB, with 11, anything from an empty field to 11 digits passes while typing.
    if (digits)
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxLength)), e));
    // Registration here is what lets prikazi and podaci reach every field by column name; a second
    // field with the same column would replace the first in the hash.
    m_fields.insert(column, e);
    return e;
}

QComboBox* TOpcaForma::choice(const QString& column, const QStringList& items)
{
    auto* c = new QComboBox(this);
    c->setObjectName(column);
    c->addItems(items);
    m_fields.insert(column, c);
    return c;
}

TOpcaForma::TOpcaForma(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Opći podaci"));
    resize(834, 624);

    auto* grid = new QGridLayout;
    int row = 0;
    // Each logical column takes two grid columns, label then field: col 0 uses grid columns 0 and
    // 1, col 1 uses 2 and 3, and a span of 3 from col 0 stretches the field over grid columns 1 to
    // 3.
    auto put = [&](int col, const QString& label, QWidget* w, int span = 1) {
        auto* l = new QLabel(label, this);
        l->setBuddy(w);
        grid->addWidget(l, row, col * 2);
        grid->addWidget(w, row, col * 2 + 1, 1, span);
    };
    // Puts the field and a small button side by side in one container and hands the button back
    // through b.
    auto withButton = [this](QLineEdit* e, QToolButton*& b, const QString& caption) {
        auto* box = new QWidget(this);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(e);
        b = new QToolButton(box);
        b->setText(caption);
        h->addWidget(b);
        return box;
    };

    m_oibOp = edit(QStringLiteral("OIB_OP"), 11, true);
    put(0, QStringLiteral("OIB operatera:"), withButton(m_oibOp, m_operater, QStringLiteral("?")));
    m_operater->setObjectName(QStringLiteral("operaterButton"));
    m_oib = edit(QStringLiteral("OIB"), 11, true);
    put(1, QStringLiteral("OIB firme"), m_oib);
    ++row;
    put(0, QStringLiteral("Naziv firme:"), edit(QStringLiteral("NAZIV"), 60), 3);
    ++row;
    put(0, QStringLiteral("Odgovorna osoba Ime:"), edit(QStringLiteral("ODG_IME"), 60));
    put(1, QStringLiteral("Prezime"), edit(QStringLiteral("ODG_PREZ"), 60));
    ++row;
    put(0, QStringLiteral("Kontakt telefon za PU:"), edit(QStringLiteral("TEL"), 60));
    put(1, QStringLiteral("Kontakt FAX:"), edit(QStringLiteral("FAX"), 60));
    ++row;
    put(0, QStringLiteral("Kontakt eMail:"), edit(QStringLiteral("EMAIL"), 60));
    ++row;
    put(0, QStringLiteral("U sustavu PDV-a:"),
        choice(QStringLiteral("U_PDV"), {QStringLiteral("Da"), QStringLiteral("Ne")}));
    put(1, QStringLiteral("Vrsta obveznika:"),
        choice(QStringLiteral("VR_OBVEZ"), {QStringLiteral("R1"), QStringLiteral("R2")}));
    ++row;
    // Outside the VAT system every e-invoice line names why no VAT is charged; inside it the reason
    // belongs to each exempt article instead.
    QLineEdit* razlog = edit(QStringLiteral("PDV_RAZLOG"), 100);
    razlog->setPlaceholderText(QStringLiteral("npr. Oslobođeno PDV-a prema čl. 90. st. 1. Zakona o PDV-u"));
    razlog->setToolTip(
        QStringLiteral("Razlog koji e-račun tvrtke izvan sustava PDV-a navodi na svakoj stavci"));
    put(0, QStringLiteral("Razlog neobračunavanja PDV-a:"), razlog, 3);
    auto* uPdv = qobject_cast<QComboBox*>(m_fields.value(QStringLiteral("U_PDV")));
    // The reason is editable only when the company is outside VAT (U_PDV is Ne); it runs now for
    // the initial choice and again whenever prikazi or the user changes the combo.
    auto outsideVat = [uPdv, razlog] { razlog->setEnabled(uPdv->currentText() == QLatin1String("Ne")); };
    connect(uPdv, &QComboBox::currentTextChanged, razlog, outsideVat);
    outsideVat();
    ++row;
    put(0, QStringLiteral("Sljedeći broj računa:"), edit(QStringLiteral("BR_RAC"), 10, true));
    put(1, QStringLiteral("Poslovna godina:"), edit(QStringLiteral("POSL_GOD"), 4));
    ++row;
    m_naplur = edit(QStringLiteral("NAPLUR"), 15, true);
    put(0, QStringLiteral("Naplatni uređaj:"), m_naplur);
    put(1, QStringLiteral("Šifra posl. prostora"), edit(QStringLiteral("SKLAD"), 8));
    ++row;
    put(0, QStringLiteral("Ulica :"), edit(QStringLiteral("ULICA"), 50));
    {
        auto* box = new QWidget(this);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edit(QStringLiteral("K_BR"), 3));
        h->addWidget(new QLabel(QStringLiteral("Kućni broj dodatak :"), box));
        h->addWidget(edit(QStringLiteral("K_BR_D"), 3));
        put(1, QStringLiteral("Kućni broj :"), box);
    }
    ++row;
    put(0, QStringLiteral("Poštanski broj :"), edit(QStringLiteral("PTT"), 5));
    put(1, QStringLiteral("Mjesto :"), edit(QStringLiteral("MJESTO"), 50));
    ++row;
    put(0, QStringLiteral("Općina :"), edit(QStringLiteral("OPCINA"), 50));
    m_prom = edit(QStringLiteral("PROM"), 10);
    // PROM cannot be typed into or tabbed to; only prikazi and postaviPromjenu set it.
    m_prom->setReadOnly(true);
    m_prom->setFocusPolicy(Qt::NoFocus);
    put(1, QStringLiteral("Promjena vrijedi od :"), m_prom);
    ++row;
    put(0, QStringLiteral("Radno vrijeme :"), edit(QStringLiteral("RAD_VR"), 100), 3);
    ++row;
    QLineEdit* iban = edit(QStringLiteral("ZIRO"), 40);
    put(0, QStringLiteral("IBAN (žiro-račun):"), iban);
    auto* ibanNote = new QLabel(this);
    ibanNote->setObjectName(QStringLiteral("ibanPoruka"));
    ibanNote->setWordWrap(true);
    grid->addWidget(ibanNote, row, 2, 1, 2);
    // The note under the IBAN is recomputed on every change, including the one prikazi makes when
    // loading.
    connect(iban, &QLineEdit::textChanged, ibanNote,
            [ibanNote](const QString& t) { ibanNote->setText(ibanPoruka(t)); });
    ++row;
    m_zatvori = new QCheckBox(QStringLiteral("Zatvori poslovni prostor"), this);
    m_zatvori->setObjectName(QStringLiteral("ZATVORI"));
    m_zatvori->setToolTip(QStringLiteral(
        "Ovu opciju postavite samo ukoliko zatvarate svoj poslovni prostor tj. firmu ili obrt pa ga "
        "odjavljujete iz sustava fiskalizacije"));
    grid->addWidget(m_zatvori, row, 1, 1, 3);

    auto* fiskal = new QGroupBox(QStringLiteral("Podaci za fiskalizaciju računa"), this);
    fiskal->setToolTip(QStringLiteral(
        "Certifikat, lozinka i baza mjenjačnice otključavaju se i zaključavaju tipkama Ctrl+Shift+F5 "
        "(ili Ctrl+Alt+F5)"));
    auto* fg = new QGridLayout(fiskal);
    m_passCert = edit(QStringLiteral("PASS_CERT"), 30);
    m_passCert->setEchoMode(QLineEdit::Password);
    fg->addWidget(new QLabel(QStringLiteral("Lozinka certifikata:"), fiskal), 0, 0);
    fg->addWidget(m_passCert, 0, 1);
    m_imeCert = edit(QStringLiteral("IME_CERT"), 50);
    fg->addWidget(new QLabel(QStringLiteral("Certifikat:"), fiskal), 1, 0);
    fg->addWidget(withButton(m_imeCert, m_certButton, QStringLiteral("...")), 1, 1);
    m_certButton->setObjectName(QStringLiteral("certButton"));
    m_pathMje = edit(QStringLiteral("PATH_MJE"), 255);
    fg->addWidget(new QLabel(QStringLiteral("Path za Tarvelwin:"), fiskal), 2, 0);
    fg->addWidget(withButton(m_pathMje, m_mdbButton, QStringLiteral("...")), 2, 1);
    m_mdbButton->setObjectName(QStringLiteral("mdbButton"));

    auto* mail = new QGroupBox(QStringLiteral("Podaci za slanje računa na e-mail"), this);
    auto* mg = new QGridLayout(mail);
    mg->addWidget(new QLabel(QStringLiteral("Odlazni SMTP mail server:"), mail), 0, 0);
    mg->addWidget(edit(QStringLiteral("eHOST"), 50), 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("Port:"), mail), 0, 2);
    mg->addWidget(edit(QStringLiteral("ePORT"), 4), 0, 3);
    mg->addWidget(new QLabel(QStringLiteral("Korisničko ime poštanskog pretinca:"), mail), 1, 0);
    mg->addWidget(edit(QStringLiteral("eUSERNAME"), 50), 1, 1, 1, 3);
    auto* ePass = edit(QStringLiteral("ePASSWORD"), 30);
    ePass->setEchoMode(QLineEdit::Password);
    mg->addWidget(new QLabel(QStringLiteral("Lozinka za pristup pretincu:"), mail), 2, 0);
    mg->addWidget(ePass, 2, 1, 1, 3);

    auto* print = new QGridLayout;
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("GLAVNI_PRINTER"));
    m_printer->setEditable(true);
    m_fields.insert(QStringLiteral("GLAVNI_PRINTER"), m_printer);
    print->addWidget(new QLabel(QStringLiteral("40 kol. štampač:"), this), 0, 0);
    print->addWidget(m_printer, 0, 1);
    m_ispis =
        choice(QStringLiteral("ISPIS"), {QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("40")});
    print->addWidget(new QLabel(QStringLiteral("Veličina ispisa:"), this), 0, 2);
    print->addWidget(m_ispis, 0, 3);

    m_zapamti = new QPushButton(QStringLiteral("Zapamti - F9"), this);
    m_registriraj = new QPushButton(QStringLiteral("Registriraj u PU - F12"), this);
    m_izlaz = new QPushButton(QStringLiteral("Izlaz - Esc"), this);
    m_podnozje = new QPushButton(QStringLiteral("Definiraj sadržaj podnožja računa - footer"), this);
    for (QPushButton* b : {m_zapamti, m_registriraj, m_izlaz, m_podnozje}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_zapamti);
    buttons->addWidget(m_registriraj);
    buttons->addWidget(m_podnozje);
    buttons->addStretch();
    buttons->addWidget(m_izlaz);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    auto* groups = new QHBoxLayout;
    groups->addWidget(fiskal);
    groups->addWidget(mail);
    top->addLayout(groups);
    top->addLayout(print);
    top->addStretch();
    top->addLayout(buttons);

    connect(m_zapamti, &QPushButton::clicked, this, &TOpcaForma::zapamti);
    connect(m_registriraj, &QPushButton::clicked, this, &TOpcaForma::registriraj);
    connect(m_izlaz, &QPushButton::clicked, this, &TOpcaForma::izlaz);
    connect(m_podnozje, &QPushButton::clicked, this, &TOpcaForma::podnozje);
    connect(m_operater, &QToolButton::clicked, this, &TOpcaForma::izaberiOperatera);
    // The footer button is usable only for the 40 column print size.
    connect(m_ispis, &QComboBox::currentTextChanged, this,
            [this](const QString& v) { m_podnozje->setEnabled(v == QLatin1String("40")); });
    // Opens the file dialog at the field's current path; a cancelled dialog returns empty and
    // leaves the field as it was.
    auto chooseInto = [this](QLineEdit* e, const QString& title, const QString& filter) {
        const QString f = app::Datoteka::open(this, title, filter, e->text().trimmed());
        if (!f.isEmpty())
            e->setText(f);
    };
    connect(m_certButton, &QToolButton::clicked, this, [=, this] {
        chooseInto(m_imeCert, QStringLiteral("Izaberite datoteku s certifikatom"), certFilter);
    });
    connect(m_mdbButton, &QToolButton::clicked, this,
            [=, this] { chooseInto(m_pathMje, QStringLiteral("Izaberite bazu mjenjačnice"), mdbFilter); });

    // The fiscal inputs start locked; prebaciZakljucana unlocks them.
    for (QWidget* w : zakljucana())
        w->setEnabled(false);
    m_registriraj->setEnabled(bool(premisesRegistration()));
    m_operater->setEnabled(bool(operatorRegister()));
    // Focus loss on these fields goes through eventFilter.
    for (QLineEdit* e : {m_oib, m_oibOp, m_naplur})
        e->installEventFilter(this);
    new app::KeyRouter(this, [this](QObject* t, QKeyEvent* e) { return onKey(t, e); });

    TDM& dm = *TDM::instance();
    // osigurajOpciRed runs before the read, and the read includes passwords (Lozinke::S);
    // m_procitano is kept so podaci can carry over the columns the screen does not show.
    osigurajOpciRed(dm);
    m_procitano = data::procitajOpci(dm, data::Lozinke::S);
    const Printeri printers = CompanyServices::current().printers();
    m_printer->addItems(printers.imena);
    // The printer list goes in before prikazi, which skips this box in its loop and afterwards
    // sets its edit text to the stored printer; a current printer missing from the list gives
    // index -1.
    m_printer->setCurrentIndex(int(printers.imena.indexOf(printers.trenutni)));
    prikazi(m_procitano);
    m_oibOp->setFocus();
}

TOpcaForma::~TOpcaForma() = default;

QList<QWidget*> TOpcaForma::zakljucana() const
{
    return {m_passCert, m_imeCert, m_pathMje, m_certButton, m_mdbButton};
}

void TOpcaForma::prikazi(const OpciPodaci& p)
{
    // BR_RAC, PASS_CERT and ePASSWORD come from their own members of OpciPodaci, so they are added
    // to the map before the fields are filled.
    QVariantMap values = p.stupci();
    values.insert(QStringLiteral("BR_RAC"), p.brRac);
    values.insert(QStringLiteral("PASS_CERT"), p.passCert);
    values.insert(QStringLiteral("ePASSWORD"), p.ePassword);
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString v = values.value(it.key()).toString();
        if (auto* e = qobject_cast<QLineEdit*>(it.value()))
            e->setText(v);
        else if (auto* c = qobject_cast<QComboBox*>(it.value()); c && c != m_printer)
            c->setCurrentIndex(c->findText(v));
    }
    m_printer->setEditText(p.glavniPrinter);
    m_prom->setText(fmt::date(p.prom));
    // Set here as well, since loading may leave ISPIS's text unchanged and the signal fires only
    // on a change.
    m_podnozje->setEnabled(m_ispis->currentText() == QLatin1String("40"));
}

OpciPodaci TOpcaForma::podaci() const
{
    // The columns the screen does not show keep what was read.
    QVariantMap row = m_procitano.stupci();
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        row.insert(it.key(), text(m_fields, it.key().toLatin1().constData()));
    // PROM is stored as a date parsed back from its displayed text.
    row.insert(QStringLiteral("PROM"), fmt::parseDate(m_prom->text()));
    OpciPodaci p = OpciPodaci::izStupaca(row);
    // These three are assigned to their own members after izStupaca, and sLozinkama is set because
    // the passwords are filled in.
    p.brRac = text(m_fields, "BR_RAC");
    p.passCert = text(m_fields, "PASS_CERT");
    p.ePassword = text(m_fields, "ePASSWORD");
    p.sLozinkama = true;
    return p;
}

bool TOpcaForma::zatvoriProstor() const
{
    return m_zatvori->isChecked();
}

QWidget* TOpcaForma::polje(const QString& column) const
{
    return m_fields.value(column);
}

void TOpcaForma::postaviPromjenu(const QDate& date)
{
    m_prom->setText(fmt::date(date));
}

void TOpcaForma::zapamti()
{
    app::guarded(this, [this] {
        // accept runs only after zapamtiOpci has returned, so a save that throws does not close
        // the screen.
        data::zapamtiOpci(*TDM::instance(), podaci());
        accept();
    });
}

void TOpcaForma::registriraj()
{
    // F12 reaches this without the button, so both the service and the button's enabled state are
    // checked.
    if (premisesRegistration() && m_registriraj->isEnabled())
        app::guarded(this, [this] { premisesRegistration()(*this); });
}

void TOpcaForma::izlaz()
{
    reject();
}

void TOpcaForma::podnozje()
{
    app::guarded(this, [this] {
        TOpcaMemoForma f(this);
        f.exec();
    });
}

void TOpcaForma::prebaciZakljucana()
{
    // The password field's state decides the direction, and all five locked widgets follow it
    // together.
    const bool on = !m_passCert->isEnabled();
    for (QWidget* w : zakljucana())
        w->setEnabled(on);
}

void TOpcaForma::izaberiOperatera()
{
    if (!operatorRegister())
        return;
    // The register's answer replaces the field's text even when it is empty, which is when nobody
    // was chosen.
    m_oibOp->setText(operatorRegister()(this));
    m_oibOp->setFocus();
}

void TOpcaForma::provjeriOib(QLineEdit* checked)
{
    const QString v = checked->text().trimmed();
    // An empty field passes; only a non-empty value that isValidOib rejects brings the message.
    if (v.isEmpty() || isValidOib(v))
        return;
    app::Poruka::inform(this, QStringLiteral("Neispravan OIB. Upišite ponovno!"));
    // Sending the focus back is no leaving of the field that had it: two wrong OIBs must not
    // chase each other with messages.
    m_vracam = true;
    checked->setFocus();
    m_vracam = false;
}

bool TOpcaForma::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && !m_closing && !m_vracam) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window, a popup or the menu bar is no leaving of the field; the
        // message box from provjeriOib takes focus this way, so it does not start a new check.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason) {
            QLineEdit* checked = watched == m_oib ? m_oib : m_oibOp;
            // After the focus has settled: the notice must not interrupt the focus change.
            QTimer::singleShot(0, this, [this, checked] {
                // The dialog may have started closing between the focus change and this call.
                if (!m_closing)
                    provjeriOib(checked);
            });
        }
    }
    // The event always goes on to the base class, so the field still loses focus normally.
    return QDialog::eventFilter(watched, event);
}

bool TOpcaForma::onKey(QObject* target, QKeyEvent* e)
{
    // Only Ctrl, Alt and Shift are kept, so other modifier bits do not spoil the comparisons
    // below.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // X11's standard keymap takes Ctrl+Alt+F5 for switching to a text console, so Ctrl+Shift+F5
    // does the same wherever that one never arrives.
    if (e->key() == Qt::Key_F5 && (mods == (Qt::ControlModifier | Qt::AltModifier) ||
                                   mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        prebaciZakljucana();
        return true;
    }
    // Any other Ctrl or Alt combination is left to the widgets.
    if (mods & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_F9:
        zapamti();
        return true;
    case Qt::Key_F12:
        registriraj();
        return true;
    case Qt::Key_Escape:
        izlaz();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // ISPIS is the last field, so Enter there saves as F9 does.
        if (target == m_ispis) {
            zapamti();
            return true;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(target)) {
            b->click();
            return true;
        }
        // Enter anywhere else moves on to the next field.
        focusNextChild();
        return true;
    default:
        return false;
    }
}

void TOpcaForma::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The idle watcher runs only while the screen is shown; done stops it.
    app::IdleWatcher::instance()->start();
}

void TOpcaForma::done(int r)
{
    // Set first so focus-out events caused by closing run no OIB checks, including checks already
    // queued.
    m_closing = true;
    // The data module's company table is closed whether the screen was saved or left.
    TDM::instance()->OpcaTable->close();
    app::IdleWatcher::instance()->stop();
    // Clears the idle watcher's label text.
    Q_EMIT app::IdleWatcher::instance()->labelChanged(QString());
    QDialog::done(r);
}

} // namespace tarvel::master
