// Fuzz target for BitArray: every row, with positions and counts at the
// limits of the Int64 and UInt64 ranges, sizes far beyond what can be
// allocated, and byte strings of any content (nil, empty, binary, invalid
// UTF-8) for the bytes constructor. A std::vector<bool> model is checked
// after every operation through Count and GetBytes.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzHarness.h"

namespace oskfuzz {
namespace {

// This is the value the model expects from IndexOf when no bit matches.
constexpr uint64_t kNotFound = UINT64_MAX;

// Pairs a host BitArray with the std::vector<bool> model that every operation updates alongside
// it.
struct Bits {
  ObjectRef self;
  std::vector<bool> bits;

  // Packs the bits least significant first: bit i goes into byte i/8 at position i%8. For example,
  // 10 bits give 2 bytes, and bit 9 sets 0x02 in the second byte. This is the layout GetBytes is
  // checked against.
  std::string Bytes() const {
    std::string bytes((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if (bits[i]) bytes[i / 8] = static_cast<char>(static_cast<unsigned char>(bytes[i / 8]) | (1u << (i % 8)));
    }
    return bytes;
  }
  // A linear scan from `start`. It returns kNotFound when `start` is at or past the end, or when
  // no bit matches.
  uint64_t Find(uint64_t start, bool value) const {
    for (uint64_t i = start; i < bits.size(); ++i) {
      if (bits[i] == value) return i;
    }
    return kNotFound;
  }
};

class BitArrayFuzz {
 public:
  explicit BitArrayFuzz(Harness& h) : h_(h) {}

  // Checks once whether the subscript operator exists, since cases 7 and 8 skip it when absent.
  // Two arrays give operations a choice of target. Every operation is followed by a full check,
  // until the input runs out or kMostOperations is reached.
  void Run() {
    if (!h_.HasClass("BitArray")) return;
    subscript_ = h_.HasRow("BitArray", "Operator_Subscript(index as UInt64) as Boolean");
    NewArray();
    NewArray();
    for (int op = 0; op < kMostOperations && !h_.in().Empty(); ++op) {
      Operation();
      CheckAll();
    }
    // Releases the host objects before the caller ends the harness.
    arrays_.clear();
  }

 private:
  void NewArray() {
    Bits b;
    b.self = h_.host().New("BitArray");
    arrays_.push_back(std::move(b));
  }

  // A new size: one that fits, or one that cannot be allocated on any target.
  uint64_t Size() {
    Input& in = h_.in();
    // About 220 of every 256 kinds choose a small size from in.Below(3000); the rest pick one of
    // five huge sizes.
    const uint8_t kind = in.Byte();
    if (kind < 220) return in.Below(3000);
    static const uint64_t kTooBig[] = {UINT64_MAX, uint64_t{1} << 63, uint64_t{INT64_MAX}, uint64_t{1} << 44,
                                       UINT64_MAX - 7};
    return kTooBig[in.Byte() % 5];
  }

  void Operation() {
    Input& in = h_.in();
    Host& host = h_.host();
    // `count` is the model's size before the operation. The range checks below compare against
    // that earlier size.
    const std::size_t at = in.Byte() % arrays_.size();
    // Values 15 and 16 fall to the default case, which replaces the array.
    const int op = in.Byte() % 17;
    h_.Step("bit array", op, at);
    Bits& a = arrays_[at];
    REALobject self = a.self.get();
    const uint64_t count = a.bits.size();
    switch (op) {
      case 0:
      case 1: {
        const bool value = in.Bool();
        host.Call(self, "Append(value as Boolean)", value);
        a.bits.push_back(value);
        break;
      }
      case 2: {
        const uint64_t where = in.Index();
        const bool value = in.Bool();
        host.Call(self, "Insert(where as UInt64,value as Boolean)", where, value);
        // The model expects an insert at or past the end to append.
        if (where >= count) {
          a.bits.push_back(value);
        } else {
          a.bits.insert(a.bits.begin() + static_cast<long>(where), value);
        }
        break;
      }
      case 3: {
        const uint64_t where = in.Index();
        host.Call(self, "Remove(where as UInt64)", where);
        if (where < count) a.bits.erase(a.bits.begin() + static_cast<long>(where));
        break;
      }
      case 4: {
        const uint64_t where = in.Index();
        const int64_t n = in.Count();
        host.Call(self, "Remove(where as UInt64,count as Int64)", where, n);
        // A start out of range or a count of zero or less leaves the model unchanged. Otherwise
        // the count is clamped to the tail: with count 10, where 8 and n 5, k is 2 and bits 8 and
        // 9 go.
        if (where < count && n > 0) {
          const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), count - where);
          a.bits.erase(a.bits.begin() + static_cast<long>(where), a.bits.begin() + static_cast<long>(where + k));
        }
        break;
      }
      case 5: {
        const uint64_t m = Size();
        const bool redim = in.Bool() && h_.HasRow("BitArray", "Operator_Redim(newSize as UInt64)");
        host.Call(self, redim ? "Operator_Redim(newSize as UInt64)" : "Resize(newCount as UInt64)", m);
        // Sizes from 2^40 up leave the model untouched, so CheckAll expects a failed resize to
        // keep the old contents.
        if (m < (uint64_t{1} << 40)) a.bits.resize(static_cast<std::size_t>(m), false);
        break;
      }
      case 6: {
        const uint64_t x = in.Index(), y = in.Index();
        host.Call(self, "Swap(elementA as UInt64,elementB as UInt64)", x, y);
        if (x < count && y < count) {
          const bool bx = a.bits[x];
          a.bits[x] = a.bits[y];
          a.bits[y] = bx;
        }
        break;
      }
      case 7: {
        const uint64_t n = in.Index();
        const bool value = in.Bool();
        switch (in.Byte() % 3) {
          case 0: host.Call(self, "SetAt(n as UInt64,value as Boolean)", n, value); break;
          case 1: host.CallSetter(self, "Item(n as UInt64) as Boolean", n, value); break;
          default:
            // Returns without updating the model, since no setter was called; CheckAll still runs
            // afterwards.
            if (!subscript_) return;
            host.Call(self, "Operator_Subscript(index as UInt64,assigns value as Boolean)", n, value);
        }
        if (n < count) a.bits[n] = value;
        break;
      }
      case 8: {
        const uint64_t n = in.Index();
        // The model expects false for any index past the end.
        const bool expected = n < count && a.bits[n];
        h_.Check(host.Call(self, "GetAt(n as UInt64) as Boolean", n).AsBool() == expected, "GetAt differs");
        h_.Check(host.Call(self, "Item(n as UInt64) as Boolean", n).AsBool() == expected, "Item differs");
        if (subscript_) {
          h_.Check(host.Call(self, "Operator_Subscript(index as UInt64) as Boolean", n).AsBool() == expected,
                   "Operator_Subscript differs");
        }
        break;
      }
      case 9: {
        const bool ascending = in.Bool();
        host.Call(self, "Sort(ascending as Boolean)", ascending);
        std::size_t ones = 0;
        for (bool bit : a.bits) ones += bit;
        // Ascending puts zeros first, so the split point is the zero count. For example, 5 bits
        // with 2 ones give split 3 and 0,0,0,1,1. Descending gives split 2 and 1,1,0,0,0.
        const std::size_t split = ascending ? a.bits.size() - ones : ones;
        for (std::size_t i = 0; i < a.bits.size(); ++i) a.bits[i] = (i < split) != ascending;
        break;
      }
      case 10: {
        const bool value = in.Bool();
        const uint64_t found = host.Call(self, "IndexOf(value as Boolean) as UInt64", value).AsUInt64();
        h_.Check(found == (count == 0 ? kNotFound : a.Find(0, value)), "IndexOf differs");
        break;
      }
      case 11: {
        const uint64_t start = in.Index();
        const bool value = in.Bool();
        const uint64_t found =
            host.Call(self, "IndexOf(start as UInt64,value as Boolean) as UInt64", start, value).AsUInt64();
        // The model expects 0, not kNotFound, when `start` is at or past the end.
        h_.Check(found == (start >= count ? 0 : a.Find(start, value)), "IndexOf from a start differs");
        break;
      }
      case 12:
      case 13: {
        // The bytes constructor, on a new or a used array, with any string or nil.
        const bool nil = in.Byte() < 16;
        std::string bytes;
        StringRef text = nil ? StringRef() : h_.NewString(&bytes);
        // This reads one count to choose the branch and a second one, or a Below(400) value, as
        // the used bit count.
        const int64_t used = in.Count() > 40 ? static_cast<int64_t>(in.Below(400)) : in.Count();
        host.Call(self, "Constructor(bytes as String,usedBitCount as Int64)", text, used);
        // A nil string leaves the model unchanged.
        if (nil) break;
        const uint64_t available = uint64_t{bytes.size()} * 8;
        // Used bits are clamped to the bytes supplied, and zero or negative means empty. For
        // example, 3 bytes with used 30 gives 24 bits.
        const uint64_t n = used > 0 ? std::min<uint64_t>(static_cast<uint64_t>(used), available) : 0;
        a.bits.assign(static_cast<std::size_t>(n), false);
        for (uint64_t i = 0; i < n; ++i) a.bits[i] = (static_cast<unsigned char>(bytes[i / 8]) >> (i % 8)) & 1;
        break;
      }
      case 14: {
        // The model keeps its bits, so the check expects this call to leave the contents as they
        // were.
        host.Call(self, "Constructor()");
        break;
      }
      default: {
        // The index is recovered from `a`'s address. `a` dangles after the erase, so nothing
        // touches it before the fresh, empty array is appended at the end.
        arrays_.erase(arrays_.begin() + (&a - arrays_.data()));
        NewArray();
        break;
      }
    }
  }

  void CheckAll() {
    Host& host = h_.host();
    for (const Bits& a : arrays_) {
      // Count and GetBytes are the only ways the model is compared, so every change must show up
      // in one of them.
      const uint64_t count = host.Call(a.self.get(), "Count() as UInt64").AsUInt64();
      h_.Check(count == a.bits.size(), "Count differs from the model");
      h_.Check(host.Call(a.self.get(), "GetBytes() as String").Text() == a.Bytes(), "GetBytes differs from the model");
    }
  }

  Harness& h_;
  std::vector<Bits> arrays_;
  bool subscript_ = false;
};

}  // namespace
}  // namespace oskfuzz

// The inner scope destroys the fuzzer, and any host objects it still holds, before h.End() runs.
// The target always returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  oskfuzz::Harness& h = oskfuzz::Harness::Begin(data, size, {"oskbitvector"});
  {
    oskfuzz::BitArrayFuzz fuzz(h);
    fuzz.Run();
  }
  h.End();
  return 0;
}
