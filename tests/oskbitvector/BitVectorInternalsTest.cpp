// The storage of BitArray seen from inside: buffer sizes, failed allocations,
// Boolean bytes other than 0 and 1, the export limit, and the invariant that
// every bit of the buffer past Count is 0. The plug-in's source unit is
// compiled into this test so that its instance data can be driven directly.
#include "../../oskbitvector/Sources/BitVector.cpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BitModel.h"

namespace osktest {
namespace {

// An instance's data, set up as the class constructor does and freed as the
// destructor does.
class BitVectorInternals : public ::testing::Test {
 protected:
  void SetUp() override {
    gFailAllocationCountdown = 0;
    Constructor(Instance());
  }
  void TearDown() override {
    gFailAllocationCountdown = 0;
    Destructor(Instance());
  }
  // Before registration the class data sits at offset 0 of the handle.
  REALobject Instance() { return reinterpret_cast<REALobject>(&a_); }

  void AppendBits(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i) ArrayAppend(a_, rng() & 1);
  }

  // Everything that the array's state consists of.
  struct Snapshot {
    const uint8_t* data;
    uint64_t capacity, count;
    std::string bytes;
    bool operator==(const Snapshot& o) const {
      return data == o.data && capacity == o.capacity && count == o.count && bytes == o.bytes;
    }
  };
  Snapshot Take() const {
    const char* p = reinterpret_cast<const char*>(a_.data);
    return {a_.data, a_.capacity, a_.count, p ? std::string(p, PhysicalBytes(a_.capacity)) : std::string()};
  }

  // Every bit at or past count, up to the end of the allocated words, is 0.
  bool TailIsClear() const {
    for (uint64_t i = a_.count; i < PhysicalBytes(a_.capacity) * 8; ++i) {
      if (ReadBit(a_, i)) return false;
    }
    return true;
  }

  BitArrayStruct a_{};
};

TEST_F(BitVectorInternals, BufferGrowsInHundredByteStepsAndNeverShrinks) {
  EXPECT_EQ(a_.capacity, 100u);
  AppendBits(800, 1);
  EXPECT_EQ(a_.capacity, 100u);
  ArrayAppend(a_, true);
  EXPECT_EQ(a_.capacity, 200u);
  ArrayInsert(a_, 0, true);
  EXPECT_EQ(a_.capacity, 200u);

  // Removal keeps count/8 + 100 bytes at least, and never gives any back.
  ArrayRemove(a_, 0, 700);
  EXPECT_EQ(a_.count, 102u);
  EXPECT_EQ(a_.capacity, 200u);

  // Resize: grows to m/8 + 100 only when the bits do not fit.
  ArrayResize(a_, 1600);
  EXPECT_EQ(a_.capacity, 200u);
  ArrayResize(a_, 1601);
  EXPECT_EQ(a_.capacity, 300u);
  ArrayResize(a_, 10);
  EXPECT_EQ(a_.capacity, 300u);
  EXPECT_TRUE(TailIsClear());
}

TEST_F(BitVectorInternals, BytesConstructorBufferIsTheStringPlusTenZeroBytes) {
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(ArrayAssignBytes(a_, bytes, 3, 20));
  EXPECT_EQ(a_.capacity, 13u);
  EXPECT_EQ(a_.count, 20u);
  EXPECT_TRUE(TailIsClear());  // the 4 unused bits of byte 2 and the 10 bytes behind
  // A removal on the full buffer restores the slack of count/8 + 100.
  ArrayRemove(a_, 0, 0);
  EXPECT_EQ(a_.capacity, 102u);
  EXPECT_EQ(a_.count, 20u);
}

// Every allocation that can fail leaves the array exactly as it was.
TEST_F(BitVectorInternals, FailedAllocationsLeaveTheArrayAsItWas) {
  struct FailCase {
    const char* label;
    std::size_t bits;  // filled before the failing call
    std::function<void(BitArrayStruct&)> call;
  };
  const uint8_t bytes[] = {1, 2, 3};
  const std::vector<FailCase> cases = {
      {"AppendAtFullBuffer", 800, [](BitArrayStruct& a) { ArrayAppend(a, true); }},
      {"InsertAtFullBuffer", 800, [](BitArrayStruct& a) { ArrayInsert(a, 3, true); }},
      {"InsertPastEndAtFullBuffer", 800, [](BitArrayStruct& a) { ArrayInsert(a, 5000, true); }},
      {"ResizeUp", 10, [](BitArrayStruct& a) { ArrayResize(a, 100000); }},
      {"BytesConstructor", 10, [&](BitArrayStruct& a) { ArrayAssignBytes(a, bytes, 3, 24); }},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.label);
    Destructor(Instance());
    Constructor(Instance());
    AppendBits(c.bits, 3);
    const Snapshot before = Take();
    gFailAllocationCountdown = 1;
    c.call(a_);
    EXPECT_EQ(gFailAllocationCountdown, 0u) << "the call asked for no memory";
    EXPECT_TRUE(Take() == before);
    // With memory to be had, the same call goes through.
    c.call(a_);
    EXPECT_FALSE(Take() == before);
    EXPECT_TRUE(TailIsClear());
  }

  // Resize down on a tight buffer must grow it first; when it cannot, nothing changes.
  const uint8_t full[] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(ArrayAssignBytes(a_, full, 4, 32));
  const Snapshot before = Take();
  gFailAllocationCountdown = 1;
  ArrayResize(a_, 20);
  EXPECT_TRUE(Take() == before);
  ArrayResize(a_, 20);
  EXPECT_EQ(a_.count, 20u);
  EXPECT_EQ(a_.capacity, 102u);

  // A removal whose slack cannot be added still removes.
  ASSERT_TRUE(ArrayAssignBytes(a_, full, 4, 32));
  gFailAllocationCountdown = 1;
  ArrayRemove(a_, 0, 8);
  EXPECT_EQ(a_.count, 24u);
  EXPECT_EQ(a_.capacity, 14u);
  EXPECT_TRUE(TailIsClear());
}

TEST_F(BitVectorInternals, ClassConstructorWithoutMemoryGivesAWorkingEmptyArray) {
  Destructor(Instance());
  gFailAllocationCountdown = 1;
  Constructor(Instance());
  EXPECT_EQ(a_.data, nullptr);
  EXPECT_EQ(a_.capacity, 0u);
  EXPECT_EQ(GetAt(Instance(), 0), 0);
  EXPECT_EQ(IndexOf(Instance(), 1), kNotFound);
  ArrayResize(a_, 0);
  ArrayAppend(a_, true);
  EXPECT_EQ(a_.count, 1u);
  EXPECT_EQ(a_.capacity, 100u);
  EXPECT_EQ(GetAt(Instance(), 0), 1);
}

// Sizes beyond the largest buffer never reach the allocator.
TEST_F(BitVectorInternals, OversizedRequestsAreRefusedWithoutAllocating) {
  AppendBits(5, 4);
  const Snapshot before = Take();
  gFailAllocationCountdown = 1;
  for (uint64_t m : {UINT64_MAX, (kMaxBufferBytes + 1) * 8, kMaxBufferBytes * 8 + 1}) ArrayResize(a_, m);
  EXPECT_FALSE(ArrayAssignBytes(a_, nullptr, kMaxBufferBytes, 8));
  EXPECT_EQ(gFailAllocationCountdown, 1u);
  EXPECT_TRUE(Take() == before);
}

TEST_F(BitVectorInternals, BooleanBytesOtherThanZeroAndOne) {
  // Writers take any nonzero byte as True.
  Append(Instance(), 2);
  Insert(Instance(), 0, 0x80);
  SetAt(Instance(), 5, 7);  // past the end: ignored
  Append(Instance(), 0);
  EXPECT_EQ(a_.count, 3u);
  EXPECT_EQ(a_.data[0], 0x03);
  EXPECT_EQ(GetAt(Instance(), 0), 1);  // read back as 1
  // The searches compare the byte with the bit's value: 2 matches nothing.
  EXPECT_EQ(IndexOf(Instance(), 2), kNotFound);
  EXPECT_EQ(IndexOf2(Instance(), 0, 0xFF), kNotFound);
  EXPECT_EQ(IndexOf2(Instance(), 3, 2), 0u);  // at the end the answer is 0 first
  EXPECT_EQ(IndexOf(Instance(), 0), 2u);
  Sort(Instance(), 9);  // nonzero: ascending
  EXPECT_EQ(a_.data[0], 0x06);
}

TEST_F(BitVectorInternals, ExportStopsAtTheHostStringLimit) {
  EXPECT_EQ(ExportBytes(0), 0u);
  EXPECT_EQ(ExportBytes(1), 1u);
  EXPECT_EQ(ExportBytes(9), 2u);
  EXPECT_EQ(ExportBytes(uint64_t{INT32_MAX} * 8), uint64_t{INT32_MAX});
  EXPECT_EQ(ExportBytes(uint64_t{INT32_MAX} * 8 + 1), 0u);
  EXPECT_EQ(ExportBytes(UINT64_MAX), 0u);
}

// Random edits keep the buffer's tail clear and agree with the model, on
// arrays long enough for the block scans and word shifts to matter.
TEST_F(BitVectorInternals, RandomEditsKeepTheTailClear) {
  std::mt19937_64 rng(99);
  BitModel model;
  for (int step = 0; step < 4000; ++step) {
    const uint64_t count = model.Count();
    const bool v = rng() & 1;
    const uint64_t where = count == 0 ? 0 : rng() % (count + 2);
    switch (rng() % 6) {
      case 0: {
        const uint64_t n = 1 + rng() % 300;
        for (uint64_t i = 0; i < n; ++i) {
          model.Insert(where, v);
          ArrayInsert(a_, where, v);
        }
        break;
      }
      case 1: {
        const int64_t n = static_cast<int64_t>(rng() % 700);
        model.Remove(where, n);
        ArrayRemove(a_, where, n);
        break;
      }
      case 2: {
        const uint64_t m = rng() % (count + 600);
        model.Resize(m);
        ArrayResize(a_, m);
        break;
      }
      case 3:
        model.Sort(v);
        ArraySort(a_, v);
        break;
      case 4:
        ASSERT_EQ(count == 0 ? kNotFound : ArrayIndexOf(a_, 0, v), model.IndexOf(v));
        if (where < count) {
          ASSERT_EQ(ArrayIndexOf(a_, where, v), model.IndexOf2(where, v));
        }
        break;
      case 5:
        model.SetAt(where, v);
        SetAt(Instance(), where, v);
        break;
    }
    ASSERT_EQ(a_.count, model.Count()) << step;
    ASSERT_LE(a_.count, a_.capacity * 8);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(a_.data), (a_.count + 7) / 8), model.Bytes()) << step;
    ASSERT_TRUE(TailIsClear()) << step;
  }
}

// Every kernel set that the processor runs, the plain one included, gives the
// model's bits: shifts whose words start and end anywhere around the vector
// blocks, removals of whole words and of word parts, searches and sorts of
// arrays of odd lengths.
TEST_F(BitVectorInternals, EveryKernelSetAgreesWithTheModel) {
  const WordKernels* chosen = &Kernels();
  int sets = 0;
  for (int level = kPlainLevel; level < kKernelLevels; ++level) {
    const WordKernels* set = KernelSet(level);
    if (set == nullptr) continue;
    SCOPED_TRACE("kernel level " + std::to_string(level));
    ++sets;
    gKernels = set;
    std::mt19937_64 rng(static_cast<uint64_t>(level) + 5);
    for (uint64_t size : {1u, 63u, 65u, 511u, 513u, 1088u, 2049u, 4160u}) {
      SCOPED_TRACE("size " + std::to_string(size));
      BitModel model;
      Destructor(Instance());
      Constructor(Instance());
      for (uint64_t i = 0; i < size; ++i) {
        const bool v = rng() & 1;
        model.Append(v);
        ArrayAppend(a_, v);
      }
      // Positions at, just below and just above word and block boundaries.
      for (uint64_t where : {0u, 1u, 63u, 64u, 65u, 127u, 200u, 511u, 512u, 513u, 575u, 1000u}) {
        if (where >= model.Count()) continue;
        model.Insert(where, true);
        ArrayInsert(a_, where, true);
        for (int64_t k : {1, 63, 64, 65, 520}) {
          model.Remove(where, k);
          ArrayRemove(a_, where, k);
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(a_.data), (a_.count + 7) / 8), model.Bytes())
              << "remove " << k << " at " << where;
          for (int64_t i = 0; i < k; ++i) {
            const bool v = rng() & 1;
            model.Insert(where, v);
            ArrayInsert(a_, where, v);
          }
        }
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(a_.data), (a_.count + 7) / 8), model.Bytes())
            << "insert at " << where;
        ASSERT_TRUE(TailIsClear());
      }
      // One set bit (and one clear bit) at a time, seen from every start.
      BitModel zeros{std::vector<bool>(model.Count(), false)};
      ArrayResize(a_, 0);
      ArrayResize(a_, model.Count());
      for (uint64_t at : {model.Count() - 1, model.Count() / 2, uint64_t{0}}) {
        zeros.SetAt(at, true);
        SetAt(Instance(), at, 1);
        for (uint64_t start : {uint64_t{0}, at / 3, at}) {
          ASSERT_EQ(ArrayIndexOf(a_, start, 1), zeros.IndexOf2(start, true)) << at << " from " << start;
        }
        ArraySort(a_, false);
        zeros.Sort(false);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(a_.data), (a_.count + 7) / 8), zeros.Bytes());
        ASSERT_EQ(ArrayIndexOf(a_, 0, 0), zeros.IndexOf(false));
        ArraySort(a_, true);
        zeros.Sort(true);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(a_.data), (a_.count + 7) / 8), zeros.Bytes());
      }
      for (bool ascending : {true, false}) {
        ArrayResize(a_, 0);
        for (bool v : model.bits) ArrayAppend(a_, v);
        BitModel sorted = model;
        sorted.Sort(ascending);
        ArraySort(a_, ascending);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(a_.data), (a_.count + 7) / 8), sorted.Bytes());
        ASSERT_TRUE(TailIsClear());
      }
    }
  }
  gKernels = chosen;
  EXPECT_GE(sets, 1);
}

}  // namespace
}  // namespace osktest
