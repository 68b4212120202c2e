// Fuzz target for ObjectSet: members added one by one and from hostile
// iterators (other sets and the set itself included), removals by index
// (Int64 limits included) and by identity, sorts with comparers that answer
// anything or call back, the walk and the host's loop. A model of the
// members in order, the cursor and LastError is checked after every
// operation; after a sort whose comparer is not consistent only the
// membership is.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzHarness.h"

namespace oskfuzz {
namespace {

// Model of one host ObjectSet: the handle, plus the members, cursor and LastError the set should
// have. CheckAll compares the host against it after every operation; when stale is set, CheckAll
// instead copies the host's state into it.
struct Set {
  ObjectRef self;
  std::vector<REALobject> members;  // in order
  int64_t position = 0;             // the walk's cursor
  int64_t lastError = 0;
  // CheckAll clears this after copying the host's members, LastError and a rewound cursor into the
  // model.
  bool stale = false;               // nested code ran: read back the next time

  bool Has(REALobject item) const { return std::find(members.begin(), members.end(), item) != members.end(); }
  // Nil is ignored and LastError stays as it was. A duplicate leaves the order alone and sets -1:
  // members {A}, Add(A) gives {A} with LastError -1.
  void Add(REALobject item) {
    if (item == nullptr) return;
    if (Has(item)) {
      lastError = -1;
      return;
    }
    members.push_back(item);
    lastError = 0;
  }
  // Any index outside [0, size), including the Int64 limits, sets -2 and changes nothing: with 3
  // members, index 3 gives -2. The cursor is not moved.
  void RemoveAt(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(members.size())) {
      lastError = -2;
      return;
    }
    members.erase(members.begin() + index);
    lastError = 0;
  }
  // Out of range gives nil, which is also what GetNext and PeekNext are expected to return past
  // the end.
  REALobject At(int64_t index) const {
    return index >= 0 && index < static_cast<int64_t>(members.size()) ? members[static_cast<std::size_t>(index)]
                                                                       : nullptr;
  }
  // The cursor advances only when a member is returned, so it stops at the size. With 2 members
  // and position 2, Next gives nil and position stays 2.
  REALobject Next() {
    REALobject item = At(position);
    if (item != nullptr) ++position;
    return item;
  }
};

// Reads operations from the fuzz input, runs them on the host's sets, and keeps sets_ in step with
// them.
class SetFuzz {
 public:
  explicit SetFuzz(Harness& h) : h_(h) {}

  // Callbacks from comparers and iterators re-enter Operation through reenter with depth above
  // zero. After each top-level operation, SweepDropped replaces dropped sets so at least two
  // remain, and then CheckAll compares every set. At the end the sets are cleared before the pool.
  void Run() {
    if (!h_.HasClass("ObjectSet")) return;
    h_.reenter = [this](int depth) { Operation(depth); };
    NewSet();
    NewSet();
    for (int op = 0; op < kMostOperations && !h_.in().Empty(); ++op) {
      Operation(0);
      h_.SweepDropped(sets_, 2, [this] { NewSet(); });
      CheckAll();
    }
    h_.quiet = true;
    sets_.clear();
    pool_.clear();
  }

 private:
  void NewSet() {
    Set set;
    set.self = h_.host().New("ObjectSet");
    sets_.push_back(std::move(set));
  }

  // An item: a member of some set, a value from the pool, a new value that
  // only the set will hold (`hold` keeps it until the call is over), nil.
  REALobject Item(ObjectRef* hold = nullptr) {
    Input& in = h_.in();
    // 0 gives nil. 7 with a hold gives a new value. 1 and 2 try a reachable member of a random
    // set. 1 to 5 then take a pooled value. Everything else, such as 7 without a hold or an empty
    // pool, makes a new pooled value.
    const uint8_t kind = in.Byte() % 8;
    if (kind == 0) return nullptr;
    if (kind == 7 && hold != nullptr) {
      *hold = h_.NewValue();
      return hold->get();
    }
    // A model may still list an object whose destructor is running; a host
    // program cannot reach that object any more.
    if (kind <= 2) {
      const Set& set = sets_[in.Byte() % sets_.size()];
      if (!set.members.empty()) {
        REALobject member = set.members[in.Byte() % set.members.size()];
        if (h_.Reachable(member)) return member;
      }
    }
    if (kind <= 5 && !pool_.empty()) return pool_[in.Byte() % pool_.size()].get();
    // New values are held for the whole input, so that the model's handles stay valid.
    pool_.push_back(h_.NewValue());
    return pool_.back().get();
  }

  // Two bytes pick the set and the operation. A call at depth above zero counts into nested_ and
  // marks its set stale. whole() is true only for a top-level call during which no nested
  // operation ran, on a set that is not stale. Only then is the model updated or compared.
  void Operation(int depth) {
    if (sets_.empty()) return;
    Input& in = h_.in();
    Host& host = h_.host();
    const std::size_t at = in.Byte() % sets_.size();
    const uint8_t op = in.Byte() % 18;
    REALobject self = sets_[at].self.get();
    if (self == nullptr) return;  // dropped by nested code
    h_.Step("set", op, at);
    const int nestedBefore = nested_;
    if (depth > 0) {
      ++nested_;
      sets_[at].stale = true;
    }
    // Evaluated after the host call, so operations nested inside that call are taken into account.
    auto whole = [&]() { return depth == 0 && nested_ == nestedBefore && !sets_[at].stale; };
    switch (op) {
      case 0:
      case 1:
      case 2: {
        ObjectRef hold;
        REALobject item = Item(&hold);
        host.Call(self, "Add(item as Object)", item);
        if (whole()) sets_[at].Add(item);
        break;
      }
      case 3: {
        const RBInteger index = static_cast<RBInteger>(in.Count());
        host.Call(self, "Remove(Index as Integer)", index);
        if (whole()) sets_[at].RemoveAt(index);
        break;
      }
      case 4: {
        REALobject item = Item();
        host.Call(self, "Remove(item as Object)", item);
        if (whole()) {
          Set& set = sets_[at];
          const auto it = std::find(set.members.begin(), set.members.end(), item);
          // Nil or a non-member sets -2, the same as a bad index.
          if (item == nullptr || it == set.members.end()) {
            set.lastError = -2;
          } else {
            set.RemoveAt(it - set.members.begin());
          }
        }
        break;
      }
      case 5: {
        // Ascending or descending by a hostile comparer, nil, or an object without Compare.
        const bool ascending = in.Bool();
        const uint8_t kind = in.Byte() % 4;
        CompareMode mode = CompareMode::kConstant;
        // Kind 0 passes nil, kind 1 an object without Compare, kinds 2 and 3 a comparer whose
        // behaviour comes back in mode. For kinds 0 and 1 the model keeps its order.
        ObjectRef comparer = kind == 0 ? ObjectRef() : kind == 1 ? h_.NewLacking() : h_.NewComparer(false, &mode);
        host.Call(self, "Sort(ascending as Boolean,comparer as IComparer)", ascending, comparer);
        Set& set = sets_[at];
        if (!whole() || kind < 2) break;
        // The model orders by handle. It sorts upward when ascending meets a consistent comparer
        // or descending meets a reversed one: ascending false with kReversed gives up true.
        if (mode == CompareMode::kConsistent || mode == CompareMode::kReversed) {
          const bool up = ascending == (mode == CompareMode::kConsistent);
          std::sort(set.members.begin(), set.members.end());
          if (!up) std::reverse(set.members.begin(), set.members.end());
        } else {
          ReadOrder(set);
        }
        break;
      }
      case 6: {
        host.Call(self, "Clear()");
        if (whole()) {
          sets_[at].members.clear();
          sets_[at].position = 0;
        }
        break;
      }
      case 7:
      case 8: {
        AddItems(depth, at);
        break;
      }
      case 9: {
        host.Call(self, "MoveFirst()");
        if (whole()) sets_[at].position = 0;
        break;
      }
      case 10: {
        Value item = host.Call(self, "GetNext() as Object");
        if (whole()) h_.Check(item.Object() == sets_[at].Next(), "GetNext differs from the model");
        break;
      }
      case 11: {
        const RBInteger index = static_cast<RBInteger>(in.Count());
        Value item = host.Call(self, "GetAt(n as Integer) as Object", index);
        if (whole()) h_.Check(item.Object() == sets_[at].At(index), "GetAt differs from the model");
        // Operator_Subscript is optional. When it exists, it must match GetAt unless nested code
        // ran.
        if (h_.HasRow("ObjectSet", "Operator_Subscript(index as Integer) as Object")) {
          Value again = host.Call(self, "Operator_Subscript(index as Integer) as Object", index);
          h_.Check(again.Object() == item.Object() || !whole(), "Operator_Subscript differs from GetAt");
        }
        break;
      }
      case 12: {
        if (!h_.HasRow("ObjectSet", "Iterator() as Iterator")) break;
        const std::size_t steps = in.Byte() % 6;
        // Zero steps means the whole loop, capped at 100000; otherwise 1 to 5 steps. The model
        // assumes the loop starts at the first member and leaves the cursor after the last value
        // seen.
        std::vector<Value> seen = host.ForEach(self, steps == 0 ? 100000 : steps);
        if (whole()) {
          Set& set = sets_[at];
          set.position = 0;
          for (const Value& v : seen) h_.Check(v.Object() == set.Next(), "the host's loop differs from the model");
        }
        break;
      }
      case 13: {
        // Only the handle is reset, so the record the outer operation indexes stays in place;
        // SweepDropped removes it later.
        if (depth > 0) {
          // Nested code may drop a set an operation in progress works on.
          sets_[at].self.Reset();
          return;
        }
        // The record is erased before the object is released, and the set count is kept at two or
        // more.
        ObjectRef dying = std::move(sets_[at].self);
        sets_.erase(sets_.begin() + static_cast<long>(at));
        dying.Reset();
        if (sets_.size() < 2) NewSet();
        return;
      }
      case 14: {
        // New sets are made only at top level and only while fewer than four exist.
        if (depth > 0 || sets_.size() >= 4) break;
        NewSet();
        return;
      }
      default: {
        REALobject item = Item();
        const bool exists = host.Call(self, "Exists(item as Object) as Boolean", item).AsBool();
        if (whole()) h_.Check(exists == (item != nullptr && sets_[at].Has(item)), "Exists differs from the model");
        // Called only for their effects; HasNext and PeekNext are checked against the model in
        // CheckAll.
        host.Call(self, "PeekNext() as Object");
        host.Call(self, "HasNext() as Boolean");
        break;
      }
    }
    // Marks the set stale if operations were nested inside this one; the index is checked because
    // sets_ may be shorter than when the set was chosen.
    if (depth == 0 && nested_ != nestedBefore && at < sets_.size()) sets_[at].stale = true;
  }

  // Kinds 0 and 1 pass an iterator over up to 15 items, 2 passes nil, 3 passes an object lacking
  // the iterator methods, 4 passes the set itself, and 5 passes a random set.
  void AddItems(int depth, std::size_t at) {
    Input& in = h_.in();
    Host& host = h_.host();
    REALobject self = sets_[at].self.get();
    const int nestedBefore = nested_;
    const uint8_t kind = in.Byte() % 6;
    if (kind <= 1) {
      std::vector<REALobject> items;
      std::vector<ObjectRef> held;
      const int n = in.Byte() % 16;
      for (int i = 0; i < n; ++i) {
        held.emplace_back();
        items.push_back(Item(&held.back()));
      }
      bool endless = false;
      ObjectRef source = h_.NewObjectIterator(items, &endless);
      held.clear();
      host.Call(self, "AddItems(iter as IIterator)", source);
      // The model adds the items in order only when nothing nested ran and the iterator ends;
      // otherwise the set is left to be read back.
      if (depth == 0 && nested_ == nestedBefore && !endless && !sets_[at].stale) {
        for (REALobject item : items) sets_[at].Add(item);
      } else {
        sets_[at].stale = true;
      }
      return;
    }
    if (kind == 2 || kind == 3) {
      ObjectRef other = kind == 2 ? ObjectRef() : h_.NewLacking();
      host.Call(self, "AddItems(iter as IIterator)", other);
      return;
    }
    // Another set or the set itself: from its cursor to its end.
    const std::size_t from = kind == 4 ? at : in.Byte() % sets_.size();
    host.Call(self, "AddItems(iter as IIterator)", sets_[from].self.get());
    // Reading a set walks it from its cursor, advancing that cursor. For the set itself, {A,B} at
    // cursor 0 re-adds A and B, each setting -1, and ends with the cursor at 2. An empty range
    // leaves LastError as it was.
    if (depth > 0 || nested_ != nestedBefore || sets_[at].stale || sets_[from].stale) {
      sets_[at].stale = sets_[from].stale = true;
      return;
    }
    Set& to = sets_[at];
    Set& source = sets_[from];
    while (source.position < static_cast<int64_t>(source.members.size())) to.Add(source.Next());
  }

  // The members in the set's own order (a sort the model cannot predict).
  void ReadOrder(Set& set) {
    // Checks that the sort kept the same members by comparing sorted copies, then adopts the
    // host's order.
    Host& host = h_.host();
    const bool wasQuiet = h_.quiet;
    h_.quiet = true;
    std::vector<REALobject> order;
    const int64_t count = host.Call(set.self.get(), "Count() as Integer").AsInteger();
    for (RBInteger i = 0; i < count; ++i) order.push_back(host.Call(set.self.get(), "GetAt(n as Integer) as Object", i).Object());
    std::vector<REALobject> a = order, b = set.members;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    h_.Check(a == b, "a sort changed the members");
    set.members = order;
    h_.quiet = wasQuiet;
  }

  // Every set must have no duplicate, no nil member, and each member found by Exists. A stale set
  // is then read back, with MoveFirst so the host cursor matches the model's 0. Any other set has
  // its members, LastError, HasNext and PeekNext compared.
  void CheckAll() {
    h_.quiet = true;
    Host& host = h_.host();
    for (Set& set : sets_) {
      REALobject self = set.self.get();
      const int64_t count = host.Call(self, "Count() as Integer").AsInteger();
      std::vector<REALobject> members;
      for (RBInteger i = 0; i < count; ++i) members.push_back(host.Call(self, "GetAt(n as Integer) as Object", i).Object());
      std::vector<REALobject> sorted = members;
      std::sort(sorted.begin(), sorted.end());
      h_.Check(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "a member is in the set twice");
      h_.Check(std::find(sorted.begin(), sorted.end(), nullptr) == sorted.end(), "nil is a member");
      for (REALobject member : members) {
        h_.Check(host.Call(self, "Exists(item as Object) as Boolean", member).AsBool(), "a member is not found");
      }
      if (set.stale) {
        set.members = members;
        set.lastError = host.Get(self, "LastError").AsInteger();
        host.Call(self, "MoveFirst()");
        set.position = 0;
        set.stale = false;
        continue;
      }
      h_.Check(members == set.members, "the members differ from the model");
      h_.Check(host.Get(self, "LastError").AsInteger() == set.lastError, "LastError differs from the model");
      h_.Check(host.Call(self, "HasNext() as Boolean").AsBool() == (set.position < count),
               "HasNext differs from the model");
      h_.Check(host.Call(self, "PeekNext() as Object").Object() == set.At(set.position),
               "PeekNext differs from the model");
    }
    h_.quiet = false;
  }

  Harness& h_;
  std::vector<Set> sets_;
  // Holds every new value for the whole input, so the handles listed in the models stay valid.
  std::vector<ObjectRef> pool_;
  // Counts operations run at depth above zero; a change across a call shows that nested code ran
  // during it.
  int nested_ = 0;
};

}  // namespace
}  // namespace oskfuzz

// The SetFuzz goes out of scope before End is called.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  oskfuzz::Harness& h = oskfuzz::Harness::Begin(data, size, {"oskobjectset"});
  {
    oskfuzz::SetFuzz fuzz(h);
    fuzz.Run();
  }
  h.End();
  return 0;
}
