// The benchmark database, generated at any size, and the sqlite3 command line beside the program.
#include "benchdb.h"

#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace tarvel;
using namespace tarvel::data;

namespace tarvel::bench {

namespace {

QSqlQuery prepare(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        raiseStoreError(q.lastError());
    return q;
}

void exec(QSqlQuery& q, const QVariantList& values)
{
    for (int c = 0; c < values.size(); ++c)
        q.bindValue(c, values[c]);
    if (!q.exec())
        raiseStoreError(q.lastError());
}

} // namespace

Sizes sizesFromArgs(int argc, char** argv, const Sizes& defaults)
{
    Sizes s = defaults;
    if (argc > 2) {
        s.invoices = std::max(1, std::atoi(argv[2]));
        s.customers = std::clamp(s.invoices / 50, 1000, 20000);
    }
    if (argc > 3)
        s.entries = std::max(0, std::atoi(argv[3]));
    return s;
}

QString benchOib(int i)
{
    return QStringLiteral("%1").arg(10000000000LL + qint64(i) * 7, 11, 10, QLatin1Char('0'));
}

QString benchCustomerName(int i)
{
    static const char* const words[] = {
        "Agro",         "Autoservis", "Bakra",     "Brodogradnja", "Cvjećarna",     "Čakovec",   "Čistoća",
        "Ćevabdžinica", "Drvo",       "Dubrovnik", "Džemper",      "Đakovo",        "Elektro",   "Frizerski",
        "Građevina",    "Hotel",      "Ivanić",    "Jadran",       "Kamen",         "Kupac",     "Ljekarna",
        "Mesnica",      "Njuškalo",   "Obrt",      "Pekara",       "Ribarnica",     "Stolarija", "Šumarija",
        "Tiskara",      "Ugostitelj", "Vinarija",  "Zagreb",       "Žitoproizvod",  "Optika",    "Papirnica",
        "Računala",     "Servis",     "Trgovina",  "Udruga",       "Vodoinstalater"};
    constexpr int count = int(sizeof(words) / sizeof(words[0]));
    static const char* const forms[] = {"d.o.o.", "j.d.o.o.", "obrt", "d.d."};
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromUtf8(words[i % count]))
        .arg(i)
        .arg(QString::fromLatin1(forms[(i / count) % 4]));
}

bool hasBenchSizes(QSqlDatabase& db, const Sizes& s)
{
    return scalar(db, QStringLiteral("SELECT count(*) FROM FISKAL")).toInt() == s.invoices &&
           scalar(db, QStringLiteral("SELECT count(*) FROM PROMETNA")).toInt() == s.entries &&
           scalar(db, QStringLiteral("SELECT count(*) FROM KUPCI")).toInt() == s.customers;
}

void generateBenchDatabase(QSqlDatabase& db, const Sizes& s)
{
    QElapsedTimer timer;
    timer.start();
    QRandomGenerator rnd(20240601);
    Transaction t(db);
    for (const char* table : {"FISKAL", "PROMETNA", "KUPCI", "OPCI"})
        execSql(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))).finish();
    execSql(db,
            QStringLiteral("INSERT INTO OPCI (NAZIV, OIB, OIB_OP, SKLAD, NAPLUR, POSL_GOD, BR_RAC, U_PDV, "
                           "ISPIS) VALUES ('Tvrtka d.o.o.', '11111111119', '12345678903', 'PP1', '1', "
                           "'2026', ?, 'Da', 'A4')"),
            {double(s.invoices + 1)})
        .finish();
    QSqlQuery k = prepare(db, QStringLiteral("INSERT INTO KUPCI (NAZIV_KOM, ULICA_KOM, PTT_KOM, POR_BROJ, "
                                             "DANI, ZIRO, FNAZIV) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < s.customers; ++i)
        exec(k,
             {benchCustomerName(i), QStringLiteral("Ulica %1").arg(i % 400), QStringLiteral("40000 Čakovec"),
              benchOib(i), 15 + i % 4 * 15, QStringLiteral("HR12100000010%1").arg(i, 8, 10, QLatin1Char('0')),
              QStringLiteral("kupac%1@primjer.hr").arg(i)});
    QSqlQuery f =
        prepare(db, QStringLiteral(
                        "INSERT INTO FISKAL (OIB, NAZIV, U_PDV, DATSAT, DAT_VR, SLIJED, BR_RAC, BR_OZN, "
                        "OPIS, OSNOVICA, ST_PDV, PDV, IZNOS, OPIS2, OSNOVICA2, ST_PDV2, PDV2, IZNOS2, "
                        "UKOSNOV, UKPDV, UKIZNOS, UKOSNOV1, UKPDV1, STPDV1, NAC_PLAC, OIB_OPER, ZAST_KOD, "
                        "JIR, UUID, SKLAD, POSL_GOD, CIS_PORUKA, DATUM, OIB_KUP, kolicina, JMJ, cijena, "
                        "VALUTA, OBAVLJEN) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                        "?,?,?,?,?,?,?,?,?,?,?)"));
    QSqlQuery p = prepare(db, QStringLiteral("INSERT INTO PROMETNA (POR_BROJ, VK, DAT_KNJIZ, DAT_DOKUM, "
                                             "DAT_DOSP, BROJ_DOK, DUGUJE, POTRAZUJE, IZNOS, PDV, KEYFISKAL, "
                                             "OPIS) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QDate start(2019, 1, 1);
    for (int i = 1; i <= s.invoices; ++i) {
        const QDate d = start.addDays(i / 60);
        const QString iso = d.toString(Qt::ISODate);
        const QString when = d.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("T10:15:00");
        const double base = 10 + rnd.bounded(100000) / 100.0;
        const double vat = base * 0.25;
        const int c = int(rnd.bounded(s.customers));
        const QString number = QStringLiteral("%1/PP1/1 %2").arg(i).arg(d.year());
        const bool fiscal = i % 50 != 0;
        const bool transfer = i % 3 == 0;
        exec(f, {QStringLiteral("11111111119"),
                 benchCustomerName(c).left(50),
                 QStringLiteral("Da"),
                 fiscal ? QVariant(when) : QVariant(),
                 when,
                 QStringLiteral("P"),
                 number,
                 QStringLiteral("PP1"),
                 QStringLiteral("Usluga održavanja"),
                 base,
                 25.0,
                 vat,
                 base + vat,
                 QStringLiteral("Materijal"),
                 1.0,
                 25.0,
                 0.25,
                 1.25,
                 base + 1,
                 vat + 0.25,
                 base + vat + 1.25,
                 base + 1,
                 vat + 0.25,
                 25.0,
                 transfer ? QStringLiteral("T - Transakcijski račun")
                          : QStringLiteral("G - Novčanice i kovanice"),
                 QStringLiteral("12345678903"),
                 QStringLiteral("0123456789abcdef0123456789abcdef"),
                 fiscal ? QStringLiteral("6a3c51e2-3f06-4e4c-9b7e-%1").arg(i, 12, 10, QLatin1Char('0'))
                        : QString(),
                 QStringLiteral("0f2e6b1c-4d5a-4b3c-8e7f-a1b2c3d4e5f6"),
                 QStringLiteral("PP1"),
                 QString::number(d.year()),
                 fiscal ? QStringLiteral("Račun fiskaliziran") : QString(),
                 iso,
                 benchOib(c),
                 1.0,
                 QStringLiteral("kom"),
                 base,
                 d.addDays(15).toString(Qt::ISODate),
                 iso});
        const int perInvoice = s.entries / s.invoices + (i <= s.entries % s.invoices ? 1 : 0);
        for (int e = 0; e < perInvoice; ++e) {
            const bool charge = e == 0;
            exec(p, {benchOib(c), charge ? QStringLiteral("Z") : QStringLiteral("N"), iso, iso,
                     d.addDays(15).toString(Qt::ISODate), number, charge ? 0.0 : (base + vat) / 4,
                     charge ? base + vat + 1.25 : 0.0, base, vat, charge ? QVariant(i) : QVariant(),
                     charge ? QStringLiteral("Račun") : QStringLiteral("Uplata")});
        }
    }
    t.commit();
    std::printf("generated %d invoices, %d customers, %d ledger entries in %.1f s\n", s.invoices, s.customers,
                s.entries, timer.elapsed() / 1000.0);
}

bool ensureBenchDatabase(const QString& folder, const Sizes& sizes)
{
    Paths::setProgramFolder(folder);
    TDM::setExecutableFileTime(1);
    TDM tdm;
    tdm.create();
    if (hasBenchSizes(tdm.connection(), sizes))
        return false;
    generateBenchDatabase(tdm.connection(), sizes);
    return true;
}

double sqliteCliMs(const QString& file, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
    if (!p.waitForStarted())
        return -1;
    p.write(QStringLiteral(".timer on\n.output /dev/null\n%1;\n").arg(sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)")).match(out);
    if (!m.hasMatch()) {
        std::printf("    sqlite3: %s\n", qPrintable(QString::fromUtf8(p.readAllStandardError()).trimmed()));
        return -1;
    }
    return m.captured(1).toDouble() * 1000;
}

QString withLiterals(QString sql, const QVariantList& binds)
{
    qsizetype at = 0;
    for (const QVariant& b : binds) {
        at = sql.indexOf(QLatin1Char('?'), at);
        if (at < 0)
            break;
        QString literal = b.toString();
        if (b.typeId() == QMetaType::QString) {
            literal.replace(QLatin1Char('\''), QStringLiteral("''"));
            literal = QLatin1Char('\'') + literal + QLatin1Char('\'');
        }
        sql.replace(at, 1, literal);
        at += literal.size();
    }
    return sql;
}

} // namespace tarvel::bench
