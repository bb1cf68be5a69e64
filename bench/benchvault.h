// The benchmarks' vault: records of each kind with names in a scrambled order, so that a list's
// order is the database's work, not the insertion's.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

struct sqlite3;

inline const QString BenchVaultKey = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);

// Creates the vault at `path` with `perKind` cards, bank accounts and computers and `webRecords` web
// records; with a master password when one is given. Ends the program if the vault cannot be made.
void fillBenchVault(const QString& path, int perKind, int webRecords, const QString& masterPassword = QString());

// Timing: the middle value of `values`; the wall-clock time of one call of `work`; `runs` such times.
double median(std::vector<double> values);
double elapsedMs(const std::function<void()>& work);
std::vector<double> timed(int runs, const std::function<void()>& work);

// The raw read a list load is measured against: every row of `sql` with its columns' texts joined into one
// QString, kept until the end and no list made. Answers the number of rows.
std::size_t readAllRows(sqlite3* db, const char* sql);
