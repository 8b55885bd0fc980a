/*
 * Builds the signed XML report of payments collected on e-invoices, and checks each payment before
 * it goes in. dokumentNaplata first checks the count, the sending time and every payment through
 * greskaNaplate. It then builds a libxml2 tree whose indentation text nodes come from Pisac,
 * appends an xmlsec signature template that references the root's id, signs it through
 * fiscal::potpisiDokument and serialises the tree as UTF-8. The payment-method helpers map the
 * ledger's stored code to the report's T, O or Z and to the text shown in lists.
 */
#include "eracun/eizvjestaj.h"

#include "core/errors.h"
#include "core/oib.h"
#include "fiscal/potpis.h"

#include <libxml/tree.h>
#include <libxml/valid.h>
#include <memory>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>

namespace tarvel::eracun {

namespace {

// Bounds for report dates. An invoice's issue date must lie between them inclusive. The sending
// date must be on or after the first and strictly before the second. A payment date is checked
// only against the second.
const QDate PrviDan(2026, 1, 1);
const QDate ZadnjiDan(2100, 1, 1);

// Deleter for the owning document pointer, so the tree is freed on every exit, including each
// throw after it is created.
struct DocFree
{
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

const xmlChar* X(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

// Child elements with the indentation a reader expects; the text nodes are signed with the rest.
struct Pisac
{
    xmlNsPtr ns;
    // Adds a whitespace text node made of a newline and two spaces per level; depth 2 gives "\n"
    // plus four spaces, and the 64 spaces cover depths up to 32. These nodes sit inside the root,
    // so they are part of the canonicalised, signed content and must all be in place before
    // signing.
    void razmak(xmlNodePtr parent, int depth)
    {
        static const QByteArray spaces(64, ' ');
        const QByteArray s = "\n" + spaces.left(2 * depth);
        xmlAddChild(parent, xmlNewTextLen(X(s.constData()), int(s.size())));
    }
    xmlNodePtr element(xmlNodePtr parent, const char* name, int depth)
    {
        razmak(parent, depth);
        return xmlNewChild(parent, ns, X(name), nullptr);
    }
    void tekst(xmlNodePtr parent, const char* name, const QString& value, int depth)
    {
        razmak(parent, depth);
        // xmlNewTextChild escapes the value
        xmlNewTextChild(parent, ns, X(name), X(value.toUtf8().constData()));
    }
};

// Formats cents as a decimal with two places and a leading minus, so -1234 gives "-12.34" and 5
// gives "0.05". The sign is split off first so the remainder is never negative.
QString iznos(qint64 cents)
{
    const qint64 a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString isoDatum(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

bool ispravanNacin(const QString& nacin)
{
    return nacin == NacinTransakcijski || nacin == NacinObracunski || nacin == NacinOstalo;
}

// Only normalises case and blanks: " o " gives "O". An unknown code passes through unchanged and
// is rejected later by ispravanNacin.
QString nacinIzStupca(const QString& stored)
{
    const QString t = stored.trimmed().toUpper();
    return t.isEmpty() ? NacinTransakcijski : t;
}

QString opisNacina(const QString& nacin)
{
    if (nacin == NacinTransakcijski)
        return QStringLiteral("T - transakcijski račun");
    if (nacin == NacinObracunski)
        return QStringLiteral("O - obračunsko plaćanje");
    if (nacin == NacinOstalo)
        return QStringLiteral("Z - ostalo");
    return nacin;
}

// The checks run in a fixed order and only the first failure is returned, so a payment with an
// empty number and a bad OIB reports just the number. A number longer than 100 characters or
// containing a space is refused.
QString greskaNaplate(const Naplata& n)
{
    const QString racun = n.brojDokumenta.trimmed().isEmpty()
                              ? QStringLiteral("Naplata bez broja računa")
                              : QStringLiteral("Naplata računa %1").arg(n.brojDokumenta);
    if (n.brojDokumenta.trimmed().isEmpty())
        return racun + QStringLiteral(": račun nema broj.");
    if (n.brojDokumenta.size() > 100 || n.brojDokumenta.contains(QLatin1Char(' ')))
        return racun + QStringLiteral(": broj računa nije ispravan za eRačun.");
    if (!n.datumIzdavanja.isValid() || n.datumIzdavanja < PrviDan || n.datumIzdavanja > ZadnjiDan)
        return racun + QStringLiteral(": datum računa mora biti od 01.01.2026. nadalje.");
    if (!isValidOib(n.oibIzdavatelja))
        return racun + QStringLiteral(": OIB tvrtke (%1) nije ispravan; ispravite ga u Općim podacima.")
                           .arg(n.oibIzdavatelja);
    if (!isValidOib(n.oibPrimatelja))
        return racun + QStringLiteral(": OIB kupca (%1) nije ispravan.").arg(n.oibPrimatelja);
    if (!n.datumNaplate.isValid() || n.datumNaplate > ZadnjiDan)
        return racun + QStringLiteral(": datum naplate nije ispravan.");
    if (n.iznosCenti <= 0)
        return racun + QStringLiteral(": naplaćeni iznos mora biti veći od nule.");
    if (!ispravanNacin(n.nacin))
        return racun + QStringLiteral(": način plaćanja \"%1\" nije T, O ni Z.").arg(n.nacin);
    return {};
}

QString vrijemeSlanja(const QDateTime& t)
{
    // four decimals: the milliseconds and a zero
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('0');
}

QByteArray dokumentNaplata(const QString& id, const QDateTime& vrijeme, std::span<const Naplata> naplate,
                           const Potpisnik& potpisnik)
{
    // Every check runs before any XML exists, so a failing payment throws without anything being
    // built or signed.
    if (naplate.empty() || naplate.size() > size_t(NaplataPoDokumentu))
        throw TarvelError(
            ErrorKind::Other,
            QStringLiteral("Izvješće o naplati nosi od 1 do %1 naplata.").arg(NaplataPoDokumentu));
    if (!vrijeme.isValid() || vrijeme.date() < PrviDan || vrijeme.date() >= ZadnjiDan)
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("Datum i vrijeme na računalu (%1) nisu ispravni za eIzvještavanje.")
                              .arg(vrijeme.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    for (const Naplata& n : naplate)
        if (const QString g = greskaNaplate(n); !g.isEmpty())
            throw TarvelError(ErrorKind::Other, g);

    fiscal::pripremiXmlSec();
    Doc doc(xmlNewDoc(X("1.0")));
    xmlNodePtr root = xmlNewNode(nullptr, X("EvidentirajNaplatuZahtjev"));
    xmlDocSetRootElement(doc.get(), root);
    // The report namespace gets the "tns" prefix on the root, and the id attribute is placed in
    // it; "ds" is declared on the root as well, matching the prefix the signature template is
    // created with.
    Pisac p{xmlNewNs(root, X(EizvjestajNs), X("tns"))};
    xmlSetNs(root, p.ns);
    xmlNewNs(root, X("http://www.w3.org/2000/09/xmldsig#"), X("ds"));
    const QByteArray idText = id.toUtf8();
    xmlAttrPtr idAttr = xmlNewNsProp(root, p.ns, X("id"), X(idText.constData()));

    // Each closing razmak at depth one puts the parent's end tag on its own indented line after
    // the last child.
    xmlNodePtr zaglavlje = p.element(root, "Zaglavlje", 1);
    p.tekst(zaglavlje, "datumVrijemeSlanja", vrijemeSlanja(vrijeme), 2);
    p.razmak(zaglavlje, 1);
    for (const Naplata& n : naplate) {
        xmlNodePtr e = p.element(root, "Naplata", 1);
        p.tekst(e, "brojDokumenta", n.brojDokumenta, 2);
        p.tekst(e, "datumIzdavanja", isoDatum(n.datumIzdavanja), 2);
        p.tekst(e, "oibPorezniBrojIzdavatelja", n.oibIzdavatelja, 2);
        p.tekst(e, "oibPorezniBrojPrimatelja", n.oibPrimatelja, 2);
        p.tekst(e, "datumNaplate", isoDatum(n.datumNaplate), 2);
        p.tekst(e, "naplaceniIznos", iznos(n.iznosCenti), 2);
        p.tekst(e, "nacinPlacanja", n.nacin, 2);
        p.razmak(e, 1);
    }

    p.razmak(root, 1);
    // The signature template becomes the root's last child, after the payments, with inclusive
    // C14N and RSA-SHA256 in SignedInfo; the whitespace nodes around it put the root's end tag at
    // column zero.
    xmlNodePtr signature = xmlSecTmplSignatureCreateNsPref(doc.get(), xmlSecTransformInclC14NId,
                                                           xmlSecTransformRsaSha256Id, nullptr, X("ds"));
    xmlAddChild(root, signature);
    p.razmak(root, 0);
    const QByteArray uri = "#" + idText;
    // The single reference points at "#" plus the root's id. The enveloped transform drops the
    // Signature element from the digest, and inclusive C14N follows it. KeyInfo receives an
    // X509Data element.
    xmlNodePtr ref = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr,
                                                     X(uri.constData()), nullptr);
    xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
    if (!ref || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId) || !keyInfo ||
        !xmlSecTmplKeyInfoAddX509Data(keyInfo))
        throw TarvelError(ErrorKind::Other, QStringLiteral("Ne mogu pripremiti potpis izvješća."));
    // Registers the id attribute as an XML ID. Without a DTD, libxml2 does not know the attribute
    // is one, and the "#id" reference could not be resolved while signing.
    xmlAddID(nullptr, doc.get(), X(idText.constData()), idAttr);

    fiscal::potpisiDokument(doc.get(), signature, potpisnik.certifikat, potpisnik.lozinka);

    xmlChar* buf = nullptr;
    int size = 0;
    // The serialised buffer is copied into the QByteArray and then released with xmlFree.
    xmlDocDumpMemoryEnc(doc.get(), &buf, &size, "UTF-8");
    QByteArray out(reinterpret_cast<const char*>(buf), size);
    xmlFree(buf);
    return out;
}

} // namespace tarvel::eracun
