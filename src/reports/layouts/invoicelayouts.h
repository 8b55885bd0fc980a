#pragma once

#include "reports/report.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The page layouts of an invoice and the day's invoice log.
namespace tarvel::reports {

// What an invoice layout prints: the invoice, the company, the customer and the operator.
struct RacunZaIspis
{
    QVariantMap racun;                // the FISKAL row
    QVariantMap tvrtka;               // the OPCI row
    std::optional<QVariantMap> kupac; // the party row whose POR_BROJ is OIB_KUP
    QString operater;                 // NAZIV_KOM of the KOMINT row whose POR_BROJ is the invoice's OIB
    bool kupci = true;                // customer mode (companion mode: false)
};

// Called when the layout is prepared and the company's foot text is null (it stores "_" then).
using PraznoPodnozje = std::function<void()>;

// The standard A4 invoice.
class TFormaTiskanjeKarticeReport : public Report
{
public:
    explicit TFormaTiskanjeKarticeReport(RacunZaIspis podaci, PraznoPodnozje praznoPodnozje = {});

protected:
    TFormaTiskanjeKarticeReport(RacunZaIspis podaci, PraznoPodnozje praznoPodnozje, bool a5);
    void beforePrepare() override;
    bool footerPrints() const;

    RacunZaIspis m_podaci;
    PraznoPodnozje m_praznoPodnozje;
};

// The A5 invoice of customer mode: the standard one compacted into the upper half of the sheet.
class TPrTiskanjeRacunaA5NovaReport : public TFormaTiskanjeKarticeReport
{
public:
    explicit TPrTiskanjeRacunaA5NovaReport(RacunZaIspis podaci, PraznoPodnozje praznoPodnozje = {});
};

// The A5 invoice of companion mode: no customer, gross amounts only.
class TTiskanjeKarticeA5Report : public Report
{
public:
    explicit TTiskanjeKarticeA5Report(RacunZaIspis podaci);
};

// The A4 invoice of the one company whose OIB is DolnikOib, on its own letterhead.
class TPrTiskanjeDolnikReport : public Report
{
public:
    static constexpr const char* DolnikOib = "47029583166";
    explicit TPrTiskanjeDolnikReport(RacunZaIspis podaci);

    // That company's own letterhead and footer: placeholders until it gives its texts.
    struct Zaglavlje
    {
        QStringList letterhead;
        QStringList footer;
        QString placeOfIssue;
    };
    static const Zaglavlje& zaglavlje();
};

// The day's invoice log over the rows of `racuni` (the book's query), the company row for the header.
class TFormaObracunReport : public Report
{
public:
    TFormaObracunReport(RecordSource* racuni, QVariantMap tvrtka, const QDate& datumIspisa);
};

} // namespace tarvel::reports
