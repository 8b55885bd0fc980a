#pragma once

#include <QString>

struct _xmlSecKey;
struct _xmlDoc;
struct _xmlNode;

namespace tarvel::fiscal {

// Writes the detailed line to "jir.txt" (it is also the detailed error text of the fiscalization)
// and raises TarvelError with the short text.
[[noreturn]] void neuspjeh(const QString& jirLinija, const QString& kratko);

// Writes one line to "jir.txt" in the program folder.
void zapisiJir(const QString& linija);

// OpenSSL's legacy provider beside the default one, so RC2/3DES PKCS#12 files open.
bool ucitajOpenSslProvidere();

// The xml_out and xml_in copies of the request being processed.
QString datotekaKopijeZahtjeva();
QString datotekaKopijeOdgovora();

void InicijalizirajXmlSec();
// Key from a PKCS#12 file, or null; reports nothing.
_xmlSecKey* UcitajKljuc(const QString& certifikat, const QString& lozinka);
void oslobodiKljuc(_xmlSecKey* key);
void KreirajPotpisniKontekst();
// Raises the signing-key failure with the cause the certificate file shows (missing, not PKCS#12,
// wrong password).
[[noreturn]] void neuspjehKljuca();
void UcitajZahtjev();
// Parses TekstZahtjeva into the request document.
void ParsirajZahtjev();
void PotpisiZahtjev();
void OslobodiZahtjev();
void UgasiXmlSec();

// xmlsec and its crypto back end ready (a template names its algorithms through the loaded back
// end); raises TarvelError when they cannot be.
void pripremiXmlSec();
// Signs the XML-DSig template `signature` inside `doc` with the key of the PKCS#12 file (read once and
// kept while the file and the password stay the same). The references must already resolve (an ID
// attribute registered with the document). Raises TarvelError naming the cause when the key cannot be
// read or the signing fails; nothing is written to "jir.txt", this is no fiscal request.
void potpisiDokument(_xmlDoc* doc, _xmlNode* signature, const QString& certifikat, const QString& lozinka);

} // namespace tarvel::fiscal
