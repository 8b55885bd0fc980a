#pragma once

#include "eracun/eracun.h"

#include <QString>

// The outbox: the folder the user hands e-invoices from to the information intermediary.
namespace tarvel::eracun {

// [ERACUN] IZLAZ of Postavke.ini; a relative folder is taken under the program folder; "eracun/"
// under the program folder when it is not set. With a trailing "/".
QString izlaznaMapa();

// Writes the document into `mapa` (created when missing) under datotekaERacuna(): into a temporary
// file first, renamed into place, so the folder never holds half a document and an earlier version
// stays whole until the new one is complete. Nothing is written when the document cannot be issued
// (TarvelError with the reasons) or when the folder cannot be written (TarvelError naming the file).
// Returns the file's path.
QString zapisiUIzlaz(const Dokument& d, const QString& mapa);

} // namespace tarvel::eracun
