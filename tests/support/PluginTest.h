// Test fixture for plug-ins driven through the stand-in host: one host per
// test, with the reference ledger checked when the test ends.
#ifndef OSK_TESTS_PLUGIN_TEST_H
#define OSK_TESTS_PLUGIN_TEST_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "oskhost/Host.h"

namespace osktest {

using oskhost::Host;
using oskhost::HostProfile;
using oskhost::ObjectRef;
using oskhost::StringRef;
using oskhost::Value;

// Host version values the suites run under.
constexpr double kOldest = 0.0;
constexpr double kInterfaces = 5.5;
constexpr double kBeforeFramework = 2010.03;
constexpr double kFramework = 2010.04;
constexpr double kIteration = 2019.02;
constexpr double kEverything = 100.0;

// oskqueuestack keeps 64-bit instance data and is built for 64-bit targets
// only; suites that need it skip on 32-bit targets and say why.
constexpr bool kHasQueueStack = sizeof(void*) == 8;
#define OSK_SKIP_WITHOUT_QUEUESTACK()                                                         \
  do {                                                                                        \
    if (!::osktest::kHasQueueStack) {                                                         \
      GTEST_SKIP() << "needs oskqueuestack, which is built for 64-bit targets only";          \
    }                                                                                         \
  } while (false)

class PluginTest : public ::testing::Test {
 protected:
  // Starts a host of the given profile and loads the named deliverables
  // (oskinterfaces is loaded first when listed). Registration must be clean
  // unless `expectClean` is false.
  Host& Start(const HostProfile& profile, std::initializer_list<const char*> deliverables,
              bool expectClean = true) {
    // A host that a test replaces is checked like one that ends with the test.
    ExpectCleanLedger();
    host_.reset();
    host_ = std::make_unique<Host>(profile);
    for (const std::string& declaration : pendingMisses_) host_->ExpectMiss(declaration);
    pendingMisses_.clear();
    const bool ok = host_->LoadPlugins(deliverables);
    if (expectClean) {
      EXPECT_TRUE(ok);
      EXPECT_THAT(host_->errors(), ::testing::IsEmpty());
    }
    return *host_;
  }
  Host& Start(double version, std::initializer_list<const char*> deliverables, bool expectClean = true) {
    return Start(HostProfile::Version(version), deliverables, expectClean);
  }

  Host& host() { return *host_; }

  // Declares look-ups (REALLoadObjectMethod, global methods) that this test
  // expects to find nothing, each at least once; any other failed look-up
  // fails the test at its end like a leak. Holds for the current host, or,
  // before the first Start, for the host that Start makes.
  void ExpectMisses(std::initializer_list<const char*> declarations) {
    for (const char* declaration : declarations) {
      if (host_) {
        host_->ExpectMiss(declaration);
      } else {
        pendingMisses_.push_back(declaration);
      }
    }
  }

  // Checks the ledger now; a test that ends without calling it is checked in TearDown.
  void ExpectCleanLedger() {
    if (host_) {
      EXPECT_THAT(host_->LedgerProblems(), ::testing::IsEmpty());
    }
  }

  void TearDown() override {
    ExpectCleanLedger();
    host_.reset();
  }

 private:
  std::unique_ptr<Host> host_;
  std::vector<std::string> pendingMisses_;
};

// Texts of a list of string results.
inline std::vector<std::string> Texts(const std::vector<Value>& values) {
  std::vector<std::string> texts;
  for (const Value& value : values) texts.push_back(value.Text());
  return texts;
}

}  // namespace osktest

#endif  // OSK_TESTS_PLUGIN_TEST_H
