// The instance data size that each class of the package declares, by the
// target's pointer width. Registration checks every class of the package
// against it, so a record that does not follow the target's width is an
// error on every target, not only where a test looks.
#include "HostImpl.h"

namespace oskhost {

namespace {

struct RecordSize {
  const char* className;
  std::size_t bytes32;  // 0: not built for 32-bit targets
  std::size_t bytes64;
};

const RecordSize kRecordSizes[] = {
    {"AVLTree", 20, 40},
    {"BitArray", 20, 24},
    {"StringTokenizerList", 16, 32},
    {"StringTokenizerArray", 32, 64},
    {"StringMultiTokenizerList", 20, 40},
    {"ObjectSet", 32, 64},
    {"ObjectStack", 0, 24},
    {"VariantStack", 0, 24},
    {"ObjectQueue", 0, 32},
    {"VariantQueue", 0, 32},
};

constexpr bool kThirtyTwoBit = sizeof(void*) == 4;
const char* const kWidthName = kThirtyTwoBit ? "32-bit" : "64-bit";

}  // namespace

const std::vector<PackageClassRecord>& PackageClassRecords() {
  static const std::vector<PackageClassRecord> records = [] {
    std::vector<PackageClassRecord> list;
    for (const RecordSize& size : kRecordSizes) {
      list.push_back({size.className, kThirtyTwoBit ? size.bytes32 : size.bytes64});
    }
    return list;
  }();
  return records;
}

std::string RecordSizeProblem(const std::string& className, std::size_t declared) {
  for (const PackageClassRecord& record : PackageClassRecords()) {
    if (record.className != className) continue;
    if (record.dataSize == 0) return std::string("is not built for ") + kWidthName + " targets";
    if (declared == record.dataSize) return "";
    return "declares " + std::to_string(declared) + " bytes of instance data; its record is " +
           std::to_string(record.dataSize) + " bytes on " + kWidthName + " targets";
  }
  return "";
}

}  // namespace oskhost
