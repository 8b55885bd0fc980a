/*
 * Opens the party register dialog for operators or customers, either to maintain it or to pick one
 * party, and passes each TarvelError to app::handleError so that callers get an empty choice
 * instead of an exception. Operator login reads the company row, which is created first if
 * missing, positions the register at its operator OIB and, after a pick, stores the new OIB in
 * that row before it updates the shared operator values and the label.
 */
#include "receivables/parties.h"

#include "app/errorhandler.h"
#include "app/poruka.h"
#include "core/errors.h"
#include "data/opci.h"
#include "data/tdm.h"
#include "receivables/komitentiforma.h"

#include <QLabel>

namespace tarvel::receivables {

namespace {

data::TDM* tdm()
{
    return data::TDM::instance();
}

// The company row; a database without one gets the row the company data screen creates.
data::OpciPodaci companyRow()
{
    data::OpciPodaci opci = data::procitajOpci(*tdm());
    // A database without a company row gets one now, stored with TDM::MaticniOIB, so the login and
    // the operator picker always work against a written row.
    if (!opci.upisan) {
        opci.oib = QString::fromLatin1(data::TDM::MaticniOIB);
        data::zapamtiOpci(*tdm(), opci, data::DioOpcih::NoviRed);
    }
    return opci;
}

void openRegister(QWidget* owner, PartyKind kind, const QString& caption)
{
    TKomitentiForma register_(kind, TKomitentiForma::Mode::Maintenance, owner);
    if (!caption.isEmpty())
        register_.setWindowTitle(caption);
    register_.exec();
}

} // namespace

PartyChoice PrijavaOperatera(QWidget* mainWindow, QLabel* operatorLabel)
{
    PartyChoice choice;
    try {
        data::OpciPodaci opci = companyRow();
        choice = TKomitentiForma::izaberi(mainWindow, PartyKind::Operators, opci.oibOp);
        const QString oib = choice.oib.trimmed();
        // Leaving the register without a pick gives a blank OIB after trimming, and the function
        // returns before any write.
        if (oib.isEmpty())
            return choice;
        opci.oibOp = oib;
        // The row is written before the run's values change, so a write that throws leaves the
        // operator, the label and the signal untouched.
        data::zapamtiOpci(*tdm(), opci, data::DioOpcih::Operater);
        tdm()->operatorOib = oib;
        tdm()->operatorLabelText = QStringLiteral("Operater: ") + choice.naziv;
        if (operatorLabel)
            operatorLabel->setText(tdm()->operatorLabelText);
        Q_EMIT tdm()->sharedValuesChanged();
    } catch (const TarvelError& e) {
        app::handleError(e);
    }
    return choice;
}

PartyChoice IzborOperatera(QWidget* owner)
{
    try {
        return TKomitentiForma::izaberi(owner, PartyKind::Operators, companyRow().oibOp);
    } catch (const TarvelError& e) {
        app::handleError(e);
    }
    // Reached only after an error was handled, so the caller receives an empty choice.
    return {};
}

void KupciIKartice(QWidget* mainWindow)
{
    if (tdm()->companionMode)
        return;
    try {
        openRegister(mainWindow, PartyKind::Customers, QStringLiteral("Evidencija kupaca"));
    } catch (const TarvelError& e) {
        app::handleError(e);
    }
}

void Operateri(QWidget* mainWindow)
{
    try {
        openRegister(mainWindow, PartyKind::Operators, QStringLiteral("Operateri"));
    } catch (const TarvelError& e) {
        app::handleError(e);
    }
}

PartyChoice IzaberiKomitenta(QWidget* owner, const QString& tableName, const QString& positionOib,
                             bool newEnabled)
{
    try {
        return TKomitentiForma::izaberi(owner, partyKindOf(tableName), positionOib, newEnabled);
    } catch (const TarvelError& e) {
        app::handleError(e);
    }
    return {};
}

} // namespace tarvel::receivables
