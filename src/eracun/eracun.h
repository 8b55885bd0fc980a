#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// The e-invoice of an invoice: a UBL 2.1 Invoice (or, for a cancellation, a CreditNote that names the
// invoice it cancels) as the Croatian usage of EN 16931 requires it. Plain values in, the document's
// bytes out; the rows of the database become these values in eracunizreda.h.
namespace tarvel::eracun {

struct Strana
{
    QString naziv;
    QString ulica;
    QString postanskiBroj;
    QString mjesto;
    QString drzava = QStringLiteral("HR");
    QString oib;     // 11 digits, without "HR"
    QString email;   // optional
    QString telefon; // optional
};

struct Stavka
{
    QString naziv;
    double kolicina = 1;
    QString jedinica; // as the invoice shows it ("kom", "kg", "sat"); the document carries its UN/ECE code
    double cijena = 0;
    double osnovica = 0; // the line's amount without VAT, as stored (negative on a cancellation)
    double stopa = 0;    // percent
    double pdv = 0;
    QString kategorija; // for a 0 % rate: E, AE, K, O or Z; above 0 % always S
    QString razlog;     // the exemption reason of a 0 % line
    QString kpd;        // KPD 2025 code, "26.20.11"
};

enum class Vrsta { Racun, Odobrenje };

struct Dokument
{
    Vrsta vrsta = Vrsta::Racun;
    QString brRac; // as stored, "17/POSL1/3 2026"
    QDate datum;
    QTime vrijeme;
    QDate dospijece;
    QDate isporuka; // optional: the day the supply was made

    Strana prodavatelj;
    bool prodavateljUPdv = true;
    QString razlogIzvanPdv; // the reason a company outside the VAT system writes on every line
    QString iban;
    int poslovnaGodina = 0; // for the HR01 reference; 0: the year of the issue date

    Strana kupac;
    QString operaterNaziv;
    QString operaterOib;

    QList<Stavka> stavke;
    QStringList napomene;

    // A cancellation: the invoice it cancels, by its stored number and its issue date.
    QString storniraniBrRac;
    QDate storniraniDatum;
};

// What keeps the invoice from being issued as an e-invoice, one Croatian sentence each (a missing
// KPD code, customer OIB or company IBAN, a wrong check digit, a 0 % line without its category or
// reason, ...). Empty when the document can be written.
QStringList prepreke(const Dokument& d);

// The message the user reads when prepreke() is not empty.
QString porukaPrepreka(const QStringList& prepreke);

// The document in UTF-8. Throws TarvelError with porukaPrepreka() when prepreke() is not empty.
QByteArray napisiERacun(const Dokument& d);

// The UN/ECE Recommendation 20 code of a unit the invoice shows ("kom" -> "H87"); "C62" (one) when
// the unit is not known.
QString jedinicaUNECE(const QString& jmj);

// The identifiers the document carries; the validation rules require exactly these.
inline constexpr const char* CustomizationId =
    "urn:cen.eu:en16931:2017#compliant#urn:mfin.gov.hr:cius-2025:1.0#conformant#urn:mfin.gov.hr:ext-2025:1.0";
// The business process: invoicing of goods and services under a contract or order.
inline constexpr const char* ProcesRacuna = "P1";
// The electronic address scheme of both parties: the EAS code of a Croatian tax number, with the OIB.
inline constexpr const char* ShemaAdrese = "9934";

} // namespace tarvel::eracun
