/*
 * Turns an invoice or a credit note (Dokument) into a UBL XML e-invoice under the Croatian rules.
 * prepreke gathers every reason the document cannot be issued, and napisiERacun throws with all of
 * them. Otherwise skupine groups the amount lines by VAT category and rate, the groups are summed
 * into the totals, and the elements are written in schema order through Pisac, a wrapper over
 * libxml2's text writer. Amounts are kept in whole cents from centi, with the sign flipped for a
 * credit note by predznak, and every written text passes through cistTekst. Lines without an
 * amount become notes rather than lines.
 */
#include "eracun/eracun.h"

#include "core/errors.h"
#include "core/oib.h"
#include "core/paymentcodes.h"
#include "eracun/brojeracuna.h"
#include "eracun/kpd.h"

#include <QHash>
#include <QMap>
#include <cmath>
#include <libxml/xmlwriter.h>
#include <memory>

namespace tarvel::eracun {

namespace {

// Rounds to the nearest cent, with halves away from zero, so 12.34 gives 1234. Every comparison
// with zero and every sum below uses these cents, so an amount below half a cent counts as zero.
qint64 centi(double v)
{
    return std::llround(v * 100.0);
}

// -1234 gives "-12.34" and 7 gives "0.07"; formatting the magnitude keeps the remainder
// non-negative.
QString iznos(qint64 c)
{
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Quantities, prices and rates: as few decimals as the value needs, at most ten, and no more digits
// than a double holds.
QString decimalni(double v)
{
    // cijelih counts the digits before the point, at least one. The decimals fill up to fifteen
    // significant digits, at most ten. Example: 1234.5 has 4 digits, so it gets 10 decimals,
    // "1234.5000000000", trimmed to "1234.5"; 25 gives "25".
    const double a = std::fabs(v);
    int cijelih = a < 1 ? 1 : int(std::floor(std::log10(a))) + 1;
    const int decimala = std::clamp(15 - cijelih, 0, 10);
    QString s = QString::number(v, 'f', decimala);
    // Zeros are trimmed only when a point exists, otherwise "100" would lose digits. A tiny
    // negative value that rounds to "-0" is written as "0".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Text as XML 1.0 may carry it: no control characters, no lone surrogates; blanks at the ends left out.
QString cistTekst(const QString& s)
{
    QString out;
    out.reserve(s.size());
    // A valid surrogate pair is copied whole, and the loop skips its second half. Lone surrogates,
    // U+FFFE and U+FFFF are dropped. Tab, newline and carriage return become spaces, and other
    // control characters become a null QChar that the removeIf pass takes out.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20)
            out += u == u'\t' || u == u'\n' || u == u'\r' ? QChar(u' ') : QChar();
        else
            out += c;
    }
    out.removeIf([](QChar c) { return c.isNull(); });
    return out.trimmed();
}

// A standard-rate label carries the rate through decimalni: 25 gives "HR:PDV25" and 5.0 gives
// "HR:PDV5". Any other category gives "HR:" plus its code, such as "HR:E".
QString hrLabela(const QString& kategorija, double stopa)
{
    if (kategorija == QLatin1String("S")) {
        const QString p = decimalni(stopa);
        return QStringLiteral("HR:PDV") + p;
    }
    return QStringLiteral("HR:") + kategorija;
}

// The labels the rules know for a standard rate.
bool imaHrLabelu(const QString& kategorija, double stopa)
{
    if (kategorija != QLatin1String("S"))
        return true;
    const QString p = decimalni(stopa);
    return p == QLatin1String("25") || p == QLatin1String("13") || p == QLatin1String("5");
}

// A seller outside VAT makes every line "O", and a rate that is not zero to the cent makes it "S".
// Otherwise the line's stored category is used, trimmed and upper-cased; it may be empty, which
// prepreke then reports.
QString kategorijaStavke(const Dokument& d, const Stavka& s)
{
    if (!d.prodavateljUPdv)
        return QStringLiteral("O");
    if (centi(s.stopa) != 0)
        return QStringLiteral("S");
    return s.kategorija.trimmed().toUpper();
}

// The reason comes from the line for a seller in VAT, and from the document's single reason
// otherwise.
QString razlogStavke(const Dokument& d, const Stavka& s)
{
    return cistTekst(d.prodavateljUPdv ? s.razlog : d.razlogIzvanPdv);
}

// The categories whose tax category must carry an exemption reason.
bool trebaRazlog(const QString& kategorija)
{
    return kategorija == QLatin1String("E") || kategorija == QLatin1String("O") ||
           kategorija == QLatin1String("AE") || kategorija == QLatin1String("K");
}

// A line the document carries: one with an amount. A line of text alone becomes a note.
bool jeStavka(const Stavka& s)
{
    return centi(s.osnovica) != 0;
}

int predznak(const Dokument& d)
{
    return d.vrsta == Vrsta::Odobrenje ? -1 : 1;
}

// One row of the VAT breakdown: category and rate, signed base and tax in cents, and the distinct
// reasons of its lines.
struct Skupina
{
    QString kategorija;
    double stopa = 0;
    qint64 osnovica = 0;
    qint64 porez = 0;
    QStringList razlozi;
};

// Groups appear in the order of their first line. The rate is compared in cents and forced to zero
// outside "S", so two E lines with different stored rates still share a group. Example: S lines at
// 25 % with bases 100.00 and 50.00 make one group with a base of 15000 cents, or -15000 on a
// credit note.
QList<Skupina> skupine(const Dokument& d)
{
    QList<Skupina> out;
    for (const Stavka& s : d.stavke) {
        if (!jeStavka(s))
            continue;
        const QString k = kategorijaStavke(d, s);
        const double stopa = k == QLatin1String("S") ? s.stopa : 0;
        auto it = std::find_if(out.begin(), out.end(), [&](const Skupina& g) {
            return g.kategorija == k && centi(g.stopa) == centi(stopa);
        });
        if (it == out.end()) {
            out.append(Skupina{k, stopa, 0, 0, {}});
            it = out.end() - 1;
        }
        it->osnovica += predznak(d) * centi(s.osnovica);
        it->porez += predznak(d) * centi(s.pdv);
        const QString r = razlogStavke(d, s);
        // Reasons are kept only for categories that need one, each distinct text once.
        if (trebaRazlog(k) && !r.isEmpty() && !it->razlozi.contains(r))
            it->razlozi << r;
    }
    return out;
}

// Owns the memory buffer and the text writer over it, with indentation of two spaces. Copying is
// deleted because two owners would both free the same pointers.
class Pisac
{
public:
    Pisac() : m_buf(xmlBufferCreate()), m_w(xmlNewTextWriterMemory(m_buf, 0))
    {
        xmlTextWriterSetIndent(m_w, 1);
        xmlTextWriterSetIndentString(m_w, BAD_CAST "  ");
        xmlTextWriterStartDocument(m_w, nullptr, "UTF-8", nullptr);
    }
    // The writer is freed here only when zavrsi was not called; the buffer is always freed.
    ~Pisac()
    {
        if (m_w)
            xmlFreeTextWriter(m_w);
        xmlBufferFree(m_buf);
    }
    Pisac(const Pisac&) = delete;
    Pisac& operator=(const Pisac&) = delete;

    void otvori(const char* ime) { xmlTextWriterStartElement(m_w, BAD_CAST ime); }
    void zatvori() { xmlTextWriterEndElement(m_w); }
    // The attribute value is written as given, without cistTekst.
    void atribut(const char* ime, const QString& v)
    {
        xmlTextWriterWriteAttribute(m_w, BAD_CAST ime, BAD_CAST v.toUtf8().constData());
    }
    // An element with text; an empty text writes nothing, for the rules forbid empty elements.
    void element(const char* ime, const QString& tekst)
    {
        const QString t = cistTekst(tekst);
        if (t.isEmpty())
            return;
        xmlTextWriterStartElement(m_w, BAD_CAST ime);
        xmlTextWriterWriteString(m_w, BAD_CAST t.toUtf8().constData());
        xmlTextWriterEndElement(m_w);
    }
    // As with the plain form, nothing is written when the cleaned text is empty, so an element
    // with an attribute but no text never appears. iznosEl always writes, since iznos never
    // returns an empty string.
    void element(const char* ime, const QString& tekst, const char* atr, const QString& vrijednost)
    {
        const QString t = cistTekst(tekst);
        if (t.isEmpty())
            return;
        xmlTextWriterStartElement(m_w, BAD_CAST ime);
        atribut(atr, vrijednost);
        xmlTextWriterWriteString(m_w, BAD_CAST t.toUtf8().constData());
        xmlTextWriterEndElement(m_w);
    }
    void iznosEl(const char* ime, qint64 c) { element(ime, iznos(c), "currencyID", QStringLiteral("EUR")); }

    QByteArray zavrsi()
    {
        // The writer is ended and freed before the buffer is read, so the buffer holds everything
        // written, and the destructor does not free the writer again.
        xmlTextWriterEndDocument(m_w);
        xmlFreeTextWriter(m_w);
        m_w = nullptr;
        return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(m_buf)), xmlBufferLength(m_buf));
    }

private:
    xmlBufferPtr m_buf;
    xmlTextWriterPtr m_w;
};

// Writes one tax category. The HR label is added only where the caller asks. The rate is left out
// only for a line outside VAT. The reasons are joined with "; ".
void porezniRazred(Pisac& p, const char* ime, const QString& kategorija, double stopa, bool labela,
                   const QStringList& razlozi, const char* shema, bool stopaStavke = false)
{
    p.otvori(ime);
    p.element("cbc:ID", kategorija);
    if (labela)
        p.element("cbc:Name", hrLabela(kategorija, stopa));
    // A line outside the VAT system carries no rate at all.
    if (!(stopaStavke && kategorija == QLatin1String("O")))
        p.element("cbc:Percent", decimalni(stopa));
    if (!razlozi.isEmpty() && kategorija != QLatin1String("Z"))
        p.element("cbc:TaxExemptionReason", razlozi.join(QStringLiteral("; ")));
    p.otvori(shema);
    p.element("cbc:ID", QStringLiteral("VAT"));
    p.zatvori();
    p.zatvori();
}

void adresa(Pisac& p, const Strana& s)
{
    p.otvori("cac:PostalAddress");
    p.element("cbc:StreetName", s.ulica);
    p.element("cbc:CityName", s.mjesto);
    p.element("cbc:PostalZone", s.postanskiBroj);
    p.otvori("cac:Country");
    p.element("cbc:IdentificationCode", s.drzava.isEmpty() ? QStringLiteral("HR") : s.drzava);
    p.zatvori();
    p.zatvori();
}

void strana(Pisac& p, const Strana& s, bool pdvBroj)
{
    p.otvori("cac:Party");
    // EndpointID and the legal entity's CompanyID carry the bare OIB, while the VAT registration's
    // CompanyID prefixes it with "HR".
    p.element("cbc:EndpointID", s.oib.trimmed(), "schemeID", QString::fromLatin1(ShemaAdrese));
    adresa(p, s);
    if (pdvBroj) {
        p.otvori("cac:PartyTaxScheme");
        p.element("cbc:CompanyID", QStringLiteral("HR") + s.oib.trimmed());
        p.otvori("cac:TaxScheme");
        p.element("cbc:ID", QStringLiteral("VAT"));
        p.zatvori();
        p.zatvori();
    }
    p.otvori("cac:PartyLegalEntity");
    p.element("cbc:RegistrationName", s.naziv);
    p.element("cbc:CompanyID", s.oib.trimmed());
    p.zatvori();
    // Contact is written only when a phone or an e-mail survives cleaning; otherwise an empty
    // Contact element would be left.
    if (!cistTekst(s.telefon).isEmpty() || !cistTekst(s.email).isEmpty()) {
        p.otvori("cac:Contact");
        p.element("cbc:Telephone", s.telefon);
        p.element("cbc:ElectronicMail", s.email);
        p.zatvori();
    }
    p.zatvori();
}

bool imaKategoriju(const Dokument& d, const char* k)
{
    for (const Stavka& s : d.stavke)
        if (jeStavka(s) && kategorijaStavke(d, s) == QLatin1String(k))
            return true;
    return false;
}

} // namespace

// The unit is trimmed and lower-cased before the lookup, so "Kom " and "KOM." map like "kom" and
// "kom.". Any unit not in the table becomes C62.
QString jedinicaUNECE(const QString& jmj)
{
    static const QHash<QString, QString> kodovi{
        {QStringLiteral("kom"), QStringLiteral("H87")},   {QStringLiteral("kom."), QStringLiteral("H87")},
        {QStringLiteral("komad"), QStringLiteral("H87")}, {QStringLiteral("kos"), QStringLiteral("H87")},
        {QStringLiteral("kg"), QStringLiteral("KGM")},    {QStringLiteral("g"), QStringLiteral("GRM")},
        {QStringLiteral("dag"), QStringLiteral("DJ")},    {QStringLiteral("t"), QStringLiteral("TNE")},
        {QStringLiteral("l"), QStringLiteral("LTR")},     {QStringLiteral("lit"), QStringLiteral("LTR")},
        {QStringLiteral("ml"), QStringLiteral("MLT")},    {QStringLiteral("dl"), QStringLiteral("DLT")},
        {QStringLiteral("m"), QStringLiteral("MTR")},     {QStringLiteral("cm"), QStringLiteral("CMT")},
        {QStringLiteral("mm"), QStringLiteral("MMT")},    {QStringLiteral("km"), QStringLiteral("KMT")},
        {QStringLiteral("m2"), QStringLiteral("MTK")},    {QStringLiteral("m²"), QStringLiteral("MTK")},
        {QStringLiteral("m3"), QStringLiteral("MTQ")},    {QStringLiteral("m³"), QStringLiteral("MTQ")},
        {QStringLiteral("h"), QStringLiteral("HUR")},     {QStringLiteral("sat"), QStringLiteral("HUR")},
        {QStringLiteral("sati"), QStringLiteral("HUR")},  {QStringLiteral("min"), QStringLiteral("MIN")},
        {QStringLiteral("dan"), QStringLiteral("DAY")},   {QStringLiteral("tj"), QStringLiteral("WEE")},
        {QStringLiteral("mj"), QStringLiteral("MON")},    {QStringLiteral("mjes"), QStringLiteral("MON")},
        {QStringLiteral("god"), QStringLiteral("ANN")},   {QStringLiteral("kwh"), QStringLiteral("KWH")},
        {QStringLiteral("par"), QStringLiteral("PR")},    {QStringLiteral("set"), QStringLiteral("SET")},
    };
    return kodovi.value(jmj.trimmed().toLower(), QStringLiteral("C62"));
}

// Collects every problem instead of stopping at the first, each as a sentence for the user;
// napisiERacun refuses the document if any is found.
QStringList prepreke(const Dokument& d)
{
    QStringList out;
    const bool odobrenje = d.vrsta == Vrsta::Odobrenje;
    if (!isValidOib(d.prodavatelj.oib.trimmed()))
        out << QStringLiteral("OIB tvrtke nije upisan ili nije ispravan.");
    if (cistTekst(d.prodavatelj.naziv).isEmpty())
        out << QStringLiteral("Naziv tvrtke nije upisan.");
    if (d.kupac.oib.trimmed().isEmpty())
        out << QStringLiteral("Kupac nema upisan OIB.");
    else if (!isValidOib(d.kupac.oib.trimmed()))
        out << QStringLiteral("OIB kupca (%1) nije ispravan.").arg(d.kupac.oib.trimmed());
    if (cistTekst(d.kupac.naziv).isEmpty())
        out << QStringLiteral("Kupac nema upisan naziv.");
    if (!isValidOib(d.operaterOib.trimmed()))
        out << QStringLiteral("OIB operatera nije upisan ili nije ispravan.");
    // The IBAN is checked only for an invoice, as a credit note carries no payment means.
    if (!odobrenje) {
        if (codes::compactIban(d.iban).isEmpty())
            out << QStringLiteral("IBAN tvrtke nije upisan u općim podacima.");
        else if (!codes::isValidIban(d.iban))
            out << QStringLiteral("IBAN tvrtke (%1) nije ispravan: kontrolni broj ne odgovara.")
                       .arg(codes::compactIban(d.iban));
    }
    if (!d.datum.isValid() || !d.vrijeme.isValid())
        out << QStringLiteral("Račun nema ispravan datum i vrijeme izdavanja.");
    if (odobrenje && (d.storniraniBrRac.trimmed().isEmpty() || !d.storniraniDatum.isValid()))
        out << QStringLiteral("Nije poznat račun koji se stornira (broj i datum).");

    // Line numbers in the messages are positions in d.stavke counted from one, so they include
    // text-only lines, unlike the line IDs written in the XML.
    int brojStavki = 0;
    bool izvan = false, unutar = false;
    for (int i = 0; i < d.stavke.size(); ++i) {
        const Stavka& s = d.stavke.at(i);
        if (!jeStavka(s))
            continue;
        ++brojStavki;
        const int n = i + 1;
        if (cistTekst(s.naziv).isEmpty())
            out << QStringLiteral("Stavka %1 nema opis.").arg(n);
        // An invoice line needs a KPD code that is on the list. A credit note line may have none,
        // but any code it has must be on the list.
        if (!odobrenje) {
            if (kpdOblik(s.kpd).isEmpty())
                out << QStringLiteral("Stavka %1 nema KPD šifru.").arg(n);
            else if (!jeKpdSifra(s.kpd))
                out << QStringLiteral("KPD šifra %1 u stavci %2 nije na popisu KPD šifara.")
                           .arg(kpdOblik(s.kpd))
                           .arg(n);
        } else if (!kpdOblik(s.kpd).isEmpty() && !jeKpdSifra(s.kpd)) {
            out << QStringLiteral("KPD šifra %1 u stavci %2 nije na popisu KPD šifara.")
                       .arg(kpdOblik(s.kpd))
                       .arg(n);
        }
        const QString k = kategorijaStavke(d, s);
        (k == QLatin1String("O") ? izvan : unutar) = true;
        // For a seller outside VAT, a line with a VAT amount or rate skips the category checks,
        // since every such line is "O" anyway.
        if (!d.prodavateljUPdv && (centi(s.pdv) != 0 || centi(s.stopa) != 0)) {
            out << QStringLiteral("Tvrtka nije u sustavu PDV-a, a stavka %1 ima PDV.").arg(n);
            continue;
        }
        static const QStringList poznate{QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("AE"),
                                         QStringLiteral("K"), QStringLiteral("O"), QStringLiteral("Z")};
        if (k.isEmpty())
            out << QStringLiteral("Stavka %1 sa stopom PDV-a 0 % nema kategoriju PDV-a (oslobođeno, "
                                  "prijenos porezne obveze, isporuka u EU ili izvan sustava PDV-a).")
                       .arg(n);
        else if (!poznate.contains(k))
            out << QStringLiteral("Kategorija PDV-a \"%1\" u stavci %2 nije poznata.").arg(k).arg(n);
        else if (k == QLatin1String("S") && !imaHrLabelu(k, s.stopa))
            out << QStringLiteral("Stopa PDV-a %1 % u stavci %2 nije stopa PDV-a u Hrvatskoj.")
                       .arg(decimalni(s.stopa))
                       .arg(n);
        else if (trebaRazlog(k) && razlogStavke(d, s).isEmpty())
            out << (d.prodavateljUPdv
                        ? QStringLiteral("Stavka %1 sa stopom PDV-a 0 % nema razlog oslobođenja.").arg(n)
                        : QStringLiteral("U općim podacima nije upisan razlog zašto se PDV ne obračunava."));
    }
    if (brojStavki == 0)
        out << QStringLiteral("Račun nema nijednu stavku s iznosom.");
    if (izvan && unutar)
        out << QStringLiteral("Stavke izvan sustava PDV-a ne mogu biti na istom e-računu sa stavkama u "
                              "sustavu PDV-a.");
    // Duplicates arise, for example, when a seller outside VAT has no reason on several lines: the
    // same sentence about the general data is added once per line and kept once.
    out.removeDuplicates();
    return out;
}

QString porukaPrepreka(const QStringList& prepreke)
{
    return QStringLiteral("Račun se ne može izdati kao e-račun:\n- ") + prepreke.join(QStringLiteral("\n- "));
}

// Validates first, so everything below may assume valid OIBs, at least one amount line, known
// categories and, for an invoice, a valid IBAN.
QByteArray napisiERacun(const Dokument& d)
{
    const QStringList greske = prepreke(d);
    if (!greske.isEmpty())
        throw TarvelError(ErrorKind::Other, porukaPrepreka(greske));

    const bool odobrenje = d.vrsta == Vrsta::Odobrenje;
    const int zn = predznak(d);
    // Totals are the sums of the groups, so the document totals and the breakdown agree to the
    // cent.
    const QList<Skupina> grupe = skupine(d);
    qint64 osnovica = 0, porez = 0;
    for (const Skupina& g : grupe) {
        osnovica += g.osnovica;
        porez += g.porez;
    }
    const qint64 ukupno = osnovica + porez;
    // A line outside VAT clears uPdv, and then neither party gets a VAT registration. prepreke has
    // already refused any mix, so at that point every amount line is outside VAT.
    const bool uPdv = !imaKategoriju(d, "O");
    // The HR breakdown carries the labels the EN breakdown cannot; the rules require it for an exempt
    // line, and it is written for every line outside the standard rate.
    bool hrRazrada = false;
    for (const Skupina& g : grupe)
        if (g.kategorija != QLatin1String("S"))
            hrRazrada = true;

    Pisac p;
    // The namespaces are written as attributes of the root. Elements follow the UBL schema's fixed
    // sequence, so moving one breaks validation.
    p.otvori(odobrenje ? "CreditNote" : "Invoice");
    p.atribut("xmlns", odobrenje ? QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2")
                                 : QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"));
    p.atribut("xmlns:cac",
              QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"));
    p.atribut("xmlns:cbc",
              QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"));
    // The extension namespaces are declared only when the extension is written.
    if (hrRazrada) {
        p.atribut("xmlns:ext",
                  QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2"));
        p.atribut("xmlns:hrextac",
                  QStringLiteral("urn:mfin.gov.hr:schema:xsd:HRExtensionAggregateComponents-1"));
        p.otvori("ext:UBLExtensions");
        p.otvori("ext:UBLExtension");
        p.otvori("ext:ExtensionContent");
        p.otvori("hrextac:HRFISK20Data");
        p.otvori("hrextac:HRTaxTotal");
        p.iznosEl("cbc:TaxAmount", porez);
        for (const Skupina& g : grupe) {
            p.otvori("hrextac:HRTaxSubtotal");
            p.iznosEl("cbc:TaxableAmount", g.osnovica);
            p.iznosEl("cbc:TaxAmount", g.porez);
            porezniRazred(p, "hrextac:HRTaxCategory", g.kategorija, g.stopa, true, g.razlozi,
                          "hrextac:HRTaxScheme");
            p.zatvori();
        }
        p.zatvori();
        p.zatvori();
        p.zatvori();
        p.zatvori();
        p.zatvori();
    }
    p.element("cbc:CustomizationID", QString::fromLatin1(CustomizationId));
    p.element("cbc:ProfileID", QString::fromLatin1(ProcesRacuna));
    p.element("cbc:ID", brojERacuna(d.brRac));
    p.element("cbc:IssueDate", d.datum.toString(Qt::ISODate));
    p.element("cbc:IssueTime", d.vrijeme.toString(QStringLiteral("HH:mm:ss")));
    // The due date falls back to the issue date and is written only for an invoice with a positive
    // total.
    const QDate dospijece = d.dospijece.isValid() ? d.dospijece : d.datum;
    if (!odobrenje) {
        if (ukupno > 0)
            p.element("cbc:DueDate", dospijece.toString(Qt::ISODate));
        p.element("cbc:InvoiceTypeCode", QStringLiteral("380"));
    } else {
        p.element("cbc:CreditNoteTypeCode", QStringLiteral("381"));
    }
    // A credit note's first note names the cancelled invoice. Text-only lines follow the
    // document's own notes, empty ones are dropped, and all go into a single Note element.
    QStringList napomene = d.napomene;
    if (odobrenje)
        napomene.prepend(QStringLiteral("Storno računa ") + brojERacuna(d.storniraniBrRac));
    for (const Stavka& s : d.stavke)
        if (!jeStavka(s))
            napomene << s.naziv;
    napomene.removeIf([](const QString& n) { return cistTekst(n).isEmpty(); });
    if (!napomene.isEmpty())
        p.element("cbc:Note", napomene.join(QLatin1Char('\n')));
    p.element("cbc:DocumentCurrencyCode", QStringLiteral("EUR"));
    if (odobrenje) {
        p.otvori("cac:BillingReference");
        p.otvori("cac:InvoiceDocumentReference");
        p.element("cbc:ID", brojERacuna(d.storniraniBrRac));
        p.element("cbc:IssueDate", d.storniraniDatum.toString(Qt::ISODate));
        p.zatvori();
        p.zatvori();
    }

    p.otvori("cac:AccountingSupplierParty");
    // The seller's contact is the operator, named by OIB when no name is given.
    strana(p, d.prodavatelj, uPdv);
    p.otvori("cac:SellerContact");
    p.element("cbc:ID", d.operaterOib.trimmed());
    p.element("cbc:Name", d.operaterNaziv.trimmed().isEmpty() ? d.operaterOib : d.operaterNaziv);
    p.zatvori();
    p.zatvori();
    p.otvori("cac:AccountingCustomerParty");
    strana(p, d.kupac, uPdv);
    p.zatvori();

    // A delivery block is written when a delivery date is known or a line is an EU delivery. For
    // an EU delivery, the date falls back to the issue date and the buyer's country, defaulting to
    // HR, becomes the delivery country.
    const bool isporukaUEu = imaKategoriju(d, "K");
    if (d.isporuka.isValid() || isporukaUEu) {
        p.otvori("cac:Delivery");
        p.element("cbc:ActualDeliveryDate",
                  (d.isporuka.isValid() ? d.isporuka : d.datum).toString(Qt::ISODate));
        if (isporukaUEu) {
            p.otvori("cac:DeliveryLocation");
            p.otvori("cac:Address");
            p.otvori("cac:Country");
            p.element("cbc:IdentificationCode",
                      d.kupac.drzava.isEmpty() ? QStringLiteral("HR") : d.kupac.drzava);
            p.zatvori();
            p.zatvori();
            p.zatvori();
        }
        p.zatvori();
    }

    // Only an invoice carries payment means. It holds code 30, then the HR01 reference built from
    // the number and the business year (or the issue year when that is unset), omitted when empty,
    // then the seller's compacted IBAN.
    if (!odobrenje) {
        p.otvori("cac:PaymentMeans");
        p.element("cbc:PaymentMeansCode", QStringLiteral("30"));
        const int godina = d.poslovnaGodina > 0 ? d.poslovnaGodina : d.datum.year();
        const QString poziv = codes::hr01Reference(d.brRac, godina);
        if (!poziv.isEmpty())
            p.element("cbc:PaymentID", QStringLiteral("HR01 ") + poziv);
        p.otvori("cac:PayeeFinancialAccount");
        p.element("cbc:ID", codes::compactIban(d.iban));
        p.element("cbc:Name", d.prodavatelj.naziv);
        p.zatvori();
        p.zatvori();
    }

    // The standard breakdown repeats the same groups without the HR labels.
    p.otvori("cac:TaxTotal");
    p.iznosEl("cbc:TaxAmount", porez);
    for (const Skupina& g : grupe) {
        p.otvori("cac:TaxSubtotal");
        p.iznosEl("cbc:TaxableAmount", g.osnovica);
        p.iznosEl("cbc:TaxAmount", g.porez);
        porezniRazred(p, "cac:TaxCategory", g.kategorija, g.stopa, false, g.razlozi, "cac:TaxScheme");
        p.zatvori();
    }
    p.zatvori();

    // With no document-level allowances, charges or prepayments, the line total equals the
    // tax-exclusive total and the payable amount equals the tax-inclusive one.
    p.otvori("cac:LegalMonetaryTotal");
    p.iznosEl("cbc:LineExtensionAmount", osnovica);
    p.iznosEl("cbc:TaxExclusiveAmount", osnovica);
    p.iznosEl("cbc:TaxInclusiveAmount", ukupno);
    p.iznosEl("cbc:PayableAmount", ukupno);
    p.zatvori();

    // Line IDs count only amount lines, starting from 1.
    int id = 0;
    for (const Stavka& s : d.stavke) {
        if (!jeStavka(s))
            continue;
        const qint64 neto = zn * centi(s.osnovica);
        // The price is never negative: a line that takes away (a discount, a return) has a negative
        // quantity instead.
        double kolicina = s.kolicina != 0 ? std::fabs(s.kolicina) : 1;
        if (neto < 0)
            kolicina = -kolicina;
        double cijena = std::fabs(s.cijena);
        // When no price is stored, it is derived from the net and the quantity. A net of -1500
        // cents with quantity 3 gives quantity -3 and price 5.
        if (cijena == 0)
            cijena = std::fabs(neto / 100.0 / kolicina);
        const QString k = kategorijaStavke(d, s);
        const double stopa = k == QLatin1String("S") ? s.stopa : 0;

        p.otvori(odobrenje ? "cac:CreditNoteLine" : "cac:InvoiceLine");
        p.element("cbc:ID", QString::number(++id));
        p.element(odobrenje ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity", decimalni(kolicina),
                  "unitCode", jedinicaUNECE(s.jedinica));
        p.iznosEl("cbc:LineExtensionAmount", neto);
        p.otvori("cac:Item");
        p.element("cbc:Name", s.naziv);
        // The KPD code is written as a classification with listID "CG" only when present, since a
        // credit note line may lack it.
        if (!kpdOblik(s.kpd).isEmpty()) {
            p.otvori("cac:CommodityClassification");
            p.element("cbc:ItemClassificationCode", kpdOblik(s.kpd), "listID", QStringLiteral("CG"));
            p.zatvori();
        }
        const QString razlog = razlogStavke(d, s);
        // A line's category carries the HR label only when the rules know it, and at most the
        // line's own reason; for "O" the rate is left out.
        porezniRazred(p, "cac:ClassifiedTaxCategory", k, stopa, imaHrLabelu(k, stopa),
                      trebaRazlog(k) && !razlog.isEmpty() ? QStringList{razlog} : QStringList{},
                      "cac:TaxScheme", true);
        p.zatvori();
        p.otvori("cac:Price");
        p.element("cbc:PriceAmount", decimalni(cijena), "currencyID", QStringLiteral("EUR"));
        p.zatvori();
        p.zatvori();
    }
    // Closes the Invoice or CreditNote root before the document is ended.
    p.zatvori();
    return p.zavrsi();
}

} // namespace tarvel::eracun
