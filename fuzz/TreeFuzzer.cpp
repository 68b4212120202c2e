// Fuzz target for AVLTree: trees in integer order, string order and the
// order of hostile comparers; keys of every Variant kind and nil; values
// whose destructors call back; sinks that call back. Where the order is
// known (integer order or a consistent comparer, integer keys only) a
// sorted model of the entries is checked after every operation; otherwise
// Count must still agree with what the tree exports.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FuzzHarness.h"

namespace oskfuzz {
namespace {

const char kAdd[] = "Add(key as Variant,value as Object)";
const char kItem[] = "Item(key as Variant) as Object";
const char kGetKeys[] = "GetKeys(container as IVariantAddable,backwards as Boolean)";
const char kGetValues[] = "GetValues(container as IObjectAddable,backwards as Boolean)";

struct Entry {
  REALobject key;
  REALobject value;
  int64_t rank;
};

struct Tree {
  ObjectRef self;
  bool ordered = false;     // the order is known: integer order or a consistent comparer
  bool descending = false;  // a reversed comparer
  bool exact = false;       // `entries` is the tree's content in order
  std::vector<Entry> entries;
  bool stale = false;

  // Where an entry of this rank is or would go.
  std::size_t Find(int64_t rank, bool* present) const {
    std::size_t i = 0;
    while (i < entries.size() && (descending ? entries[i].rank > rank : entries[i].rank < rank)) ++i;
    *present = i < entries.size() && entries[i].rank == rank;
    return i;
  }
};

class TreeFuzz {
 public:
  explicit TreeFuzz(Harness& h) : h_(h) {}

  void Run() {
    if (!h_.HasClass("AVLTree")) return;
    h_.reenter = [this](int depth) { Operation(depth); };
    NewTree();
    NewTree();
    for (int op = 0; op < kMostOperations && !h_.in().Empty(); ++op) {
      Operation(0);
      h_.SweepDropped(trees_, 2, [this] { NewTree(); });
      CheckAll();
    }
    h_.quiet = true;
    trees_.clear();
  }

 private:
  // A comparer for a "Constructor": hostile, nil, or lacking Compare.
  // Sets the order the tree will have.
  void Construct(Tree& tree, int depth) {
    Host& host = h_.host();
    REALobject self = tree.self.get();
    const uint8_t how = h_.in().Byte() % 6;
    bool ordered = false, descending = false;
    if (how == 0) {
      host.Call(self, "Constructor()");
    } else if (how == 1 || how == 2) {
      const RBInteger order = how == 1 ? 0 : static_cast<RBInteger>(h_.in().Count());
      host.Call(self, "Constructor(comparer as Integer)", order);
      ordered = order == 0;
    } else if (how == 3) {
      CompareMode mode;
      ObjectRef comparer = h_.NewComparer(true, &mode);
      host.Call(self, "Constructor(comparer as IVariantComparer)", comparer);
      ordered = mode == CompareMode::kConsistent || mode == CompareMode::kReversed;
      descending = mode == CompareMode::kReversed;
    } else if (how == 4) {
      host.Call(self, "Constructor(comparer as IVariantComparer)", nullptr);
    } else {
      ObjectRef lacking = h_.NewLacking();
      host.Call(self, "Constructor(comparer as IVariantComparer)", lacking);
    }
    if (depth > 0) {
      // Whether nested code may change the order depends on where it runs.
      tree.ordered = false;
      tree.exact = false;
      return;
    }
    // A new order over old entries is the caller's business: the model
    // only follows an empty tree.
    tree.ordered = ordered;
    tree.descending = descending;
    tree.exact = ordered && !tree.stale && tree.self && host.Get(self, "Count").AsInteger() == 0;
    if (tree.exact) tree.entries.clear();
  }

  void NewTree() {
    Tree tree;
    tree.self = h_.host().New("AVLTree");
    tree.exact = true;  // empty; the first Add picks string order
    trees_.push_back(std::move(tree));
    if (h_.in().Byte() % 4 != 0) Construct(trees_.back(), 0);
    else trees_.back().exact = false;  // string order: no model
  }

  ObjectRef Value() {
    switch (h_.in().Byte() % 4) {
      case 0: return ObjectRef();
      case 1: return h_.host().NewVariant(7);
      default: return h_.NewValue();
    }
  }

  void Operation(int depth) {
    if (trees_.empty()) return;
    Input& in = h_.in();
    Host& host = h_.host();
    const std::size_t at = in.Byte() % trees_.size();
    const uint8_t op = in.Byte() % 16;
    REALobject self = trees_[at].self.get();
    if (self == nullptr) return;  // dropped by nested code
    h_.Step("tree", op, at);
    const int nestedBefore = nested_;
    if (depth > 0) {
      ++nested_;
      trees_[at].stale = true;
    }
    auto whole = [&]() { return depth == 0 && nested_ == nestedBefore && !trees_[at].stale; };
    switch (op) {
      case 0:
      case 1:
      case 2:
      case 3: {
        int64_t rank = 0;
        ObjectRef key = h_.NewKey(&rank);
        ObjectRef value = Value();
        const bool setter = op == 3;
        if (setter) {
          host.CallSetter(self, kItem, key, value);
        } else {
          host.Call(self, kAdd, key, value);
        }
        Tree& tree = trees_[at];
        if (!whole() || !tree.exact || rank == INT64_MIN || key.get() == nullptr) {
          tree.exact = false;
          break;
        }
        bool present = false;
        const std::size_t i = tree.Find(rank, &present);
        if (!present) {
          tree.entries.insert(tree.entries.begin() + static_cast<long>(i), Entry{key.get(), value.get(), rank});
        } else if (setter) {
          tree.entries[i].value = value.get();
        }
        break;
      }
      case 4:
      case 5: {
        // An equal key (another Variant of the same rank) or a stored one.
        Tree& tree = trees_[at];
        ObjectRef key;
        int64_t rank = INT64_MIN;
        const Entry* stored = op == 5 && !tree.entries.empty() && tree.exact
                                  ? &tree.entries[in.Byte() % tree.entries.size()]
                                  : nullptr;
        if (stored != nullptr && h_.Reachable(stored->key)) {
          const Entry& e = *stored;
          key = ObjectRef::Retain(e.key);
          rank = e.rank;
        } else {
          key = h_.NewKey(&rank);
        }
        host.Call(self, "Remove(key as Variant)", key);
        Tree& after = trees_[at];
        if (!whole() || !after.exact || rank == INT64_MIN) {
          after.exact = false;  // read back later when nested code ran
          break;
        }
        bool present = false;
        const std::size_t i = after.Find(rank, &present);
        if (present) after.entries.erase(after.entries.begin() + static_cast<long>(i));
        break;
      }
      case 6: {
        host.Call(self, "Clear()");
        if (whole()) {
          trees_[at].entries.clear();
          trees_[at].exact = trees_[at].ordered;
        }
        break;
      }
      case 7:
      case 8: {
        int64_t rank = 0;
        ObjectRef key = h_.NewKey(&rank);
        const bool exists = host.Call(self, "Exists(key as Variant) as Boolean", key).AsBool();
        if (!trees_[at].self) break;  // its compares dropped it
        oskhost::Value item = host.Call(self, kItem, key);
        const Tree& tree = trees_[at];
        if (whole() && tree.exact && rank != INT64_MIN) {
          bool present = false;
          const std::size_t i = tree.Find(rank, &present);
          h_.Check(exists == present, "Exists differs from the model");
          h_.Check(item.Object() == (present ? tree.entries[i].value : nullptr), "Item differs from the model");
        }
        break;
      }
      case 9:
      case 10: {
        // Exports into a hostile sink, nil, or an object without Add.
        const bool keys = op == 9;
        const bool backwards = in.Bool();
        const uint8_t kind = in.Byte() % 4;
        ObjectRef sink = kind == 0 ? ObjectRef() : kind == 1 ? h_.NewLacking() : h_.NewSink(keys);
        host.Call(self, keys ? kGetKeys : kGetValues, sink, backwards);
        const Tree& tree = trees_[at];
        const std::vector<REALobject>* given = sink ? h_.Given(sink.get()) : nullptr;
        if (kind >= 2 && given != nullptr && whole() && tree.exact) {
          std::vector<REALobject> expected;
          for (const Entry& e : tree.entries) {
            if (keys || e.value != nullptr) expected.push_back(keys ? e.key : e.value);
          }
          if (backwards) std::reverse(expected.begin(), expected.end());
          h_.Check(*given == expected, keys ? "GetKeys differs from the model" : "GetValues differs from the model");
        }
        break;
      }
      case 11: {
        Construct(trees_[at], depth);
        break;
      }
      case 12: {
        if (depth > 0) {
          // Nested code may drop a tree an operation in progress works on.
          trees_[at].self.Reset();
          return;
        }
        ObjectRef dying = std::move(trees_[at].self);
        trees_.erase(trees_.begin() + static_cast<long>(at));
        dying.Reset();
        if (trees_.size() < 2) NewTree();
        return;
      }
      case 13: {
        if (depth > 0 || trees_.size() >= 4) break;
        NewTree();
        return;
      }
      default: host.Get(self, "Count"); break;
    }
    if (depth == 0 && nested_ != nestedBefore) trees_[at].stale = true;
  }

  // Everything the tree exports, through plain recording sinks.
  std::pair<std::vector<REALobject>, std::vector<REALobject>> Exported(REALobject self) {
    Host& host = h_.host();
    auto keys = std::make_shared<oskhost::fixtures::Recorded>();
    auto values = std::make_shared<oskhost::fixtures::Recorded>();
    ObjectRef keySink = oskhost::fixtures::VariantSink(host, keys);
    ObjectRef valueSink = oskhost::fixtures::ObjectSink(host, values);
    host.Call(self, kGetKeys, keySink, false);
    host.Call(self, kGetValues, valueSink, false);
    return {keys->items, values->items};
  }

  void CheckAll() {
    h_.quiet = true;
    Host& host = h_.host();
    for (Tree& tree : trees_) {
      REALobject self = tree.self.get();
      const auto [keys, values] = Exported(self);
      const int64_t count = host.Get(self, "Count").AsInteger();
      h_.Check(count == static_cast<int64_t>(keys.size()), "Count differs from the keys the tree exports");
      h_.Check(values.size() == keys.size(), "GetValues gives another number of items than GetKeys");
      if (tree.stale) {
        // Read back; the model goes on only if the entries are in order.
        tree.stale = false;
        tree.entries.clear();
        tree.exact = tree.ordered;
        for (std::size_t k = 0; k < keys.size(); ++k) {
          REALobject key = keys[k];
          int64_t rank;
          if (!h_.RankOf(key, &rank)) {
            tree.exact = false;
            break;
          }
          bool present = false;
          const std::size_t i = tree.Find(rank, &present);
          if (present || i != tree.entries.size()) {
            tree.exact = false;
            break;
          }
          tree.entries.push_back(Entry{key, values[k], rank});
        }
        if (!tree.exact) tree.entries.clear();
        continue;
      }
      if (!tree.exact) continue;
      h_.Check(keys.size() == tree.entries.size(), "the tree holds other entries than the model");
      for (std::size_t i = 0; i < keys.size(); ++i) {
        h_.Check(keys[i] == tree.entries[i].key, "a key differs from the model");
        h_.Check(values[i] == tree.entries[i].value, "a value differs from the model");
      }
    }
    h_.quiet = false;
  }

  Harness& h_;
  std::vector<Tree> trees_;
  int nested_ = 0;
};

}  // namespace
}  // namespace oskfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  oskfuzz::Harness& h = oskfuzz::Harness::Begin(data, size, {"oskavltree"});
  {
    oskfuzz::TreeFuzz fuzz(h);
    fuzz.Run();
  }
  h.End();
  return 0;
}
