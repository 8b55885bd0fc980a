/*
 * Turns the stored invoice row, the company row, the customer row and, for a cancellation, the
 * cancelled invoice's row into a Dokument for the e-invoice writer. Small readers take each column
 * as trimmed text, a double or a date, so a missing column comes out empty, zero or an invalid
 * date. dokumentIzRedova fills the header, the seller, the buyer, up to five lines and the
 * reference to the cancelled invoice, in that order, and postaIMjesto splits the customer's
 * combined postal field.
 */
#include "eracun/eracunizreda.h"

#include <QRegularExpression>

namespace tarvel::eracun {

namespace {

QString tekst(const QVariantMap& r, const QString& c)
{
    // A missing column gives an invalid QVariant, whose text is empty, so absent and blank columns
    // read the same.
    return r.value(c).toString().trimmed();
}

double broj(const QVariantMap& r, const QString& c)
{
    // A missing or non-numeric value reads as 0.
    return r.value(c).toDouble();
}

QDate datumStupca(const QVariantMap& r, const QString& c)
{
    const QVariant v = r.value(c);
    // A value already typed as a date is used as it is; text is tried as ISO "yyyy-MM-dd" on its
    // first ten characters, then as "dd.MM.yyyy", and an invalid QDate comes back when neither
    // fits.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(v.toString().left(10), QStringLiteral("dd.MM.yyyy"));
    return d;
}

// Line 1's columns are unsuffixed, lines 2 to 5 carry their number.
QString stupacStavke(const char* ime, int n)
{
    // stupacStavke("OSNOVICA", 1) gives "OSNOVICA"; stupacStavke("OSNOVICA", 3) gives "OSNOVICA3".
    return n == 1 ? QString::fromLatin1(ime) : QString::fromLatin1(ime) + QString::number(n);
}

// DAT_VR: "dd.MM.yyyy" + "T" + "HH:mm:ss".
QDateTime izdano(const QVariantMap& r)
{
    // Text that does not fit the format gives an invalid QDateTime, so the date and time taken
    // from it are invalid too.
    return QDateTime::fromString(tekst(r, QStringLiteral("DAT_VR")), QStringLiteral("dd.MM.yyyy'T'HH:mm:ss"));
}

} // namespace

std::pair<QString, QString> postaIMjesto(const QString& pttKom)
{
    // Five leading digits are the postal code and the rest, trimmed, is the place: "10000 Zagreb"
    // gives ("10000", "Zagreb"). Without them the code stays empty and the whole trimmed text is
    // the place.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{5})\\s*(.*)$"));
    const auto m = re.match(pttKom);
    if (m.hasMatch())
        return {m.captured(1), m.captured(2).trimmed()};
    return {QString(), pttKom.trimmed()};
}

Dokument dokumentIzRedova(const QVariantMap& fiskal, const QVariantMap& opci, const QVariantMap& kupac,
                          const QString& operaterNaziv, const std::optional<QVariantMap>& stornirani)
{
    Dokument d;
    // Only the presence of a cancelled invoice's row makes the document a credit note rather than
    // an invoice.
    d.vrsta = stornirani ? Vrsta::Odobrenje : Vrsta::Racun;
    d.brRac = tekst(fiskal, QStringLiteral("BR_RAC"));
    const QDateTime kada = izdano(fiskal);
    d.datum = kada.date();
    d.vrijeme = kada.time();
    d.dospijece = datumStupca(fiskal, QStringLiteral("VALUTA"));
    d.isporuka = datumStupca(fiskal, QStringLiteral("OBAVLJEN"));
    // An empty or non-numeric year gives 0, which Dokument reads as the year of the issue date.
    d.poslovnaGodina = tekst(fiskal, QStringLiteral("POSL_GOD")).toInt();

    d.prodavatelj.naziv = tekst(opci, QStringLiteral("NAZIV"));
    // Street, house number and its suffix are joined by blanks; simplified() drops the extra blank
    // an empty suffix leaves, so "Ilica", "5" and "" give "Ilica 5".
    d.prodavatelj.ulica =
        QStringList{tekst(opci, QStringLiteral("ULICA")), tekst(opci, QStringLiteral("K_BR")),
                    tekst(opci, QStringLiteral("K_BR_D"))}
            .join(QLatin1Char(' '))
            .simplified();
    d.prodavatelj.postanskiBroj = tekst(opci, QStringLiteral("PTT"));
    d.prodavatelj.mjesto = tekst(opci, QStringLiteral("MJESTO"));
    d.prodavatelj.oib = tekst(opci, QStringLiteral("OIB"));
    d.prodavatelj.email = tekst(opci, QStringLiteral("EMAIL"));
    d.prodavatelj.telefon = tekst(opci, QStringLiteral("TEL"));
    // The invoice keeps whether the company was in the VAT system when it was issued.
    const QString uPdv = fiskal.contains(QStringLiteral("U_PDV")) ? tekst(fiskal, QStringLiteral("U_PDV"))
                                                                  : tekst(opci, QStringLiteral("U_PDV"));
    // Only "Ne", in any letter case, puts the seller outside VAT; an empty or any other value
    // counts as inside.
    d.prodavateljUPdv = uPdv.compare(QLatin1String("Ne"), Qt::CaseInsensitive) != 0;
    d.razlogIzvanPdv = tekst(opci, QStringLiteral("PDV_RAZLOG"));
    d.iban = tekst(opci, QStringLiteral("ZIRO"));

    d.kupac.naziv = tekst(kupac, QStringLiteral("NAZIV_KOM"));
    // The name stored on the invoice is used when the customer row has none, for example when the
    // map is empty.
    if (d.kupac.naziv.isEmpty())
        d.kupac.naziv = tekst(fiskal, QStringLiteral("NAZIV"));
    d.kupac.ulica = tekst(kupac, QStringLiteral("ULICA_KOM"));
    std::tie(d.kupac.postanskiBroj, d.kupac.mjesto) = postaIMjesto(tekst(kupac, QStringLiteral("PTT_KOM")));
    // The OIB stored on the invoice takes precedence over the party's tax number.
    d.kupac.oib = tekst(fiskal, QStringLiteral("OIB_KUP"));
    if (d.kupac.oib.isEmpty())
        d.kupac.oib = tekst(kupac, QStringLiteral("POR_BROJ"));
    // The customer's e-mail address is read from the FNAZIV column.
    d.kupac.email = tekst(kupac, QStringLiteral("FNAZIV"));

    d.operaterOib = tekst(fiskal, QStringLiteral("OIB_OPER"));
    d.operaterNaziv = operaterNaziv.trimmed();

    for (int n = 1; n <= 5; ++n) {
        auto c = [n](const char* ime) { return stupacStavke(ime, n); };
        Stavka s;
        s.naziv = tekst(fiskal, c("OPIS"));
        s.osnovica = broj(fiskal, c("OSNOVICA"));
        s.stopa = broj(fiskal, c("ST_PDV"));
        s.pdv = broj(fiskal, c("PDV"));
        // A missing or null quantity counts as 1; a stored zero stays zero.
        s.kolicina = fiskal.value(c("kolicina")).isNull() ? 1 : broj(fiskal, c("kolicina"));
        s.jedinica = tekst(fiskal, c("JMJ"));
        s.cijena = broj(fiskal, c("cijena"));
        s.kpd = tekst(fiskal, c("KPD"));
        s.kategorija = tekst(fiskal, c("PDV_KAT"));
        s.razlog = tekst(fiskal, c("PDV_RAZLOG"));
        // A slot with neither an amount nor a description is unused and is skipped; a described
        // line with a zero amount is kept.
        if (s.osnovica == 0 && s.naziv.isEmpty())
            continue;
        d.stavke << s;
    }

    if (stornirani) {
        d.storniraniBrRac = tekst(*stornirani, QStringLiteral("BR_RAC"));
        // Only the date of the cancelled invoice's issue is kept; its time is dropped.
        d.storniraniDatum = izdano(*stornirani).date();
    }
    return d;
}

} // namespace tarvel::eracun
