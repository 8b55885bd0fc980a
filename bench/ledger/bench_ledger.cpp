// The customer ledger on the 500,000-entry benchmark database: the customer card of a customer with
// 2,000 entries, posting a batch of 1,000 payment lines, and the automatic distribution of a payment
// over 1,000 open documents. Prints each figure beside its target and exits with 1 when one is missed.
#include "benchdb.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/ledger.h"
#include "data/store.h"
#include "data/tdm.h"
#include "receivables/karticakupcaforma.h"
#include "receivables/prometna.h"
#include "receivables/zatvaranje.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>

using namespace tarvel;
using namespace tarvel::data;
using namespace tarvel::receivables;

namespace {

const QString CardCustomer = QStringLiteral("99999999001");  // 2,000 entries
const QString OpenCustomer = QStringLiteral("99999999002");  // 1,000 open documents
const QString BatchCustomer = QStringLiteral("99999999003"); // the posted batches

// The two customers of this benchmark, added once to the generated database.
void addCustomers(QSqlDatabase& db)
{
    // Returns early when the card customer already has ledger entries, so a reused database gets
    // the customers and entries only once.
    if (scalar(db, QStringLiteral("SELECT count(*) FROM PROMETNA WHERE POR_BROJ = ?"), {CardCustomer})
            .toInt() > 0)
        return;
    // All inserts and entries go into one unit, committed at the end. An exception leaves nothing
    // half-added.
    Transaction unit(db);
    for (const QString& oib : {CardCustomer, OpenCustomer, BatchCustomer})
        execSql(db, QStringLiteral("INSERT INTO KUPCI (POR_BROJ, NAZIV_KOM) VALUES (?, ?)"),
                {oib, QStringLiteral("Kupac za mjerenje ") + oib})
            .finish();
    const QDate start(2024, 1, 1);
    // Covers 1,000 consecutive days from 2024-01-01. Each day gives the card customer one charge
    // (Z) and one payment (N), which makes 2,000 entries, and gives the open customer one charge.
    for (int i = 0; i < 1000; ++i) {
        const QDate d = start.addDays(i);
        // Cycles through 100 to 196. The split is four fifths for IZNOS and one fifth for PDV, so
        // 150 becomes 120 + 30.
        const double amount = 100 + i % 97;
        appendLedgerEntry(db, {{"POR_BROJ", CardCustomer},
                               {"VK", "Z"},
                               {"DAT_DOKUM", d},
                               {"DAT_KNJIZ", d},
                               {"DAT_DOSP", d.addDays(15)},
                               {"BROJ_DOK", QStringLiteral("K%1/1/1").arg(i)},
                               {"POTRAZUJE", amount},
                               {"DUGUJE", 0.0},
                               {"PDV", amount / 5},
                               {"IZNOS", amount * 4 / 5},
                               {"OPIS", QStringLiteral("Račun")}});
        // Odd i pays the whole charge and even i pays half. That leaves 500 of the card customer's
        // documents open, which is the count checked below.
        appendLedgerEntry(db, {{"POR_BROJ", CardCustomer},
                               {"VK", "N"},
                               {"DAT_DOKUM", d.addDays(10)},
                               {"DAT_KNJIZ", d.addDays(10)},
                               {"BROJ_DOK", QStringLiteral("K%1/1/1").arg(i)},
                               {"POTRAZUJE", 0.0},
                               {"DUGUJE", i % 2 ? amount : amount / 2},
                               {"OPIS", QStringLiteral("Uplata")}});
        appendLedgerEntry(db, {{"POR_BROJ", OpenCustomer},
                               {"VK", "Z"},
                               {"DAT_DOKUM", d},
                               {"DAT_KNJIZ", d},
                               {"DAT_DOSP", d.addDays(15)},
                               {"BROJ_DOK", QStringLiteral("O%1/1/1").arg(i)},
                               {"POTRAZUJE", amount},
                               {"DUGUJE", 0.0},
                               {"PDV", amount / 5},
                               {"IZNOS", amount * 4 / 5},
                               {"OPIS", QStringLiteral("Račun")}});
    }
    unit.commit();
}

// Strictly below the limit counts as met.
bool report(const char* what, double value, double limit)
{
    const bool ok = value < limit;
    std::printf("%-62s %9.2f ms   (target < %g ms)  %s\n", what, value, limit, ok ? "ok" : "MISSED");
    return ok;
}

// Takes the upper middle element for even sizes. The vector must be non-empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, so the card form can show and paint without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tarvel-bench-ledger");
    bool ok = true;
    try {
        // Returns true only when it had to generate the database.
        if (tarvel::bench::ensureBenchDatabase(folder))
            std::printf("generated the benchmark database in %s\n", qPrintable(folder));
        TDM tdm;
        tdm.create();
        QSqlDatabase& db = tdm.connection();
        addCustomers(db);
        std::printf(
            "ledger entries: %lld\n",
            static_cast<long long>(scalar(db, QStringLiteral("SELECT count(*) FROM PROMETNA")).toLongLong()));

        // The card: entries, documents, customer totals, the document's sums and the chart, painted.
        std::vector<double> card;
        // Runs seven rounds and keeps rounds 2 to 6, so the median is the third of five timings.
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            // The timed span includes constructing the form, showing it and processing events, so
            // loading and painting both count.
            TKarticaKupcaForma f(CardCustomer, QStringLiteral("Kupac za mjerenje"));
            f.show();
            QCoreApplication::processEvents();
            const double ms = t.nsecsElapsed() / 1e6;
            // This checks the data that addCustomers builds: 2,000 entries and the 500 documents
            // with half payments.
            if (f.stavke()->model()->rowCount() != 2000 || f.dokumentiModel()->rowCount() != 500) {
                std::printf("the card shows %d entries and %d open documents\n",
                            f.stavke()->model()->rowCount(), f.dokumentiModel()->rowCount());
                ok = false;
            }
            f.close();
            if (i > 1)
                card.push_back(ms);
        }
        ok &= report("card of a customer with 2,000 entries, five views (median)", median(card), 100);
        std::printf("    worst of %zu: %.2f ms\n", card.size(), *std::max_element(card.begin(), card.end()));

        // Posting 1,000 payment lines in one unit of work.
        std::vector<double> posting;
        // The lines are built and appended before the timer starts, so only knjiziStavke is
        // measured.
        for (int round = 0; round < 5; ++round) {
            QVector<QVariantMap> lines;
            for (int i = 0; i < 1000; ++i)
                lines.append({{"POR_BROJ", BatchCustomer},
                              {"VK", "N"},
                              {"DAT_DOKUM", QDate(2026, 12, 1)},
                              {"BROJ_DOK", QStringLiteral("B%1").arg(i)},
                              {"DUGUJE", 10.0 + i},
                              {"NALOG", "1234567"},
                              {"OPIS", QStringLiteral("Plaćanje računa B%1").arg(i)}});
            const QVector<qint64> keys = appendBatchLines(db, lines);
            QElapsedTimer t;
            t.start();
            const int moved = knjiziStavke(db, keys, QDate(2026, 12, 12));
            posting.push_back(t.nsecsElapsed() / 1e6);
            // Fewer than 1,000 moved lines marks the run as missed, but the time is still
            // recorded.
            if (moved != 1000)
                ok = false;
            // Deletes the batch customer's entries, so each round and each later run starts from
            // the same ledger.
            execSql(db, QStringLiteral("DELETE FROM PROMETNA WHERE POR_BROJ = ?"), {BatchCustomer}).finish();
        }
        ok &= report("posting a batch of 1,000 payment lines (median)", median(posting), 1000);
        std::printf("    worst of %zu: %.2f ms\n", posting.size(),
                    *std::max_element(posting.begin(), posting.end()));

        // The automatic distribution over 1,000 open documents.
        std::vector<double> dist, whole;
        // All seven rounds are kept, so the median is the fourth value.
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer t;
            t.start();
            // Loading phase: the open customer's documents become closing rows and fill the
            // closing table. The timestamp after it splits the loading from the distribution.
            const QVector<ZatvaranjeStavka> rows = stavkeZatvaranja(saldaKupca(db, OpenCustomer).dokumenti);
            QVector<ClosingRow> table;
            for (const auto& r : rows)
                table.append({r.datDokum, r.brojDok, r.datDosp, izCenti(r.dugovanje)});
            fillClosingTable(db, table);
            const qint64 loaded = t.nsecsElapsed();
            Zatvaranje z(rows);
            // Confirms half of the initial amount plus 3, passed through izCenti. After
            // automatski() the remainder must be zero and there must be 1,000 rows, or the run is
            // marked missed.
            z.potvrdiIznos(izCenti(z.pocetno() / 2 + 3));
            z.automatski();
            const qint64 done = t.nsecsElapsed();
            // The closing table is emptied every round, so the next fill starts empty.
            emptyClosingTable(db);
            if (rows.size() != 1000 || z.preostalo() != 0)
                ok = false;
            // dist covers only the distribution, while whole also includes loading and filling.
            dist.push_back((done - loaded) / 1e6);
            whole.push_back(done / 1e6);
        }
        ok &= report("automatic distribution over 1,000 open documents (median)", median(dist), 50);
        // Printed for information only. Its result is not combined into ok.
        report("  with the documents' sums and the closing's table (median)", median(whole), 50);
    } catch (const TarvelError& e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 2;
    }
    return ok ? 0 : 1;
}
