/*
 * Computes open receivables. graniceOtvorenih turns the journal's filter into bounds;
 * PopuniOtvorene reads charges with what was paid on them, keeps through otvoreneStavke those
 * whose unpaid part is not zero, stores them with zamijeniOtvorene and returns them.
 * otvorenoPoKupcima totals those items per customer and per class of lateness from
 * razredKasnjenja, and fakturiranoPo totals ledger entries per day or month. Amounts are added as
 * whole cents and turned back into doubles only at the end, so totals carry no floating drift.
 */
#include "receivables/otvorene.h"

#include "data/ledger.h"
#include "receivables/dnevnik.h"

#include <QCollator>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace tarvel::receivables {

namespace {

qint64 cents(double amount)
{
    // Rounds to the nearest cent, e.g. 19.99 * 100.0 is just below 1999 as a double and still
    // becomes 1999.
    return qint64(std::llround(amount * 100.0));
}

} // namespace

QString vrstaIdentifikatora(const QString& porBroj)
{
    static const QSet<QString> eu{
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"),
        QStringLiteral("CZ"), QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"),
        QStringLiteral("EL"), QStringLiteral("ES"), QStringLiteral("FI"), QStringLiteral("FR"),
        QStringLiteral("GB"), QStringLiteral("HR"), QStringLiteral("HU"), QStringLiteral("IE"),
        QStringLiteral("IT"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"),
        QStringLiteral("MT"), QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"),
        QStringLiteral("RO"), QStringLiteral("SE"), QStringLiteral("SK"), QStringLiteral("SI")};
    // Only the first two characters are checked: a tax number that starts with one of these codes,
    // e.g. "HR", gives "2", and any other, a bare number included, gives "1".
    return eu.contains(porBroj.left(2)) ? QStringLiteral("2") : QStringLiteral("1");
}

GraniceOtvorenih graniceOtvorenih(const DnevnikGranice& d, const QDate& today)
{
    GraniceOtvorenih g;
    if (d.dokumOd.isValid())
        g.dokumOd = d.dokumOd;
    if (d.dokumDo.isValid())
        g.dokumDo = d.dokumDo;
    if (d.dospOd.isValid())
        g.dospOd = d.dospOd;
    if (d.dospDo.isValid())
        g.dospDo = d.dospDo;
    g.kupac = d.oibTrimmed();
    // Lateness is counted to the end of the due-date range, or to today when it is open; payments
    // are counted up to the last document date, else to that same date. For example, dospDo 31 Mar
    // with no dokumDo gives 31 Mar for both.
    g.referentni = d.dospDo.isValid() ? d.dospDo : today;
    g.valuta = d.dokumDo.isValid() ? d.dokumDo : g.referentni;
    return g;
}

QVector<OtvorenaStavka> otvoreneStavke(const QVector<Zaduzenje>& zaduzenja,
                                       const QHash<KljucDokumenta, double>& placeno, const QDate& referentni)
{
    QVector<OtvorenaStavka> out;
    QString customer;
    int counter = 0;
    for (const Zaduzenje& z : zaduzenja) {
        // Numbering restarts at 1 whenever the tax number differs from the previous charge's, so a
        // customer's charges must be adjacent to share one sequence.
        if (z.porBroj != customer || counter == 0) {
            customer = z.porBroj;
            counter = 0;
        }
        // The counter advances before paid-up charges are dropped, so the kept items can have gaps
        // in rbr.
        ++counter;
        OtvorenaStavka s;
        s.vk = vrstaIdentifikatora(z.porBroj);
        s.porBroj = z.porBroj;
        s.rbr = counter;
        s.brojDok = z.brojDok;
        s.datDokum = z.datDokum;
        s.datDosp = z.datDosp;
        // Positive when overdue, e.g. due 1 Mar and reference 31 Mar gives 30; zero or negative
        // means not yet due.
        s.brDana = int(z.datDosp.daysTo(referentni));
        s.iznos = z.iznos;
        s.pdv = z.pdv;
        s.ukIznos = z.potrazuje;
        s.plIznos = placeno.value({z.porBroj, z.brojDok}, 0.0);
        const qint64 unpaid = cents(s.ukIznos) - cents(s.plIznos);
        // Only an exact zero in cents closes an item; an overpayment gives a negative unpaid
        // amount and is kept.
        if (unpaid == 0)
            continue;
        s.neplIznos = double(unpaid) / 100.0;
        out.append(s);
    }
    return out;
}

QVector<OtvorenaStavka> PopuniOtvorene(QSqlDatabase& db, const GraniceOtvorenih& g)
{
    data::LedgerBounds charges;
    if (!g.kupac.isEmpty())
        charges.customer = g.kupac;
    charges.kind = QStringLiteral("Z");
    charges.documentFrom = g.dokumOd;
    charges.documentTo = g.dokumDo;
    charges.dueFrom = g.dospOd;
    charges.dueTo = g.dospDo;
    charges.referenceDate = g.valuta;
    data::LedgerBounds payments;
    // Payments share the customer and document-date bounds but not the due-date bounds, so a
    // payment is counted whenever its charge is due.
    payments.customer = charges.customer;
    payments.kind = QStringLiteral("N");
    payments.documentFrom = g.dokumOd;
    payments.documentTo = g.dokumDo;
    payments.referenceDate = g.valuta;
    QVector<Zaduzenje> walk;
    QHash<KljucDokumenta, double> paid;
    for (const data::ChargeWithPayments& c : data::chargesWithPayments(db, charges, payments)) {
        // Charges without a valid due date are left out, since their lateness cannot be computed.
        if (!c.datDosp.isValid())
            continue;
        walk.append({c.porBroj, c.brojDok, c.datDokum, c.datDosp, c.iznos, c.pdv, c.potrazuje});
        paid.insert({c.porBroj, c.brojDok}, c.placeno);
    }

    QVector<OtvorenaStavka> rows = otvoreneStavke(walk, paid, g.referentni);
    // The open items are stored in the database before they are returned, so both hold the same
    // rows.
    data::zamijeniOtvorene(db, rows);
    return rows;
}

int razredKasnjenja(int brDana)
{
    // Classes match naziviRazredaKasnjenja by index, e.g. 45 days gives 2, "31-60 dana".
    if (brDana <= 0)
        return 0;
    if (brDana <= 30)
        return 1;
    if (brDana <= 60)
        return 2;
    if (brDana <= 90)
        return 3;
    return 4;
}

QStringList naziviRazredaKasnjenja()
{
    return {QStringLiteral("Nije dospjelo"), QStringLiteral("1-30 dana"), QStringLiteral("31-60 dana"),
            QStringLiteral("61-90 dana"), QStringLiteral("Preko 90 dana")};
}

QVector<KupacOtvoreno> otvorenoPoKupcima(const QVector<OtvorenaStavka>& stavke,
                                         const QHash<QString, QString>& nazivi)
{
    // Sums in cents, so the classes of lateness add up to the customer's unpaid total exactly.
    struct Sums
    {
        qint64 iznos = 0, pdv = 0, potrazuje = 0, duguje = 0, saldo = 0;
        std::array<qint64, RazrediKasnjenja> razredi{};
    };
    QHash<QString, Sums> byCustomer;
    QStringList order;
    for (const OtvorenaStavka& s : stavke) {
        // Items of customers missing from nazivi are skipped and appear in no total.
        if (!nazivi.contains(s.porBroj))
            continue;
        auto it = byCustomer.find(s.porBroj);
        if (it == byCustomer.end()) {
            it = byCustomer.insert(s.porBroj, {});
            // order keeps first appearance, so the stable sort below leaves customers with equal
            // names in that order.
            order << s.porBroj;
        }
        it->iznos += cents(s.iznos);
        it->pdv += cents(s.pdv);
        it->potrazuje += cents(s.ukIznos);
        it->duguje += cents(s.plIznos);
        const qint64 unpaid = cents(s.neplIznos);
        it->saldo += unpaid;
        // Each item's unpaid amount goes into exactly one lateness class, so the classes add up to
        // saldo.
        it->razredi[razredKasnjenja(s.brDana)] += unpaid;
    }
    QVector<KupacOtvoreno> out;
    out.reserve(order.size());
    for (const QString& oib : order) {
        const Sums& s = byCustomer[oib];
        KupacOtvoreno k;
        k.porBroj = oib;
        k.naziv = nazivi.value(oib);
        k.iznos = s.iznos / 100.0;
        k.pdv = s.pdv / 100.0;
        k.potrazuje = s.potrazuje / 100.0;
        k.duguje = s.duguje / 100.0;
        k.saldo = s.saldo / 100.0;
        for (int i = 0; i < RazrediKasnjenja; ++i)
            k.poKasnjenju[i] = s.razredi[i] / 100.0;
        out.append(k);
    }
    // Sorted by name under Croatian collation rules instead of by code point.
    QCollator hr{QLocale(QLocale::Croatian, QLocale::Croatia)};
    std::stable_sort(out.begin(), out.end(), [&hr](const KupacOtvoreno& a, const KupacOtvoreno& b) {
        return hr.compare(a.naziv, b.naziv) < 0;
    });
    return out;
}

QVector<Fakturirano> fakturiranoPo(QSqlDatabase& db, const DnevnikGranice& d, Razdoblje razdoblje,
                                   const QDate& today)
{
    data::LedgerBounds b;
    // With allKinds the kind stays unset and every kind of entry is read.
    if (!d.allKinds())
        b.kind = d.vk;
    if (d.dokumOd.isValid())
        b.documentFrom = d.dokumOd;
    // An open upper bound ends at today, and entries are counted up to that same date.
    b.documentTo = d.dokumDo.isValid() ? d.dokumDo : today;
    b.referenceDate = b.documentTo;
    const QString prefix = d.oibTrimmed().toUpper();
    QMap<QDate, std::array<qint64, 3>> sums;
    for (const data::LedgerEntry& e : data::ledgerEntries(db, b)) {
        // The customer filter is a case-insensitive prefix of the tax number: an empty filter
        // matches every entry that has one, and entries without a tax number or a valid document
        // date are skipped.
        if (e.porBroj.isEmpty() || !e.porBroj.toUpper().startsWith(prefix) || !e.datDokum.isValid())
            continue;
        const QDate key =
            razdoblje == Razdoblje::Dan ? e.datDokum : QDate(e.datDokum.year(), e.datDokum.month(), 1);
        auto& s = sums[key];
        s[0] += cents(e.iznos);
        s[1] += cents(e.pdv);
        s[2] += cents(e.potrazuje);
    }
    QVector<Fakturirano> out;
    out.reserve(sums.size());
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        out.append({it.key(), it.value()[0] / 100.0, it.value()[1] / 100.0, it.value()[2] / 100.0});
    return out;
}

} // namespace tarvel::receivables
