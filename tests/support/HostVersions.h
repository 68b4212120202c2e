// Host versions for suites that run once per version: no version entry,
// and a version on each side of every point at which a host reads more of
// the plug-ins (interfaces from 5.5, operator rows from 2010.04, host
// iteration rows from 2019.02), with 100, which counts as every version.
//
//   INSTANTIATE_TEST_SUITE_P(Versions, Suite, ::testing::ValuesIn(HostVersionCases()), HostVersionName());
#ifndef OSK_TESTS_HOST_VERSIONS_H
#define OSK_TESTS_HOST_VERSIONS_H

#include <ostream>
#include <string>
#include <vector>

#include "PluginTest.h"

namespace osktest {

struct HostVersionCase {
  const char* label;
  HostProfile profile;
};

inline void PrintTo(const HostVersionCase& c, std::ostream* os) { *os << c.label; }

inline std::vector<HostVersionCase> HostVersionCases() {
  return {{"NoVersionEntry", HostProfile::NoVersion()},
          {"Zero", HostProfile::Version(kOldest)},
          {"BelowInterfaces", HostProfile::Version(5.4)},
          {"Interfaces", HostProfile::Version(kInterfaces)},
          {"NearEverything", HostProfile::Version(99.0)},
          {"BeforeFramework", HostProfile::Version(kBeforeFramework)},
          {"Framework", HostProfile::Version(kFramework)},
          {"BeforeIteration", HostProfile::Version(2019.01)},
          {"Iteration", HostProfile::Version(kIteration)},
          {"Later", HostProfile::Version(2024.0)},
          {"Everything", HostProfile::Version(kEverything)}};
}

// Names each instance after its case's label.
struct HostVersionName {
  std::string operator()(const ::testing::TestParamInfo<HostVersionCase>& info) const { return info.param.label; }
};

}  // namespace osktest

#endif  // OSK_TESTS_HOST_VERSIONS_H
