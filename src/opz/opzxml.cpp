/*
 * Checks the OPZ-STAT-1 rows and company data, then writes them as one ASCII XML document.
 * GenerirajOPZXml calls provjeriOpzXml first and throws when any check fails. Otherwise it builds
 * the bytes with opzXmlDokument and saves them through QSaveFile. Checking and writing group the
 * rows the same way: grupirano puts each customer's rows together, and poKupcima walks each run of
 * one POR_BROJ. Amounts are converted to whole cents per row and summed in OpzSume, so customer
 * and grand totals equal the sums of the rounded row amounts.
 */
#include "opz/opzxml.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace tarvel::opz {

namespace {

// The form's limits: amounts have at most 15 digits, two of them decimals.
constexpr qint64 NajveciIznos = 9999999999999'99;
// Caps how many error lines the thrown message lists; the rest appear only as a count.
constexpr int NajviseRedovaUPoruci = 25;

// Characters below 0x20 and DEL become spaces before trimming, so "A\tB" stays "A B" while a
// trailing newline disappears.
QString cisti(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return out.trimmed();
}

// Counts code points, not UTF-16 units, so a character outside the BMP counts as one toward the
// length limits.
qsizetype znakova(const QString& text)
{
    return text.toUcs4().size();
}

bool duljina(const QString& text, int min, int max)
{
    // The length is taken after cleaning, so surrounding blanks and control characters do not
    // count toward the minimum.
    const qsizetype n = znakova(cisti(text));
    return n >= min && n <= max;
}

bool cijeliNenegativan(double v)
{
    // Rejects NaN, infinities, negatives, fractions and values of 1e15 or more: 3.0 passes, 3.5
    // and -1 fail.
    return std::isfinite(v) && v >= 0 && v < 1e15 && std::floor(v) == v;
}

QString datumXml(const QDate& d)
{
    // An invalid date yields an empty string, which the writer emits as an empty element.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString broj(double v)
{
    // Truncates toward zero, so 12.9 is written as 12; the checks reject fractional values before
    // a document is written.
    return QString::number(qint64(v));
}

// Collects the document as bytes, ending each line with CR LF. element() writes its value
// unescaped; tekst, dc and neobavezno escape theirs through xmlVrijednost first.
struct Pisac
{
    QByteArray out;
    void linija(const QString& text)
    {
        out += text.toLatin1();
        out += "\r\n";
    }
    void element(const char* name, const QString& value)
    {
        out += '<';
        out += name;
        out += '>';
        out += value.toLatin1();
        out += "</";
        out += name;
        out += ">\r\n";
    }
    void tekst(const char* name, const QString& value) { element(name, xmlVrijednost(value)); }
    // Leaves the element out entirely when the cleaned value is empty.
    void neobavezno(const char* name, const QString& value)
    {
        if (!cisti(value).isEmpty())
            tekst(name, value);
    }
    void iznos(const char* name, qint64 cents) { element(name, iznosXml(cents)); }
    // Writes the element with a dc attribute holding the given URI, its text escaped like tekst.
    void dc(const char* name, const char* uri, const QString& value)
    {
        out += '<';
        out += name;
        out += " dc=\"";
        out += uri;
        out += "\">";
        out += xmlVrijednost(value).toLatin1();
        out += "</";
        out += name;
        out += ">\r\n";
    }
};

// Customers as runs of rows with one POR_BROJ.
template <typename F> void poKupcima(const QVector<data::OpzStatRed>& redovi, F&& f)
{
    // Each maximal run of equal POR_BROJ is passed as the half-open range [i, j). Empty input
    // calls f never. Equal numbers that are not adjacent would form separate runs, so callers pass
    // grupirano's output.
    for (qsizetype i = 0; i < redovi.size();) {
        qsizetype j = i + 1;
        while (j < redovi.size() && redovi[j].porBroj == redovi[i].porBroj)
            ++j;
        f(i, j);
        i = j;
    }
}

// The rows grouped by POR_BROJ, in their order within a customer; rows read from OPZSTAT already are.
QVector<data::OpzStatRed> grupirano(const QVector<data::OpzStatRed>& redovi)
{
    const auto poKupcu = [](const data::OpzStatRed& a, const data::OpzStatRed& b) {
        return a.porBroj < b.porBroj;
    };
    if (std::is_sorted(redovi.cbegin(), redovi.cend(), poKupcu))
        return redovi; // shared, not copied
    QVector<data::OpzStatRed> out = redovi;
    // stable_sort keeps each customer's rows in their original order, so the invoice order inside
    // a customer survives grouping.
    std::stable_sort(out.begin(), out.end(), poKupcu);
    return out;
}

void provjeriIznos(QStringList& greske, const QString& naziv, double v)
{
    // uCente maps unconvertible or huge values to ±1000 × NajveciIznos, so they land in one of
    // these two messages.
    const qint64 c = uCente(v);
    if (c < 0)
        greske << QStringLiteral("%1 je negativan (%2)").arg(naziv, iznosXml(c));
    else if (c > NajveciIznos)
        greske << QStringLiteral("%1 je prevelik").arg(naziv);
}

QStringList greskeTvrtke(const master::OpciPodaci& t)
{
    QStringList g;
    static const QRegularExpression oib(QStringLiteral("^\\d{11}$"));
    // The OIB is matched after cleaning, so surrounding blanks are allowed but inner ones are not.
    if (!oib.match(cisti(t.oib)).hasMatch())
        g << QStringLiteral("OIB tvrtke mora imati 11 znamenki");
    const std::pair<QString, QString> tekstovi[] = {
        {QStringLiteral("Naziv tvrtke"), t.naziv},
        {QStringLiteral("Mjesto"), t.mjesto},
        {QStringLiteral("Ulica"), t.ulica},
        {QStringLiteral("Ime odgovorne osobe"), t.odgIme},
        {QStringLiteral("Prezime odgovorne osobe"), t.odgPrez},
    };
    // Each required text must hold 2 to 128 code points after cleaning.
    for (const auto& [naziv, v] : tekstovi)
        if (!duljina(v, 2, 128))
            g << QStringLiteral("%1 mora imati od 2 do 128 znakova").arg(naziv);
    // The house number is optional, so only its upper bound is checked.
    if (znakova(cisti(t.kBr)) > 128)
        g << QStringLiteral("Kućni broj je predug");
    return g;
}

QStringList greskeReda(const data::OpzStatRed& r)
{
    QStringList g;
    const QString vk = cisti(r.vk);
    if (vk != QLatin1String("1") && vk != QLatin1String("2") && vk != QLatin1String("3"))
        g << QStringLiteral("oznaka poreznog broja mora biti 1, 2 ili 3");
    if (!duljina(r.porBroj, 1, 30))
        g << QStringLiteral("porezni broj mora imati od 1 do 30 znakova");
    // An empty customer name is reported as a customer missing from the register, not as a length
    // error.
    if (cisti(r.nazivKupca).isEmpty())
        g << QStringLiteral("kupca nema u evidenciji kupaca");
    else if (!duljina(r.nazivKupca, 2, 128))
        g << QStringLiteral("naziv kupca mora imati od 2 do 128 znakova");
    if (!cijeliNenegativan(r.rbr))
        g << QStringLiteral("redni broj računa mora biti cijeli broj, 0 ili veći");
    if (!duljina(r.brojDok, 2, 128))
        g << QStringLiteral("broj računa mora imati od 2 do 128 znakova");
    if (!r.datDokum.isValid())
        g << QStringLiteral("datum računa nije upisan");
    if (!r.datDosp.isValid())
        g << QStringLiteral("valuta plaćanja nije upisana");
    if (!cijeliNenegativan(r.brDana))
        g << QStringLiteral("broj dana kašnjenja mora biti cijeli broj, 0 ili veći");
    provjeriIznos(g, QStringLiteral("iznos računa"), r.iznos);
    provjeriIznos(g, QStringLiteral("iznos PDV-a"), r.pdv);
    provjeriIznos(g, QStringLiteral("iznos sa PDV-om"), r.ukIznos);
    // An empty paid amount counts as 0, the same as in OpzSume::dodaj.
    provjeriIznos(g, QStringLiteral("plaćeni iznos"), r.plIznos.value_or(0));
    provjeriIznos(g, QStringLiteral("neplaćeni dio"), r.neplIznos);
    return g;
}

bool sumePrevelike(const OpzSume& s)
{
    // Only the upper bound is tested; negative amounts are already reported row by row.
    return s.iznos > NajveciIznos || s.pdv > NajveciIznos || s.ukIznos > NajveciIznos ||
           s.plIznos > NajveciIznos || s.neplIznos > NajveciIznos;
}

} // namespace

qint64 uCente(double amount)
{
    // A value fmt::cents cannot convert falls through to the clamped return below.
    if (const auto c = fmt::cents(amount))
        return *c;
    // Far outside the form's limits (or not a number): keep it there, with its sign.
    return amount < 0 ? -NajveciIznos * 1000 : NajveciIznos * 1000;
}

QString iznosXml(qint64 cents)
{
    return fmt::xmlAmount(cents);
}

void OpzSume::dodaj(const data::OpzStatRed& red)
{
    // Each column is rounded to cents before adding, so a customer's sum equals the sum of its
    // written R6–R10 values.
    iznos += uCente(red.iznos);
    pdv += uCente(red.pdv);
    ukIznos += uCente(red.ukIznos);
    plIznos += uCente(red.plIznos.value_or(0));
    neplIznos += uCente(red.neplIznos);
}

qint64 OpzSume::pdvNeplacenog() const
{
    if (ukIznos == 0)
        return 0;
    // pdv is turned back into currency units, scaled by the unpaid share, then rounded. For
    // example, pdv 2500, neplIznos 5000 and ukIznos 12500 give 25.00 × 0.4 = 10.00, i.e. 1000
    // cents.
    return uCente(double(pdv) / 100.0 * (double(neplIznos) / double(ukIznos)));
}

QString xmlVrijednost(const QString& text)
{
    const QString v = cisti(text);
    QString out;
    out.reserve(v.size() + 8);
    // Walking code points gives a character outside the BMP a single reference; "Š" (U+0160)
    // becomes "&#352;".
    for (const char32_t c : v.toUcs4()) {
        switch (c) {
        case U'&':
            out += QLatin1String("&amp;");
            break;
        case U'<':
            out += QLatin1String("&lt;");
            break;
        case U'>':
            out += QLatin1String("&gt;");
            break;
        case U'"':
            out += QLatin1String("&quot;");
            break;
        case U'\'':
            out += QLatin1String("&apos;");
            break;
        default:
            // ASCII characters other than the five escaped ones are copied unchanged.
            if (c < 0x80)
                out += QChar(char16_t(c));
            else
                out += QLatin1String("&#") + QString::number(quint32(c)) + QLatin1Char(';');
        }
    }
    return out;
}

QStringList provjeriOpzXml(const OpzXmlUlaz& ulaz)
{
    QStringList greske;
    for (const QString& g : greskeTvrtke(ulaz.tvrtka))
        greske << QStringLiteral("Podaci tvrtke: ") + g;
    // razdobljeIzvjesca is empty when izdaniDo is not a quarter's last day.
    if (!razdobljeIzvjesca(ulaz.datumi))
        greske << QStringLiteral("Datum \"računi izdani do:\" nije zadnji dan tromjesečja");
    if (!ulaz.datumi.nenaplaceniDo.isValid())
        greske << QStringLiteral("Datum \"i nenaplaćeni do:\" nije upisan");

    // Grouped exactly as opzXmlDokument groups them, so the sums checked are the K5–K9 sums that
    // would be written.
    const QVector<data::OpzStatRed> redovi = grupirano(ulaz.redovi);
    OpzSume ukupno;
    bool kupacPrevelik = false;
    // Each row's errors are joined into one line naming its customer, invoice and R.B.; a
    // customer's sums are checked as well as the grand totals.
    poKupcima(redovi, [&](qsizetype od, qsizetype doReda) {
        OpzSume kupac;
        for (qsizetype i = od; i < doReda; ++i) {
            const data::OpzStatRed& r = redovi[i];
            kupac.dodaj(r);
            const QStringList g = greskeReda(r);
            if (!g.isEmpty())
                greske << QStringLiteral("Kupac %1, račun %2 (R.B. %3): %4")
                              .arg(cisti(r.porBroj), cisti(r.brojDok), broj(r.rbr),
                                   g.join(QStringLiteral("; ")));
        }
        // Once one customer exceeds the limit the flag stays set, and a single message covers
        // every such customer.
        kupacPrevelik = kupacPrevelik || sumePrevelike(kupac);
        ukupno.iznos += kupac.iznos;
        ukupno.pdv += kupac.pdv;
        ukupno.ukIznos += kupac.ukIznos;
        ukupno.plIznos += kupac.plIznos;
        ukupno.neplIznos += kupac.neplIznos;
    });
    if (kupacPrevelik || sumePrevelike(ukupno))
        greske << QStringLiteral("Zbroj iznosa prelazi 15 znamenki koje obrazac dopušta");
    return greske;
}

QByteArray opzXmlDokument(const OpzXmlUlaz& ulaz)
{
    const master::OpciPodaci& t = ulaz.tvrtka;
    const QVector<data::OpzStatRed> redovi = grupirano(ulaz.redovi);
    // An invalid date-time falls back to the clock's current time, and an empty identifier to a
    // fresh GUID without braces.
    const QDateTime datum = ulaz.datum.isValid() ? ulaz.datum : Clock::now();
    const QString id = ulaz.identifikator.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                    : ulaz.identifikator;
    const auto razdoblje = razdobljeIzvjesca(ulaz.datumi);

    Pisac p;
    // The reserve is only a size estimate; the array still grows past it when needed.
    p.out.reserve(1024 + redovi.size() * 330);
    p.linija(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    p.linija(QStringLiteral("<ObrazacOPZ verzijaSheme=\"1.0\" xmlns=\"%1\">")
                 .arg(QLatin1String(NamespaceObrasca)));
    p.linija(QStringLiteral("<Metapodaci xmlns=\"%1\">").arg(QLatin1String(NamespaceMetapodataka)));
    p.dc("Naslov", "http://purl.org/dc/elements/1.1/title", QStringLiteral("Obrazac OPZ"));
    p.dc("Autor", "http://purl.org/dc/elements/1.1/creator", t.naziv);
    p.dc("Datum", "http://purl.org/dc/elements/1.1/date",
         datum.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    p.dc("Format", "http://purl.org/dc/elements/1.1/format", QStringLiteral("text/xml"));
    p.dc("Jezik", "http://purl.org/dc/elements/1.1/language", QStringLiteral("hr-HR"));
    p.dc("Identifikator", "http://purl.org/dc/elements/1.1/identifier", id);
    p.dc("Uskladjenost", "http://purl.org/dc/terms/conformsTo", QStringLiteral("ObrazacOPZ-v1-0"));
    p.dc("Tip", "http://purl.org/dc/elements/1.1/type", QStringLiteral("Elektronički obrazac"));
    p.tekst("Adresant", QStringLiteral("Ministarstvo Financija, Porezna uprava, Zagreb"));
    p.linija(QStringLiteral("</Metapodaci>"));
    p.linija(QStringLiteral("<Zaglavlje>"));
    p.linija(QStringLiteral("<Razdoblje>"));
    // With no recognised period, DatumOd and DatumDo are written empty.
    p.element("DatumOd", razdoblje ? datumXml(razdoblje->od) : QString());
    p.element("DatumDo", razdoblje ? datumXml(razdoblje->doDana) : QString());
    p.linija(QStringLiteral("</Razdoblje>"));
    p.linija(QStringLiteral("<PorezniObveznik>"));
    p.tekst("OIB", t.oib);
    p.tekst("Naziv", t.naziv);
    p.linija(QStringLiteral("<Adresa>"));
    p.tekst("Mjesto", t.mjesto);
    p.tekst("Ulica", t.ulica);
    p.neobavezno("Broj", t.kBr);
    p.linija(QStringLiteral("</Adresa>"));
    // When present, the email is written both here and under IzvjesceSastavio.
    p.neobavezno("Email", t.email);
    p.linija(QStringLiteral("</PorezniObveznik>"));
    p.linija(QStringLiteral("<IzvjesceSastavio>"));
    p.tekst("Ime", t.odgIme);
    p.tekst("Prezime", t.odgPrez);
    p.neobavezno("Telefon", t.tel);
    p.neobavezno("Fax", t.fax);
    p.neobavezno("Email", t.email);
    p.linija(QStringLiteral("</IzvjesceSastavio>"));
    p.element("NaDan", datumXml(ulaz.datumi.izdaniDo));
    p.element("NisuNaplaceniDo", datumXml(ulaz.datumi.nenaplaceniDo));
    p.linija(QStringLiteral("</Zaglavlje>"));
    p.linija(QStringLiteral("<Tijelo>"));
    p.linija(QStringLiteral("<Kupci>"));

    OpzSume ukupno;
    int kupacBr = 0;
    poKupcima(redovi, [&](qsizetype od, qsizetype doReda) {
        OpzSume s;
        for (qsizetype i = od; i < doReda; ++i)
            s.dodaj(redovi[i]);
        // K2 to K4 are taken from the run's first row only.
        const data::OpzStatRed& prvi = redovi[od];
        p.linija(QStringLiteral("<Kupac>"));
        // K1 numbers customers from 1 in the order of their runs.
        p.element("K1", QString::number(++kupacBr));
        p.tekst("K2", prvi.vk);
        p.tekst("K3", prvi.porBroj);
        p.tekst("K4", prvi.nazivKupca);
        // K5 to K9 are the run's summed cents, matching the R6–R10 values written below.
        p.iznos("K5", s.iznos);
        p.iznos("K6", s.pdv);
        p.iznos("K7", s.ukIznos);
        p.iznos("K8", s.plIznos);
        p.iznos("K9", s.neplIznos);
        p.linija(QStringLiteral("<Racuni>"));
        for (qsizetype i = od; i < doReda; ++i) {
            const data::OpzStatRed& r = redovi[i];
            p.linija(QStringLiteral("<Racun>"));
            p.element("R1", broj(r.rbr));
            p.tekst("R2", r.brojDok);
            p.element("R3", datumXml(r.datDokum));
            p.element("R4", datumXml(r.datDosp));
            p.element("R5", broj(r.brDana));
            p.iznos("R6", uCente(r.iznos));
            p.iznos("R7", uCente(r.pdv));
            p.iznos("R8", uCente(r.ukIznos));
            p.iznos("R9", uCente(r.plIznos.value_or(0)));
            p.iznos("R10", uCente(r.neplIznos));
            p.linija(QStringLiteral("</Racun>"));
        }
        p.linija(QStringLiteral("</Racuni>"));
        p.linija(QStringLiteral("</Kupac>"));
        ukupno.iznos += s.iznos;
        ukupno.pdv += s.pdv;
        ukupno.ukIznos += s.ukIznos;
        ukupno.plIznos += s.plIznos;
        ukupno.neplIznos += s.neplIznos;
    });

    p.linija(QStringLiteral("</Kupci>"));
    // The grand totals are sums of the customer sums, so they equal the sums of the K5–K9 values
    // written.
    p.iznos("UkupanIznosRacunaObrasca", ukupno.iznos);
    p.iznos("UkupanIznosPdvObrasca", ukupno.pdv);
    p.iznos("UkupanIznosRacunaSPdvObrasca", ukupno.ukIznos);
    p.iznos("UkupniPlaceniIznosRacunaObrasca", ukupno.plIznos);
    p.iznos("NeplaceniIznosRacunaObrasca", ukupno.neplIznos);
    p.iznos("OPZUkupanIznosRacunaSPdv", ukupno.neplIznos);
    // The unpaid VAT share is computed once, from the grand totals, not summed per customer.
    p.iznos("OPZUkupanIznosPdv", ukupno.pdvNeplacenog());
    p.linija(QStringLiteral("</Tijelo>"));
    p.linija(QStringLiteral("</ObrazacOPZ>"));
    return p.out;
}

void GenerirajOPZXml(const QString& path, OpzXmlUlaz ulaz)
{
    // Validation runs before any file is opened, so a rejected report creates nothing at `path`.
    const QStringList greske = provjeriOpzXml(ulaz);
    if (!greske.isEmpty()) {
        // With 30 errors, the first 25 are listed followed by "... i još 5".
        QStringList prikaz = greske.mid(0, NajviseRedovaUPoruci);
        if (greske.size() > NajviseRedovaUPoruci)
            prikaz << QStringLiteral("... i još %1").arg(greske.size() - NajviseRedovaUPoruci);
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("XML obrazac OPZ-STAT-1 nije kreiran: sustav ePorezna ne prima "
                                         "ove vrijednosti. Ispravite ih (Izmijeni stavku - Ent) pa "
                                         "ponovite.\n\n") +
                              prikaz.join(QLatin1Char('\n')));
    }
    const QByteArray dokument = opzXmlDokument(ulaz);
    QSaveFile file(path);
    const auto nijeZapisan = [&](const QString& razlog) {
        return TarvelError(ErrorKind::Other,
                           QStringLiteral("XML obrazac se ne može zapisati u datoteku %1 (%2). Izaberite "
                                          "mapu u koju smijete pisati.")
                               .arg(QDir::toNativeSeparators(path), razlog));
    };
    // Throwing before commit() leaves QSaveFile to discard its temporary file when it is
    // destroyed.
    if (!file.open(QIODevice::WriteOnly))
        throw nijeZapisan(file.errorString());
    // A short write and a failed rename both report the file's error string.
    if (file.write(dokument) != dokument.size() || !file.commit())
        throw nijeZapisan(file.errorString());
}

QString predlozenoImeOpzXml(const QDate& izdaniDo)
{
    return QStringLiteral("OPZ-1-") + fmt::date(izdaniDo) + QStringLiteral(".xml");
}

} // namespace tarvel::opz
