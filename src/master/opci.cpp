/*
 * Helpers around the company's single OPCI row: creating it on an empty database, storing a typed
 * footer, spotting placeholder company data and explaining an unusable IBAN. osigurajOpciRed
 * leaves the table open and positioned on its first row, which callers that go on to edit the row
 * rely on.
 */
#include "master/opci.h"

#include "core/paymentcodes.h"
#include "data/tableobject.h"
#include "data/tdm.h"

#include <QRegularExpression>

namespace tarvel::master {

bool osigurajOpciRed(data::TDM& dm)
{
    data::TableObject* opci = dm.OpcaTable;
    // Open since the start perhaps: read it again, so another workstation's row is not doubled.
    if (opci->active())
        opci->refresh();
    // open() follows refresh so that the same path also works when the table starts closed.
    opci->open();
    if (!opci->isEmpty()) {
        opci->first();
        return false;
    }
    data::OpciPodaci p;
    p.oib = QString::fromLatin1(data::TDM::MaticniOIB);
    data::zapamtiOpci(dm, p, data::DioOpcih::NoviRed);
    opci->first();
    // The flag is set, and sharedValuesChanged emitted, only when testniCIS was off, so listeners
    // hear of a real change only.
    if (!dm.testniCIS) {
        dm.testniCIS = true;
        Q_EMIT dm.sharedValuesChanged();
    }
    return true;
}

QString podnozjeZaSpremanje(const QString& footer)
{
    return footer.trimmed().isEmpty() ? QStringLiteral("-") : footer;
}

bool opciPodaciNepopunjeni(data::TDM& dm)
{
    const data::OpciPodaci p = data::procitajOpci(dm);
    // There are three unfilled cases: nothing saved yet, a name whose first seven characters are
    // "Upišite", or a name that is blank after trimming.
    return !p.upisan || p.naziv.left(7) == QStringLiteral("Upišite") || p.naziv.trimmed().isEmpty();
}

QString ibanPoruka(const QString& iban)
{
    const QString s = codes::compactIban(iban);
    if (s.isEmpty() || codes::isValidIban(s))
        return {};
    // The shape test only decides which cause to report. If the value has two letters, two digits
    // and 11 to 30 letters or digits but still fails validation, the message blames the mod-97
    // check digits.
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    const QString cause =
        shape.match(s).hasMatch()
            ? QStringLiteral("kontrolni broj ne odgovara (ISO 13616, mod 97)")
            : QStringLiteral(
                  "očekuje se oznaka države, dvije kontrolne znamenke i broj računa (za Hrvatsku HR i 19 "
                  "znamenki)");
    return QStringLiteral("Neispravan IBAN: ") + cause +
           QStringLiteral(". Računi plaćeni transakcijskim računom tiskaju se bez HUB-3 koda za plaćanje.");
}

} // namespace tarvel::master
