#pragma once

#include "data/opci.h"
#include "reports/report.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tarvel::fiscal {

// What the certificate confirmation prints: the company data with the certificate password in clear,
// and the certificate's expiry.
struct PodaciCertifikata : data::OpciPodaci
{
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
