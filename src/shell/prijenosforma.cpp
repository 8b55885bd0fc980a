/*
 * Builds the dialog that collects the server connection for moving the embedded database. The
 * fields start from the stored settings, and settings() and password() read them back. The
 * overridden accept() closes the dialog only when those settings pass their own check and the port
 * is positive.
 */
#include "shell/prijenosforma.h"

#include "app/poruka.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvel::shell {

TPrijenosForma::TPrijenosForma(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Prijenos baze na poslužitelj"));
    const data::StoreSettings now = data::StoreSettings::read();
    // Each field gets an object name, so findChild can locate it by that name.
    auto field = [this](const QString& name, const QString& value) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName(name);
        return e;
    };
    m_host = field(QStringLiteral("posluzitelj"), now.host);
    m_port = field(QStringLiteral("port"), QString::number(now.port));
    // The validator limits typing to 1 through 65535. An emptied field still reads as port 0 in
    // settings(), and accept() rejects that.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_database = field(QStringLiteral("naziv"), now.database);
    m_user = field(QStringLiteral("korisnik"), now.user);
    // The password never starts filled from the stored settings. It is kept out of settings() and
    // is read only through password().
    m_password = field(QStringLiteral("lozinka"), QString());
    m_password->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Poslužitelj:"), m_host);
    form->addRow(QStringLiteral("Port:"), m_port);
    form->addRow(QStringLiteral("Baza podataka:"), m_database);
    form->addRow(QStringLiteral("Korisnik:"), m_user);
    form->addRow(QStringLiteral("Lozinka:"), m_password);
    auto* note =
        new QLabel(QStringLiteral("Svi podaci prepisuju se u praznu bazu na poslužitelju. Program prelazi "
                                  "na poslužitelj tek kad se broj redaka svih tablica podudara."),
                   this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(QStringLiteral("Prenesi"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("prenesi"));
    buttons->addButton(QStringLiteral("Odustani"), QDialogButtonBox::RejectRole);
    // accepted goes to this class's accept(), which checks the values first; rejected goes
    // straight to QDialog::reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &TPrijenosForma::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

data::StoreSettings TPrijenosForma::settings() const
{
    data::StoreSettings s;
    // The engine is always PostgreSQL, whatever the stored engine was. Texts are trimmed, and a
    // port that is not a number reads as 0.
    s.engine = data::Engine::PostgreSQL;
    s.host = m_host->text().trimmed();
    s.port = m_port->text().toInt();
    s.database = m_database->text().trimmed();
    s.user = m_user->text().trimmed();
    return s;
}

std::optional<QString> TPrijenosForma::password() const
{
    // A non-empty password is returned untrimmed, so leading or trailing spaces are kept as part
    // of it.
    return m_password->text().isEmpty() ? std::nullopt : std::optional<QString>(m_password->text());
}

void TPrijenosForma::accept()
{
    const data::StoreSettings s = settings();
    // invalidReason() is the settings' own check, and the port test adds the 0 from an empty
    // field. After the message the dialog stays open with the values as typed.
    if (!s.invalidReason().isEmpty() || s.port <= 0) {
        app::Poruka::error(this, QStringLiteral("Upišite poslužitelj, port, bazu podataka i korisnika."));
        return;
    }
    QDialog::accept();
}

} // namespace tarvel::shell
