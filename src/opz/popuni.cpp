/*
 * Turns ledger charges and payments into OPZ-STAT rows and stores them. PopuniOPZStat reads the
 * "Z" charges issued up to izdaniDo and due up to nenaplaceniDo, ordered by customer and due date.
 * It also reads the "N" payment sums per document up to nenaplaceniDo. izracunajOpzRedove then
 * works out each charge's unpaid part, and zamijeniOpzStat replaces the stored rows together with
 * the two dates.
 */
#include "opz/popuni.h"

#include "data/ledger.h"
#include "data/tdm.h"
#include "opz/opzxml.h"

#include <QSet>

namespace tarvel::opz {

QString OznakaPoreznogBroja(const QString& porBroj)
{
    static const QSet<QString> eu{
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"),
        QStringLiteral("CZ"), QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"),
        QStringLiteral("EL"), QStringLiteral("ES"), QStringLiteral("FI"), QStringLiteral("FR"),
        QStringLiteral("GB"), QStringLiteral("HR"), QStringLiteral("HU"), QStringLiteral("IE"),
        QStringLiteral("IT"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"),
        QStringLiteral("MT"), QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"),
        QStringLiteral("RO"), QStringLiteral("SE"), QStringLiteral("SI"), QStringLiteral("SK"),
    };
    QString s = porBroj;
    // Blanks are removed and the prefix uppercased, so "hr 123" and "HR123" both give "HR".
    s.remove(QLatin1Char(' '));
    return eu.contains(s.left(2).toUpper()) ? QStringLiteral("2") : QStringLiteral("1");
}

QVector<data::OpzStatRed> izracunajOpzRedove(const QVector<OpzZaduzenje>& zaduzenja, const OpzUplate& uplate,
                                             const OpzDatumi& datumi)
{
    // What each document still owes after its payments, in cents.
    QHash<QPair<QString, QString>, qint64> duguje;
    // A document's charges are summed before its payment is subtracted, so the skip below depends
    // on the document's net balance, not on any single charge.
    for (const OpzZaduzenje& z : zaduzenja)
        duguje[{z.porBroj, z.brojDok}] += uCente(z.potrazuje);
    for (auto it = duguje.begin(); it != duguje.end(); ++it)
        it.value() -= uCente(uplate.value(it.key(), 0));

    QVector<data::OpzStatRed> out;
    int rbr = 0;
    QString kupac;
    for (qsizetype i = 0; i < zaduzenja.size(); ++i) {
        const OpzZaduzenje& z = zaduzenja[i];
        // RBR restarts whenever POR_BROJ changes and counts every charge, including those skipped
        // below; this relies on the input being ordered by customer.
        if (i == 0 || z.porBroj != kupac) {
            kupac = z.porBroj;
            rbr = 0;
        }
        ++rbr;
        const QPair<QString, QString> dok{z.porBroj, z.brojDok};
        if (duguje.value(dok) <= 0)
            continue;
        data::OpzStatRed r;
        r.porBroj = z.porBroj;
        r.vk = OznakaPoreznogBroja(z.porBroj);
        r.rbr = rbr;
        r.brojDok = z.brojDok;
        r.datDokum = z.datDokum;
        r.datDosp = z.datDosp;
        // A due date 10 days before nenaplaceniDo gives 10; a later due date gives a negative
        // count.
        r.brDana = z.datDosp.isValid() ? z.datDosp.daysTo(datumi.nenaplaceniDo) : 0;
        r.iznos = z.iznos;
        r.pdv = z.pdv;
        r.ukIznos = z.potrazuje;
        // The payment is looked up per document, so each charge of a multi-charge document is
        // reduced by the document's whole payment.
        const auto uplata = uplate.constFind(dok);
        if (uplata != uplate.constEnd())
            r.plIznos = *uplata;
        // The unpaid part is the charge minus the payment, both rounded to cents first.
        r.neplIznos = double(uCente(z.potrazuje) - uCente(r.plIznos.value_or(0))) / 100.0;
        if (uCente(r.neplIznos) == 0)
            continue;
        out.append(std::move(r));
    }
    return out;
}

void PopuniOPZStat(data::TDM& dm, const OpzDatumi& datumi)
{
    QSqlDatabase& db = dm.connection();
    // Kuna entries are shown in euro when the report's date is past the changeover.
    data::LedgerBounds naplate;
    // Payments are bounded by nenaplaceniDo only; the charge bounds copy these and then add the
    // issue and due limits.
    naplate.kind = QStringLiteral("N");
    naplate.documentTo = datumi.nenaplaceniDo;
    naplate.referenceDate = datumi.nenaplaceniDo;
    data::LedgerBounds zaduzenja = naplate;
    zaduzenja.kind = QStringLiteral("Z");
    zaduzenja.documentTo = datumi.izdaniDo;
    zaduzenja.dueTo = datumi.nenaplaceniDo;

    QVector<OpzZaduzenje> z;
    const QVector<data::LedgerEntry> stavke =
        data::ledgerEntries(db, zaduzenja, data::EntryOrder::CustomerByDue);
    z.reserve(stavke.size());
    for (const data::LedgerEntry& e : stavke)
        z.append(OpzZaduzenje{e.porBroj, e.brojDok, e.datDokum, e.datDosp, e.iznos, e.pdv, e.potrazuje});
    OpzUplate u;
    for (const data::DocumentSums& s : data::documentSums(db, naplate, data::DocumentDetail::SumsOnly))
        u.insert({s.porBroj, s.brojDok}, s.duguje);
    const QVector<data::OpzStatRed> redovi = izracunajOpzRedove(z, u, datumi);
    data::zamijeniOpzStat(db, redovi, std::pair{datumi.izdaniDo, datumi.nenaplaceniDo});
}

} // namespace tarvel::opz
