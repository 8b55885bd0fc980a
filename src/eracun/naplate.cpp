/*
 * Builds the monthly report of payments on e-invoices and writes it as numbered XML documents,
 * registering each reported payment in the database. pregledNaplata reads every ledger payment up
 * to the month's end, pairs reversals with the payments they cancel, sorts the rest into reported,
 * to report, late or faulty, and lists reported payments whose ledger entry has since changed.
 * opremiMapu clears the report folder of unregistered documents and unfinished copies.
 * zapisiIzvjesca runs both under one transaction, splits the payments into documents of
 * NaplataPoDokumentu each and removes what it wrote when anything fails.
 */
#include "eracun/naplate.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/paths.h"
#include "data/tdm.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <map>

namespace tarvel::eracun {

namespace {

qint64 centi(double v)
{
    // Amounts are compared as whole cents, so doubles that differ only by rounding compare equal:
    // 0.1 + 0.2 and 0.3 both give 30.
    return qRound64(v * 100.0);
}

QString mjesecTekst(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM"));
}

// "naplate-2026-02-001.xml", and the unfinished copy QSaveFile keeps beside it.
const QRegularExpression& imeDokumenta()
{
    // The counter takes three or more digits, so a month may hold more than 999 documents.
    static const QRegularExpression re(QStringLiteral("^naplate-\\d{4}-\\d{2}-\\d{3,}\\.xml$"));
    return re;
}
const QRegularExpression& imeNedovrsenog()
{
    // Matches a document name followed by any suffix, as QSaveFile's temporary copy carries.
    static const QRegularExpression re(QStringLiteral("^naplate-\\d{4}-\\d{2}-\\d{3,}\\.xml\\..+$"));
    return re;
}

// The number an e-invoice carries: the stored one without the business year after the blank.
QString brojBezGodine(const QString& stored)
{
    // The stored number up to the first blank; a number without a blank is returned whole.
    return stored.trimmed().section(QLatin1Char(' '), 0, 0);
}

QString oibBezPrefiksa(const QString& oib)
{
    const QString t = oib.trimmed();
    // A leading "HR" in either case is dropped; any other text is returned trimmed.
    return t.startsWith(QLatin1String("HR"), Qt::CaseInsensitive) ? t.mid(2) : t;
}

QString iznosTekst(double v)
{
    return fmt::number(v, QStringLiteral("###,###,##0.00"));
}

// What changed in a reported payment since; empty when nothing did.
QString promjene(const data::PrijavaSaStanjem& s)
{
    // A ledger row that is gone or no longer of kind "N" counts as deleted, and no other
    // difference is listed.
    if (!s.sada.postoji || s.sada.vk != QLatin1String("N"))
        return QStringLiteral("obrisana u prometu");
    QStringList r;
    const data::PrijavljenaNaplata& p = s.prijava;
    // Each difference adds one "old → new" phrase; several are joined with "; " after one
    // "ispravljena: " prefix.
    if (centi(s.sada.duguje) != centi(p.iznos))
        r << QStringLiteral("iznos %1 → %2").arg(iznosTekst(p.iznos), iznosTekst(s.sada.duguje));
    if (s.sada.datDokum != p.datNapl)
        r << QStringLiteral("datum naplate %1 → %2").arg(fmt::date(p.datNapl), fmt::date(s.sada.datDokum));
    if (nacinIzStupca(s.sada.nacNapl) != p.nacin)
        r << QStringLiteral("način %1 → %2").arg(p.nacin, nacinIzStupca(s.sada.nacNapl));
    if (s.sada.porBroj != p.porBroj || s.sada.brojDok != p.brojDok)
        r << QStringLiteral("račun %1 → %2").arg(p.brojDok, s.sada.brojDok);
    return r.isEmpty() ? QString() : QStringLiteral("ispravljena: ") + r.join(QStringLiteral("; "));
}

} // namespace

QString mapaIzvjesca()
{
    const QString zadano = QStringLiteral("eizvjesca");
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    QString mapa = ini.value(QStringLiteral("ERACUN/IZVJESCA")).toString().trimmed();
    if (mapa.isEmpty())
        mapa = zadano;
    // Unlike izlaznaMapa, the result has no trailing slash, so callers join names with '/'.
    return QDir::isAbsolutePath(mapa) ? QDir::cleanPath(mapa) : QDir::cleanPath(Paths::file(mapa));
}

int PregledNaplata::brojZaPrijavu() const
{
    int n = 0;
    for (const StavkaNaplate& s : stavke)
        n += s.ulaziUIzvjesce() ? 1 : 0;
    return n;
}

qint64 PregledNaplata::centiZaPrijavu() const
{
    // Sums, in cents, only the items that ulaziUIzvjesce admits, the same ones brojZaPrijavu
    // counts.
    qint64 c = 0;
    for (const StavkaNaplate& s : stavke)
        if (s.ulaziUIzvjesce())
            c += s.naplata.iznosCenti;
    return c;
}

PregledNaplata pregledNaplata(QSqlDatabase& db, const QDate& mjesec, const QString& oibTvrtke)
{
    PregledNaplata p;
    // Any day selects its whole month, from the first day to the last.
    p.mjesec = QDate(mjesec.year(), mjesec.month(), 1);
    const QDate kraj = p.mjesec.addMonths(1).addDays(-1);
    // Reading from the earliest date lets unreported payments of earlier months be reported late
    // and lets reversals find payments booked before this month.
    const QVector<data::NaplataERacuna> redovi = data::naplateERacuna(db, QDate(1900, 1, 1), kraj);

    // A reversal (a negative payment) takes the nearest earlier payment of the same amount on the
    // same document: never reported, both are left out; reported, that one must be corrected.
    std::vector<bool> upareno(size_t(redovi.size()), false);
    std::map<qint64, QString> stornirane; // reported ledger key -> the reversal's text
    for (int i = 0; i < redovi.size(); ++i) {
        const data::NaplataERacuna& r = redovi[i];
        // Only negative amounts look for a payment to cancel.
        if (centi(r.duguje) >= 0)
            continue;
        int par = -1;
        for (int j = 0; j < redovi.size(); ++j) {
            const data::NaplataERacuna& q = redovi[j];
            // A candidate must be unpaired, have a smaller ledger key, the same party and
            // document, and the opposite amount: -50.00 pairs only with 50.00.
            if (upareno[size_t(j)] || q.kljuc >= r.kljuc || q.porBroj != r.porBroj ||
                q.brojDok != r.brojDok || centi(q.duguje) != -centi(r.duguje))
                continue;
            // Among the candidates, the one with the largest key, the closest before the reversal,
            // is taken.
            if (par < 0 || q.kljuc > redovi[par].kljuc)
                par = j;
        }
        if (par < 0)
            continue;
        upareno[size_t(i)] = upareno[size_t(par)] = true;
        // A non-negative prijava marks a payment already reported, so its reversal is recorded
        // under that payment's ledger key for correction.
        if (redovi[par].prijava >= 0)
            stornirane[redovi[par].kljuc] =
                QStringLiteral("stornirana (knjiženo %1)").arg(fmt::date(r.datKnjiz));
    }

    for (int i = 0; i < redovi.size(); ++i) {
        const data::NaplataERacuna& r = redovi[i];
        const bool uMjesecu = r.datDokum >= p.mjesec;
        // A pair never reported disappears entirely, while a reported payment stays in the list
        // only when its payment date falls on or after the month's first day.
        if (upareno[size_t(i)] && r.prijava < 0)
            continue;
        if (r.prijava >= 0 && !uMjesecu)
            continue;
        // Zero or negative unreported rows from before the month are dropped; those within the
        // month stay and end up faulty or checked by greskaNaplate.
        if (centi(r.duguje) <= 0 && r.prijava < 0 && !uMjesecu)
            continue;
        StavkaNaplate s;
        s.porBroj = r.porBroj;
        s.brojDok = r.brojDok;
        s.datumKnjizenja = r.datKnjiz;
        s.naplata.kljuc = r.kljuc;
        s.naplata.brojDokumenta = brojBezGodine(r.brRac);
        s.naplata.datumIzdavanja = r.datum;
        s.naplata.oibIzdavatelja = oibTvrtke.trimmed();
        // The customer's OIB comes from the invoice, or the party's tax number when the invoice
        // has none, with any "HR" removed.
        s.naplata.oibPrimatelja = oibBezPrefiksa(r.oibKup.isEmpty() ? r.porBroj : r.oibKup);
        s.naplata.datumNaplate = r.datDokum;
        s.naplata.iznosCenti = centi(r.duguje);
        s.naplata.nacin = nacinIzStupca(r.nacNapl);
        if (r.prijava >= 0) {
            s.stanje = StanjeNaplate::Prijavljena;
        } else if (centi(r.duguje) < 0) {
            s.stanje = StanjeNaplate::Neispravna;
            s.greska = QStringLiteral("Storno ili povrat bez naplate na koju se odnosi: ne prijavljuje se.");
        } else if (const QString g = greskaNaplate(s.naplata); !g.isEmpty()) {
            s.stanje = StanjeNaplate::Neispravna;
            s.greska = g;
        } else {
            // A valid unreported payment dated in the month is to be reported; one from an earlier
            // month is a late report.
            s.stanje = uMjesecu ? StanjeNaplate::ZaPrijavu : StanjeNaplate::Naknadna;
        }
        p.stavke.append(s);
    }

    // Indexes the list by ledger key so open reports can be matched to their items.
    QHash<qint64, int> poKljucu;
    for (int i = 0; i < p.stavke.size(); ++i)
        poKljucu.insert(p.stavke[i].naplata.kljuc, i);
    for (const data::PrijavaSaStanjem& s : data::otvorenePrijave(db)) {
        // A reported payment that is in the list shows the file it was reported in.
        if (const int i = poKljucu.value(s.prijava.keyProm, -1); i >= 0)
            p.stavke[i].datoteka = s.prijava.datoteka;
        QStringList razlozi;
        if (auto it = stornirane.find(s.prijava.keyProm); it != stornirane.end())
            razlozi << it->second;
        if (const QString c = promjene(s); !c.isEmpty())
            razlozi << c;
        // One correction entry per report, carrying the reversal and the ledger changes together.
        if (!razlozi.isEmpty())
            p.zaIspravak.append({s.prijava, razlozi.join(QStringLiteral("; "))});
    }
    return p;
}

QStringList opremiMapu(QSqlDatabase& db, const QString& mapa)
{
    if (!QDir().mkpath(mapa))
        throw TarvelError(ErrorKind::Other, QStringLiteral("Ne mogu napraviti mapu %1.").arg(mapa));
    data::Transaction unit(db);
    const QStringList poznate = data::prijavljeneDatoteke(db);
    QStringList uklonjene;
    for (const QString& ime : QDir(mapa).entryList(QDir::Files)) {
        // A document-named file is removed only when the database has not registered it;
        // unfinished copies are always removed. A failed removal leaves the name out of the
        // result.
        const bool nepoznata = imeDokumenta().match(ime).hasMatch() && !poznate.contains(ime);
        if ((nepoznata || imeNedovrsenog().match(ime).hasMatch()) &&
            QFile::remove(mapa + QLatin1Char('/') + ime))
            uklonjene << ime;
    }
    unit.commit();
    return uklonjene;
}

IshodPisanja zapisiIzvjesca(QSqlDatabase& db, const QDate& mjesec, const PostavkeIzvjesca& postavke,
                            const std::function<void(int, int)>& napredak)
{
    IshodPisanja ishod;
    // The write lock from here to the end: what is read is what is registered, on every workstation.
    data::Transaction unit(db);
    // The folder is cleared before naming, so only registered names are skipped by sljedeceIme.
    opremiMapu(db, postavke.mapa);
    const PregledNaplata pregled = pregledNaplata(db, mjesec, postavke.oibTvrtke);
    QVector<Naplata> naplate;
    QVector<const StavkaNaplate*> stavke;
    for (const StavkaNaplate& s : pregled.stavke) {
        if (s.ulaziUIzvjesce()) {
            naplate.append(s.naplata);
            stavke.append(&s);
        } else if (s.stanje == StanjeNaplate::Neispravna && s.naplata.iznosCenti > 0) {
            ++ishod.neispravnih;
        }
    }
    if (naplate.isEmpty())
        return ishod;

    const QString mj = mjesecTekst(pregled.mjesec);
    const QStringList poznate = data::prijavljeneDatoteke(db);
    int redni = 1;
    // The counter starts at 1 and skips registered names: with 001 and 002 registered, the first
    // new document is 003.
    auto sljedeceIme = [&] {
        QString ime;
        do
            ime = QStringLiteral("naplate-%1-%2.xml").arg(mj).arg(redni++, 3, 10, QLatin1Char('0'));
        while (poznate.contains(ime));
        return ime;
    };
    const QDateTime sada = Clock::now();
    // Rounds up: with a document size of N, 2N + 1 payments give three documents, the last holding
    // one.
    const int dokumenata = int((naplate.size() + NaplataPoDokumentu - 1) / NaplataPoDokumentu);
    QStringList zapisane;
    try {
        for (int d = 0; d < dokumenata; ++d) {
            const int od = d * NaplataPoDokumentu;
            const int broj = std::min<int>(NaplataPoDokumentu, int(naplate.size()) - od);
            const QString ime = sljedeceIme();
            // The document's identifier is its file name without ".xml".
            const QString id = ime.chopped(4);
            QVector<data::PrijavljenaNaplata> redovi;
            for (int i = od; i < od + broj; ++i) {
                const Naplata& n = naplate[i];
                data::PrijavljenaNaplata r;
                r.keyProm = n.kljuc;
                r.porBroj = stavke[i]->porBroj;
                r.brojDok = stavke[i]->brojDok;
                r.datoteka = ime;
                r.mjesec = mj;
                r.datSat = fmt::isoDateTime(sada);
                r.brojRacuna = n.brojDokumenta;
                r.datIzd = n.datumIzdavanja;
                r.oibIzd = n.oibIzdavatelja;
                r.oibKup = n.oibPrimatelja;
                r.datNapl = n.datumNaplate;
                r.iznos = double(n.iznosCenti) / 100.0;
                r.nacin = n.nacin;
                redovi.append(r);
            }
            // Each document's payments are registered before its file is written, inside the same
            // transaction.
            data::upisiPrijave(db, redovi);
            const QByteArray xml =
                dokumentNaplata(id, sada, std::span<const Naplata>(naplate.constData() + od, size_t(broj)),
                                postavke.potpisnik);
            const QString put = postavke.mapa + QLatin1Char('/') + ime;
            QSaveFile f(put);
            // A failed open, a short write or a failed commit all throw with the file's error
            // text; an uncommitted QSaveFile leaves no file under the name.
            if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit())
                throw TarvelError(
                    ErrorKind::Other,
                    QStringLiteral("Ne mogu zapisati datoteku %1: %2").arg(put, f.errorString()));
            zapisane << put;
            // Progress is reported as documents done out of the total.
            if (napredak)
                napredak(d + 1, dokumenata);
        }
        // Committed only after every document is on disk, so the registrations and the files
        // match.
        unit.commit();
    } catch (...) {
        // Nothing registered: the documents written so far must not be sent either.
        for (const QString& put : zapisane)
            QFile::remove(put);
        throw;
    }
    ishod.datoteke = zapisane;
    // The number of payments reported, not of documents.
    ishod.naplata = int(naplate.size());
    return ishod;
}

} // namespace tarvel::eracun
