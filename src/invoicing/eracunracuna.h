#pragma once

#include "eracun/eracun.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tarvel::data {
class TDM;
struct OpciPodaci;
} // namespace tarvel::data

// An invoice as an e-invoice: whether it is one, its state in the book, and its document from the rows
// it refers to. The store, the cancellation and the book share these.
namespace tarvel::invoicing {

// FISKAL.ERACUN: empty for an invoice that is not an e-invoice; otherwise its state.
inline constexpr const char* ERacunZapisan = "Z"; // written into the outbox
inline constexpr const char* ERacunPoslan = "P";  // handed to the intermediary (marked by the user)

// The party's mark "Prima e-račune" (ERACUN "D").
bool primaERacune(const std::optional<QVariantMap>& party);

// Whether the invoice row (stored or about to be) is an e-invoice: the one rule on its issue date
// (DAT_VR), its payment method, the customer's mark and whether the company was in the VAT system
// when it was issued (the row's U_PDV).
bool jeERacunRacuna(const QVariantMap& fiskal, bool kupacPrimaERacune);

// What the book's column shows for FISKAL.ERACUN: "zapisan", "poslan", or nothing (not needed).
QString stanjeERacuna(const QString& eracun);

// The document of an invoice row: the customer from KUPCI by OIB_KUP, the operator's name from KOMINT
// by OIB, and for a cancellation (STORNO_OD) the invoice it cancels; the seller is the company row.
eracun::Dokument eRacunRacuna(data::TDM& dm, const QVariantMap& fiskal, const data::OpciPodaci& tvrtka);

// The outbox file an invoice row's e-invoice has.
QString datotekaRacuna(const QVariantMap& fiskal);

// "Pošalji e-račun": the current FISKAL row's e-invoice written into the outbox again, its state
// "zapisan" unless it was already marked as sent. Returns the file's path; refusals and write errors
// raise TarvelError and change nothing.
QString posaljiERacun(data::TDM& dm);

// The current FISKAL row's e-invoice marked as handed to the intermediary (or back as only written).
void oznaciPoslan(data::TDM& dm, bool poslan);

// A cancellation stored before cancellations named what they cancel: "Storno - " before the name, a
// negative total, no STORNO_OD. Its credit note needs the cancelled invoice, which the user picks.
bool stornoBezOznake(const QVariantMap& fiskal);
struct StorniraniKandidat
{
    qint64 autokey = -1;
    QString brRac;
    QDate datum;
};
// The invoices such a cancellation may cancel: the same customer's earlier invoices whose total is the
// cancellation's with the other sign, the latest first.
QList<StorniraniKandidat> kandidatiStorna(data::TDM& dm, const QVariantMap& fiskal);
// The current FISKAL row names the invoice it cancels.
void oznaciStornirani(data::TDM& dm, qint64 autokey);

} // namespace tarvel::invoicing
