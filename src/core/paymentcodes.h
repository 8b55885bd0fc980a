#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The texts of the two codes a Croatian invoice carries: the fiscal QR code with which the buyer
// checks the invoice at the Tax Administration, and the HUB-3 payment barcode of the banks' slips.
namespace tarvel::codes {

// "https://porezna.gov.hr/rn?jir=...&datv=yyyyMMdd_HHmm&izn=1234,56": the JIR when the invoice has
// one, else its protective code; empty when it has neither (nothing to check, so no code).
QString fiscalQrText(const QString& jir, const QString& zki, const QDateTime& issued, double total);

// A 36-character JIR (a UUID); an error text stored in its place is not one.
bool isJir(const QString& jir);
// A 32-character protective code (hexadecimal).
bool isZki(const QString& zki);

// The IBAN without blanks, in capitals.
QString compactIban(const QString& iban);
// ISO 13616: country letters, check digits, an account of 11 to 30 letters and digits, and the
// mod 97 remainder of the rearranged number equal to 1. Blanks are ignored.
bool isValidIban(const QString& iban);

// The reference of model HR01 for an invoice number "17/POSL1/3" (or "17/POSL1/3 2026"): the sequential
// number, the payment device's digits and the business year joined by hyphens, with the ISO 7064
// MOD 11,10 control digit of all their digits appended; at most 22 characters (the year is left out,
// then the device, when the number is too long); empty when the number has no sequential digits.
QString hr01Reference(const QString& invoiceNumber, int businessYear);

// One payment order of a HUB-3 slip.
struct Hub3Nalog
{
    double amount = 0; // euro
    QString payerName, payerStreet, payerPlace;
    QString payeeName, payeeStreet, payeePlace, payeeIban;
    QString reference; // model HR01
    QString description;
};

// The HUB-3 text: "HRVHUB30" and the fields each ended by LF, every field cut to its width; empty
// when no slip can be made (no valid IBAN, nothing to pay).
QString hub3Text(const Hub3Nalog& n);
// The bytes the barcode carries: the text in ISO 8859-2, characters outside it as "?".
QByteArray hub3Bytes(const QString& text);

} // namespace tarvel::codes
