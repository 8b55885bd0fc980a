#pragma once

#include "data/storesettings.h"

#include <QDialog>
#include <optional>

class QLineEdit;

namespace tarvel::shell {

// "Prijenos baze na poslužitelj": where the embedded database goes (server, port, database, user and
// the user's password). The fields start from [BAZA] of Postavke.ini.
class TPrijenosForma : public QDialog
{
    Q_OBJECT
public:
    explicit TPrijenosForma(QWidget* parent = nullptr);
    data::StoreSettings settings() const;
    std::optional<QString> password() const; // nullopt when left empty

private:
    void accept() override;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
};

} // namespace tarvel::shell
