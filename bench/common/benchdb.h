#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tarvel::bench {

constexpr int Invoices = 100000;
constexpr int Customers = 20000;
constexpr int Entries = 500000;

// The OIB of customer i of the generated database.
QString benchOib(int i);
// Fills an empty database with the benchmark data in one transaction.
void generateBenchDatabase(QSqlDatabase& db);
// Points the program folder at `folder` (and the build stamp at a fixed value) and generates the
// database there unless it exists; true when it was generated.
bool ensureBenchDatabase(const QString& folder);

} // namespace tarvel::bench
