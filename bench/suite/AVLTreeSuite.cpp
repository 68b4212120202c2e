// AVLTree against std::map whose comparator makes the same calls into the
// host as the tree's compare routine: two "IntegerValue" reads in integer
// order; two Variant-to-string conversions, a StrComp and two releases in
// string order.
//
//   Exists   keys picked at random   std::map::count
//   Memory   heap per entry          std::map (integer order)
//
// The floor makes the compare calls alone: for each probe as many compares
// as the tree made for it (counted once, when the fixture is built), each
// with the probe and a key of the tree, the keys taken along a binary search
// of the sorted keys for the probe (the path of a perfectly balanced tree).
// In string order the probe is converted once per search, as the tree does.
// Each search also holds the tree (a lock and an unlock), since a comparer
// may run host code.
//
// Every string conversion leaves a string in the stand-in host's ledger
// until the host goes, so the string order runs stop at 10^4 entries.
#include <algorithm>
#include <map>
#include <random>

#include "SuiteSupport.h"

namespace oskbench {
namespace {

const char kClass[] = "AVLTree";
const char kConstructor[] = "Constructor(comparer as Integer)";
const char kAdd[] = "Add(key as Variant,value as Object)";
const char kExists[] = "Exists(key as Variant) as Boolean";

constexpr int64_t kLargestStringTree = 10000;

HostEntries gEntries;

struct IntegerOrder {
  bool operator()(REALobject a, REALobject b) const {
    RBInteger left = 0;
    RBInteger right = 0;
    gEntries.getPropValueInteger(a, "IntegerValue", &left);
    gEntries.getPropValueInteger(b, "IntegerValue", &right);
    return left < right;
  }
};

struct StringOrder {
  bool operator()(REALobject a, REALobject b) const {
    REALstring left = gEntries.variantToString(a);
    REALstring right = gEntries.variantToString(b);
    const RBInteger order = gEntries.strComp(left, right, 1);
    gEntries.unlockString(left);
    gEntries.unlockString(right);
    return order < 0;
  }
};

template <typename Order>
struct TreeFixture {
  std::unique_ptr<Host> host;
  ObjectRef value;
  std::vector<ObjectRef> keys;
  std::vector<REALobject> probes;
  ObjectRef tree;
  std::map<REALobject, REALobject, Order> anchor;
  double pluginBytes = 0;
  double anchorBytes = 0;
  RBBoolean (*exists)(REALobject, REALobject) = nullptr;
  // For each probe, the node keys that the floor compares it with.
  std::vector<std::vector<REALobject>> paths;

  TreeFixture(int64_t size, RBInteger order) : host(LoadedHost({"oskavltree"})) {
    gEntries = Entries();
    auto add = Direct<void (*)(REALobject, REALobject, REALobject)>(*host, kClass, kAdd);
    exists = Direct<decltype(exists)>(*host, kClass, kExists);
    value = oskhost::fixtures::PlainObject(*host);
    for (int64_t i = 0; i < size; ++i) keys.push_back(host->NewVariant(i));
    std::vector<REALobject> shuffled;
    for (const ObjectRef& key : keys) shuffled.push_back(key.get());
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(static_cast<uint64_t>(size)));
    tree = host->New(kClass, kConstructor, order);

    std::size_t before = HeapInUse();
    for (REALobject key : shuffled) add(tree, key, value);
    pluginBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);
    before = HeapInUse();
    for (REALobject key : shuffled) anchor.emplace(key, value.get());
    anchorBytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(size);

    // Probes are Variants of their own with the same values as the keys.
    for (int64_t pick : Picks(size, 1024)) keys.push_back(host->NewVariant(pick));
    for (std::size_t i = static_cast<std::size_t>(size); i < keys.size(); ++i) probes.push_back(keys[i]);
    MakePaths(size, order);
  }

  // Counts the compares of each probe's search and picks as many keys along
  // a binary search of the keys in the tree's order.
  void MakePaths(int64_t size, RBInteger order) {
    std::vector<int64_t> ordered(static_cast<std::size_t>(size));
    for (int64_t i = 0; i < size; ++i) ordered[static_cast<std::size_t>(i)] = i;
    auto before = [order](int64_t a, int64_t b) {
      return order == 0 ? a < b : std::to_string(a) < std::to_string(b);
    };
    std::sort(ordered.begin(), ordered.end(), before);
    std::vector<int64_t> picks = Picks(size, 1024);
    for (std::size_t p = 0; p < probes.size(); ++p) {
      const uint64_t reads = host->Calls("REALGetPropValueInteger") + host->Calls("REALGetPropValueInt");
      const uint64_t conversions = host->Calls("variantToString");
      exists(tree, probes[p]);
      const uint64_t compares =
          order == 0 ? (host->Calls("REALGetPropValueInteger") + host->Calls("REALGetPropValueInt") - reads) / 2
                     : host->Calls("variantToString") - conversions - 1;
      std::vector<REALobject> path;
      std::size_t low = 0, high = ordered.size();
      std::size_t middle = 0;
      while (path.size() < compares) {
        if (low < high) middle = low + (high - low) / 2;
        path.push_back(keys[static_cast<std::size_t>(ordered[middle])].get());
        if (low >= high || ordered[middle] == picks[p]) {
          low = high;
        } else if (before(picks[p], ordered[middle])) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      paths.push_back(std::move(path));
    }
  }

  // One search's host calls, without the tree.
  void Floor(std::size_t p) const {
    const REALobject probe = probes[p];
    gEntries.lockObject(tree.get());
    if (std::is_same_v<Order, IntegerOrder>) {
      RBInteger left = 0, right = 0;
      for (REALobject key : paths[p]) {
        gEntries.getPropValueInteger(probe, "IntegerValue", &left);
        gEntries.getPropValueInteger(key, "IntegerValue", &right);
      }
      benchmark::DoNotOptimize(left < right);
    } else {
      REALstring text = paths[p].empty() ? nullptr : gEntries.variantToString(probe);
      for (REALobject key : paths[p]) {
        REALstring right = gEntries.variantToString(key);
        benchmark::DoNotOptimize(gEntries.globalStrComp(text, right, 1));
        gEntries.unlockString(right);
      }
      if (text != nullptr) gEntries.unlockString(text);
    }
    gEntries.unlockObject(tree.get());
  }
  ~TreeFixture() {
    tree.Reset();
    keys.clear();
  }
};

template <typename Order>
TreeFixture<Order>& Fixture(int64_t size) {
  const RBInteger order = std::is_same_v<Order, IntegerOrder> ? 0 : 1;
  return Shared<TreeFixture<Order>>("tree/" + std::to_string(order) + "/" + std::to_string(size),
                                    [size, order] { return std::make_unique<TreeFixture<Order>>(size, order); });
}

template <typename Order>
void ExistsHost(benchmark::State& state, int64_t size) {
  auto& f = Fixture<Order>(size);
  ProbeEach(state, f.probes, [&f](const auto& key) { return f.host->Call(f.tree, kExists, key).AsBool(); });
}

template <typename Order>
void ExistsDirect(benchmark::State& state, int64_t size) {
  auto& f = Fixture<Order>(size);
  ProbeEach(state, f.probes, [&f](const auto& key) { return f.exists(f.tree, key); });
}

template <typename Order>
void ExistsFloor(benchmark::State& state, int64_t size) {
  auto& f = Fixture<Order>(size);
  auto direct = [&f] {
    for (REALobject probe : f.probes) f.exists(f.tree, probe);
  };
  auto floor = [&f] {
    for (std::size_t p = 0; p < f.probes.size(); ++p) f.Floor(p);
  };
  if (!SameHostCalls(state, *f.host, direct, floor)) return;
  std::size_t p = 0;
  for (auto _ : state) {
    f.Floor(p);
    if (++p == f.probes.size()) p = 0;
  }
  CountOperations(state, 1);
}

template <typename Order>
void ExistsAnchor(benchmark::State& state, int64_t size) {
  auto& f = Fixture<Order>(size);
  ProbeEach(state, f.probes, [&f](const auto& key) { return f.anchor.count(key); });
}

void MemoryPlugin(benchmark::State& state, int64_t size) {
  auto& f = Fixture<IntegerOrder>(size);
  ReportBytes(state, f.pluginBytes);
}

void MemoryAnchor(benchmark::State& state, int64_t size) {
  auto& f = Fixture<IntegerOrder>(size);
  ReportBytes(state, f.anchorBytes);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (int64_t size : Sizes()) {
    const std::vector<int64_t> one = {size};
    Register("AVLTree.Exists(integer)", "host", one, ExistsHost<IntegerOrder>);
    Register("AVLTree.Exists(integer)", "direct", one, ExistsDirect<IntegerOrder>);
    Register("AVLTree.Exists(integer)", "floor", one, ExistsFloor<IntegerOrder>);
    Register("AVLTree.Exists(integer)", "anchor", one, ExistsAnchor<IntegerOrder>);
    Register("AVLTree.Memory", "plugin", one, MemoryPlugin);
    Register("AVLTree.Memory", "anchor", one, MemoryAnchor);
  }
  for (int64_t size : Sizes()) {
    if (size > kLargestStringTree) break;
    const std::vector<int64_t> one = {size};
    Register("AVLTree.Exists(string)", "host", one, ExistsHost<StringOrder>);
    Register("AVLTree.Exists(string)", "direct", one, ExistsDirect<StringOrder>);
    Register("AVLTree.Exists(string)", "floor", one, ExistsFloor<StringOrder>);
    Register("AVLTree.Exists(string)", "anchor", one, ExistsAnchor<StringOrder>);
  }
  return true;
}();

}  // namespace
}  // namespace oskbench
