#pragma once

#include "core/errors.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tarvel::data {
class TDM;
struct OpciPodaci;
} // namespace tarvel::data

namespace tarvel::fiscal {

class FiskalniPrikaz;

// What the screen does afterwards.
struct IshodPU
{
    // The OPCI column of the first required field that was empty ("OIB", "ULICA", "K_BR", "PTT",
    // "MJESTO", "OPCINA", "RAD_VR", "SKLAD"): the screen focuses it. Nothing was sent.
    QString polje;
    // "Promjena vrijedi od :" once the required fields are there (today), otherwise invalid.
    QDate promjena;
    bool poslano = false; // the request reached CIS and its answer was read
    QString rezultat;     // the result text of the exchange
    // A failure of the exchange's preparation or transport. It is handed back rather than raised so
    // the screen can show the new date first; the screen then raises it for the central error handler.
    std::optional<TarvelError> greska;
};

// "Registriraj u PU - F12" without the widgets: the reachability warning, the premises' part of the
// company screen's fields (`podaci`, as typed, the password in clear) stored with PROM today, TestniCIS
// worked out from the stored OIB, the required premises fields in their order with "Polje je obavezan
// podatak. Molimo popunite.", then PrijaviProstor on the stored row and its outcome notice; `zatvori`
// is "Zatvori poslovni prostor". The wait cursor is on meanwhile. A password that does not fit
// PASS_CERT raises TarvelError before anything is stored.
IshodPU RegistrirajUPU(data::TDM& dm, const data::OpciPodaci& podaci, bool zatvori, FiskalniPrikaz& prikaz);

} // namespace tarvel::fiscal
