#pragma once

#include "master/opci.h"
#include "reports/report.h"

#include <QDate>
#include <QImage>

// The ledger's prints: the customer card, the batch, and a chart on a page of its own.
namespace tarvel::receivables {

struct KupacZaglavlje
{
    QString naziv, oib, ziro, email;
};

// "Analitička kartica kupca": the entries as the source walks them (ordered by BROJ_DOK), a group per
// document with its "Saldo računa:" footer, "Saldo kupca:" over all. A4 landscape.
class TIspisKarticeKupcaReport : public reports::Report
{
public:
    TIspisKarticeKupcaReport(reports::RecordSource* entries, const master::OpciPodaci& company,
                             const KupacZaglavlje& kupac, const QDate& printDate);
};

// "Ispis ručnog unosa zaduženja i naplate": the batch lines as the source walks them. A4 landscape.
class TIspisPrivReport : public reports::Report
{
public:
    TIspisPrivReport(reports::RecordSource* lines, const master::OpciPodaci& company, const QDate& printDate);
};

// A chart as a picture on an A4 landscape page under its title.
class TIspisGrafaReport : public reports::Report
{
public:
    TIspisGrafaReport(const QString& title, const QImage& chart);
};

// The company's address line: street (trimmed), house number and its addition, one space apart.
QString adresaTvrtke(const master::OpciPodaci& company);

} // namespace tarvel::receivables
