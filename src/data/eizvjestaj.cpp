/*
 * Reads the ledger's payments on e-invoices and keeps EIZVJ, the register of those already
 * reported. naplateERacuna ties each PROMETNA payment to the FISKAL invoice its document's charge
 * names, and to its register row if there is one. otvorenePrijave pairs each open register row
 * with its payment as the ledger holds it now; upisiPrijave adds rows and oznaciIspravljeno closes
 * one. Absent values read as an invalid date, an empty text or the key -1.
 */
#include "data/eizvjestaj.h"

#include "core/format.h"
#include "data/store.h"

namespace tarvel::data {

namespace {

// Takes the first ten characters as an ISO date, so a stored date with a time after it still gives
// its day.
QDate dateOf(const QVariant& v)
{
    return v.isValid() ? QDate::fromString(v.toString().left(10), Qt::ISODate) : QDate();
}

QString text(const QVariant& v)
{
    return v.isValid() ? v.toString() : QString();
}

qint64 key(const QVariant& v)
{
    return v.isValid() ? qint64(v.toDouble()) : -1;
}

QVariant dateValue(const QDate& d)
{
    // An invalid date is bound as NULL, not as an empty text.
    return d.isValid() ? QVariant(fmt::isoDate(d)) : QVariant();
}

} // namespace

// The sub-select takes the earliest charge (VK 'Z', lowest AUTOKEY) of the payment's customer and
// document that carries a KEYFISKAL. The inner JOIN drops payments without such a charge, and the
// ERACUN test drops invoices whose ERACUN is blank. The LEFT JOIN leaves r.AUTOKEY NULL, so
// prijava stays -1, while the payment is unreported.
QVector<NaplataERacuna> naplateERacuna(QSqlDatabase& db, const QDate& od, const QDate& do_)
{
    // The document's first charge that an invoice wrote names the invoice.
    const QString sql = QStringLiteral(
        "SELECT p.AUTOKEY, p.POR_BROJ, p.BROJ_DOK, p.DAT_DOKUM, p.DAT_KNJIZ, p.DUGUJE, p.NAC_NAPL,"
        " f.AUTOKEY, f.BR_RAC, f.DATUM, f.DAT_VR, f.OIB_KUP, r.AUTOKEY"
        " FROM PROMETNA p"
        " JOIN FISKAL f ON f.AUTOKEY = (SELECT z.KEYFISKAL FROM PROMETNA z WHERE z.POR_BROJ = p.POR_BROJ"
        "   AND z.BROJ_DOK = p.BROJ_DOK AND z.VK = 'Z' AND z.KEYFISKAL IS NOT NULL ORDER BY z.AUTOKEY LIMIT "
        "1)"
        " LEFT JOIN EIZVJ r ON r.KEYPROM = p.AUTOKEY"
        " WHERE p.VK = 'N' AND p.DAT_DOKUM >= ? AND p.DAT_DOKUM <= ? AND TRIM(COALESCE(f.ERACUN, '')) <> ''"
        " ORDER BY p.DAT_DOKUM, p.AUTOKEY");
    QVector<NaplataERacuna> out;
    forEachRow(db, sql, {fmt::isoDate(od), fmt::isoDate(do_)}, [&](const QVector<QVariant>& r) {
        NaplataERacuna n;
        n.kljuc = key(r[0]);
        n.porBroj = text(r[1]);
        n.brojDok = text(r[2]);
        n.datDokum = dateOf(r[3]);
        n.datKnjiz = dateOf(r[4]);
        n.duguje = r[5].isValid() ? r[5].toDouble() : 0.0;
        n.nacNapl = text(r[6]);
        n.racun = key(r[7]);
        n.brRac = text(r[8]);
        n.datum = dateOf(r[9]);
        // Without DATUM the date comes from the first ten characters of DAT_VR, read as
        // dd.MM.yyyy; text in another form leaves datum invalid.
        if (!n.datum.isValid())
            n.datum = QDate::fromString(text(r[10]).left(10), QStringLiteral("dd.MM.yyyy"));
        n.oibKup = text(r[11]).trimmed();
        n.prijava = key(r[12]);
        out.append(n);
    });
    return out;
}

QVector<PrijavaSaStanjem> otvorenePrijave(QSqlDatabase& db)
{
    // The LEFT JOIN keeps register rows whose payment was deleted: p's columns are then NULL, so
    // postoji is false and the rest of sada stays empty or 0.
    const QString sql = QStringLiteral(
        "SELECT r.AUTOKEY, r.KEYPROM, r.POR_BROJ, r.BROJ_DOK, r.DATOTEKA, r.MJESEC, r.DATSAT, r.BROJ_RAC,"
        " r.DAT_IZD, r.OIB_IZD, r.OIB_KUP, r.DAT_NAPL, r.IZNOS, r.NACIN,"
        " p.AUTOKEY, p.VK, p.POR_BROJ, p.BROJ_DOK, p.DAT_DOKUM, p.DUGUJE, p.NAC_NAPL"
        " FROM EIZVJ r LEFT JOIN PROMETNA p ON p.AUTOKEY = r.KEYPROM"
        " WHERE r.ISPRAVLJENO IS NULL ORDER BY r.AUTOKEY");
    QVector<PrijavaSaStanjem> out;
    forEachRow(db, sql, {}, [&](const QVector<QVariant>& r) {
        PrijavaSaStanjem s;
        PrijavljenaNaplata& p = s.prijava;
        p.autokey = key(r[0]);
        p.keyProm = key(r[1]);
        p.porBroj = text(r[2]);
        p.brojDok = text(r[3]);
        p.datoteka = text(r[4]);
        p.mjesec = text(r[5]);
        p.datSat = text(r[6]);
        p.brojRacuna = text(r[7]);
        p.datIzd = dateOf(r[8]);
        p.oibIzd = text(r[9]);
        p.oibKup = text(r[10]);
        p.datNapl = dateOf(r[11]);
        p.iznos = r[12].isValid() ? r[12].toDouble() : 0.0;
        p.nacin = text(r[13]);
        s.sada.postoji = r[14].isValid();
        s.sada.vk = text(r[15]);
        s.sada.porBroj = text(r[16]);
        s.sada.brojDok = text(r[17]);
        s.sada.datDokum = dateOf(r[18]);
        s.sada.duguje = r[19].isValid() ? r[19].toDouble() : 0.0;
        s.sada.nacNapl = text(r[20]);
        out.append(s);
    });
    return out;
}

void upisiPrijave(QSqlDatabase& db, const QVector<PrijavljenaNaplata>& rows)
{
    // Prepared once and rebound for each row. The values below must follow this INSERT's column
    // order, and ISPRAVLJENO is left NULL, so every new row is open.
    QSqlQuery ins(db);
    if (!ins.prepare(QStringLiteral(
            "INSERT INTO EIZVJ (KEYPROM, POR_BROJ, BROJ_DOK, DATOTEKA, MJESEC, DATSAT, BROJ_RAC, DAT_IZD,"
            " OIB_IZD, OIB_KUP, DAT_NAPL, IZNOS, NACIN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        raiseStoreError(ins.lastError());
    for (const PrijavljenaNaplata& p : rows) {
        const QVariantList values{
            p.keyProm,           p.porBroj, p.brojDok, p.datoteka,           p.mjesec, p.datSat, p.brojRacuna,
            dateValue(p.datIzd), p.oibIzd,  p.oibKup,  dateValue(p.datNapl), p.iznos,  p.nacin};
        for (int i = 0; i < values.size(); ++i)
            ins.bindValue(i, values[i]);
        // A failing row raises; rows written before it are undone only if the caller's unit rolls
        // back.
        if (!ins.exec())
            raiseStoreError(ins.lastError(), QStringLiteral("EIZVJ"));
    }
    ins.finish();
}

bool oznaciIspravljeno(QSqlDatabase& db, qint64 autokey, const QDate& dan)
{
    QSqlQuery q = execSql(db, QStringLiteral("UPDATE EIZVJ SET ISPRAVLJENO = ? WHERE AUTOKEY = ?"),
                          {fmt::isoDate(dan), autokey});
    // True only when exactly one row changed, so an unknown key gives false.
    return q.numRowsAffected() == 1;
}

QStringList prijavljeneDatoteke(QSqlDatabase& db)
{
    // In no set order; a NULL DATOTEKA reads as an empty text.
    QStringList out;
    forEachRow(db, QStringLiteral("SELECT DISTINCT DATOTEKA FROM EIZVJ"), {},
               [&](const QVector<QVariant>& r) { out << text(r[0]); });
    return out;
}

} // namespace tarvel::data
