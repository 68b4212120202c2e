// BitArray through the stand-in host: registration by host version, the byte
// layout both ways, editing at every kind of position, searches, sort, sizes
// that cannot be honoured, and a seeded random run against a one-bit-at-a-time
// model.
#include <cstdint>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BitModel.h"
#include "PluginTest.h"
#include "TableRows.h"

namespace osktest {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Each signature is the exact declaration text that the host looks up to call a method, so it must
// match the registered row character for character.
const char kCtorBytes[] = "Constructor(bytes as String,usedBitCount as Int64)";
const char kAppend[] = "Append(value as Boolean)";
const char kInsert[] = "Insert(where as UInt64,value as Boolean)";
const char kRemoveOne[] = "Remove(where as UInt64)";
const char kRemove[] = "Remove(where as UInt64,count as Int64)";
const char kResize[] = "Resize(newCount as UInt64)";
const char kSwap[] = "Swap(elementA as UInt64,elementB as UInt64)";
const char kItem[] = "Item(n as UInt64) as Boolean";
const char kSort[] = "Sort(ascending as Boolean)";
const char kGetAt[] = "GetAt(n as UInt64) as Boolean";
const char kSetAt[] = "SetAt(n as UInt64,value as Boolean)";
const char kCount[] = "Count() as UInt64";
const char kIndexOf[] = "IndexOf(value as Boolean) as UInt64";
const char kIndexOf2[] = "IndexOf(start as UInt64,value as Boolean) as UInt64";
const char kGetBytes[] = "GetBytes() as String";
const char kSubscript[] = "Operator_Subscript(index as UInt64) as Boolean";
const char kSubscriptAssign[] = "Operator_Subscript(index as UInt64,assigns value as Boolean)";
const char kRedim[] = "Operator_Redim(newSize as UInt64)";

// The full set of rows in the order the class registers them. RowsFor narrows it for a given host
// profile before the comparison.
const std::vector<std::string> kRows = {
    "Constructor()", kCtorBytes, kAppend,  kInsert,  kRemoveOne, kRemove,    kResize,
    kSwap,           kItem,      kSort,    kGetAt,   kSetAt,     kCount,     kIndexOf,
    kIndexOf2,       kGetBytes,  kSubscript, kSubscriptAssign, kRedim,
};

class BitArrayTest : public PluginTest {
 protected:
  // Starts a host at the given version, with kFramework as the default, and loads only the
  // oskbitvector plug-in.
  Host& StartBits(double version = kFramework) { return Start(version, {"oskbitvector"}); }

  ObjectRef NewArray() { return host().New("BitArray", "Constructor()"); }

  // Builds the array purely through Append, so the layout under test is the one that Append
  // produces.
  ObjectRef FromBits(const std::vector<bool>& bits) {
    ObjectRef a = NewArray();
    for (bool b : bits) host().Call(a, kAppend, b);
    return a;
  }
  ObjectRef FromPattern(const std::string& pattern) { return FromBits(ParseBits(pattern)); }

  // Passes the bytes as a binary-encoded string, so they reach the constructor unchanged.
  ObjectRef FromBytes(const std::string& bytes, int64_t used) {
    StringRef text = host().NewString(bytes, Host::kEncodingBinary);
    return host().New("BitArray", kCtorBytes, text, used);
  }

  uint64_t CountOf(REALobject a) { return host().Call(a, kCount).AsUInt64(); }
  std::string BytesOf(REALobject a) { return host().Call(a, kGetBytes).Text(); }

  // The bits as GetBytes and Count give them.
  std::vector<bool> BitsOf(REALobject a) {
    // Bit i is read from byte i/8 at bit position i%8, least significant first. The byte count
    // must equal the bit count rounded up to whole bytes: 9 bits give 2 bytes. The i/8 guard keeps
    // a short string from being read past its end; the EXPECT reports that case instead.
    const uint64_t count = CountOf(a);
    const std::string bytes = BytesOf(a);
    EXPECT_EQ(bytes.size(), (count + 7) / 8);
    std::vector<bool> bits;
    for (uint64_t i = 0; i < count && i / 8 < bytes.size(); ++i) {
      bits.push_back((static_cast<unsigned char>(bytes[i / 8]) >> (i % 8)) & 1);
    }
    return bits;
  }
  std::string PatternOf(REALobject a) { return FormatBits(BitsOf(a)); }
};

// Bits of a fixed pseudo-random pattern.
std::vector<bool> RandomBits(std::size_t n, unsigned seed) {
  // Each bit is the low bit of one draw from a seeded generator, so the same seed always gives the
  // same pattern and a failure can be repeated.
  std::mt19937 rng(seed);
  std::vector<bool> bits(n);
  for (std::size_t i = 0; i < n; ++i) bits[i] = (rng() & 1) != 0;
  return bits;
}

// ---------------------------------------------------------------------------
// Registration

struct VersionCase {
  const char* label;
  HostProfile profile;
};

// Lets the test framework print a parameter by its label.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class BitArrayByVersion : public BitArrayTest, public ::testing::WithParamInterface<VersionCase> {};

// Checks the class description against fixed values: announced version 13, a data size of 24 bytes
// on 64-bit builds or 20 on 32-bit ones, flags of 4 on the class and on every method, and no
// superclass, interfaces, properties or constants.
TEST_P(BitArrayByVersion, RegistersTheRowsThatTheVersionExposes) {
  const VersionCase& c = GetParam();
  Host& h = Start(c.profile, {"oskbitvector"});
  EXPECT_EQ(h.announcedVersions().at("oskbitvector"), 13);
  const oskhost::ClassInfo* info = h.FindClass("BitArray");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->dataSize, sizeof(void*) == 8 ? 24u : 20u);
  EXPECT_EQ(info->flags, 4u);
  EXPECT_EQ(info->superName, "");
  EXPECT_EQ(info->interfaceList, "");
  EXPECT_THAT(info->properties, IsEmpty());
  EXPECT_THAT(info->constants, IsEmpty());
  EXPECT_NE(info->constructor, nullptr);
  EXPECT_NE(info->destructor, nullptr);
  std::vector<std::string> rows;
  for (const oskhost::MethodInfo& method : info->methods) {
    rows.push_back(method.decl.text);
    EXPECT_EQ(method.flags, 4u) << method.decl.text;
  }
  EXPECT_THAT(rows, ElementsAreArray(RowsFor(kRows, c.profile)));

  // Item, GetAt and SetAt work on every host; the operators only where registered.
  ObjectRef a = FromPattern("FTF");
  h.CallSetter(a, kItem, uint64_t{0}, true);
  EXPECT_TRUE(h.Call(a, kItem, uint64_t{0}).AsBool());
  h.Call(a, kSetAt, uint64_t{1}, false);
  EXPECT_FALSE(h.Call(a, kGetAt, uint64_t{1}).AsBool());
  // The operator rows are exercised only when the profile keeps every row.
  if (RowsFor(kRows, c.profile).size() == kRows.size()) {
    h.Call(a, kSubscriptAssign, uint64_t{2}, true);
    EXPECT_TRUE(h.Call(a, kSubscript, uint64_t{2}).AsBool());
    h.Call(a, kRedim, uint64_t{5});
    EXPECT_EQ(PatternOf(a), "TFTFF");
  } else {
    EXPECT_THROW(h.Call(a, kSubscript, uint64_t{2}), oskhost::HostError);
    EXPECT_EQ(PatternOf(a), "TFF");
  }
}

// Seven host profiles, from no version entry to 100.0. The label also becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Versions, BitArrayByVersion,
    ::testing::Values(VersionCase{"NoVersionEntry", HostProfile::NoVersion()},
                      VersionCase{"Zero", HostProfile::Version(0.0)},
                      VersionCase{"BeforeFramework", HostProfile::Version(2010.03)},
                      VersionCase{"Between", HostProfile::Version(99.0)},
                      VersionCase{"Framework", HostProfile::Version(2010.04)},
                      VersionCase{"Iteration", HostProfile::Version(2019.02)},
                      VersionCase{"Everything", HostProfile::Version(100.0)}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Byte layout

TEST_F(BitArrayTest, AppendedBitsExportLeastSignificantFirst) {
  // "TFTTFFFFT" sets bits 0, 2 and 3 of the first byte (1+4+8 = 0x0D). Bit 8 is bit 0 of the
  // second byte (0x01).
  StartBits();
  ObjectRef a = FromPattern("TFTTFFFFT");
  EXPECT_EQ(CountOf(a), 9u);
  EXPECT_EQ(BytesOf(a), std::string("\x0D\x01", 2));
  // GetAt agrees with the exported bytes.
  const std::vector<bool> expected = ParseBits("TFTTFFFFT");
  for (uint64_t i = 0; i < expected.size(); ++i) EXPECT_EQ(host().Call(a, kGetAt, i).AsBool(), expected[i]) << i;
}

// One bytes-constructor case: the input, the used bit count, and the Count and exported bytes it
// must produce.
struct BytesCase {
  const char* label;
  std::string bytes;
  int64_t used;
  uint64_t count;
  std::string exported;  // GetBytes afterwards: bits past Count are 0
};

// Used counts above the available bits are clamped to the string length: "AB" with 100 gives 16.
// Zero, negative or INT64_MIN counts give an empty array. With 12 of 16 bits used, the second byte
// 0x42 keeps only its low four bits, 0x02.
TEST_F(BitArrayTest, BytesConstructorReadsTheSameLayout) {
  StartBits();
  const std::vector<BytesCase> cases = {
      {"TwelveOfSixteen", "AB", 12, 12, std::string("\x41\x02", 2)},
      {"MoreThanThere", "AB", 100, 16, "AB"},
      {"Exact", "AB", 16, 16, "AB"},
      {"NoneUsed", "AB", 0, 0, ""},
      {"NegativeUsed", "AB", -1, 0, ""},
      {"MostNegative", "AB", INT64_MIN, 0, ""},
      {"EmptyString", "", 5, 0, ""},
      {"ZeroBytesKept", std::string("\x00\xFF\x00", 3), 24, 24, std::string("\x00\xFF\x00", 3)},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectRef a = FromBytes(c.bytes, c.used);
    EXPECT_EQ(CountOf(a), c.count);
    EXPECT_EQ(BytesOf(a), c.exported);
  }
  // 0x41 has bits 0 and 6 set, and 0x42 has bits 1 and 6, which land at positions 9 and 14.
  // Position 14 lies past Count 12, so it reads False.
  ObjectRef ab = FromBytes("AB", 12);
  EXPECT_TRUE(host().Call(ab, kGetAt, uint64_t{0}).AsBool());
  EXPECT_FALSE(host().Call(ab, kGetAt, uint64_t{1}).AsBool());
  EXPECT_TRUE(host().Call(ab, kGetAt, uint64_t{6}).AsBool());
  EXPECT_TRUE(host().Call(ab, kGetAt, uint64_t{9}).AsBool());
  EXPECT_FALSE(host().Call(ab, kGetAt, uint64_t{14}).AsBool());  // past Count

  // The bytes constructor's buffer is full; appending still works, and the
  // bytes behind the string read False.
  ObjectRef full = FromBytes("AB", 16);
  host().Call(full, kResize, uint64_t{100});
  host().Call(full, kAppend, true);
  EXPECT_EQ(BytesOf(full), std::string("AB", 2) + std::string(10, '\0') + std::string("\x10", 1));

  // A nil string with a positive used count still gives an empty array.
  ObjectRef nil = host().New("BitArray", kCtorBytes, nullptr, int64_t{8});
  EXPECT_EQ(CountOf(nil), 0u);
}

// On an empty array, out-of-range GetAt reads False, and SetAt past the end does not grow the
// array. GetBytes gives a nil string rather than an empty one, and both IndexOf values report
// kNotFound. IndexOf with start 0 gives 0, following the rule that any start at or past Count
// answers 0. The remaining edits are no-ops.
TEST_F(BitArrayTest, NewArrayIsEmpty) {
  StartBits();
  ObjectRef a = NewArray();
  EXPECT_EQ(CountOf(a), 0u);
  EXPECT_FALSE(host().Call(a, kGetAt, uint64_t{0}).AsBool());
  host().Call(a, kSetAt, uint64_t{0}, true);
  EXPECT_EQ(CountOf(a), 0u);
  EXPECT_EQ(host().Call(a, kGetBytes).String(), nullptr);
  EXPECT_EQ(host().Call(a, kIndexOf, true).AsUInt64(), kNotFound);
  EXPECT_EQ(host().Call(a, kIndexOf, false).AsUInt64(), kNotFound);
  EXPECT_EQ(host().Call(a, kIndexOf2, uint64_t{0}, true).AsUInt64(), 0u);
  host().Call(a, kSort, true);
  host().Call(a, kSwap, uint64_t{0}, uint64_t{0});
  host().Call(a, kRemoveOne, uint64_t{0});
  host().Call(a, kRemove, uint64_t{0}, int64_t{3});
  EXPECT_EQ(CountOf(a), 0u);
  // The class constructor alone (no Constructor method) gives the same array.
  ObjectRef bare = host().New("BitArray");
  host().Call(bare, kAppend, true);
  EXPECT_EQ(PatternOf(bare), "T");
}

// ---------------------------------------------------------------------------
// Editing

struct EditCase {
  // Each case holds an edit as a callable, so insertions and removals with different arguments
  // share one loop.
  const char* label;
  std::string before;
  std::function<void(Host&, REALobject)> edit;
  std::string after;
};

TEST_F(BitArrayTest, InsertAndRemoveAtEveryKindOfPosition) {
  StartBits();
  // The factories capture their arguments by value, so every stored edit keeps its own position
  // and value.
  auto insert = [](uint64_t where, bool v) {
    return [=](Host& h, REALobject a) { h.Call(a, kInsert, where, v); };
  };
  auto removeOne = [](uint64_t where) { return [=](Host& h, REALobject a) { h.Call(a, kRemoveOne, where); }; };
  auto remove = [](uint64_t where, int64_t n) {
    return [=](Host& h, REALobject a) { h.Call(a, kRemove, where, n); };
  };
  // An insert at or past the end, even at UINT64_MAX, appends. Removals are clamped to the end. A
  // zero or negative count removes nothing, and INT64_MAX from position 3 removes only up to the
  // end instead of wrapping.
  const std::vector<EditCase> cases = {
      {"InsertAtStart", "FF", insert(0, true), "TFF"},
      {"InsertInMiddle", "TTTT", insert(2, false), "TTFTT"},
      {"InsertAtLast", "FFT", insert(2, false), "FFFT"},
      {"InsertAtEnd", "TFT", insert(3, false), "TFTF"},
      {"InsertPastEnd", "TFT", insert(8, true), "TFTT"},
      {"InsertFarPastEnd", "F", insert(UINT64_MAX, true), "FT"},
      {"InsertIntoEmpty", "", insert(5, true), "T"},
      {"RemoveOneAtStart", "TFF", removeOne(0), "FF"},
      {"RemoveOneInMiddle", "TFT", removeOne(1), "TT"},
      {"RemoveOneAtEnd", "TFT", removeOne(2), "TF"},
      {"RemoveOnePastEnd", "TFTFT", removeOne(5), "TFTFT"},
      {"RemoveRangeClamped", "TFTFT", remove(1, 10), "T"},
      {"RemoveRangeInside", "TFTFTT", remove(1, 3), "TTT"},
      {"RemoveRangeToEnd", "TFTFT", remove(2, 3), "TF"},
      {"RemoveRangeAtStart", "TFTFT", remove(0, 2), "TFT"},
      {"RemoveRangePastEnd", "TFTFT", remove(5, 1), "TFTFT"},
      {"RemoveRangeNothing", "TFTFT", remove(1, 0), "TFTFT"},
      {"RemoveRangeNegative", "TFTFT", remove(1, -1), "TFTFT"},
      {"RemoveRangeMostNegative", "TFTFT", remove(0, INT64_MIN), "TFTFT"},
      {"RemoveRangeDoesNotWrap", "TFTFT", remove(3, INT64_MAX), "TFT"},
      {"RemoveAll", "TFTFT", remove(0, 5), ""},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectRef a = FromPattern(c.before);
    c.edit(host(), a);
    EXPECT_EQ(PatternOf(a), c.after);
  }
}

// Shifts that cross words and bytes: positions and range lengths around
// multiples of 8 and 64, on arrays that span several words, against the model.
TEST_F(BitArrayTest, RangesAcrossWordBoundariesMatchTheModel) {
  // Sizes straddle one 64-bit word. Each position beyond the size is skipped.
  StartBits();
  const std::vector<uint64_t> sizes = {63, 64, 65, 200, 321};
  const std::vector<uint64_t> positions = {0, 1, 7, 8, 62, 63, 64, 65, 127, 128, 190};
  const std::vector<int64_t> lengths = {1, 7, 8, 63, 64, 65, 129};
  unsigned seed = 1;
  for (uint64_t size : sizes) {
    for (uint64_t where : positions) {
      if (where > size) continue;
      SCOPED_TRACE("size " + std::to_string(size) + " at " + std::to_string(where));
      // The seed is incremented for each case, so every size and position pair starts from a
      // different pattern.
      BitModel model{RandomBits(size, seed++)};
      ObjectRef a = FromBits(model.bits);
      model.Insert(where, true);
      host().Call(a, kInsert, where, true);
      model.Insert(where, false);
      host().Call(a, kInsert, where, false);
      ASSERT_EQ(BitsOf(a), model.bits);
      for (int64_t n : lengths) {
        model.Remove(where, n);
        host().Call(a, kRemove, where, n);
        ASSERT_EQ(BitsOf(a), model.bits) << "removing " << n;
        // Reinserting exactly n bits keeps the array near its starting size for the next length.
        // The value alternates as True, False, False so that shifts are visible.
        for (int64_t i = 0; i < n; ++i) {  // put the same number back
          const bool v = (i % 3) == 0;
          model.Insert(where, v);
          host().Call(a, kInsert, where, v);
        }
        ASSERT_EQ(BitsOf(a), model.bits) << "inserting " << n;
      }
      model.RemoveOne(where);
      host().Call(a, kRemoveOne, where);
      ASSERT_EQ(BitsOf(a), model.bits);
    }
  }
}

// Checks every bit right at the 800th, 801st and final (1601st) append.
TEST_F(BitArrayTest, GrowsAtThe801stBitAndKeepsEveryBit) {
  StartBits();
  const std::vector<bool> bits = RandomBits(1601, 7);
  ObjectRef a = NewArray();
  for (std::size_t i = 0; i < bits.size(); ++i) {
    host().Call(a, kAppend, static_cast<bool>(bits[i]));
    if (i + 1 == 800 || i + 1 == 801 || i + 1 == 1601) {
      ASSERT_EQ(BitsOf(a), std::vector<bool>(bits.begin(), bits.begin() + static_cast<long>(i + 1)));
    }
  }
  // Inserting at the front across the 100-byte steps keeps every bit too.
  BitModel model{std::vector<bool>(bits.begin(), bits.begin() + 799)};
  // Starting from 799 bits, three inserts at the front take the array from 800 to 802 bits.
  ObjectRef b = FromBits(model.bits);
  for (int i = 0; i < 3; ++i) {
    model.Insert(0, i != 1);
    host().Call(b, kInsert, uint64_t{0}, i != 1);
  }
  EXPECT_EQ(BitsOf(b), model.bits);
}

TEST_F(BitArrayTest, SwapExchangesTwoBitsOrNothing) {
  StartBits();
  struct SwapCase {
    const char* label;
    std::string before;
    uint64_t x, y;
    std::string after;
  };
  const std::string wide = "T" + std::string(98, 'F') + "F";
  // An index at or past Count makes Swap change nothing: index 9 of a 9-bit array and two indices
  // past the end both leave the array as it was. The last case swaps the ends of a 100-bit array.
  const std::vector<SwapCase> cases = {
      {"InsideOneByte", "TFFFFFFF", 0, 7, "FFFFFFFT"},
      {"NeighboursInOneByte", "TF", 0, 1, "FT"},
      {"SameBit", "TF", 1, 1, "TF"},
      {"EqualBits", "TFFT", 0, 3, "TFFT"},
      {"ToTheLastOfNine", "TFFFFFFFF", 0, 8, "FFFFFFFFT"},
      {"OneAtTheEnd", "TFFFFFFFF", 0, 9, "TFFFFFFFF"},
      {"BothPastTheEnd", "TF", 5, 9, "TF"},
      {"AcrossWords", wide, 0, 99, std::string(99, 'F') + "T"},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectRef a = FromPattern(c.before);
    host().Call(a, kSwap, c.x, c.y);
    EXPECT_EQ(PatternOf(a), c.after);
  }
}

TEST_F(BitArrayTest, ResizeBothWaysBringsInFalseBits) {
  StartBits();
  ObjectRef a = FromPattern("TTTTTTTTT");
  host().Call(a, kResize, uint64_t{3});
  EXPECT_EQ(PatternOf(a), "TTT");
  EXPECT_FALSE(host().Call(a, kGetAt, uint64_t{5}).AsBool());
  // Shrinking drops bits for good, so growing again brings in False bits.
  host().Call(a, kResize, uint64_t{12});  // the old bits 3..8 do not come back
  EXPECT_EQ(PatternOf(a), "TTTFFFFFFFFF");
  host().Call(a, kResize, uint64_t{12});
  EXPECT_EQ(CountOf(a), 12u);

  // Growing past the buffer, then filling the new end.
  host().Call(a, kResize, uint64_t{5000});
  EXPECT_EQ(BitsOf(a), ParseBits("TTT" + std::string(4997, 'F')));
  // Bit 4999 is set, cut off by the shrink to 4990 bits, and reads False after growing back to
  // 5000.
  host().Call(a, kSetAt, uint64_t{4999}, true);
  host().Call(a, kResize, uint64_t{4990});
  host().Call(a, kResize, uint64_t{5000});
  EXPECT_FALSE(host().Call(a, kGetAt, uint64_t{4999}).AsBool());
  host().Call(a, kResize, uint64_t{0});
  EXPECT_EQ(CountOf(a), 0u);
  EXPECT_EQ(host().Call(a, kGetBytes).String(), nullptr);
}

// Sizes that no buffer can hold leave the array exactly as it was.
TEST_F(BitArrayTest, SizesThatCannotBeHeldChangeNothing) {
  StartBits();
  // Each size is tried through both Resize and Redim. The following Append shows that the array is
  // still intact and still usable.
  const std::vector<uint64_t> sizes = {UINT64_MAX, UINT64_MAX - 7, uint64_t{1} << 63, uint64_t{1} << 62,
                                       uint64_t{1} << 50};
  for (uint64_t size : sizes) {
    SCOPED_TRACE(size);
    ObjectRef a = FromPattern("TFTTF");
    host().Call(a, kResize, size);
    host().Call(a, kRedim, size);
    EXPECT_EQ(PatternOf(a), "TFTTF");
    host().Call(a, kAppend, true);
    EXPECT_EQ(PatternOf(a), "TFTTFT");
  }
}

// ---------------------------------------------------------------------------
// Search and sort

struct SearchCase {
  const char* label;
  std::string bits;
  // When fromStart is set, start is unused.
  bool fromStart;  // IndexOf(value) rather than IndexOf(start, value)
  uint64_t start;
  bool value;
  uint64_t expected;
};

TEST_F(BitArrayTest, SearchesFindTheFirstMatchOrAnswerAsTheOriginal) {
  StartBits();
  const std::string longTail = std::string(5000, 'F') + "T";
  // The first word, 32 empty words, then a match in the first word of a further block of 32.
  const std::string afterBlock = std::string(64 + 32 * 64, 'F') + "T" + std::string(40 * 64, 'F');
  const std::string longOnes = std::string(130, 'T') + "F" + std::string(70, 'T');
  // A start at or past Count answers 0 rather than kNotFound, even at UINT64_MAX. The padding
  // zeros after the ninth bit of "TTTTTTTTT" must not be found as False.
  const std::vector<SearchCase> cases = {
      {"FirstTrue", "FFTT", true, 0, true, 2},
      {"FirstFalse", "FFTT", true, 0, false, 0},
      {"EmptyTrue", "", true, 0, true, kNotFound},
      {"EmptyFalse", "", true, 0, false, kNotFound},
      {"NoFalse", "TTT", true, 0, false, kNotFound},
      {"FalseAfterStartMissing", "FFTT", false, 2, false, kNotFound},
      {"FalseAtStart", "FFTT", false, 1, false, 1},
      {"StartAtEndGivesZero", "FFTT", false, 4, true, 0},
      {"StartPastEndGivesZero", "TTTTTTTTT", false, 9, true, 0},
      {"StartFarPastEndGivesZero", "TTT", false, UINT64_MAX, false, 0},
      {"OnlyAtTheEnd", longTail, true, 0, true, 5000},
      {"OnlyAtTheEndFromInside", longTail, false, 517, true, 5000},
      {"StartOnTheMatch", longTail, false, 5000, true, 5000},
      {"JustAfterABlock", afterBlock, true, 0, true, 64 + 32 * 64},
      {"NoneAfterTheMatch", afterBlock, false, 64 + 32 * 64 + 1, true, kNotFound},
      {"FalseAcrossWords", longOnes, true, 0, false, 130},
      {"FalseAfterItsPosition", longOnes, false, 131, false, kNotFound},
      {"ZerosPastCountDoNotMatch", "TTTTTTTTT", true, 0, false, kNotFound},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectRef a = FromPattern(c.bits);
    const Value found = c.fromStart ? host().Call(a, kIndexOf, c.value) : host().Call(a, kIndexOf2, c.start, c.value);
    EXPECT_EQ(found.AsUInt64(), c.expected);
  }
}

TEST_F(BitArrayTest, SortOrdersBothWays) {
  StartBits();
  struct SortCase {
    const char* label;
    std::string before;
    bool ascending;
    std::string after;
  };
  // Ascending puts every False before every True, and descending does the reverse.
  const std::vector<SortCase> cases = {
      {"Ascending", "TFTFF", true, "FFFTT"},
      {"Descending", "TFTFF", false, "TTFFF"},
      {"OneBit", "T", true, "T"},
      {"Empty", "", false, ""},
      {"AllTrue", "TTTTTTTTTT", true, "TTTTTTTTTT"},
      {"AllFalseDescending", "FFFFFFFFF", false, "FFFFFFFFF"},
      {"NineBitsAscending", "TTTTFFFFT", true, "FFFFTTTTT"},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectRef a = FromPattern(c.before);
    host().Call(a, kSort, c.ascending);
    EXPECT_EQ(PatternOf(a), c.after);
  }
  // Both directions are also checked on 1000 random bits against the model.
  for (bool ascending : {true, false}) {
    BitModel model{RandomBits(1000, 11)};
    ObjectRef a = FromBits(model.bits);
    model.Sort(ascending);
    host().Call(a, kSort, ascending);
    EXPECT_EQ(BitsOf(a), model.bits);
  }
}

// ---------------------------------------------------------------------------
// Random run against the one-bit-at-a-time model

TEST_F(BitArrayTest, RandomOperationsMatchTheModel) {
  // kEverything is used so that Redim, which the resize step can pick, is registered.
  StartBits(kEverything);
  std::mt19937_64 rng(20240611);
  // Returns 0 for n == 0, so no modulo by zero happens on an empty array.
  auto below = [&](uint64_t n) { return n == 0 ? 0 : rng() % n; };
  // Positions mostly inside the array, sometimes at or past its end.
  auto position = [&](uint64_t count) { return below(8) == 0 ? count + below(3) : below(count + 1); };
  BitModel model;
  ObjectRef a = NewArray();
  Host& h = host();
  for (int step = 0; step < 6000; ++step) {
    const uint64_t count = model.Count();
    const bool v = (rng() & 1) != 0;
    // Above 2500 bits, cases 12 and 13 also route to Remove, raising its share from 1 in 12 to 3
    // in 14.
    const uint64_t op = below(count > 2500 ? 14 : 12);  // long arrays lean towards removal
    std::string what;
    switch (op) {
      case 0: case 1:
        model.Append(v);
        h.Call(a, kAppend, v);
        what = "Append";
        break;
      case 2: case 3: {
        const uint64_t where = position(count);
        model.Insert(where, v);
        h.Call(a, kInsert, where, v);
        what = "Insert " + std::to_string(where);
        break;
      }
      case 4: {
        const uint64_t where = position(count);
        model.RemoveOne(where);
        h.Call(a, kRemoveOne, where);
        what = "RemoveOne " + std::to_string(where);
        break;
      }
      case 5: case 12: case 13: {
        const uint64_t where = position(count);
        // One in 10 counts is 0 to -4. Of the rest, a quarter go up to 299 and the others up to
        // 19.
        const int64_t n = below(10) == 0 ? -static_cast<int64_t>(below(5))
                          : static_cast<int64_t>(below(4) == 0 ? below(300) : below(20));
        model.Remove(where, n);
        h.Call(a, kRemove, where, n);
        what = "Remove " + std::to_string(where) + "," + std::to_string(n);
        break;
      }
      case 6: {
        const uint64_t pick = below(10);
        // Four in 10 grow by up to 299 bits, and five in 10 shrink by at most min(count, 100),
        // which cannot go below zero. The last one in 10 picks any size from 0 to count.
        const uint64_t m = pick < 4 ? count + below(300) : pick < 9 ? count - below(std::min<uint64_t>(count, 100) + 1)
                                                                     : below(count + 1);
        model.Resize(m);
        // Alternates at random between Resize and Redim for the same new size.
        h.Call(a, below(2) ? kResize : kRedim, m);
        what = "Resize " + std::to_string(m);
        break;
      }
      case 7: {
        const uint64_t x = position(count), y = position(count);
        model.Swap(x, y);
        h.Call(a, kSwap, x, y);
        what = "Swap";
        break;
      }
      case 8: {
        const uint64_t n = position(count);
        model.SetAt(n, v);
        h.Call(a, kSetAt, n, v);
        ASSERT_EQ(h.Call(a, kGetAt, n).AsBool(), model.GetAt(n)) << step;
        what = "SetAt";
        break;
      }
      case 9:
        // Sorting only a quarter of the time keeps most steps working on unordered bits.
        if (below(4) == 0) {
          model.Sort(v);
          h.Call(a, kSort, v);
          what = "Sort";
        }
        break;
      case 10: {
        ASSERT_EQ(h.Call(a, kIndexOf, v).AsUInt64(), model.IndexOf(v)) << step;
        break;
      }
      case 11: {
        const uint64_t start = position(count);
        ASSERT_EQ(h.Call(a, kIndexOf2, start, v).AsUInt64(), model.IndexOf2(start, v)) << step << " from " << start;
        break;
      }
    }
    // After every step, both Count and the exported bytes must equal the model's, and the message
    // names the step and its operation.
    ASSERT_EQ(CountOf(a), model.Count()) << "step " << step << ": " << what;
    ASSERT_EQ(BytesOf(a), model.Bytes()) << "step " << step << ": " << what;
  }
}

}  // namespace
}  // namespace osktest
