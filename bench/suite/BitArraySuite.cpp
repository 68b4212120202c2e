// BitArray against the C library's memory primitives and std::vector<bool>,
// at 10^4 to 10^7 bits:
//
//   IndexOf(True)      only the last bit set       memchr over the bytes
//   Insert(0)+Remove(0) shift every bit up, down   memmove up, memmove down
//   GetAt              bits picked at random       std::vector<bool>::operator[]
//   Memory             heap per bit                std::vector<bool>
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

  explicit BitFixture(int64_t size) : host(LoadedHost({"oskbitvector"})) {
    indexOf = Direct<decltype(indexOf)>(*host, kClass, kIndexOf);
    insert = Direct<decltype(insert)>(*host, kClass, kInsert);
    remove = Direct<decltype(remove)>(*host, kClass, kRemove);
    getAt = Direct<decltype(getAt)>(*host, kClass, kGetAt);
    auto append = Direct<void (*)(REALobject, RBBoolean)>(*host, kClass, kAppend);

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
    for (const char* way : {"host", "direct", "anchor"}) {
      Register("BitArray.IndexOf(True)", way, one, [way](benchmark::State& s, int64_t n) { IndexOfRun(way, s, n); });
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
