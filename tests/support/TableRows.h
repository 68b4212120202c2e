// What a host of a given version reads of a method table, for the suites
// that check registration: they give their whole tables and let RowsFor cut
// them, so that no row count is written down in a test.
#ifndef OSK_TESTS_TABLE_ROWS_H
#define OSK_TESTS_TABLE_ROWS_H

#include <string>
#include <vector>

#include "PluginTest.h"

namespace osktest {

// Whether a row is one of the host's iteration rows, which carry flags 132.
inline bool IsHostIterationRow(const std::string& declaration) {
  return declaration == "Iterator() as Iterator" || declaration == "MoveNext() as Boolean" ||
         declaration == "Value() as Variant";
}

// What a host of `profile` reads of a whole method table: the table without
// its "Operator_" rows before 2010.04 and without its host iteration rows
// before 2019.02 (exactly 100 counts as both).
inline std::vector<std::string> RowsFor(const std::vector<std::string>& table, const HostProfile& profile) {
  const double v = profile.version.value_or(0.0);
  const bool framework = v >= kFramework || v == kEverything;
  const bool iteration = v >= kIteration || v == kEverything;
  std::vector<std::string> rows;
  for (const std::string& row : table) {
    if (!framework && row.rfind("Operator_", 0) == 0) continue;
    if (!iteration && IsHostIterationRow(row)) continue;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace osktest

#endif  // OSK_TESTS_TABLE_ROWS_H
