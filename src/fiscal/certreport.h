#pragma once

#include "reports/report.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tarvel::data {
struct OpciPodaci;
}

namespace tarvel::fiscal {

// The OPCI values the certificate confirmation prints; the password in clear.
struct PodaciCertifikata
{
    QDate prom;
    QString naziv, ulica, kBr, kBrD, ptt, mjesto, oib, imeCert, lozinka;
    QDateTime istek; // the certificate's own expiry, read from the file
    QString uzrok;   // why the file could not be read, when it could not

    // From the company data read with their passwords; the certificate file is read for its expiry.
    static PodaciCertifikata izOpci(const data::OpciPodaci& opci);
};

// "POTVRDA O CERTIFIKATU": an A4 sheet recording which certificate file and password the company uses.
class TCertReport : public reports::Report
{
public:
    explicit TCertReport(const PodaciCertifikata& podaci);

    // "Ulica 12 b": the street trimmed, then the house number and its suffix, each after one blank.
    static QString adresa(const PodaciCertifikata& p);
    // The certificate's expiry date, or why it is not known; empty without a certificate.
    static QString vrijediDo(const PodaciCertifikata& p);

private:
    PodaciCertifikata m_p;
};

} // namespace tarvel::fiscal
