// Every class of the package declares the instance data size of its record
// for the target's pointer width; the host refuses a class that does not.
#include <map>

#include "PluginTest.h"

namespace osktest {
namespace {

using ::testing::IsEmpty;

// Evaluated at compile time from the pointer width; it selects the expected sizes below and the
// expected messages in the second test.
constexpr bool kThirtyTwoBit = sizeof(void*) == 4;

// Loads the real package folder. Every class must register without error, and the host's class
// must carry the same data size that the package record declares.
TEST(RecordSizes, EveryClassDeclaresItsRecordForThisTarget) {
  Host h;
  ASSERT_TRUE(h.LoadFolder(Host::PluginFolder()));
  EXPECT_THAT(h.errors(), IsEmpty());
  // Records measured in words of the target, except BitArray's 64-bit counts.
  const std::map<std::string, std::size_t> expected = {
      {"AVLTree", 5 * sizeof(void*)},
      {"BitArray", kThirtyTwoBit ? 20 : 24},
      {"StringTokenizerList", 4 * sizeof(void*)},
      {"StringTokenizerArray", 8 * sizeof(void*)},
      {"StringMultiTokenizerList", 5 * sizeof(void*)},
      {"ObjectSet", 8 * sizeof(void*)},
      {"ObjectStack", kThirtyTwoBit ? 0 : 24},
      {"VariantStack", kThirtyTwoBit ? 0 : 24},
      {"ObjectQueue", kThirtyTwoBit ? 0 : 32},
      {"VariantQueue", kThirtyTwoBit ? 0 : 32},
  };
  // The count check, together with the name lookup in the loop, means a class added to the package
  // without an entry in the map fails here.
  ASSERT_EQ(oskhost::PackageClassRecords().size(), expected.size());
  for (const oskhost::PackageClassRecord& record : oskhost::PackageClassRecords()) {
    SCOPED_TRACE(record.className);
    ASSERT_TRUE(expected.count(record.className));
    EXPECT_EQ(record.dataSize, expected.at(record.className));
    const oskhost::ClassInfo* cls = h.FindClass(record.className);
    // A size of 0 marks a class not built for this target, for example ObjectStack on 32-bit, so
    // the host must not have it registered at all.
    if (record.dataSize == 0) {
      EXPECT_EQ(cls, nullptr) << "not built for this target";
    } else {
      ASSERT_NE(cls, nullptr);
      EXPECT_EQ(cls->dataSize, record.dataSize);
    }
  }
  EXPECT_THAT(h.LedgerProblems(), IsEmpty());
}

// The wrongsizes plug-in declares AVLTree with the other width's size. On 32-bit that is 40 bytes
// against a record of 5 * 4 = 20; on 64-bit it is 20 against 5 * 8 = 40. Only AVLTree is refused;
// StringTokenizerList uses four words and loads. ObjectQueue's 32 bytes are right on 64-bit, but
// on 32-bit its package size is 0, so there it is refused as not built.
TEST(RecordSizes, AClassOfTheOtherWidthIsARegistrationError) {
  Host h;
  h.Load(OSK_TEST_PLUGIN_DIR "/wrongsizes.so");
  const std::string width = kThirtyTwoBit ? "32-bit" : "64-bit";
  std::vector<std::string> expected = {
      "wrongsizes: class AVLTree: declares " + std::to_string(kThirtyTwoBit ? 40 : 20) +
          " bytes of instance data; its record is " + std::to_string(kThirtyTwoBit ? 20 : 40) + " bytes on " + width +
          " targets"};
  if (kThirtyTwoBit) expected.push_back("wrongsizes: class ObjectQueue: is not built for 32-bit targets");
  EXPECT_EQ(h.errors(), expected);
  EXPECT_EQ(h.FindClass("AVLTree"), nullptr);
  EXPECT_NE(h.FindClass("StringTokenizerList"), nullptr);
  EXPECT_EQ(h.FindClass("ObjectQueue") != nullptr, !kThirtyTwoBit);
}

}  // namespace
}  // namespace osktest
