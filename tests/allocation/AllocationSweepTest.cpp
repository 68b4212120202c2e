// Every allocation of every plug-in, made to fail. The host loads copies of
// the deliverables whose own heap calls go through a switch (see
// AllocationSwitch.cpp). For each operation in the table below the sweep
// first runs it with memory to spare, then fails its first allocation, then
// its second, and so on until a run goes through without a refusal; a
// second pass fails every allocation from the Nth on. After each run the
// instance must be as it was or the operation fully done (for the
// operations that work item by item: done for the first items), its
// invariants must hold, it must keep working, and once everything is
// released the reference ledger and the plug-ins' heap must be empty.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AllocationSwitch.h"
#include "oskhost/Host.h"

namespace osktest {
namespace {

using oskhost::Host;
using oskhost::HostProfile;
using oskhost::ObjectRef;
using oskhost::StringRef;
using oskhost::Value;
namespace fixtures = oskhost::fixtures;

// ---------------------------------------------------------------------------
// The switch: which request fails, and the blocks the plug-ins hold.

struct Switch {
  bool armed = false;    // counting the requests of an operation
  long failAt = 0;       // 1-based request that fails; 0: none
  bool onward = false;   // every request from failAt on fails
  long requests = 0;
  long refused = 0;
  std::set<const void*> sites;           // code addresses that asked
  std::map<void*, const void*> live;     // blocks handed out and not yet given back
  std::vector<std::string> heapMisuse;   // blocks given back that were never handed out

  void Arm(long at, bool from) {
    armed = true;
    failAt = at;
    onward = from;
    requests = 0;
    refused = 0;
  }
  void Disarm() {
    armed = false;
    failAt = 0;
  }
};

Switch gSwitch;

bool Gate(std::size_t, const void* site) {
  if (!gSwitch.armed) return true;
  gSwitch.sites.insert(site);
  const long request = ++gSwitch.requests;
  const bool refuse = gSwitch.failAt > 0 && (request == gSwitch.failAt || (gSwitch.onward && request > gSwitch.failAt));
  if (refuse) ++gSwitch.refused;
  return !refuse;
}

void Trace(void* released, void* obtained) {
  if (released != nullptr) {
    if (gSwitch.live.erase(released) == 0) gSwitch.heapMisuse.push_back("a block the plug-in never got was given back");
  }
  if (obtained != nullptr) gSwitch.live[obtained] = nullptr;
}

// ---------------------------------------------------------------------------
// One trial run: the objects it made, named for the snapshots.

class Trial {
 public:
  explicit Trial(Host& host) : h(host) {}

  // A plain object, named o0, o1, ... in creation order.
  REALobject Plain() { return Hold(fixtures::PlainObject(h), "o" + std::to_string(plain_++)); }
  std::vector<REALobject> Plains(int n) {
    std::vector<REALobject> made;
    for (int i = 0; i < n; ++i) made.push_back(Plain());
    return made;
  }
  REALobject Hold(ObjectRef object, const std::string& name) {
    REALobject handle = object.get();
    if (handle != nullptr) names_[handle] = name;
    held_.push_back(std::move(object));
    return handle;
  }
  // The instance under test (kept apart so that it can be made by the operation).
  REALobject subject = nullptr;
  void SetSubject(ObjectRef object) { subject = Hold(std::move(object), "subject"); }
  // An iterator that the operation reads from, and the items it holds.
  REALobject source = nullptr;
  std::vector<REALobject> sourceItems;
  void SetSource(std::vector<REALobject> items) {
    sourceItems = items;
    source = Hold(fixtures::ObjectIterator(h, items), "source");
  }

  std::string Name(REALobject object) const {
    if (object == nullptr) return "nil";
    auto it = names_.find(object);
    return it != names_.end() ? it->second : "?";
  }
  void ReleaseAll() {
    while (!held_.empty()) held_.pop_back();
    subject = nullptr;
    source = nullptr;
  }

  Host& h;

 private:
  std::vector<ObjectRef> held_;
  std::map<const void*, std::string> names_;
  int plain_ = 0;
};

// What a run shows of its instance: `items` in order, `rest` everything else.
struct Snapshot {
  std::string rest;
  std::vector<std::string> items;
  bool operator==(const Snapshot& o) const { return rest == o.rest && items == o.items; }
  std::string Text() const {
    std::string text = rest + " [";
    for (const std::string& item : items) text += item + " ";
    return text + "]";
  }
};

bool IsPrefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

enum class Outcome {
  AsBeforeOrDone,  // all or nothing
  ItemByItem,      // the items run from those before to those of the done operation
  FoundSoFar,      // the items are the first ones of the done operation
};

struct Scenario {
  std::string name;
  const char* plugin;
  bool allocates;  // whether the operation asks for memory at all
  std::function<void(Trial&)> setup;
  std::function<void(Trial&)> operation;
  std::function<Snapshot(Trial&)> snapshot;
  Outcome outcome = Outcome::AsBeforeOrDone;
  // Invariants and a further use of the instance with memory back; `failed`
  // tells whether the operation saw a refusal and `unchanged` whether the
  // instance shows what it showed before.
  std::function<void(Trial&, bool failed, bool unchanged)> afterwards;
  // Optional: checks made at once after the operation, before the snapshot
  // (which may move a cursor).
  std::function<void(Trial&)> settled = nullptr;
};

// An AddItems that stopped early took no value it could not store: the
// source's cursor is on the first item not added.
void SourceResumesAfterTheAdded(Trial& r, std::size_t added) {
  const REALobject next = r.h.Call(r.source, "PeekNext() as Object").Object();
  EXPECT_EQ(r.Name(next), added < r.sourceItems.size() ? r.Name(r.sourceItems[added]) : "nil");
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// ---------------------------------------------------------------------------
// Snapshots and invariants by class

Snapshot TreeSnapshot(Trial& r) {
  Host& h = r.h;
  auto keys = std::make_shared<fixtures::Recorded>();
  auto values = std::make_shared<fixtures::Recorded>();
  {
    ObjectRef keySink = fixtures::VariantSink(h, keys);
    ObjectRef valueSink = fixtures::ObjectSink(h, values);
    h.Call(r.subject, "GetKeys(container as IVariantAddable,backwards as Boolean)", keySink, false);
    h.Call(r.subject, "GetValues(container as IObjectAddable,backwards as Boolean)", valueSink, false);
    Snapshot s;
    s.rest = "count " + std::to_string(h.Get(r.subject, "Count").AsInteger());
    EXPECT_EQ(keys->items.size(), values->items.size());
    for (std::size_t i = 0; i < keys->items.size() && i < values->items.size(); ++i) {
      s.items.push_back(h.VariantText(keys->items[i]) + "=" + r.Name(values->items[i]));
    }
    return s;
  }
}

// Keys ascend by IntegerValue, Count agrees, every key is found again.
void TreeInvariants(Trial& r) {
  Host& h = r.h;
  auto keys = std::make_shared<fixtures::Recorded>();
  ObjectRef sink = fixtures::VariantSink(h, keys);
  h.Call(r.subject, "GetKeys(container as IVariantAddable,backwards as Boolean)", sink, false);
  EXPECT_EQ(static_cast<std::size_t>(h.Get(r.subject, "Count").AsInteger()), keys->items.size());
  for (std::size_t i = 0; i < keys->items.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(std::stoll(h.VariantText(keys->items[i - 1])), std::stoll(h.VariantText(keys->items[i])));
    }
    EXPECT_TRUE(h.Call(r.subject, "Exists(key as Variant) as Boolean", keys->items[i]).AsBool());
  }
}

void TreeAfterwards(Trial& r) {
  TreeInvariants(r);
  ObjectRef key = r.h.NewVariant(1000);
  REALobject value = r.Plain();
  r.h.Call(r.subject, "Add(key as Variant,value as Object)", key, value);
  EXPECT_EQ(r.h.Call(r.subject, "Item(key as Variant) as Object", key).Object(), value);
  TreeInvariants(r);
}

REALobject NewTree(Trial& r, int entries) {
  r.SetSubject(r.h.New("AVLTree", "Constructor(comparer as Integer)", RBInteger{0}));
  for (int i = 0; i < entries; ++i) {
    ObjectRef key = r.h.NewVariant(i * 10);
    r.h.Call(r.subject, "Add(key as Variant,value as Object)", key, r.Plain());
  }
  return r.subject;
}

Snapshot SetSnapshot(Trial& r) {
  Snapshot s;
  const int64_t count = r.h.Call(r.subject, "Count() as Integer").AsInteger();
  s.rest = "count " + std::to_string(count);
  for (RBInteger i = 0; i < count; ++i) s.items.push_back(r.Name(r.h.Call(r.subject, "GetAt(n as Integer) as Object", i).Object()));
  return s;
}

// Members are distinct, each found by Exists; the set takes and drops a new one.
void SetAfterwards(Trial& r) {
  Host& h = r.h;
  const int64_t count = h.Call(r.subject, "Count() as Integer").AsInteger();
  std::set<REALobject> seen;
  for (RBInteger i = 0; i < count; ++i) {
    REALobject member = h.Call(r.subject, "GetAt(n as Integer) as Object", i).Object();
    EXPECT_TRUE(seen.insert(member).second) << "member " << i << " twice";
    EXPECT_TRUE(h.Call(r.subject, "Exists(item as Object) as Boolean", member).AsBool());
  }
  REALobject extra = r.Plain();
  h.Call(r.subject, "Add(item as Object)", extra);
  EXPECT_EQ(h.Get(r.subject, "LastError").AsInteger(), 0);
  EXPECT_TRUE(h.Call(r.subject, "Exists(item as Object) as Boolean", extra).AsBool());
  h.Call(r.subject, "Remove(item as Object)", extra);
  EXPECT_EQ(h.Call(r.subject, "Count() as Integer").AsInteger(), count);
}

REALobject NewSet(Trial& r, int members) {
  r.SetSubject(r.h.New("ObjectSet"));
  for (REALobject o : r.Plains(members)) r.h.Call(r.subject, "Add(item as Object)", o);
  return r.subject;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

Snapshot BitSnapshot(Trial& r) {
  Snapshot s;
  s.rest = "count " + std::to_string(r.h.Call(r.subject, "Count() as UInt64").AsUInt64());
  s.items.push_back(Hex(r.h.Call(r.subject, "GetBytes() as String").Text()));
  return s;
}

// GetAt agrees with the exported bytes, whose unused high bits are 0; the
// array still grows.
void BitAfterwards(Trial& r) {
  Host& h = r.h;
  const uint64_t count = h.Call(r.subject, "Count() as UInt64").AsUInt64();
  const std::string bytes = h.Call(r.subject, "GetBytes() as String").Text();
  ASSERT_EQ(bytes.size(), (count + 7) / 8);
  for (uint64_t i = 0; i < bytes.size() * 8; ++i) {
    const bool bit = (static_cast<unsigned char>(bytes[i / 8]) >> (i % 8)) & 1;
    if (i < count) {
      ASSERT_EQ(h.Call(r.subject, "GetAt(n as UInt64) as Boolean", i).AsBool(), bit) << "bit " << i;
    } else {
      ASSERT_FALSE(bit) << "unused bit " << i;
    }
  }
  for (int i = 0; i < 900; ++i) h.Call(r.subject, "Append(value as Boolean)", true);
  EXPECT_EQ(h.Call(r.subject, "Count() as UInt64").AsUInt64(), count + 900);
  EXPECT_TRUE(h.Call(r.subject, "GetAt(n as UInt64) as Boolean", count + 899).AsBool());
}

std::string Bytes(int n, unsigned seed) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += static_cast<char>((i * 37 + seed) & 0xFF);
  return bytes;
}

// Queues and stacks: size, the ends, the cursor, then every item in walk
// order (a walk moves the cursor, so it comes last).
Snapshot ContainerSnapshot(Trial& r, bool stack, bool iterable) {
  Host& h = r.h;
  Snapshot s;
  s.rest = "size " + std::to_string(h.Get(r.subject, "Size").AsInteger());
  const char* variant = iterable ? "Object" : "Variant";
  auto name = [&](Value v) { return iterable ? r.Name(v.Object()) : h.VariantText(v.Object()); };
  if (stack) {
    s.rest += " top " + name(h.Call(r.subject, std::string("Top() as ") + variant));
  } else {
    s.rest += " front " + name(h.Call(r.subject, std::string("Front() as ") + variant));
    s.rest += " back " + name(h.Call(r.subject, std::string("Back() as ") + variant));
  }
  if (iterable) {
    s.rest += " next " + name(h.Call(r.subject, "PeekNext() as Object"));
    h.Call(r.subject, "MoveFirst()");
    while (h.Call(r.subject, "HasNext() as Boolean").AsBool()) {
      s.items.push_back(name(h.Call(r.subject, "GetNext() as Object")));
    }
    // Stacks list bottom first, so that pushes append as they do for queues.
    if (stack) std::reverse(s.items.begin(), s.items.end());
  }
  return s;
}

void ContainerAfterwards(Trial& r, bool stack, bool iterable) {
  Host& h = r.h;
  const int64_t size = h.Get(r.subject, "Size").AsInteger();
  if (iterable) {
    h.Call(r.subject, "MoveFirst()");
    int64_t walked = 0;
    while (h.Call(r.subject, "HasNext() as Boolean").AsBool() && walked <= size) {
      h.Call(r.subject, "GetNext() as Object");
      ++walked;
    }
    EXPECT_EQ(walked, size);
  }
  ObjectRef extra = h.NewVariant(99);
  h.Call(r.subject, iterable ? "Push(item as Object)" : "Push(item as Variant)", extra);
  EXPECT_EQ(h.Get(r.subject, "Size").AsInteger(), size + 1);
  const std::string end = stack ? "Top() as " : "Back() as ";
  EXPECT_EQ(h.Call(r.subject, end + (iterable ? "Object" : "Variant")).Object(), extra.get());
  for (int64_t i = 0; i <= size; ++i) h.Call(r.subject, "Pop()");
  EXPECT_EQ(h.Get(r.subject, "Size").AsInteger(), 0);
}

void FillContainer(Trial& r, const char* cls, int n) {
  r.SetSubject(r.h.New(cls));
  const bool iterable = std::string(cls).rfind("Object", 0) == 0;
  for (int i = 0; i < n; ++i) {
    if (iterable) {
      r.h.Call(r.subject, "Push(item as Object)", r.Plain());
    } else {
      ObjectRef v = r.h.NewVariant(i);
      r.h.Call(r.subject, "Push(item as Variant)", v);
    }
  }
}

// Tokenizers: the tokens still to come, read with PeekNext and GetNext.
Snapshot TokenSnapshot(Trial& r) {
  Host& h = r.h;
  Snapshot s;
  s.rest = "next " + h.Call(r.subject, "PeekNext() as String").Text();
  for (int guard = 0; h.Call(r.subject, "HasNext() as Boolean").AsBool() && guard < 10000; ++guard) {
    s.items.push_back(h.Call(r.subject, "GetNext() as String").Text());
  }
  return s;
}

Snapshot ArraySnapshot(Trial& r) {
  Host& h = r.h;
  Snapshot s;
  const int64_t count = h.Get(r.subject, "TokenCount").AsInteger();
  s.rest = "count " + std::to_string(count);
  for (RBInteger n = 1; n <= count; ++n) s.items.push_back(h.Call(r.subject, "TokenAt(n as Integer) as String", n).Text());
  return s;
}

// Every token TokenAt gives is also what a walk gives.
void ArrayAfterwards(Trial& r) {
  Host& h = r.h;
  const std::vector<std::string> tokens = ArraySnapshot(r).items;
  h.Call(r.subject, "MoveFirst()");
  EXPECT_EQ(TokenSnapshot(r).items, tokens);
  h.Call(r.subject, "Constructor(str as String,delim as String)", h.NewString("x;y"), h.NewString(";"));
  EXPECT_THAT(ArraySnapshot(r).items, ::testing::ElementsAre("x", "y"));
}

std::string Joined(int n, const std::string& delimiter) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? delimiter : "") + std::to_string(i);
  return text;
}

// A string iterator over the texts, held by the run.
REALobject Texts(Trial& r, const std::vector<std::string>& texts) {
  return r.Hold(fixtures::StringIterator(r.h, texts), "texts");
}

void MultiAfterwards(Trial& r) {
  Host& h = r.h;
  h.Call(r.subject, "MoveFirst()");
  const Snapshot once = TokenSnapshot(r);
  h.Call(r.subject, "MoveFirst()");
  EXPECT_EQ(TokenSnapshot(r), once);
}

// ---------------------------------------------------------------------------
// The operations

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> all;
  auto add = [&](Scenario s) { all.push_back(std::move(s)); };

  // AVLTree
  const auto tree = [](Trial& r, bool, bool) { TreeAfterwards(r); };
  add({"TreeCreate", "oskavltree", false, [](Trial&) {},
       [](Trial& r) { r.SetSubject(r.h.New("AVLTree", "Constructor(comparer as Integer)", RBInteger{0})); },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeAddToEmpty", "oskavltree", true, [](Trial& r) { NewTree(r, 0); },
       [](Trial& r) { r.h.Call(r.subject, "Add(key as Variant,value as Object)", r.h.NewVariant(5), r.Plain()); },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeAddWithRotation", "oskavltree", true, [](Trial& r) { NewTree(r, 20); },
       [](Trial& r) { r.h.Call(r.subject, "Add(key as Variant,value as Object)", r.h.NewVariant(195), r.Plain()); },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeAddPresentKey", "oskavltree", true, [](Trial& r) { NewTree(r, 5); },
       [](Trial& r) { r.h.Call(r.subject, "Add(key as Variant,value as Object)", r.h.NewVariant(20), r.Plain()); },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeItemSetNewKey", "oskavltree", true, [](Trial& r) { NewTree(r, 5); },
       [](Trial& r) { r.h.CallSetter(r.subject, "Item(key as Variant) as Object", r.h.NewVariant(25), r.Plain()); },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeItemSetPresentKey", "oskavltree", false, [](Trial& r) { NewTree(r, 5); },
       [](Trial& r) { r.h.CallSetter(r.subject, "Item(key as Variant) as Object", r.h.NewVariant(20), r.Plain()); },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeAddThroughComparer", "oskavltree", true,
       [](Trial& r) {
         ObjectRef comparer = fixtures::VariantComparer(r.h, [&r](REALobject a, REALobject b) -> RBInteger {
           const long long x = std::stoll(r.h.VariantText(a)), y = std::stoll(r.h.VariantText(b));
           return x < y ? -1 : x > y ? 1 : 0;
         });
         r.SetSubject(r.h.New("AVLTree", "Constructor(comparer as IVariantComparer)", comparer));
         for (int i = 0; i < 6; ++i) r.h.Call(r.subject, "Add(key as Variant,value as Object)", r.h.NewVariant(i * 10), r.Plain());
       },
       [](Trial& r) { r.h.Call(r.subject, "Add(key as Variant,value as Object)", r.h.NewVariant(35), r.Plain()); },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeRemove", "oskavltree", false, [](Trial& r) { NewTree(r, 9); },
       [](Trial& r) { r.h.Call(r.subject, "Remove(key as Variant)", r.h.NewVariant(40)); }, TreeSnapshot,
       Outcome::AsBeforeOrDone, tree});
  add({"TreeClear", "oskavltree", false, [](Trial& r) { NewTree(r, 9); },
       [](Trial& r) { r.h.Call(r.subject, "Clear()"); }, TreeSnapshot, Outcome::AsBeforeOrDone, tree});
  add({"TreeExports", "oskavltree", false, [](Trial& r) { NewTree(r, 9); },
       [](Trial& r) {
         auto record = std::make_shared<fixtures::Recorded>();
         r.h.Call(r.subject, "GetKeys(container as IVariantAddable,backwards as Boolean)",
                  fixtures::VariantSink(r.h, record), true);
         r.h.Call(r.subject, "GetValues(container as IObjectAddable,backwards as Boolean)",
                  fixtures::ObjectSink(r.h, record), false);
       },
       TreeSnapshot, Outcome::AsBeforeOrDone, tree});

  // ObjectSet
  const auto set = [](Trial& r, bool failed, bool unchanged) {
    // A refused add says so.
    if (failed && unchanged) {
      EXPECT_EQ(r.h.Get(r.subject, "LastError").AsInteger(), -3);
    }
    SetAfterwards(r);
  };
  const auto setKept = [](Trial& r, bool, bool) { SetAfterwards(r); };
  add({"SetCreate", "oskobjectset", true, [](Trial&) {}, [](Trial& r) { r.SetSubject(r.h.New("ObjectSet")); },
       SetSnapshot, Outcome::AsBeforeOrDone, setKept});
  add({"SetAddFirst", "oskobjectset", true, [](Trial& r) { NewSet(r, 0); },
       [](Trial& r) { r.h.Call(r.subject, "Add(item as Object)", r.Plain()); }, SetSnapshot,
       Outcome::AsBeforeOrDone, set});
  add({"SetAddGrowingTheArray", "oskobjectset", true, [](Trial& r) { NewSet(r, 40); },
       [](Trial& r) { r.h.Call(r.subject, "Add(item as Object)", r.Plain()); }, SetSnapshot,
       Outcome::AsBeforeOrDone, set});
  // A refused AddItems stops at the item it could not add and says so; the
  // source goes on after it. With 130 to 250 members the index nests
  // tables under its colliding slots.
  const auto setAddItems = [](int members, int added) {
    return [members, added](Trial& r) {
      NewSet(r, members);
      r.SetSource(r.Plains(added));
    };
  };
  const auto setAddedFromSource = [](Trial& r, bool failed, bool) {
    if (failed) {
      EXPECT_EQ(r.h.Get(r.subject, "LastError").AsInteger(), -3);
    }
    // AddItems stopped right after the item it could not add; the rest of
    // the source goes in now.
    r.h.Call(r.subject, "AddItems(iter as IIterator)", r.source);
    std::vector<std::string> missing;
    for (REALobject item : r.sourceItems) {
      if (!r.h.Call(r.subject, "Exists(item as Object) as Boolean", item).AsBool()) missing.push_back(r.Name(item));
    }
    EXPECT_LE(missing.size(), failed ? 1u : 0u) << ::testing::PrintToString(missing);
    SetAfterwards(r);
  };
  const auto addItemsFromSource = [](Trial& r) { r.h.Call(r.subject, "AddItems(iter as IIterator)", r.source); };
  add({"SetAddItems", "oskobjectset", true, setAddItems(30, 100), addItemsFromSource, SetSnapshot,
       Outcome::ItemByItem, setAddedFromSource});
  add({"SetAddItemsNestingTables", "oskobjectset", true, setAddItems(130, 120), addItemsFromSource, SetSnapshot,
       Outcome::ItemByItem, setAddedFromSource});
  // A set whose constructor found no memory answers as an empty set, refuses
  // adds with LastError -3, and builds what it lacks once memory is back.
  add({"SetCreateAndUse", "oskobjectset", true, [](Trial&) {},
       [](Trial& r) {
         r.SetSubject(r.h.New("ObjectSet"));
         r.h.Call(r.subject, "Add(item as Object)", r.Plain());
       },
       SetSnapshot, Outcome::ItemByItem,
       [](Trial& r, bool, bool) {
         if (r.h.Call(r.subject, "Count() as Integer").AsInteger() == 0) {
           EXPECT_EQ(r.h.Get(r.subject, "LastError").AsInteger(), -3);
           EXPECT_EQ(r.h.Call(r.subject, "GetNext() as Object").Object(), nullptr);
           r.h.Call(r.subject, "Remove(Index as Integer)", RBInteger{0});
           EXPECT_EQ(r.h.Get(r.subject, "LastError").AsInteger(), -2);
         }
         SetAfterwards(r);
       }});
  add({"SetClear", "oskobjectset", true, [](Trial& r) { NewSet(r, 50); },
       [](Trial& r) { r.h.Call(r.subject, "Clear()"); }, SetSnapshot, Outcome::AsBeforeOrDone, setKept});
  add({"SetRemoveAndSort", "oskobjectset", false, [](Trial& r) { NewSet(r, 50); },
       [](Trial& r) {
         r.h.Call(r.subject, "Remove(Index as Integer)", RBInteger{3});
         // Descending by name, so that every run sorts alike.
         ObjectRef comparer = fixtures::ObjectComparer(r.h, [&r](REALobject a, REALobject b) -> RBInteger {
           const std::string x = r.Name(a), y = r.Name(b);
           return x < y ? 1 : x > y ? -1 : 0;
         });
         r.h.Call(r.subject, "Sort(ascending as Boolean,comparer as IComparer)", true, comparer);
       },
       SetSnapshot, Outcome::AsBeforeOrDone, setKept});

  // BitArray
  const auto bits = [](Trial& r, bool, bool) { BitAfterwards(r); };
  const auto newBits = [](Trial& r) { r.SetSubject(r.h.New("BitArray")); };
  add({"BitCreate", "oskbitvector", true, [](Trial&) {}, newBits, BitSnapshot, Outcome::AsBeforeOrDone, bits});
  add({"BitBytesConstructor", "oskbitvector", true, newBits,
       [](Trial& r) {
         r.h.Call(r.subject, "Constructor(bytes as String,usedBitCount as Int64)",
                  r.h.NewString(Bytes(37, 5), Host::kEncodingBinary), int64_t{290});
       },
       BitSnapshot, Outcome::AsBeforeOrDone, bits});
  const auto fullBits = [](Trial& r) {
    r.SetSubject(r.h.New("BitArray"));
    r.h.Call(r.subject, "Constructor(bytes as String,usedBitCount as Int64)",
             r.h.NewString(Bytes(90, 3), Host::kEncodingBinary), int64_t{720});
    r.h.Call(r.subject, "Resize(newCount as UInt64)", uint64_t{800});
  };
  add({"BitAppendAtFullBuffer", "oskbitvector", true, fullBits,
       [](Trial& r) { r.h.Call(r.subject, "Append(value as Boolean)", true); }, BitSnapshot,
       Outcome::AsBeforeOrDone, bits});
  add({"BitInsertAtFullBuffer", "oskbitvector", true, fullBits,
       [](Trial& r) { r.h.Call(r.subject, "Insert(where as UInt64,value as Boolean)", uint64_t{3}, true); },
       BitSnapshot, Outcome::AsBeforeOrDone, bits});
  add({"BitInsertPastEndAtFullBuffer", "oskbitvector", true, fullBits,
       [](Trial& r) { r.h.Call(r.subject, "Insert(where as UInt64,value as Boolean)", uint64_t{5000}, true); },
       BitSnapshot, Outcome::AsBeforeOrDone, bits});
  // Sizes beyond the largest buffer never reach the allocator.
  add({"BitSizesBeyondTheLargestBuffer", "oskbitvector", false, fullBits, [](Trial& r) {
         for (uint64_t m : {UINT64_MAX, uint64_t{1} << 63, uint64_t{1} << 62}) {
           r.h.Call(r.subject, "Resize(newCount as UInt64)", m);
           r.h.Call(r.subject, "Operator_Redim(newSize as UInt64)", m);
         }
       },
       BitSnapshot, Outcome::AsBeforeOrDone, bits});
  const auto tightBits = [](Trial& r) {
    r.SetSubject(r.h.New("BitArray"));
    r.h.Call(r.subject, "Constructor(bytes as String,usedBitCount as Int64)",
             r.h.NewString(Bytes(4, 7), Host::kEncodingBinary), int64_t{32});
  };
  add({"BitRemoveOnTightBuffer", "oskbitvector", true, tightBits,
       [](Trial& r) { r.h.Call(r.subject, "Remove(where as UInt64,count as Int64)", uint64_t{1}, int64_t{9}); },
       BitSnapshot, Outcome::AsBeforeOrDone, bits});
  add({"BitRemoveOneOnTightBuffer", "oskbitvector", true, tightBits,
       [](Trial& r) { r.h.Call(r.subject, "Remove(where as UInt64)", uint64_t{0}); }, BitSnapshot,
       Outcome::AsBeforeOrDone, bits});
  add({"BitResizeUp", "oskbitvector", true, tightBits,
       [](Trial& r) { r.h.Call(r.subject, "Resize(newCount as UInt64)", uint64_t{100000}); }, BitSnapshot,
       Outcome::AsBeforeOrDone, bits});
  add({"BitResizeDownOnTightBuffer", "oskbitvector", true, tightBits,
       [](Trial& r) { r.h.Call(r.subject, "Operator_Redim(newSize as UInt64)", uint64_t{20}); }, BitSnapshot,
       Outcome::AsBeforeOrDone, bits});
  add({"BitEditsInPlace", "oskbitvector", false, fullBits,
       [](Trial& r) {
         r.h.Call(r.subject, "Swap(elementA as UInt64,elementB as UInt64)", uint64_t{1}, uint64_t{700});
         r.h.Call(r.subject, "SetAt(n as UInt64,value as Boolean)", uint64_t{9}, true);
         r.h.Call(r.subject, "Sort(ascending as Boolean)", false);
         r.h.Call(r.subject, "IndexOf(start as UInt64,value as Boolean) as UInt64", uint64_t{5}, false);
       },
       BitSnapshot, Outcome::AsBeforeOrDone, bits});

  // Queues and stacks
  struct Kind {
    const char* cls;
    bool stack, iterable;
  };
  for (const Kind k : {Kind{"ObjectQueue", false, true}, Kind{"VariantQueue", false, false},
                       Kind{"ObjectStack", true, true}, Kind{"VariantStack", true, false}}) {
    const std::string cls = k.cls;
    auto snap = [k](Trial& r) { return ContainerSnapshot(r, k.stack, k.iterable); };
    auto after = [k](Trial& r, bool, bool) { ContainerAfterwards(r, k.stack, k.iterable); };
    const std::string push = k.iterable ? "Push(item as Object)" : "Push(item as Variant)";
    const std::string addRow = k.iterable ? "Add(item as Object)" : "Add(item as Variant)";
    auto item = [k](Trial& r) -> ObjectRef {
      if (k.iterable) return ObjectRef::Retain(r.Plain());
      return r.h.NewVariant(42);
    };
    add({cls + "PushOnEmpty", "oskqueuestack", true, [cls](Trial& r) { FillContainer(r, cls.c_str(), 0); },
         [push, item](Trial& r) { r.h.Call(r.subject, push, item(r)); }, snap, Outcome::AsBeforeOrDone, after});
    add({cls + "Add", "oskqueuestack", true, [cls](Trial& r) { FillContainer(r, cls.c_str(), 3); },
         [addRow, item](Trial& r) { r.h.Call(r.subject, addRow, item(r)); }, snap, Outcome::AsBeforeOrDone, after});
    add({cls + "Pop", "oskqueuestack", false, [cls](Trial& r) { FillContainer(r, cls.c_str(), 3); },
         [](Trial& r) { r.h.Call(r.subject, "Pop()"); }, snap, Outcome::AsBeforeOrDone, after});
    if (k.iterable) {
      // A node is allocated before each value is taken, so the source keeps
      // the value that could not be added.
      add({cls + "AddItems", "oskqueuestack", true,
           [cls](Trial& r) {
             FillContainer(r, cls.c_str(), 2);
             r.SetSource(r.Plains(5));
           },
           [](Trial& r) { r.h.Call(r.subject, "AddItems(iter as IIterator)", r.source); }, snap,
           Outcome::ItemByItem, after,
           [](Trial& r) { SourceResumesAfterTheAdded(r, r.h.Get(r.subject, "Size").AsInteger() - 2); }});
      // A queue copying itself stops with its cursor on the first value not copied.
      std::function<void(Trial&)> cursorOnFirstNotCopied;
      if (!k.stack) {
        cursorOnFirstNotCopied = [](Trial& r) {
          const int64_t copied = r.h.Get(r.subject, "Size").AsInteger() - 4;
          const REALobject next = r.h.Call(r.subject, "PeekNext() as Object").Object();
          EXPECT_EQ(r.Name(next), copied < 4 ? "o" + std::to_string(copied) : "nil");
        };
      }
      add({cls + "AddItemsFromItself", "oskqueuestack", true, [cls](Trial& r) { FillContainer(r, cls.c_str(), 4); },
           [](Trial& r) { r.h.Call(r.subject, "AddItems(iter as IIterator)", r.subject); }, snap,
           Outcome::ItemByItem, after, cursorOnFirstNotCopied});
    }
  }

  // A popped queue that holds a queue: the values of the inner one wait in a
  // block the plug-in grows until the outer one is done; without memory for
  // it they are released at once, and nothing is lost either way.
  add({"ObjectQueuePopNested", "oskqueuestack", true,
       [](Trial& r) {
         FillContainer(r, "ObjectQueue", 0);
         ObjectRef inner = r.h.New("ObjectQueue");
         for (REALobject plain : r.Plains(3)) r.h.Call(inner, "Push(item as Object)", plain);
         ObjectRef middle = r.h.New("ObjectQueue");
         r.h.Call(middle, "Push(item as Object)", inner);
         r.h.Call(r.subject, "Push(item as Object)", middle);
         r.h.Call(r.subject, "Push(item as Object)", r.Plain());
       },
       [](Trial& r) { r.h.Call(r.subject, "Pop()"); },
       [](Trial& r) { return ContainerSnapshot(r, false, true); }, Outcome::AsBeforeOrDone,
       [](Trial& r, bool, bool) { ContainerAfterwards(r, false, true); }});

  // Tokenizers
  const auto array = [](Trial& r, bool, bool) { ArrayAfterwards(r); };
  const auto newArray = [](Trial& r) { r.SetSubject(r.h.New("StringTokenizerArray")); };
  add({"ArrayConstructor", "osktokenizer", true, newArray,
       [](Trial& r) {
         r.h.Call(r.subject, "Constructor(str as String,delim as String)", r.h.NewString(Joined(130, ", ")),
                  r.h.NewString(", "));
       },
       ArraySnapshot, Outcome::FoundSoFar, array});
  add({"ArrayConstructorAgain", "osktokenizer", true,
       [](Trial& r) {
         r.SetSubject(r.h.New("StringTokenizerArray", "Constructor(str as String,delim as String)",
                              r.h.NewString("a|b|c"), r.h.NewString("|")));
       },
       [](Trial& r) {
         r.h.Call(r.subject, "Constructor(str as String,delim as String)", r.h.NewString(Joined(45, "|")),
                  r.h.NewString("|"));
       },
       ArraySnapshot, Outcome::FoundSoFar, array});
  const auto multi = [](Trial& r, bool, bool) { MultiAfterwards(r); };
  const std::vector<std::string> delims = {";", ",", "", "|", "--"};
  const std::string text = "a;b,c|d--e;f|g,h";
  add({"MultiConstructor", "osktokenizer", true, [](Trial& r) { r.SetSubject(r.h.New("StringMultiTokenizerList")); },
       [delims, text](Trial& r) {
         r.h.Call(r.subject, "Constructor(str as String,delims as IStringIterator)", r.h.NewString(text),
                  Texts(r, delims));
       },
       TokenSnapshot, Outcome::AsBeforeOrDone, multi});
  const auto newMulti = [delims, text](Trial& r) {
    r.SetSubject(r.h.New("StringMultiTokenizerList", "Constructor(str as String,delims as IStringIterator)",
                         r.h.NewString(text), Texts(r, delims)));
    r.h.Call(r.subject, "NextToken() as String");
  };
  // A failed second Constructor leaves the first text, delimiters and
  // position: the tokens not yet taken still come.
  add({"MultiConstructorAgain", "osktokenizer", true, newMulti,
       [](Trial& r) {
         r.h.Call(r.subject, "Constructor(str as String,delims as IStringIterator)", r.h.NewString("1/2.3/4:5"),
                  Texts(r, {"/", ":", "."}));
       },
       TokenSnapshot, Outcome::AsBeforeOrDone, multi});
  add({"MultiMoveFirst", "osktokenizer", true, newMulti, [](Trial& r) { r.h.Call(r.subject, "MoveFirst()"); },
       TokenSnapshot, Outcome::AsBeforeOrDone, multi});
  add({"MultiIterator", "osktokenizer", true, newMulti,
       [](Trial& r) { r.h.Call(r.subject, "Iterator() as Iterator"); }, TokenSnapshot, Outcome::AsBeforeOrDone,
       multi});
  add({"MultiTokens", "osktokenizer", false, newMulti,
       [](Trial& r) {
         r.h.Call(r.subject, "NextToken() as String");
         r.h.Call(r.subject, "SkipTokens(count as Integer)", RBInteger{2});
         r.h.Call(r.subject, "PeekNext() as String");
       },
       TokenSnapshot, Outcome::AsBeforeOrDone, multi});
  add({"ListTokens", "osktokenizer", false,
       [](Trial& r) {
         r.SetSubject(r.h.New("StringTokenizerList", "Constructor(str as String,delim as String)",
                              r.h.NewString("a::b::c"), r.h.NewString("::")));
       },
       [](Trial& r) {
         r.h.Call(r.subject, "NextToken() as String");
         r.h.Call(r.subject, "Iterator() as Iterator");
         r.h.Call(r.subject, "SkipTokens(count as Integer)", RBInteger{1});
       },
       TokenSnapshot, Outcome::AsBeforeOrDone, [](Trial&, bool, bool) {}});
  return all;
}

// ---------------------------------------------------------------------------
// The sweep

// Bounds the runs of one pass, in case requests never stop coming.
constexpr long kMostRuns = 5000;

std::string PluginPath(const char* deliverable) {
  return std::string(OSK_ALLOCATION_PLUGIN_DIR) + "/" + deliverable + ".so";
}

// Whether the deliverable is built for this target (the queue and stack
// plug-in exists on 64-bit targets only).
bool Built(const char* plugin) { return access(PluginPath(plugin).c_str(), R_OK) == 0; }

std::unique_ptr<Host> NewHost(const char* plugin) {
  auto host = std::make_unique<Host>(HostProfile::Version(100.0));
  host->OfferEntry(kOskAllocationGateKey, reinterpret_cast<void*>(&Gate));
  host->OfferEntry(kOskAllocationTraceKey, reinterpret_cast<void*>(&Trace));
  EXPECT_TRUE(host->Load(PluginPath("oskinterfaces")));
  if (std::string(plugin) != "oskinterfaces") {
    EXPECT_TRUE(host->Load(PluginPath(plugin)));
  }
  host->CheckReferences();
  EXPECT_THAT(host->errors(), ::testing::IsEmpty());
  return host;
}

class AllocationSweep : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override { gSwitch = Switch(); }
  void TearDown() override { gSwitch = Switch(); }

  // Everything released: no reference and no block of the plug-ins is left.
  void ExpectNothingLeft(Host& host, const std::string& run) {
    EXPECT_THAT(host.LedgerProblems(), ::testing::IsEmpty()) << run;
    EXPECT_TRUE(gSwitch.live.empty()) << run << ": " << gSwitch.live.size() << " block(s) of the plug-in leaked";
    EXPECT_THAT(gSwitch.heapMisuse, ::testing::IsEmpty()) << run;
  }
};

TEST_P(AllocationSweep, EveryAllocationFails) {
  const Scenario& s = GetParam();
  if (!Built(s.plugin)) GTEST_SKIP() << s.plugin << " is not built for this target";
  std::unique_ptr<Host> host = NewHost(s.plugin);
  if (host->classes().empty()) GTEST_SKIP() << s.plugin << " registers nothing on this target";

  // With memory to spare: the state before and after the operation.
  Snapshot before, done;
  long requests = 0;
  {
    Trial r(*host);
    s.setup(r);
    if (r.subject != nullptr) before = s.snapshot(r);
    r.ReleaseAll();
  }
  {
    Trial r(*host);
    s.setup(r);
    gSwitch.Arm(0, false);
    s.operation(r);
    requests = gSwitch.requests;
    gSwitch.Disarm();
    if (s.settled) s.settled(r);
    done = s.snapshot(r);
    s.afterwards(r, false, done == before);
    r.ReleaseAll();
    ExpectNothingLeft(*host, "with memory to spare");
  }
  EXPECT_EQ(requests > 0, s.allocates) << requests << " allocation(s)";

  long runs = 0;
  for (bool onward : {false, true}) {
    for (long n = 1;; ++n) {
      ASSERT_LT(n, kMostRuns);
      const std::string run = std::string(onward ? "every allocation from the " : "allocation ") +
                              std::to_string(n) + (onward ? "th on" : "") + " failing";
      SCOPED_TRACE(run);
      Trial r(*host);
      s.setup(r);
      gSwitch.Arm(n, onward);
      s.operation(r);
      const long refused = gSwitch.refused;
      gSwitch.Disarm();
      if (s.settled) s.settled(r);
      ++runs;
      const Snapshot after = s.snapshot(r);
      const bool unchanged = after == before;
      if (s.outcome == Outcome::AsBeforeOrDone) {
        EXPECT_TRUE(unchanged || after == done)
            << "before: " << before.Text() << "\nafter: " << after.Text() << "\ndone: " << done.Text();
      } else {
        const bool fromBefore = s.outcome == Outcome::FoundSoFar || IsPrefix(before.items, after.items);
        EXPECT_TRUE(fromBefore && IsPrefix(after.items, done.items))
            << "before: " << before.Text() << "\nafter: " << after.Text() << "\ndone: " << done.Text();
      }
      if (refused == 0) {
        EXPECT_EQ(after, done) << "nothing failed, yet the outcome differs";
      }
      s.afterwards(r, refused > 0, unchanged);
      r.ReleaseAll();
      ExpectNothingLeft(*host, run);
      if (HasFailure()) return;
      if (refused == 0) break;
    }
  }
  std::printf("[ sweep    ] %s (%s): %ld allocation(s), %zu site(s), %ld run(s)\n", s.name.c_str(), s.plugin,
              requests, gSwitch.sites.size(), runs);
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocationSweep, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// Loading and registering allocates nothing that could fail; a copy loaded
// with every allocation refused registers exactly what it does otherwise.
TEST(AllocationSweepLoad, RegistrationNeedsNoMemory) {
  for (const char* plugin : {"oskinterfaces", "oskavltree", "oskobjectset", "oskbitvector", "oskqueuestack",
                             "osktokenizer"}) {
    SCOPED_TRACE(plugin);
    if (!Built(plugin)) continue;
    gSwitch = Switch();
    std::string normal;
    {
      std::unique_ptr<Host> host = NewHost(plugin);
      normal = host->Describe();
    }
    gSwitch.Arm(1, true);
    std::unique_ptr<Host> host = NewHost(plugin);
    const long requests = gSwitch.requests;
    gSwitch.Disarm();
    EXPECT_EQ(host->Describe(), normal);
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(gSwitch.live.empty());
  }
  gSwitch = Switch();
}

// The span table of StringTokenizerArray, seen through the instance data:
// after its first one-entry block it grows by 40 entries at a time, one
// request per step (no step for an empty delimiter), and when a step is
// refused it keeps the tokens found so far.
struct TokenArrayData {
  REALstring source, delimiter;
  RBInteger position, delimLength;
  const void* spans;
  RBInteger count, capacity, cursor;
};

TEST(AllocationSweepSpanTable, GrowsByFortyEntriesAndKeepsWhatItFoundWhenRefused) {
  if (!Built("osktokenizer")) GTEST_SKIP() << "osktokenizer is not built for this target";
  gSwitch = Switch();
  std::unique_ptr<Host> host = NewHost("osktokenizer");
  // Splits `tokens` one-letter tokens with the `failAt`th request refused (0: none).
  auto split = [&](int tokens, const char* delimiter, long failAt) {
    std::string text;
    for (int i = 0; i < tokens; ++i) text += std::string(i ? "," : "") + static_cast<char>('a' + i % 26);
    ObjectRef array = host->New("StringTokenizerArray");
    gSwitch.Arm(failAt, false);
    host->Call(array, "Constructor(str as String,delim as String)", host->NewString(text), host->NewString(delimiter));
    const long requests = gSwitch.requests;
    gSwitch.Disarm();
    const TokenArrayData data = *static_cast<const TokenArrayData*>(host->InstanceData(array));
    EXPECT_EQ(data.position, -1);
    EXPECT_EQ(host->Get(array, "TokenCount").AsInteger(), data.count);
    EXPECT_EQ(host->Call(array, "HasNext() as Boolean").AsBool(), data.count > 0);
    return std::make_pair(data, requests);
  };
  const struct {
    int tokens;
    RBInteger capacity;
    long steps;
  } growth[] = {{1, 40, 1}, {40, 40, 1}, {41, 80, 2}, {80, 80, 2}, {81, 120, 3}, {200, 200, 5}};
  for (const auto& c : growth) {
    SCOPED_TRACE(c.tokens);
    const auto [data, requests] = split(c.tokens, ",", 0);
    EXPECT_EQ(data.count, c.tokens);
    EXPECT_EQ(data.capacity, c.capacity);
    EXPECT_EQ(requests, 1 + c.steps);
  }
  const auto [none, noRequests] = split(3, "", 0);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.capacity, 0);
  EXPECT_EQ(noRequests, 1);
  for (long refusedStep : {1, 2, 3}) {
    SCOPED_TRACE(refusedStep);
    const auto [data, requests] = split(100, ",", 1 + refusedStep);
    EXPECT_EQ(data.count, (refusedStep - 1) * 40);
    EXPECT_EQ(data.capacity, data.count);
    EXPECT_EQ(requests, 1 + refusedStep);
  }
  host.reset();
  EXPECT_TRUE(gSwitch.live.empty());
  gSwitch = Switch();
}

}  // namespace
}  // namespace osktest
