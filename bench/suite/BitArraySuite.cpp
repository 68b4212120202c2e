// BitArray against the C library's memory primitives and std::vector<bool>,
// at 10^4 to 10^7 bits:
//
//   IndexOf(True)      only the last bit set       memchr over the bytes
//   Insert(0)          shift every bit up          memmove up by a byte
//   Remove(0)          shift every bit down        memmove down by a byte
//   Insert(0)+Remove(0) shift every bit up, down   memmove up, memmove down
//   Sort(True)         every bit rewritten         memset of the bytes
//   Append             an array built bit by bit   std::vector<bool>::push_back
//                      (cost per bit)
//   GetAt              bits picked at random       std::vector<bool>::operator[]
//   Memory             heap per bit                std::vector<bool>
//
// BitArray calls no host service in any of these: their floor is 0, which
// the floor runs check.
#include <cstring>
#include <random>

#include "SuiteSupport.h"

namespace oskbench {
namespace {

const char kClass[] = "BitArray";
const char kConstructor[] = "Constructor(bytes as String,usedBitCount as Int64)";
const char kIndexOf[] = "IndexOf(value as Boolean) as UInt64";
const char kInsert[] = "Insert(where as UInt64,value as Boolean)";
const char kRemove[] = "Remove(where as UInt64)";
const char kGetAt[] = "GetAt(n as UInt64) as Boolean";
const char kAppend[] = "Append(value as Boolean)";
const char kSort[] = "Sort(ascending as Boolean)";

struct BitFixture {
  std::unique_ptr<Host> host;
  ObjectRef bits;
  std::string bytes;
  std::vector<bool> anchor;
  std::vector<uint64_t> picks;
  double pluginBytes = 0;
  double anchorBytes = 0;
  uint64_t (*indexOf)(REALobject, RBBoolean) = nullptr;
  void (*insert)(REALobject, uint64_t, RBBoolean) = nullptr;
  void (*remove)(REALobject, uint64_t) = nullptr;
  RBBoolean (*getAt)(REALobject, uint64_t) = nullptr;
  void (*append)(REALobject, RBBoolean) = nullptr;
  void (*sort)(REALobject, RBBoolean) = nullptr;

  explicit BitFixture(int64_t size) : host(LoadedHost({"oskbitvector"})) {
    indexOf = Direct<decltype(indexOf)>(*host, kClass, kIndexOf);
    insert = Direct<decltype(insert)>(*host, kClass, kInsert);
    remove = Direct<decltype(remove)>(*host, kClass, kRemove);
    getAt = Direct<decltype(getAt)>(*host, kClass, kGetAt);
    append = Direct<decltype(append)>(*host, kClass, kAppend);
    sort = Direct<decltype(sort)>(*host, kClass, kSort);

    // Memory: the same bits appended one at a time to each.
    ObjectRef grown = host->New(kClass, "Constructor()");
    std::size_t before = HeapInUse();
    for (int64_t i = 0; i < size; ++i) append(grown, (i & 5) == 1);
    pluginBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);
    grown.Reset();
    before = HeapInUse();
    for (int64_t i = 0; i < size; ++i) anchor.push_back((i & 5) == 1);
    anchorBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);

    // Timing: only the last bit set, so IndexOf scans everything.
    bytes.assign(static_cast<std::size_t>(size / 8), '\0');
    bytes.back() = static_cast<char>(0x80);
    StringRef text = host->NewString(bytes, Host::kEncodingBinary);
    bits = host->New(kClass, kConstructor, text, size);
    std::mt19937_64 random(static_cast<uint64_t>(size));
    for (int i = 0; i < 4096; ++i) picks.push_back(random() % static_cast<uint64_t>(size));
  }
  ~BitFixture() { bits.Reset(); }
};

BitFixture& Fixture(int64_t size) {
  return Shared<BitFixture>("bits/" + std::to_string(size), [size] { return std::make_unique<BitFixture>(size); });
}

void IndexOfRun(const std::string& way, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  const uint64_t expected = static_cast<uint64_t>(size - 1);
  uint64_t found = expected;
  if (way == "host") {
    for (auto _ : state) found = f.host->Call(f.bits, kIndexOf, true).AsUInt64();
  } else if (way == "direct") {
    for (auto _ : state) found = f.indexOf(f.bits, 1);
  } else if (way == "floor") {
    NoHostCalls(state, *f.host, [&f] { f.indexOf(f.bits, 1); });
    return;
  } else {
    for (auto _ : state) {
      const void* at = std::memchr(f.bytes.data(), 0x80, f.bytes.size());
      benchmark::DoNotOptimize(at);
    }
  }
  if (found != expected) state.SkipWithError("IndexOf found the wrong bit");
  CountOperations(state, 1);
}

void ShiftRun(const std::string& way, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  if (way == "host") {
    for (auto _ : state) {
      f.host->Call(f.bits, kInsert, uint64_t{0}, false);
      f.host->Call(f.bits, kRemove, uint64_t{0});
    }
  } else if (way == "direct") {
    for (auto _ : state) {
      f.insert(f.bits, 0, 0);
      f.remove(f.bits, 0);
    }
  } else if (way == "floor") {
    NoHostCalls(state, *f.host, [&f] {
      f.insert(f.bits, 0, 0);
      f.remove(f.bits, 0);
    });
    return;
  } else {
    std::string buffer = f.bytes + '\0';
    const std::size_t n = f.bytes.size();
    for (auto _ : state) {
      std::memmove(&buffer[1], &buffer[0], n);
      benchmark::ClobberMemory();
      std::memmove(&buffer[0], &buffer[1], n);
      benchmark::ClobberMemory();
    }
  }
  CountOperations(state, 1);
}

// Insert(0) shifts every bit up; removing the last False bit (the one in
// front of the set bit at the end) restores the array and moves a word or two.
void InsertRun(const std::string& way, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  const uint64_t last = static_cast<uint64_t>(size - 1);
  if (way == "host") {
    for (auto _ : state) {
      f.host->Call(f.bits, kInsert, uint64_t{0}, false);
      f.host->Call(f.bits, kRemove, last);
    }
  } else if (way == "direct") {
    for (auto _ : state) {
      f.insert(f.bits, 0, 0);
      f.remove(f.bits, last);
    }
  } else if (way == "floor") {
    NoHostCalls(state, *f.host, [&f, last] {
      f.insert(f.bits, 0, 0);
      f.remove(f.bits, last);
    });
    return;
  } else {
    std::string buffer = f.bytes + '\0';
    const std::size_t n = f.bytes.size();
    for (auto _ : state) {
      std::memmove(&buffer[1], &buffer[0], n);
      benchmark::ClobberMemory();
    }
  }
  if (f.indexOf(f.bits, 1) != last) state.SkipWithError("Insert broke the array");
  CountOperations(state, 1);
}

// Remove(0) shifts every bit down; inserting a False bit in front of the set
// bit restores the array and moves a word or two.
void RemoveRun(const std::string& way, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  const uint64_t last = static_cast<uint64_t>(size - 1);
  if (way == "host") {
    for (auto _ : state) {
      f.host->Call(f.bits, kRemove, uint64_t{0});
      f.host->Call(f.bits, kInsert, last - 1, false);
    }
  } else if (way == "direct") {
    for (auto _ : state) {
      f.remove(f.bits, 0);
      f.insert(f.bits, last - 1, 0);
    }
  } else if (way == "floor") {
    NoHostCalls(state, *f.host, [&f, last] {
      f.remove(f.bits, 0);
      f.insert(f.bits, last - 1, 0);
    });
    return;
  } else {
    std::string buffer = f.bytes + '\0';
    const std::size_t n = f.bytes.size();
    for (auto _ : state) {
      std::memmove(&buffer[0], &buffer[1], n);
      benchmark::ClobberMemory();
    }
  }
  if (f.indexOf(f.bits, 1) != last) state.SkipWithError("Remove broke the array");
  CountOperations(state, 1);
}

// Sorting the array (all False but the last bit) leaves it as it is and
// rewrites every bit.
void SortRun(const std::string& way, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  if (way == "host") {
    for (auto _ : state) f.host->Call(f.bits, kSort, true);
  } else if (way == "direct") {
    for (auto _ : state) f.sort(f.bits, 1);
  } else if (way == "floor") {
    NoHostCalls(state, *f.host, [&f] { f.sort(f.bits, 1); });
    return;
  } else {
    std::string buffer = f.bytes;
    for (auto _ : state) {
      std::memset(&buffer[0], 0, buffer.size());
      benchmark::ClobberMemory();
    }
  }
  if (f.indexOf(f.bits, 1) != static_cast<uint64_t>(size - 1)) state.SkipWithError("Sort broke the array");
  CountOperations(state, 1);
}

// A new array built by appending `size` bits; cost per bit.
void AppendRun(const std::string& way, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  if (way == "host") {
    for (auto _ : state) {
      ObjectRef grown = f.host->New(kClass, "Constructor()");
      for (int64_t i = 0; i < size; ++i) f.host->Call(grown, kAppend, (i & 5) == 1);
    }
  } else if (way == "direct") {
    for (auto _ : state) {
      ObjectRef grown = f.host->New(kClass, "Constructor()");
      for (int64_t i = 0; i < size; ++i) f.append(grown, (i & 5) == 1);
    }
  } else if (way == "floor") {
    NoHostCalls(state, *f.host, [&f] { f.append(f.bits, 0); f.remove(f.bits, f.bytes.size() * 8); });
    return;
  } else {
    for (auto _ : state) {
      std::vector<bool> grown;
      for (int64_t i = 0; i < size; ++i) grown.push_back((i & 5) == 1);
      benchmark::DoNotOptimize(grown);
    }
  }
  CountOperations(state, static_cast<double>(size));
}

void GetAtRun(const std::string& way, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  std::size_t i = 0;
  if (way == "host") {
    for (auto _ : state) {
      benchmark::DoNotOptimize(f.host->Call(f.bits, kGetAt, f.picks[i]).AsBool());
      i = (i + 1) & 4095;
    }
  } else if (way == "direct") {
    for (auto _ : state) {
      benchmark::DoNotOptimize(f.getAt(f.bits, f.picks[i]));
      i = (i + 1) & 4095;
    }
  } else if (way == "floor") {
    NoHostCalls(state, *f.host, [&f] { f.getAt(f.bits, f.picks[0]); });
    return;
  } else {
    for (auto _ : state) {
      benchmark::DoNotOptimize(static_cast<bool>(f.anchor[f.picks[i]]));
      i = (i + 1) & 4095;
    }
  }
  CountOperations(state, 1);
}

void Memory(bool plugin, benchmark::State& state, int64_t size) {
  BitFixture& f = Fixture(size);
  ReportBytes(state, plugin ? f.pluginBytes : f.anchorBytes);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (int64_t size : BitSizes()) {
    const std::vector<int64_t> one = {size};
    for (const char* way : {"host", "direct", "floor", "anchor"}) {
      Register("BitArray.IndexOf(True)", way, one, [way](benchmark::State& s, int64_t n) { IndexOfRun(way, s, n); });
      Register("BitArray.Insert(0)", way, one, [way](benchmark::State& s, int64_t n) { InsertRun(way, s, n); });
      Register("BitArray.Remove(0)", way, one, [way](benchmark::State& s, int64_t n) { RemoveRun(way, s, n); });
      Register("BitArray.Sort(True)", way, one, [way](benchmark::State& s, int64_t n) { SortRun(way, s, n); });
      Register("BitArray.Append", way, one, [way](benchmark::State& s, int64_t n) { AppendRun(way, s, n); });
      Register("BitArray.Insert(0)+Remove(0)", way, one,
               [way](benchmark::State& s, int64_t n) { ShiftRun(way, s, n); });
      Register("BitArray.GetAt", way, one, [way](benchmark::State& s, int64_t n) { GetAtRun(way, s, n); });
    }
    Register("BitArray.Memory", "plugin", one, [](benchmark::State& s, int64_t n) { Memory(true, s, n); });
    Register("BitArray.Memory", "anchor", one, [](benchmark::State& s, int64_t n) { Memory(false, s, n); });
  }
  return true;
}();

}  // namespace
}  // namespace oskbench
