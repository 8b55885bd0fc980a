/*
 * Builds the column maps for ledger and batch rows and wraps the ledger calls that use them. A
 * reversal copies a stored entry with every amount negated, today as the posting date and a
 * "Storno - " description; a batch line is built from typed input in a way that depends on the
 * mode. It also reads a customer's card sums, chooses a batch mode from the first line's VK and
 * passes posting on to data::postBatchLines.
 */
#include "receivables/prometna.h"

#include "core/format.h"
#include "data/tdm.h"

namespace tarvel::receivables {

QString stornoOpis(const QString& opis)
{
    // The prefix is added first and the result is then cut to OpisWidth, so a long description
    // loses its tail and keeps the prefix.
    return (QStringLiteral("Storno - ") + opis).left(OpisWidth);
}

QVariantMap stornoColumns(const data::LedgerEntry& e, const QDate& today)
{
    // An invalid date is stored as NULL instead of an invalid QDate.
    auto date = [](const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); };
    QVariantMap c;
    c.insert(QStringLiteral("POR_BROJ"), e.porBroj);
    c.insert(QStringLiteral("VK"), e.vk);
    c.insert(QStringLiteral("DAT_DOKUM"), date(e.datDokum));
    c.insert(QStringLiteral("DAT_DOSP"), date(e.datDosp));
    c.insert(QStringLiteral("DAT_DVO"), date(e.datDvo));
    // The posting date is the day of the reversal, while the document, due and DVO dates stay
    // those of the original.
    c.insert(QStringLiteral("DAT_KNJIZ"), today);
    c.insert(QStringLiteral("DUGUJE"), -e.duguje);
    c.insert(QStringLiteral("POTRAZUJE"), -e.potrazuje);
    c.insert(QStringLiteral("PDV"), -e.pdv);
    c.insert(QStringLiteral("IZNOS"), -e.iznos);
    c.insert(QStringLiteral("BROJ_DOK"), e.brojDok);
    c.insert(QStringLiteral("OPIS"), stornoOpis(e.opis));
    // NAC_NAPL is set only when the original has one, so other reversals leave it to the table.
    if (!e.nacNapl.isEmpty())
        c.insert(QStringLiteral("NAC_NAPL"), e.nacNapl);
    return c;
}

qint64 stornirajStavku(QSqlDatabase& db, qint64 autokey, const QDate& today)
{
    data::Transaction unit(db);
    const auto entry = data::ledgerEntry(db, autokey);
    // A missing entry returns -1 before commit, so nothing is appended.
    if (!entry)
        return -1;
    const qint64 key = data::appendLedgerEntry(db, stornoColumns(*entry, today));
    unit.commit();
    return key;
}

bool obrisiStavku(QSqlDatabase& db, qint64 autokey)
{
    return data::deleteLedgerEntry(db, autokey);
}

qint64 stornirajZaduzenjeRacuna(QSqlDatabase& db, qint64 invoiceKey, const QDate& today)
{
    const auto charge = data::invoiceCharge(db, invoiceKey);
    if (!charge)
        return -1;
    data::LedgerBounds b;
    b.customer = charge->porBroj;
    b.document = charge->brojDok;
    b.kind = VkZaduzenje;
    // Stored amounts: a reversal negates what is stored, whatever the currency of the day.
    b.referenceDate = data::euroChangeover().addDays(-1);
    const data::LedgerTotals charged = data::ledgerTotals(db, b);
    // The charge total is compared in whole cents, and a charge that was already reversed sums to
    // 0. For example, 100.00 plus -100.00 gives 0, so a second reversal returns -1.
    if (qRound64(Zaokruzi(charged.potrazuje) * 100.0) == 0)
        return -1;
    return data::appendLedgerEntry(db, stornoColumns(*charge, today));
}

QVector<data::DocumentSums> KarticaSalda::otvoreni() const
{
    QVector<data::DocumentSums> out;
    for (const auto& d : dokumenti)
        if (d.openOnCard())
            out.append(d);
    return out;
}

KarticaSalda saldaKupca(QSqlDatabase& db, const QString& oib, const QDate& referenceDate)
{
    data::LedgerBounds b;
    b.customer = oib;
    b.referenceDate = referenceDate;
    KarticaSalda k;
    k.dokumenti = data::documentSums(db, b);
    k.kupac = data::totalsOf(k.dokumenti);
    return k;
}

QVariantMap stavkaColumns(BatchMode mode, const StavkaUnos& u)
{
    QVariantMap c;
    c.insert(QStringLiteral("POR_BROJ"), u.oib.trimmed());
    c.insert(QStringLiteral("DAT_DOKUM"), u.datDokum.isValid() ? QVariant(u.datDokum) : QVariant());
    if (mode == BatchMode::Naplata) {
        // A payment stores its amount in DUGUJE, with no due date and a base of 0; its method is
        // trimmed and uppercased, and an empty method becomes NacinNaplateT.
        c.insert(QStringLiteral("DUGUJE"), u.iznos);
        c.insert(QStringLiteral("DAT_DOSP"), QVariant());
        c.insert(QStringLiteral("IZNOS"), 0.0);
        const QString nacin = u.nacin.trimmed().toUpper();
        c.insert(QStringLiteral("NAC_NAPL"), nacin.isEmpty() ? NacinNaplateT : nacin);
    } else {
        c.insert(QStringLiteral("DAT_DOSP"), u.datDosp.isValid() ? QVariant(u.datDosp) : QVariant());
        c.insert(QStringLiteral("POTRAZUJE"), u.iznos);
        c.insert(QStringLiteral("PDV"), u.pdv);
        // The base is the amount less VAT, rounded; for example, 125.00 - 25.00 gives IZNOS
        // 100.00.
        c.insert(QStringLiteral("IZNOS"), Zaokruzi(u.iznos - u.pdv));
        c.insert(QStringLiteral("NAC_NAPL"), QString());
    }
    c.insert(QStringLiteral("BROJ_DOK"), u.brojDok);
    c.insert(QStringLiteral("NALOG"), u.nalog);
    c.insert(QStringLiteral("VK"), mode == BatchMode::Naplata ? VkNaplata : VkZaduzenje);
    c.insert(QStringLiteral("OPIS"), u.opis);
    return c;
}

BatchMode correctionMode(const data::LedgerEntry& e)
{
    // Any nonzero DUGUJE marks a payment, and every other entry counts as a charge.
    return e.duguje != 0.0 ? BatchMode::Naplata : BatchMode::Zaduzenje;
}

StavkaUnos unosFromEntry(const data::LedgerEntry& e)
{
    StavkaUnos u;
    u.oib = e.porBroj;
    u.datDokum = e.datDokum;
    u.datDosp = e.datDosp;
    u.brojDok = e.brojDok;
    u.nalog = e.nalog;
    u.opis = e.opis;
    u.iznos = correctionMode(e) == BatchMode::Naplata ? e.duguje : e.potrazuje;
    u.pdv = e.pdv;
    if (!e.nacNapl.trimmed().isEmpty())
        u.nacin = e.nacNapl.trimmed();
    return u;
}

BatchMode batchModeFor(BatchMode chosen, const QString& firstLineVk, bool* switched)
{
    BatchMode mode = chosen;
    // A VK that matches neither kind, including an empty one, keeps the chosen mode.
    if (firstLineVk == VkZaduzenje)
        mode = BatchMode::Zaduzenje;
    else if (firstLineVk == VkNaplata)
        mode = BatchMode::Naplata;
    if (switched)
        *switched = mode != chosen;
    return mode;
}

int knjiziStavke(QSqlDatabase& db, const QVector<qint64>& privrKeys, const QDate& today)
{
    return data::postBatchLines(db, privrKeys, today);
}

} // namespace tarvel::receivables
