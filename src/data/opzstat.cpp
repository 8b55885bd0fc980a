/*
 * Reads and writes the OPZSTAT table and the two reporting dates kept in OPCI. Dates are stored as
 * ISO text or NULL, and read back from that text. procitajOpzStat adds each customer's name from
 * KUPCI. zamijeniOpzStat replaces the whole table, and optionally the dates, inside one
 * Transaction that commits only at its end.
 */
#include "data/opzstat.h"

#include "data/store.h"
#include "data/tdm.h"

namespace tarvel::data {

namespace {

// Only the first ten characters are parsed, so a value with a time after its date reads as that
// date. NULL, or text that is not an ISO date, gives an invalid QDate.
QDate isoDate(const QVariant& v)
{
    return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// An invalid date is stored as NULL, which isoDate reads back as invalid.
QVariant storeDate(const QDate& d)
{
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
}

} // namespace

QVector<OpzStatRed> procitajOpzStat(QSqlDatabase& db)
{
    // LIMIT 1 picks one name when KUPCI holds the tax number twice. With no match the subquery is
    // NULL and nazivKupca is empty. AUTOKEY keeps one customer's rows in insertion order.
    const auto rows = readRows(
        db, QStringLiteral("SELECT o.POR_BROJ, o.VK, o.RBR, o.BROJ_DOK, o.DAT_DOKUM, o.DAT_DOSP, o.BRDANA, "
                           "o.IZNOS, o.PDV, o.UKIZNOS, o.PLIZNOS, o.NEPLIZNOS, "
                           "(SELECT k.NAZIV_KOM FROM KUPCI k WHERE k.POR_BROJ = o.POR_BROJ LIMIT 1) "
                           "FROM OPZSTAT o ORDER BY o.POR_BROJ, o.AUTOKEY"));
    QVector<OpzStatRed> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        OpzStatRed o;
        o.porBroj = r[0].toString();
        o.vk = r[1].toString();
        o.rbr = r[2].toDouble();
        o.brojDok = r[3].toString();
        o.datDokum = isoDate(r[4]);
        o.datDosp = isoDate(r[5]);
        o.brDana = r[6].toDouble();
        o.iznos = r[7].toDouble();
        o.pdv = r[8].toDouble();
        o.ukIznos = r[9].toDouble();
        // NULL stays an empty optional, which zamijeniOpzStat writes back as NULL rather than 0.
        if (!r[10].isNull())
            o.plIznos = r[10].toDouble();
        o.neplIznos = r[11].toDouble();
        o.nazivKupca = r[12].toString();
        out.append(std::move(o));
    }
    return out;
}

void zamijeniOpzStat(QSqlDatabase& db, const QVector<OpzStatRed>& rows,
                     std::optional<std::pair<QDate, QDate>> datumi)
{
    // DELETE, every INSERT and the dates all wait for unit.commit(). A raiseStoreError throw
    // leaves before that commit.
    Transaction unit(db);
    execSql(db, QStringLiteral("DELETE FROM OPZSTAT")).finish();
    QSqlQuery q =
        prepareSql(db, QStringLiteral("INSERT INTO OPZSTAT (POR_BROJ, VK, RBR, BROJ_DOK, DAT_DOKUM, "
                                      "DAT_DOSP, BRDANA, IZNOS, PDV, UKIZNOS, PLIZNOS, NEPLIZNOS) "
                                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const OpzStatRed& r : rows) {
        const QVariantList values{r.porBroj,
                                  r.vk,
                                  r.rbr,
                                  r.brojDok,
                                  storeDate(r.datDokum),
                                  storeDate(r.datDosp),
                                  r.brDana,
                                  r.iznos,
                                  r.pdv,
                                  r.ukIznos,
                                  r.plIznos ? QVariant(*r.plIznos) : QVariant(),
                                  r.neplIznos};
        // Binds by position, so the order of values must match the INSERT column list.
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            raiseStoreError(q.lastError(), QStringLiteral("OPZSTAT"));
    }
    q.finish();
    if (datumi)
        zapisiOpzDatume(db, datumi->first, datumi->second);
    unit.commit();
}

void obrisiOpzStat(QSqlDatabase& db)
{
    execSql(db, QStringLiteral("DELETE FROM OPZSTAT")).finish();
}

std::pair<QDate, QDate> procitajOpzDatume(QSqlDatabase& db)
{
    const auto rows = readRows(db, QStringLiteral("SELECT OPZ_FAKT, OPZ_DOSP FROM OPCI LIMIT 1"));
    if (rows.isEmpty())
        return {};
    return {isoDate(rows[0][0]), isoDate(rows[0][1])};
}

void zapisiOpzDatume(QSqlDatabase& db, const QDate& izdaniDo, const QDate& nenaplaceniDo)
{
    // Without WHERE this sets every OPCI row, and an empty OPCI gets nothing written.
    execSql(db, QStringLiteral("UPDATE OPCI SET OPZ_FAKT = ?, OPZ_DOSP = ?"),
            {storeDate(izdaniDo), storeDate(nenaplaceniDo)})
        .finish();
}

} // namespace tarvel::data
