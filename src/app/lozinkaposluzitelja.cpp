/*
 * Builds the prompt that the data module calls with a server and a user name. The prompt is a
 * modal password dialog over the owner window that returns the typed text, or nothing when
 * cancelled.
 */
#include "app/lozinkaposluzitelja.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

namespace tarvel::app {

data::TDM::ServerPasswordPrompt serverPasswordPrompt(QWidget* owner)
{
    // QPointer turns into null if the owner is destroyed before the prompt runs, and the dialog
    // then opens without a parent instead of over a deleted widget.
    QPointer<QWidget> guarded(owner);
    return [guarded](const QString& server, const QString& user) -> std::optional<QString> {
        QInputDialog dialog(guarded);
        dialog.setObjectName(QStringLiteral("lozinkaPosluzitelja"));
        dialog.setWindowTitle(QStringLiteral("Poslužitelj baze podataka"));
        dialog.setLabelText(QStringLiteral("Lozinka korisnika %1 na poslužitelju %2:").arg(user, server));
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setOkButtonText(QStringLiteral("U redu"));
        dialog.setCancelButtonText(QStringLiteral("Odustani"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    };
}

} // namespace tarvel::app
