// Fuzz target for ObjectQueue, VariantQueue, ObjectStack and VariantStack:
// a few containers at once, operations decoded from the input, sources and
// values that call back into any container, and a plain model of each
// container (items and walk cursor) checked after every operation.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzHarness.h"

namespace oskfuzz {
namespace {

struct Box {
  ObjectRef self;
  bool stack = false;
  bool objects = false;  // the Object classes (walks, AddItems, iteration rows)
  std::vector<REALobject> items;  // queue: front to back; stack: bottom to top
  long cursor = -1;               // index of the item GetNext returns next; -1: none
  bool stale = false;             // nested code changed it: the model is read back from it

  const char* itemType() const { return objects ? "Object" : "Variant"; }
  std::string Row(const char* name) const { return std::string(name) + "(item as " + itemType() + ")"; }
  bool Empty() const { return items.empty(); }
  long Top() const { return static_cast<long>(items.size()) - 1; }

  // The model's side of each operation.
  void Push(REALobject item) {
    if (stack) {
      if (Empty() ? cursor == -1 : cursor == Top()) cursor = Top() + 1;
    } else if (Empty()) {
      cursor = 0;
    }
    items.push_back(item);
  }
  void Pop() {
    if (Empty()) return;
    if (stack) {
      if (cursor == Top()) cursor = Top() - 1;
      items.pop_back();
    } else {
      if (cursor > 0) --cursor;
      else if (cursor == 0 && items.size() == 1) cursor = -1;
      items.erase(items.begin());
    }
  }
  void MoveFirst() { cursor = Empty() ? -1 : stack ? Top() : 0; }
  bool HasNext() const { return !Empty() && cursor >= 0; }
  REALobject Peek() const { return cursor >= 0 ? items[static_cast<std::size_t>(cursor)] : nullptr; }
  REALobject Next() {
    if (cursor < 0) return nullptr;
    REALobject item = items[static_cast<std::size_t>(cursor)];
    if (stack) {
      --cursor;
    } else {
      cursor = cursor + 1 <= Top() ? cursor + 1 : -1;
    }
    return item;
  }
};

class QueueStackFuzz {
 public:
  explicit QueueStackFuzz(Harness& h) : h_(h) {}

  void Run() {
    h_.reenter = [this](int depth) { Operation(depth); };
    for (const char* cls : {"ObjectQueue", "VariantQueue", "ObjectStack", "VariantStack"}) {
      if (h_.HasClass(cls)) classes_.push_back(cls);
    }
    if (classes_.empty()) return;
    NewBox();
    NewBox();
    for (int op = 0; op < kMostOperations && !h_.in().Empty(); ++op) {
      Operation(0);
      h_.SweepDropped(boxes_, 2, [this] { NewBox(); });
      CheckAll();
    }
    h_.quiet = true;
    boxes_.clear();
  }

 private:
  void NewBox() {
    Box box;
    const std::string cls = classes_[h_.in().Byte() % classes_.size()];
    box.self = h_.host().New(cls);
    box.stack = cls.find("Stack") != std::string::npos;
    box.objects = cls.rfind("Object", 0) == 0;
    boxes_.push_back(std::move(box));
  }

  // Something to store: a value (maybe with a re-entering destructor), nil,
  // a Variant. The caller drops its reference once the item is stored, so
  // the container holds the last one.
  ObjectRef Item() {
    switch (h_.in().Byte() % 4) {
      case 0: return ObjectRef();
      case 1: return h_.host().NewVariant(h_.in().Count());
      default: return h_.NewValue();
    }
  }

  void Operation(int depth) {
    if (boxes_.empty()) return;
    Input& in = h_.in();
    const std::size_t at = in.Byte() % boxes_.size();
    const uint8_t op = in.Byte() % 16;
    Box* box = &boxes_[at];
    REALobject self = box->self.get();
    if (self == nullptr) return;  // dropped by nested code
    Host& host = h_.host();
    h_.Step("container", op, at);
    const int nestedBefore = nested_;
    if (depth > 0) {
      ++nested_;
      box->stale = true;
    }
    auto whole = [&]() { return depth == 0 && nested_ == nestedBefore; };
    switch (op) {
      case 0:
      case 1: {
        ObjectRef item = Item();
        host.Call(self, box->Row(op == 0 ? "Push" : "Add"), item);
        box = &boxes_[at];
        if (whole()) box->Push(item.get());
        break;
      }
      case 2:
      case 3: {
        host.Call(self, "Pop()");
        box = &boxes_[at];
        if (whole()) box->Pop();
        break;
      }
      case 4: {
        if (!box->objects) break;
        host.Call(self, "MoveFirst()");
        box = &boxes_[at];
        if (whole()) box->MoveFirst();
        break;
      }
      case 5: {
        if (!box->objects) break;
        Value item = host.Call(self, "GetNext() as Object");
        box = &boxes_[at];
        if (whole()) h_.Check(item.Object() == box->Next(), "GetNext gave another item than the model");
        break;
      }
      case 6: {
        if (!box->objects) break;
        AddItems(depth, at);
        break;
      }
      case 7: {
        // The host's loop, for a few steps or to the end.
        if (!box->objects || !h_.HasRow(h_.host().ClassNameOf(self), "Iterator() as Iterator")) break;
        const std::size_t steps = in.Byte() % 8;
        std::vector<Value> seen = host.ForEach(self, steps == 0 ? 100000 : steps);
        box = &boxes_[at];
        if (whole()) {
          box->MoveFirst();
          for (const Value& v : seen) h_.Check(v.Object() == box->Next(), "the host's loop gave another item");
        }
        break;
      }
      case 8: {
        // Drops a container: its items go, and their destructors may call
        // back. Nested code may drop one an operation in progress works on.
        if (depth > 0) {
          box->self.Reset();
          return;
        }
        ObjectRef dying = std::move(boxes_[at].self);
        boxes_.erase(boxes_.begin() + static_cast<long>(at));
        dying.Reset();
        if (boxes_.size() < 2) NewBox();
        return;
      }
      case 9: {
        if (depth > 0 || boxes_.size() >= 4) break;
        NewBox();
        break;
      }
      default: {
        // Reads, which must not change anything.
        const char* end = box->stack ? "Top() as " : (op & 1) ? "Back() as " : "Front() as ";
        host.Call(self, std::string(end) + box->itemType());
        if (box->objects) {
          host.Call(self, "PeekNext() as Object");
          host.Call(self, "HasNext() as Boolean");
        }
        host.Get(self, "Size");
        break;
      }
    }
    if (depth == 0 && nested_ != nestedBefore && at < boxes_.size()) boxes_[at].stale = true;
  }

  // AddItems from a hostile iterator, another container, the container
  // itself, nil, or an object without the iterator's methods.
  void AddItems(int depth, std::size_t at) {
    Input& in = h_.in();
    Host& host = h_.host();
    REALobject self = boxes_[at].self.get();
    const int nestedBefore = nested_;
    const uint8_t kind = in.Byte() % 6;
    if (kind == 0 || kind == 1) {
      std::vector<ObjectRef> made;
      std::vector<REALobject> items;
      const int n = in.Byte() % 12;
      for (int i = 0; i < n; ++i) {
        made.push_back(Item());
        items.push_back(made.back().get());
      }
      bool endless = false;
      ObjectRef source = h_.NewObjectIterator(items, &endless);
      made.clear();
      host.Call(self, "AddItems(iter as IIterator)", source);
      if (depth == 0 && nested_ == nestedBefore && !endless) {
        for (REALobject item : items) boxes_[at].Push(item);
      } else {
        boxes_[at].stale = true;
      }
      return;
    }
    if (kind == 2) {
      host.Call(self, "AddItems(iter as IIterator)", nullptr);
      return;
    }
    if (kind == 3) {
      ObjectRef lacking = h_.NewLacking();
      host.Call(self, "AddItems(iter as IIterator)", lacking);
      return;
    }
    // Another container of the object classes, or this one.
    const std::size_t from = kind == 4 ? at : in.Byte() % boxes_.size();
    if (!boxes_[from].objects) return;
    host.Call(self, "AddItems(iter as IIterator)", boxes_[from].self.get());
    if (depth > 0 || nested_ != nestedBefore) {
      boxes_[at].stale = boxes_[from].stale = true;
      return;
    }
    Box& to = boxes_[at];
    Box& source = boxes_[from];
    if (&to == &source && !to.stack) {
      // A queue copies what stands from its cursor to its back, once.
      if (to.cursor >= 0) {
        const std::vector<REALobject> rest(to.items.begin() + to.cursor, to.items.end());
        for (REALobject item : rest) to.Push(item);
      }
      to.cursor = -1;
      return;
    }
    while (source.HasNext()) to.Push(source.Next());
  }

  // Reads the container back: its items by a walk, which leaves the cursor
  // at the end. The Variant classes cannot be walked; their model stays stale.
  void Resync(Box& box) {
    Host& host = h_.host();
    REALobject self = box.self.get();
    if (!box.objects) return;
    box.items.clear();
    host.Call(self, "MoveFirst()");
    const int64_t size = host.Get(self, "Size").AsInteger();
    for (int64_t i = 0; host.Call(self, "HasNext() as Boolean").AsBool(); ++i) {
      h_.Check(i <= size, "a walk runs past Size");
      box.items.push_back(host.Call(self, "GetNext() as Object").Object());
    }
    if (box.stack) std::reverse(box.items.begin(), box.items.end());
    box.cursor = -1;
    box.stale = false;
  }

  void CheckAll() {
    h_.quiet = true;
    Host& host = h_.host();
    for (Box& box : boxes_) {
      if (box.stale) Resync(box);
      REALobject self = box.self.get();
      const int64_t size = host.Get(self, "Size").AsInteger();
      if (box.stale) {
        // A Variant container changed by nested code: only what it says of itself.
        const char* end = box.stack ? "Top() as Variant" : "Front() as Variant";
        h_.Check(size >= 0, "negative Size");
        if (size == 0) h_.Check(host.Call(self, end).Object() == nullptr, "an empty container shows an item");
        continue;
      }
      h_.Check(size == static_cast<int64_t>(box.items.size()), "Size differs from the model");
      const std::string type = box.itemType();
      REALobject first = box.Empty() ? nullptr : box.stack ? box.items.back() : box.items.front();
      h_.Check(host.Call(self, (box.stack ? "Top() as " : "Front() as ") + type).Object() == first,
               "the first item differs from the model");
      if (!box.stack) {
        REALobject last = box.Empty() ? nullptr : box.items.back();
        h_.Check(host.Call(self, "Back() as " + type).Object() == last, "Back differs from the model");
      }
      if (!box.objects) continue;
      h_.Check(host.Call(self, "HasNext() as Boolean").AsBool() == box.HasNext(), "HasNext differs from the model");
      h_.Check(host.Call(self, "PeekNext() as Object").Object() == box.Peek(), "PeekNext differs from the model");
    }
    h_.quiet = false;
  }

  Harness& h_;
  std::vector<const char*> classes_;
  std::vector<Box> boxes_;
  int nested_ = 0;
};

}  // namespace
}  // namespace oskfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  oskfuzz::Harness& h = oskfuzz::Harness::Begin(data, size, {"oskqueuestack"});
  {
    oskfuzz::QueueStackFuzz fuzz(h);
    fuzz.Run();
  }
  h.End();
  return 0;
}
