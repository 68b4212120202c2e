// The storage of BitArray seen from inside, on the plug-in as the host loads
// it: buffer sizes, Boolean bytes other than 0 and 1, the export limit, and
// the invariant that every bit of the buffer past Count is 0. The instance
// data is read through the host; the Boolean bytes reach the registered
// functions directly, since a host hands over only 0 and 1. (Failing
// allocations are cases of the allocation sweep, tests/allocation.)
#include <cstdint>
#include <random>
#include <string>

#include "BitModel.h"
#include "PluginTest.h"

namespace osktest {
namespace {

// The instance data of a BitArray, fields in their order.
struct BitArrayData {
  uint8_t* data;
  uint64_t capacity;
  uint64_t count;
};

const char kAppend[] = "Append(value as Boolean)";
const char kInsert[] = "Insert(where as UInt64,value as Boolean)";
const char kRemove[] = "Remove(where as UInt64,count as Int64)";
const char kResize[] = "Resize(newCount as UInt64)";
const char kSort[] = "Sort(ascending as Boolean)";
const char kSetAt[] = "SetAt(n as UInt64,value as Boolean)";
const char kIndexOf[] = "IndexOf(value as Boolean) as UInt64";
const char kIndexOf2[] = "IndexOf(start as UInt64,value as Boolean) as UInt64";
const char kGetBytes[] = "GetBytes() as String";
constexpr uint64_t kNotFound = UINT64_MAX;

class BitVectorInternals : public PluginTest {
 protected:
  void SetUp() override {
    Start(kEverything, {"oskbitvector"});
    array_ = host().New("BitArray");
  }
  void TearDown() override {
    array_.Reset();
    PluginTest::TearDown();
  }

  BitArrayData& Data() { return *static_cast<BitArrayData*>(host().InstanceData(array_)); }

  // The registered function of a row, to be called with the row's signature.
  template <typename Fn>
  Fn Row(const std::string& declaration) {
    for (const oskhost::MethodInfo& method : host().FindClass("BitArray")->methods) {
      if (method.decl.text == declaration) return reinterpret_cast<Fn>(method.function);
    }
    ADD_FAILURE() << "no row " << declaration;
    return nullptr;
  }

  void AppendBits(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i) host().Call(array_, kAppend, (rng() & 1) != 0);
  }

  // Every bit at or past Count, up to the end of the buffer, is 0.
  bool TailIsClear() {
    const BitArrayData& a = Data();
    for (uint64_t i = a.count; i < a.capacity * 8; ++i) {
      if ((a.data[i / 8] >> (i % 8)) & 1) return false;
    }
    return true;
  }

  ObjectRef array_;
};

TEST_F(BitVectorInternals, BufferGrowsInHundredByteStepsAndNeverShrinks) {
  EXPECT_EQ(Data().capacity, 100u);
  AppendBits(800, 1);
  EXPECT_EQ(Data().capacity, 100u);
  host().Call(array_, kAppend, true);
  EXPECT_EQ(Data().capacity, 200u);
  host().Call(array_, kInsert, uint64_t{0}, true);
  EXPECT_EQ(Data().capacity, 200u);

  // Removal keeps count/8 + 100 bytes at least, and never gives any back.
  host().Call(array_, kRemove, uint64_t{0}, int64_t{700});
  EXPECT_EQ(Data().count, 102u);
  EXPECT_EQ(Data().capacity, 200u);

  // Resize: grows to m/8 + 100 only when the bits do not fit.
  host().Call(array_, kResize, uint64_t{1600});
  EXPECT_EQ(Data().capacity, 200u);
  host().Call(array_, kResize, uint64_t{1601});
  EXPECT_EQ(Data().capacity, 300u);
  host().Call(array_, kResize, uint64_t{10});
  EXPECT_EQ(Data().capacity, 300u);
  EXPECT_TRUE(TailIsClear());
}

TEST_F(BitVectorInternals, BytesConstructorBufferIsTheStringPlusTenZeroBytes) {
  host().Call(array_, "Constructor(bytes as String,usedBitCount as Int64)",
              host().NewString(std::string("\xFF\xFF\xFF", 3), Host::kEncodingBinary), int64_t{20});
  EXPECT_EQ(Data().capacity, 13u);
  EXPECT_EQ(Data().count, 20u);
  EXPECT_TRUE(TailIsClear());  // the 4 unused bits of byte 2 and the 10 bytes behind
  // A removal on the full buffer restores the slack of count/8 + 100.
  host().Call(array_, kRemove, uint64_t{0}, int64_t{0});
  EXPECT_EQ(Data().capacity, 102u);
  EXPECT_EQ(Data().count, 20u);
}

TEST_F(BitVectorInternals, BooleanBytesOtherThanZeroAndOne) {
  REALobject a = array_.get();
  // Writers take any nonzero byte as True.
  Row<void (*)(REALobject, RBBoolean)>(kAppend)(a, 2);
  Row<void (*)(REALobject, uint64_t, RBBoolean)>(kInsert)(a, 0, 0x80);
  Row<void (*)(REALobject, uint64_t, RBBoolean)>(kSetAt)(a, 5, 7);  // past the end: ignored
  Row<void (*)(REALobject, RBBoolean)>(kAppend)(a, 0);
  EXPECT_EQ(Data().count, 3u);
  EXPECT_EQ(Data().data[0], 0x03);
  EXPECT_TRUE(host().Call(array_, "GetAt(n as UInt64) as Boolean", uint64_t{0}).AsBool());
  // The searches compare the byte with the bit's value: 2 matches nothing.
  auto indexOf = Row<uint64_t (*)(REALobject, RBBoolean)>(kIndexOf);
  auto indexOf2 = Row<uint64_t (*)(REALobject, uint64_t, RBBoolean)>(kIndexOf2);
  EXPECT_EQ(indexOf(a, 2), kNotFound);
  EXPECT_EQ(indexOf2(a, 0, 0xFF), kNotFound);
  EXPECT_EQ(indexOf2(a, 3, 2), 0u);  // at the end the answer is 0 first
  EXPECT_EQ(indexOf(a, 0), 2u);
  Row<void (*)(REALobject, RBBoolean)>(kSort)(a, 9);  // nonzero: ascending
  EXPECT_EQ(Data().data[0], 0x06);
}

// GetBytes hands over no string longer than a host string can be: past
// 2^31 - 1 bytes it answers the empty string. The count is set by hand, as
// no test machine holds such an array.
TEST_F(BitVectorInternals, ExportStopsAtTheHostStringLimit) {
  AppendBits(9, 2);
  EXPECT_EQ(host().Call(array_, kGetBytes).Text().size(), 2u);
  const uint64_t count = Data().count;
  for (uint64_t tooMany : {uint64_t{INT32_MAX} * 8 + 1, UINT64_MAX}) {
    Data().count = tooMany;
    EXPECT_EQ(host().Call(array_, kGetBytes).Text(), "") << tooMany;
  }
  Data().count = count;
}

// Random edits keep the buffer's tail clear and agree with the model, on
// arrays long enough for the block scans and word shifts to matter.
TEST_F(BitVectorInternals, RandomEditsKeepTheTailClear) {
  std::mt19937_64 rng(99);
  BitModel model;
  Host& h = host();
  for (int step = 0; step < 3000; ++step) {
    const uint64_t count = model.Count();
    const bool v = rng() & 1;
    const uint64_t where = count == 0 ? 0 : rng() % (count + 2);
    switch (rng() % 6) {
      case 0: {
        const uint64_t n = 1 + rng() % 300;
        for (uint64_t i = 0; i < n; ++i) {
          model.Insert(where, v);
          h.Call(array_, kInsert, where, v);
        }
        break;
      }
      case 1: {
        const int64_t n = static_cast<int64_t>(rng() % 700);
        model.Remove(where, n);
        h.Call(array_, kRemove, where, n);
        break;
      }
      case 2: {
        const uint64_t m = rng() % (count + 600);
        model.Resize(m);
        h.Call(array_, kResize, m);
        break;
      }
      case 3:
        model.Sort(v);
        h.Call(array_, kSort, v);
        break;
      case 4:
        ASSERT_EQ(h.Call(array_, kIndexOf, v).AsUInt64(), model.IndexOf(v));
        if (where < count) {
          ASSERT_EQ(h.Call(array_, kIndexOf2, where, v).AsUInt64(), model.IndexOf2(where, v));
        }
        break;
      case 5:
        model.SetAt(where, v);
        h.Call(array_, kSetAt, where, v);
        break;
    }
    ASSERT_EQ(Data().count, model.Count()) << step;
    ASSERT_LE(Data().count, Data().capacity * 8);
    ASSERT_EQ(h.Call(array_, kGetBytes).Text(), model.Bytes()) << step;
    ASSERT_TRUE(TailIsClear()) << step;
  }
}

}  // namespace
}  // namespace osktest
