#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace tarvel::bench {

// The benchmark database's sizes without arguments.
constexpr int Invoices = 100000;
constexpr int Customers = 20000;
constexpr int Entries = 500000;

struct Sizes
{
    int invoices = Invoices;
    int entries = Entries;
    int customers = Customers;
};

// FOLDER [INVOICES [LEDGER_ENTRIES]] from argv[1] on; with counts, the customers follow the invoices
// (one for every fifty invoices, at least 1,000 and at most 20,000).
Sizes sizesFromArgs(int argc, char** argv, const Sizes& defaults = {});

// The OIB of customer i of the generated database.
QString benchOib(int i);
// The name of customer i: many first words, Croatian letters at the start and inside.
QString benchCustomerName(int i);
// Fills the database with the benchmark data in one transaction (its invoices, ledger, customers and
// company row replaced): invoices from 2019 on, 60 a day, every 50th unfiscalized, a third paid by bank
// transfer; every invoice's charge in the ledger, then payments up to the ledger's size.
void generateBenchDatabase(QSqlDatabase& db, const Sizes& sizes = {});
// True when the database holds exactly these counts.
bool hasBenchSizes(QSqlDatabase& db, const Sizes& sizes);
// Points the program folder at `folder` (and the build stamp at a fixed value) and generates the
// database there unless it already holds these counts; true when it was generated.
bool ensureBenchDatabase(const QString& folder, const Sizes& sizes = {});

// The same statement run by the sqlite3 command line on the same file: its own "Run Time" in ms, rows
// written nowhere; negative when the command line cannot run it.
double sqliteCliMs(const QString& file, const QString& sql);
// A statement with its parameters written in as literals, for the command line.
QString withLiterals(QString sql, const QVariantList& binds);

} // namespace tarvel::bench
