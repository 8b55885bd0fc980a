/*
 * Reads PROMETNA's turnover for the journal's print and export, rewrites the claims table
 * OTVORENE, and maps customer OIBs to names. forEachTurnoverRow builds its select list from
 * turnoverColumns and its WHERE from the filter, both through one column mapper, then streams the
 * rows through forEachRow. zamijeniOtvorene swaps OTVORENE's whole contents inside one
 * transaction.
 */
#include "data/journal.h"

#include "data/schema.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QSqlQuery>

namespace tarvel::data {

const QStringList& turnoverColumns()
{
    // Built once. A name's index in this list is its value's index in every turnover row.
    static const QStringList c{
        QStringLiteral("AUTOKEY"), QStringLiteral("POR_BROJ"),  QStringLiteral("NAZIV_KOM"),
        QStringLiteral("VK"),      QStringLiteral("DAT_KNJIZ"), QStringLiteral("DAT_DOKUM"),
        QStringLiteral("DAT_DVO"), QStringLiteral("DAT_DOSP"),  QStringLiteral("BROJ_DOK"),
        QStringLiteral("DUGUJE"),  QStringLiteral("POTRAZUJE"), QStringLiteral("IZNOS"),
        QStringLiteral("PDV"),     QStringLiteral("NALOG"),     QStringLiteral("KEYFISKAL"),
        QStringLiteral("OPIS")};
    return c;
}

void forEachTurnoverRow(QSqlDatabase& db, const Filter& filter,
                        const std::function<void(const QVector<QVariant>& row)>& onRow)
{
    const TableDef* prometna = tableDef(QStringLiteral("PROMETNA"));
    // Maps a name to the t-aliased, quoted column of PROMETNA's definition, and to an empty text
    // for a name the definition lacks. filterToSql uses the same mapper, so the filter's names
    // resolve the same way.
    auto column = [prometna](const QString& name) {
        const ColumnDef* c = prometna->column(name);
        return c ? QStringLiteral("t.") + quoteIdentifier(c->name) : QString();
    };
    QStringList select;
    for (const QString& name : turnoverColumns())
        select << (name == QLatin1String("NAZIV_KOM")
                       ? QStringLiteral(
                             "(SELECT k.NAZIV_KOM FROM KUPCI AS k WHERE k.POR_BROJ = t.POR_BROJ AND "
                             "t.POR_BROJ <> '' LIMIT 1)")
                       : column(name));
    const SqlCondition where = filterToSql(filter, column, {}, Dialect::of(db));
    QString sql =
        QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM PROMETNA AS t");
    if (!where.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY t.AUTOKEY");
    forEachRow(db, sql, where.binds, onRow);
}

void zamijeniOtvorene(QSqlDatabase& db, const QVector<OtvorenaStavka>& rows)
{
    // The commit below is reached only after the delete and every insert have succeeded.
    Transaction t(db);
    execSql(db, QStringLiteral("DELETE FROM OTVORENE"));
    execForEachRow(
        db,
        QStringLiteral("INSERT INTO OTVORENE (VK, POR_BROJ, RBR, BROJ_DOK, DAT_DOKUM, DAT_DOSP, "
                       "BRDANA, IZNOS, PDV, UKIZNOS, PLIZNOS, NEPLIZNOS) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
        rows.size(), [&](qsizetype i, QVariantList& v) {
            const OtvorenaStavka& r = rows[i];
            v = {r.vk,
                 r.porBroj,
                 double(r.rbr),
                 r.brojDok,
                 toStoreValue(r.datDokum),
                 toStoreValue(r.datDosp),
                 double(r.brDana),
                 r.iznos,
                 r.pdv,
                 r.ukIznos,
                 r.plIznos,
                 r.neplIznos};
        });
    t.commit();
}

QHash<QString, QString> naziviKupaca(QSqlDatabase& db)
{
    QHash<QString, QString> out;
    forEachRow(db, QStringLiteral("SELECT POR_BROJ, NAZIV_KOM FROM KUPCI WHERE COALESCE(POR_BROJ,'') <> ''"),
               {}, [&](const QVector<QVariant>& r) {
                   const QString oib = r[0].toString();
                   // The first name met for an OIB is kept. The query has no ORDER BY, so among
                   // duplicate OIBs the store's row order decides.
                   if (!out.contains(oib))
                       out.insert(oib, r[1].toString());
               });
    return out;
}

} // namespace tarvel::data
