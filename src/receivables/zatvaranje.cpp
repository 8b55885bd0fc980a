/*
 * Converts between amounts and cents, builds the payment text, turns document sums into closing
 * rows (stavkeZatvaranja) and keeps those rows' shares against one remaining amount (Zatvaranje).
 * The constructor sets the remaining amount to the total open balance. potvrdiIznos replaces it
 * with the payment, and oznaci, automatski and dajUdio move cents between it and the shares, while
 * ponisti restores the start. stavkeNaplate reads the marked shares into batch lines.
 */
#include "receivables/zatvaranje.h"

#include "core/format.h"
#include "receivables/prometna.h"

#include <algorithm>

namespace tarvel::receivables {

qint64 uCente(double amount)
{
    // Multiplying by 100 can land just off a whole number in floating point, so qRound64 turns it
    // into the exact cent.
    return qRound64(Zaokruzi(amount) * 100.0);
}

double izCenti(qint64 cents)
{
    return double(cents) / 100.0;
}

QString opisPlacanja(const QString& brojDok)
{
    return (QStringLiteral("Plaćanje računa ") + brojDok).left(OpisWidth);
}

QVector<ZatvaranjeStavka> stavkeZatvaranja(const QVector<data::DocumentSums>& documents)
{
    QVector<ZatvaranjeStavka> out;
    for (const data::DocumentSums& d : documents) {
        if (!d.openForClosing())
            continue;
        ZatvaranjeStavka s;
        s.datDokum = d.closingDate();
        s.brojDok = d.brojDok;
        s.datDosp = d.closingDueDate();
        s.dugovanje = d.saldoCents;
        out.append(s);
    }
    // An entry without a date sorts first, like an empty date in the store.
    std::stable_sort(out.begin(), out.end(), [](const ZatvaranjeStavka& a, const ZatvaranjeStavka& b) {
        return a.datDokum < b.datDokum;
    });
    return out;
}

Zatvaranje::Zatvaranje(QVector<ZatvaranjeStavka> stavke) : m_stavke(std::move(stavke))
{
    // Balances of either sign are summed; this total is also the remaining amount before any
    // payment is confirmed.
    for (const ZatvaranjeStavka& s : m_stavke)
        m_pocetno += s.dugovanje;
    m_preostalo = m_pocetno;
}

qint64 Zatvaranje::zatvoreno() const
{
    qint64 sum = 0;
    for (const ZatvaranjeStavka& s : m_stavke)
        sum += s.zatvaranje.value_or(0);
    return sum;
}

int Zatvaranje::potvrdiIznos(double iznos)
{
    m_preostalo = uCente(iznos);
    for (int i = 0; i < m_stavke.size(); ++i) {
        ZatvaranjeStavka& s = m_stavke[i];
        // Only an exact cent match on an unmarked row counts; the first such row in list order
        // takes the whole amount.
        if (!s.oznacena() && s.dugovanje == m_preostalo) {
            s.zatvaranje = m_preostalo;
            m_preostalo = 0;
            return i;
        }
    }
    return -1;
}

void Zatvaranje::dajUdio(ZatvaranjeStavka& s)
{
    // Example: balances 10000 and 5000 cents, 12000 paid; the first row takes 10000 leaving 2000,
    // the second takes only those 2000 and nothing is left. A negative balance falls to the else
    // branch and raises the remainder.
    if (s.dugovanje > m_preostalo) {
        s.zatvaranje = m_preostalo;
        m_preostalo = 0;
    } else {
        s.zatvaranje = s.dugovanje;
        m_preostalo -= s.dugovanje;
    }
}

Zatvaranje::Oznaka Zatvaranje::oznaci(int row)
{
    if (row < 0 || row >= m_stavke.size())
        return Oznaka::NemaIznosa;
    ZatvaranjeStavka& s = m_stavke[row];
    // Any held share, even 0, is cleared first, so Space toggles a row before the remaining amount
    // is checked.
    if (s.zatvaranje.has_value()) {
        m_preostalo += *s.zatvaranje;
        s.zatvaranje.reset();
        return Oznaka::Odznacena;
    }
    if (m_preostalo == 0)
        return Oznaka::NemaIznosa;
    dajUdio(s);
    return Oznaka::Oznacena;
}

void Zatvaranje::automatski()
{
    for (ZatvaranjeStavka& s : m_stavke) {
        // Stops once nothing positive is left; later rows stay unmarked.
        if (m_preostalo <= 0)
            break;
        if (!s.oznacena())
            dajUdio(s);
    }
}

void Zatvaranje::ponisti()
{
    for (ZatvaranjeStavka& s : m_stavke)
        s.zatvaranje.reset();
    m_preostalo = m_pocetno;
}

QVector<QVariantMap> Zatvaranje::stavkeNaplate(const QString& oib, const QDate& datum, const QString& nalog,
                                               const QString& nacin) const
{
    QVector<QVariantMap> out;
    for (const ZatvaranjeStavka& s : m_stavke) {
        if (!s.oznacena())
            continue;
        QVariantMap line;
        line.insert(QStringLiteral("POR_BROJ"), oib);
        line.insert(QStringLiteral("VK"), VkNaplata);
        // An invalid payment date is stored as null rather than as an invalid QDate.
        line.insert(QStringLiteral("DAT_DOKUM"), datum.isValid() ? QVariant(datum) : QVariant());
        line.insert(QStringLiteral("BROJ_DOK"), s.brojDok);
        line.insert(QStringLiteral("NALOG"), nalog.left(BatchNalogWidth));
        line.insert(QStringLiteral("DAT_DVO"), QVariant());
        line.insert(QStringLiteral("OPIS"), opisPlacanja(s.brojDok));
        // Only marked rows reach this line, so the optional holds a value.
        line.insert(QStringLiteral("DUGUJE"), izCenti(*s.zatvaranje));
        line.insert(QStringLiteral("IZNOS"), 0.0);
        line.insert(QStringLiteral("NAC_NAPL"), nacin.isEmpty() ? NacinNaplateT : nacin);
        out.append(line);
    }
    return out;
}

} // namespace tarvel::receivables
