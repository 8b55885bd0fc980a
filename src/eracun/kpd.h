#pragma once

#include <QString>

// The KPD 2025 product classification codes an e-invoice line may carry, as the program ships them.
namespace tarvel::eracun {

// The code as typed, tidied: blanks left out ("26.20.11").
QString kpdOblik(const QString& kod);
// Whether the (tidied) code is on the list.
bool jeKpdSifra(const QString& kod);
// How many codes the list holds (the price list's check tells the user when none could be read).
int brojKpdSifara();

} // namespace tarvel::eracun
