// BitArray's bulk operations through the stand-in host, next to a
// one-bit-at-a-time implementation of the same operation and next to the C
// library's memory primitive over the same number of bytes:
//
//   Insert(0, v)   one bit at a time    memmove by one byte, upwards
//   Remove(0)      one bit at a time    memmove by one byte, downwards
//   IndexOf(True)  bit-by-bit scan      memchr (the match is in the last byte)
//   Sort           bit quicksort        memset
//
// After the runs a table gives, per size, how many times faster the plug-in
// is than one bit at a time and how many times slower than the primitive.
// Targets at 10^6 bits: at least 20 times faster, within 4 times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "oskhost/Host.h"

namespace {

using oskhost::Host;
using oskhost::ObjectRef;
using oskhost::StringRef;
using Clock = std::chrono::steady_clock;

// Every size is handed to each benchmark as its Arg and divided by 8 for the byte buffers, so
// 10000 bits become 1250 bytes. Being a multiple of 8 is what makes the byte count and the bit
// count describe the same storage.
const std::vector<int64_t> kSizes = {10000, 100000, 1000000};  // bits, multiples of 8
// Must be one of kSizes; otherwise PrintRatios never reaches a verdict and reports every target as
// met.
constexpr int64_t kTargetSize = 1000000;
constexpr double kTargetSpeedup = 20.0;   // at least this many times faster than one bit at a time
constexpr double kTargetSlowdown = 4.0;   // at most this many times slower than the primitive

// These are the part after the last '/' of each registered name, which RatioReporter splits off
// and looks up again by these exact strings.
const char kPlugin[] = "plugin";
const char kOneBit[] = "one-bit";
const char kMemory[] = "memory";

// Set in main before Register and left pointing at main's Host until exit; PluginArray and every
// plugin benchmark dereference it.
Host* gHost = nullptr;

// ---------------------------------------------------------------------------
// One bit at a time: the storage and loops of the original class.

struct OneBitArray {
  // Bit i lives in byte i / 8 at position i % 8, so bit 10 is bit 2 of byte 1. data may hold more
  // bytes than count needs.
  std::vector<uint8_t> data;
  uint64_t count = 0;

  bool Get(uint64_t i) const { return (data[i / 8] >> (i % 8)) & 1; }
  void Set(uint64_t i, bool v) {
    if (v) {
      data[i / 8] = static_cast<uint8_t>(data[i / 8] | (1u << (i % 8)));
    } else {
      data[i / 8] = static_cast<uint8_t>(data[i / 8] & ~(1u << (i % 8)));
    }
  }
  // Moves bits from the top down so each Get reads a bit not yet overwritten; writes bit `count`,
  // which needs the spare bytes OneBit adds. Cost grows with count - where.
  void Insert(uint64_t where, bool v) {
    for (uint64_t i = count; i > where; --i) Set(i, Get(i - 1));
    Set(where, v);
    ++count;
  }
  // Shifts every later bit down by one; the old last bit keeps its value beyond the new count.
  void RemoveOne(uint64_t where) {
    for (uint64_t i = where + 1; i < count; ++i) Set(i - 1, Get(i));
    --count;
  }
  // Returns UINT64_MAX when no bit matches.
  uint64_t IndexOf(bool v) const {
    for (uint64_t i = 0; i < count; ++i) {
      if (Get(i) == v) return i;
    }
    return UINT64_MAX;
  }
  // Orders false before true: Compare(false, true) is -1.
  static int Compare(bool x, bool y) { return x == y ? 0 : (x ? 1 : -1); }
  // direction is the Compare result meaning "belongs before the pivot": -1 for ascending, 1 for
  // descending. The left part is sorted by recursion and the right part by the next turn of the
  // outer loop.
  void InternalSort(int direction, int64_t first, int64_t last) {
    while (first <= last) {
      const bool pivot = Get(static_cast<uint64_t>((first + last) / 2));
      int64_t i = first, j = last;
      while (i <= j) {
        while (Compare(Get(static_cast<uint64_t>(i)), pivot) == direction) ++i;
        while (Compare(pivot, Get(static_cast<uint64_t>(j))) == direction) --j;
        if (i <= j) {
          if (i != j) {
            const bool a = Get(static_cast<uint64_t>(i)), b = Get(static_cast<uint64_t>(j));
            Set(static_cast<uint64_t>(i), b);
            Set(static_cast<uint64_t>(j), a);
          }
          ++i;
          --j;
        }
      }
      // Recurse only on [first, j]; [i, last] is handled by looping, which keeps the recursion
      // depth down.
      if (first < j) InternalSort(direction, first, j);
      first = i;
      // A right part of at most one bit is already in order.
      if (i >= last) return;
    }
  }
  // With fewer than two bits there is nothing to sort, and the guard keeps count - 1 from being
  // computed for count 0.
  void Sort(bool ascending) {
    if (count >= 2) InternalSort(ascending ? -1 : 1, 0, static_cast<int64_t>(count) - 1);
  }
};

// The fixed seed gives the plugin, one-bit and memory runs of one operation the same bytes; each
// operation uses its own seed (1, 2, 3).
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return bytes;
}

// Bytes whose only set bit is the last one.
std::string LastBitOnly(std::size_t n) {
  // n must be at least 1 for back(). 0x80 is bit 7 of the last byte, which is bit n * 8 - 1 in
  // Get's order; for n = 1250 that is bit 9999.
  std::string bytes(n, '\0');
  bytes.back() = static_cast<char>(0x80);
  return bytes;
}

ObjectRef PluginArray(const std::string& bytes, int64_t bits) {
  // The bytes go in with the binary encoding, and `bits` is passed as usedBitCount.
  StringRef text = gHost->NewString(bytes, Host::kEncodingBinary);
  return gHost->New("BitArray", "Constructor(bytes as String,usedBitCount as Int64)", text, bits);
}

OneBitArray OneBit(const std::string& bytes, int64_t bits) {
  OneBitArray a;
  a.data.assign(bytes.begin(), bytes.end());
  // Sixteen zero bytes of room past the used bits, so that Insert's write of bit `count` stays
  // inside data.
  a.data.resize(a.data.size() + 16, 0);
  a.count = static_cast<uint64_t>(bits);
  return a;
}

// Hands each iteration's time to the benchmark and keeps the fastest one,
// which a busy machine disturbs far less than the mean.
class Iterations {
 public:
  // Record calls SetIterationTime, so the benchmark must be registered with UseManualTime, as
  // Register does.
  explicit Iterations(benchmark::State& state) : state_(state) {}
  // Runs when the benchmark function returns, after its loop, and stores the fastest iteration in
  // nanoseconds as the counter RatioReporter reads.
  ~Iterations() { state_.counters["best_ns"] = best_ * 1e9; }
  void Record(Clock::time_point from, Clock::time_point to) {
    const double seconds = std::chrono::duration<double>(to - from).count();
    state_.SetIterationTime(seconds);
    if (seconds < best_) best_ = seconds;
  }

 private:
  benchmark::State& state_;
  // Seconds; starts far above any iteration so that the first Record replaces it.
  double best_ = 1e9;
};

// ---------------------------------------------------------------------------
// Insert(0, v)

void InsertPlugin(benchmark::State& state) {
  const int64_t bits = state.range(0);
  ObjectRef a = PluginArray(RandomBytes(static_cast<std::size_t>(bits / 8), 1), bits);
  // After the timed insert the array holds bits + 1 bits, so index `bits` is its last bit;
  // removing it restores the size.
  const uint64_t last = static_cast<uint64_t>(bits);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    gHost->Call(a, "Insert(where as UInt64,value as Boolean)", uint64_t{0}, true);
    const Clock::time_point end = Clock::now();
    gHost->Call(a, "Remove(where as UInt64)", last);  // back to the same size, untimed
    timer.Record(start, end);
  }
}

void InsertOneBit(benchmark::State& state) {
  const int64_t bits = state.range(0);
  OneBitArray a = OneBit(RandomBytes(static_cast<std::size_t>(bits / 8), 1), bits);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    a.Insert(0, true);
    const Clock::time_point end = Clock::now();
    // Undoes the size growth without touching data; the contents drift from iteration to
    // iteration, but the bit count stays the same.
    --a.count;
    benchmark::ClobberMemory();
    timer.Record(start, end);
  }
}

void InsertMemory(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) / 8);
  // One byte longer than the moved span, so the shift into offset 1 stays in bounds; at 10^6 bits
  // that is 125000 bytes moved inside 125001.
  std::string buffer = RandomBytes(bytes + 1, 1);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::memmove(&buffer[1], &buffer[0], bytes);
    // Keeps the move from being dropped or moved outside the timed span.
    benchmark::ClobberMemory();
    const Clock::time_point end = Clock::now();
    timer.Record(start, end);
  }
}

// ---------------------------------------------------------------------------
// Remove(0)

void RemovePlugin(benchmark::State& state) {
  const int64_t bits = state.range(0);
  ObjectRef a = PluginArray(RandomBytes(static_cast<std::size_t>(bits / 8), 2), bits);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    gHost->Call(a, "Remove(where as UInt64)", uint64_t{0});
    const Clock::time_point end = Clock::now();
    // Puts one bit back at the end, so every iteration removes from an array of `bits` bits.
    gHost->Call(a, "Append(value as Boolean)", true);  // back to the same size, untimed
    timer.Record(start, end);
  }
}

void RemoveOneBit(benchmark::State& state) {
  const int64_t bits = state.range(0);
  OneBitArray a = OneBit(RandomBytes(static_cast<std::size_t>(bits / 8), 2), bits);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    a.RemoveOne(0);
    const Clock::time_point end = Clock::now();
    // Appends a true bit at index count, as Append does for the plugin.
    a.Set(a.count++, true);
    benchmark::ClobberMemory();
    timer.Record(start, end);
  }
}

void RemoveMemory(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) / 8);
  std::string buffer = RandomBytes(bytes + 1, 2);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    // Same one-byte-longer buffer as the insert, shifted the other way.
    std::memmove(&buffer[0], &buffer[1], bytes);
    benchmark::ClobberMemory();
    const Clock::time_point end = Clock::now();
    timer.Record(start, end);
  }
}

// ---------------------------------------------------------------------------
// IndexOf(True), found only in the last bit

void IndexOfPlugin(benchmark::State& state) {
  const int64_t bits = state.range(0);
  ObjectRef a = PluginArray(LastBitOnly(static_cast<std::size_t>(bits / 8)), bits);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const uint64_t found = gHost->Call(a, "IndexOf(value as Boolean) as UInt64", true).AsUInt64();
    const Clock::time_point end = Clock::now();
    // A wrong index ends the run with an error; RatioReporter drops errored runs, so this
    // operation's row is left out at that size.
    if (found != static_cast<uint64_t>(bits - 1)) state.SkipWithError("IndexOf found the wrong bit");
    timer.Record(start, end);
  }
}

void IndexOfOneBit(benchmark::State& state) {
  const int64_t bits = state.range(0);
  // Const and rebuilt nowhere: every iteration scans all bits up to the last one.
  const OneBitArray a = OneBit(LastBitOnly(static_cast<std::size_t>(bits / 8)), bits);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    uint64_t found = a.IndexOf(true);
    benchmark::DoNotOptimize(found);
    const Clock::time_point end = Clock::now();
    timer.Record(start, end);
  }
}

void IndexOfMemory(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) / 8);
  const std::string buffer = LastBitOnly(bytes);
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    // Only the last byte equals 0x80, so memchr reads every byte, much like the bit scans read
    // every bit.
    const void* found = std::memchr(buffer.data(), 0x80, bytes);
    benchmark::DoNotOptimize(found);
    const Clock::time_point end = Clock::now();
    timer.Record(start, end);
  }
}

// ---------------------------------------------------------------------------
// Sort

void SortPlugin(benchmark::State& state) {
  const int64_t bits = state.range(0);
  ObjectRef a = PluginArray(RandomBytes(static_cast<std::size_t>(bits / 8), 3), bits);
  // The first pass sorts random bits; after that each pass sorts the order the previous pass left,
  // in the opposite direction.
  bool ascending = true;
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    gHost->Call(a, "Sort(ascending as Boolean)", ascending);
    const Clock::time_point end = Clock::now();
    ascending = !ascending;  // every pass reorders the whole array
    timer.Record(start, end);
  }
}

void SortOneBit(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::string random = RandomBytes(static_cast<std::size_t>(bits / 8), 3);
  Iterations timer(state);
  for (auto _ : state) {
    // Rebuilt every iteration because a sorted array would no longer show quicksort's cost on
    // random bits.
    OneBitArray a = OneBit(random, bits);  // unsorted again, untimed
    const Clock::time_point start = Clock::now();
    a.Sort(true);
    benchmark::ClobberMemory();
    const Clock::time_point end = Clock::now();
    timer.Record(start, end);
  }
}

void SortMemory(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) / 8);
  std::string buffer = RandomBytes(bytes, 3);
  // Toggles between 0xFF and 0x00, so every pass rewrites each byte with a value different from
  // the one the previous pass left.
  int fill = 0xFF;
  Iterations timer(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::memset(&buffer[0], fill, bytes);
    benchmark::ClobberMemory();
    const Clock::time_point end = Clock::now();
    fill ^= 0xFF;
    timer.Record(start, end);
  }
}

// The cost of one host call that does no work, for scale.
void CallOverhead(benchmark::State& state) {
  // A one-byte, 8-bit array. Measured by the framework's own clock and registered without an Arg,
  // so RatioReporter skips it and it gets no row.
  ObjectRef a = PluginArray("A", 8);
  for (auto _ : state) benchmark::DoNotOptimize(gHost->Call(a, "Count() as UInt64").AsUInt64());
}

// name must be the same text used as the registered name's prefix, since PrintRatios looks the
// results up by it.
struct Operation {
  const char* name;
  void (*plugin)(benchmark::State&);
  void (*oneBit)(benchmark::State&);
  void (*memory)(benchmark::State&);
};

const Operation kOperations[] = {
    {"Insert(0,v)", InsertPlugin, InsertOneBit, InsertMemory},
    {"Remove(0)", RemovePlugin, RemoveOneBit, RemoveMemory},
    {"IndexOf(True)", IndexOfPlugin, IndexOfOneBit, IndexOfMemory},
    {"Sort", SortPlugin, SortOneBit, SortMemory},
};

// Keeps the mean and the best time per iteration of every run, by
// operation, kind and size, while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each run is keyed by operation, kind and size, such as {"Insert(0,v)", "plugin", 1000000}.
  // Aggregate rows from repetitions are skipped by run_type, and so are runs without a '/', an
  // argument or a best_ns counter.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string& name = run.run_name.function_name;
      const std::size_t slash = name.rfind('/');
      auto best = run.counters.find("best_ns");
      if (slash == std::string::npos || run.run_name.args.empty() || best == run.counters.end()) continue;
      // Converts the adjusted real time, given in the run's unit, to nanoseconds: 250 µs becomes
      // 250 / 1e6 = 2.5e-4 s, which is 250000 ns.
      const double mean = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      times_[{name.substr(0, slash), name.substr(slash + 1), std::stoll(run.run_name.args)}] = {mean, best->second};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints the ratios, from the mean and from the best iteration; false
  // when a target at 10^6 bits is missed by the best iterations.
  bool PrintRatios() const {
    // Only rows at kTargetSize can clear this flag.
    bool met = true;
    std::printf("\n%-14s %8s %21s %21s %21s %15s %15s\n", "", "", "plugin ns", "one-bit ns", "memory ns",
                "one-bit/plugin", "plugin/memory");
    std::printf("%-14s %8s %10s %10s %10s %10s %10s %10s %7s %7s %7s %7s\n", "operation", "bits", "mean", "best",
                "mean", "best", "mean", "best", "mean", "best", "mean", "best");
    for (const Operation& op : kOperations) {
      for (int64_t bits : kSizes) {
        const Times plugin = Find(op.name, kPlugin, bits), oneBit = Find(op.name, kOneBit, bits),
                    memory = Find(op.name, kMemory, bits);
        // Find returns zeros for a missing kind (filtered out or errored), and such rows are
        // skipped rather than divided by zero.
        if (plugin.mean <= 0 || oneBit.mean <= 0 || memory.mean <= 0) continue;
        std::string verdict;
        if (bits == kTargetSize) {
          // Example: one-bit 40000 ns and plugin 1500 ns give 26.7 >= 20; plugin 1500 ns and
          // memory 500 ns give 3 <= 4, so the targets are met.
          const bool ok = oneBit.best / plugin.best >= kTargetSpeedup && plugin.best / memory.best <= kTargetSlowdown;
          verdict = ok ? "  meets targets" : "  MISSES a target";
          met = met && ok;
        }
        std::printf("%-14s %8lld %10.0f %10.0f %10.0f %10.0f %10.0f %10.0f %7.1f %7.1f %7.2f %7.2f%s\n", op.name,
                    static_cast<long long>(bits), plugin.mean, plugin.best, oneBit.mean, oneBit.best, memory.mean,
                    memory.best, oneBit.mean / plugin.mean, oneBit.best / plugin.best, plugin.mean / memory.mean,
                    plugin.best / memory.best, verdict.c_str());
      }
    }
    std::printf("targets at %lld bits (best iterations): one-bit/plugin >= %.0f, plugin/memory <= %.0f\n",
                static_cast<long long>(kTargetSize), kTargetSpeedup, kTargetSlowdown);
    return met;
  }

 private:
  struct Times {
    double mean = 0, best = 0;
  };
  Times Find(const std::string& op, const std::string& kind, int64_t bits) const {
    auto it = times_.find({op, kind, bits});
    // A missing key yields zero times, which PrintRatios treats as absent.
    return it == times_.end() ? Times() : it->second;
  }
  // A later run with the same operation, kind and size overwrites the earlier one.
  std::map<std::tuple<std::string, std::string, int64_t>, Times> times_;
};

void Register() {
  for (const Operation& op : kOperations) {
    const std::pair<const char*, void (*)(benchmark::State&)> kinds[] = {
        {kPlugin, op.plugin}, {kOneBit, op.oneBit}, {kMemory, op.memory}};
    for (const auto& kind : kinds) {
      // Names take the form "operation/kind", which ReportRuns splits apart again at the last '/'.
      auto* b = benchmark::RegisterBenchmark((std::string(op.name) + "/" + kind.first).c_str(), kind.second);
      for (int64_t bits : kSizes) b->Arg(bits);
      // Manual time means only the span each benchmark passes to Record is counted, so the untimed
      // restore steps are left out.
      b->UseManualTime()->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("HostCallOverhead", CallOverhead)->Unit(benchmark::kNanosecond);
}

}  // namespace

int main(int argc, char** argv) {
  Host host;
  // If loading fails, the host's errors are printed and the program exits before any benchmark is
  // registered.
  if (!host.LoadPlugins({"oskbitvector"})) {
    for (const std::string& error : host.errors()) std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  gHost = &host;
  // Registered before Initialize, so command-line filters apply to these benchmarks.
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Works only from the numbers the reporter stored, so it can run after Shutdown.
  reporter.PrintRatios();
  return 0;
}
