// What a host of each version reads from every plug-in follows from the
// tables alone: a host from 2019.02 reads every row, and an older host reads
// the same rows without the host iteration rows (flags 132, before 2019.02)
// and without the "Operator_" rows (before 2010.04). Since a host reads a
// leading run of each table, this also holds the tables to their order:
// ordinary rows first, then the operator rows, then the iteration rows.
#include <cmath>
#include <map>

#include "HostVersions.h"
#include "PluginTest.h"
#include "TableRows.h"

namespace osktest {
namespace {

struct Row {
  std::string declaration;
  uint32_t flags;
  bool operator==(const Row& other) const { return declaration == other.declaration && flags == other.flags; }
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.declaration << " [" << row.flags << "]"; }

using Registry = std::map<std::string, std::vector<Row>>;  // "class X" / "interface Y" -> rows

Registry RegistryOf(const Host& h) {
  Registry registry;
  for (const oskhost::ClassInfo* cls : h.classes()) {
    std::vector<Row>& rows = registry["class " + cls->name];
    for (const oskhost::MethodInfo& method : cls->methods) rows.push_back({method.decl.text, method.flags});
  }
  for (const oskhost::InterfaceInfo* interface : h.interfaces()) {
    std::vector<Row>& rows = registry["interface " + interface->name];
    for (const oskhost::MethodInfo& method : interface->methods) rows.push_back({method.decl.text, method.flags});
  }
  return registry;
}

bool IsOperatorRow(const Row& row) { return row.declaration.rfind("Operator_", 0) == 0; }
bool IsIterationRow(const Row& row) { return row.flags == 132; }

// The common versions, and a version entry that is not a number: it is below
// no version and reaches none, so the interfaces register without their
// operator and iteration rows.
std::vector<HostVersionCase> VersionCases() {
  std::vector<HostVersionCase> cases = HostVersionCases();
  cases.push_back({"NotANumber", HostProfile::Version(std::nan(""))});
  return cases;
}

class VersionedRows : public PluginTest, public ::testing::WithParamInterface<HostVersionCase> {};

TEST_P(VersionedRows, OlderHostsReadTheTablesWithoutTheirLaterRows) {
  const HostVersionCase& c = GetParam();
  const HostReads reads = ReadsOf(c.profile);
  Host& full = Start(kIteration, {});
  ASSERT_TRUE(full.LoadFolder(Host::PluginFolder()));
  const Registry all = RegistryOf(full);

  Host& h = Start(c.profile, {});
  ASSERT_TRUE(h.LoadFolder(Host::PluginFolder()));
  const Registry seen = RegistryOf(h);

  Registry expected;
  for (const auto& [name, rows] : all) {
    if (!reads.interfaces && name.rfind("interface ", 0) == 0) continue;
    std::vector<Row>& kept = expected[name];
    for (const Row& row : rows) {
      if (IsIterationRow(row) && !reads.iteration) continue;
      if (IsOperatorRow(row) && !reads.framework) continue;
      kept.push_back(row);
    }
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(PluginTest, IterationRowsComeLastAndOperatorRowsJustBeforeThem) {
  Host& h = Start(kIteration, {});
  ASSERT_TRUE(h.LoadFolder(Host::PluginFolder()));
  for (const auto& [name, rows] : RegistryOf(h)) {
    SCOPED_TRACE(name);
    int stage = 0;  // 0 ordinary rows, 1 operator rows, 2 iteration rows
    for (const Row& row : rows) {
      const int kind = IsIterationRow(row) ? 2 : IsOperatorRow(row) ? 1 : 0;
      EXPECT_GE(kind, stage) << row.declaration << " follows a row that older hosts do not read";
      stage = std::max(stage, kind);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionedRows, ::testing::ValuesIn(VersionCases()), HostVersionName());

}  // namespace
}  // namespace osktest
