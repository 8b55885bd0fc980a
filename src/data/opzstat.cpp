#include "data/opzstat.h"

#include "data/opci.h"
#include "data/store.h"
#include "data/tdm.h"

#include <cstdio>

namespace tarvel::data {

namespace {

QDate isoDate(const QVariant& v)
{
    return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// "yyyy-MM-dd" without the general date formatter, which a report of 100,000 rows would notice.
QVariant storeDate(const QDate& d)
{
    if (!d.isValid())
        return {};
    if (d.year() < 1000 || d.year() > 9999)
        return d.toString(Qt::ISODate);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return QString::fromLatin1(text, 10);
}

} // namespace

QVector<OpzStatRed> procitajOpzStat(QSqlDatabase& db)
{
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
    Transaction unit(db);
    execSql(db, QStringLiteral("DELETE FROM OPZSTAT")).finish();
    execForEachRow(
        db,
        QStringLiteral("INSERT INTO OPZSTAT (POR_BROJ, VK, RBR, BROJ_DOK, DAT_DOKUM, DAT_DOSP, BRDANA, "
                       "IZNOS, PDV, UKIZNOS, PLIZNOS, NEPLIZNOS) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
        rows.size(), [&](qsizetype i, QVariantList& v) {
            const OpzStatRed& r = rows[i];
            v << r.porBroj << r.vk << r.rbr << r.brojDok << storeDate(r.datDokum) << storeDate(r.datDosp)
              << r.brDana << r.iznos << r.pdv << r.ukIznos << (r.plIznos ? QVariant(*r.plIznos) : QVariant())
              << r.neplIznos;
        });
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
    const OpciPodaci opci = procitajOpci(db);
    return {opci.opzFakt, opci.opzDosp};
}

void zapisiOpzDatume(QSqlDatabase& db, const QDate& izdaniDo, const QDate& nenaplaceniDo)
{
    OpciPodaci opci;
    opci.opzFakt = izdaniDo;
    opci.opzDosp = nenaplaceniDo;
    zapamtiOpci(db, opci, DioOpcih::OpzDatumi);
}

} // namespace tarvel::data
