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

// What a host of `profile` reads of the plug-ins: the interfaces unless its
// version is below 5.5 (a version that is not a number is below nothing),
// the "Operator_" rows from 2010.04 and the host iteration rows from 2019.02
// (exactly 100 counts as both). No version entry reads as 0.
struct HostReads {
  bool interfaces;
  bool framework;
  bool iteration;
};

inline HostReads ReadsOf(const HostProfile& profile) {
  const double v = profile.version.value_or(0.0);
  return {!(v < kInterfaces), v >= kFramework || v == kEverything, v >= kIteration || v == kEverything};
}

// What a host of `profile` reads of a whole method table: the table without
// its "Operator_" rows before 2010.04 and without its host iteration rows
// before 2019.02.
inline std::vector<std::string> RowsFor(const std::vector<std::string>& table, const HostProfile& profile) {
  const HostReads reads = ReadsOf(profile);
  std::vector<std::string> rows;
  for (const std::string& row : table) {
    if (!reads.framework && row.rfind("Operator_", 0) == 0) continue;
    if (!reads.iteration && IsHostIterationRow(row)) continue;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace osktest

#endif  // OSK_TESTS_TABLE_ROWS_H
