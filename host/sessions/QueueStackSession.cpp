// Short sessions of ObjectQueue, VariantQueue, ObjectStack and VariantStack:
// fill, walk, pop and read back the way a host program would.
#include <map>
#include <string>
#include <vector>

#include "oskhost/Session.h"

namespace {

using oskhost::Host;
using oskhost::ObjectRef;
using oskhost::Value;

// Plain objects with a printable name each.
struct Named {
  // objects keeps every object made here alive for the session; names gives each one its label.
  std::vector<ObjectRef> objects;
  std::map<REALobject, std::string> names;

  REALobject Make(Host& host, const std::string& name) {
    objects.push_back(oskhost::fixtures::PlainObject(host));
    names[objects.back().get()] = name;
    return objects.back().get();
  }
  // Name shows nil for a null object and ? for an object not made through Make.
  std::string Name(REALobject object) const {
    if (object == nullptr) return "nil";
    auto it = names.find(object);
    return it == names.end() ? "?" : it->second;
  }
  std::string List(const std::vector<REALobject>& objects) const {
    std::string text;
    for (REALobject object : objects) text += (text.empty() ? "" : " ") + Name(object);
    return "[" + text + "]";
  }
};


// Walk never calls MoveFirst: it reads on with HasNext and GetNext from wherever the container's
// cursor stands, and leaves the cursor at the end.
std::vector<REALobject> Walk(Host& host, REALobject container) {
  std::vector<REALobject> seen;
  while (host.Call(container, "HasNext() as Boolean").AsBool()) {
    seen.push_back(host.Call(container, "GetNext() as Object").Object());
  }
  return seen;
}

// ForEach drives the host's own for-each loop over the container and records the object of each
// value.
std::vector<REALobject> ForEach(Host& host, REALobject container) {
  std::vector<REALobject> seen;
  for (const Value& value : host.ForEach(container)) seen.push_back(value.Object());
  return seen;
}

// A class offers for-each when it has a row declared Iterator() as Iterator; a class the host does
// not know gives false.
bool HasForEach(Host& host, const char* className) {
  const oskhost::ClassInfo* cls = host.FindClass(className);
  return cls != nullptr && cls->FindMethod("Iterator() as Iterator") != nullptr;
}

// A Variant of a session as text: nil shows as "nil", one holding an
// object (whose text is empty) as "(object)".
std::string VariantName(Host& host, REALobject variant) {
  if (variant == nullptr) return "nil";
  const std::string text = host.VariantText(variant);
  return text.empty() ? "(object)" : text;
}

}  // namespace

OSKHOST_SESSION(ObjectQueue, "oskqueuestack") {
  Named named;
  REALobject a = named.Make(host, "a"), b = named.Make(host, "b"), c = named.Make(host, "c");
  REALobject x = named.Make(host, "x"), y = named.Make(host, "y");
  bool ok = true;
  {
    ObjectRef queue = host.New("ObjectQueue");
    out << "  push a, b, nil, c\n";
    // A null pointer is pushed as a member of its own, so Size counts four and the walk shows nil.
    for (REALobject item : {a, b, static_cast<REALobject>(nullptr), c}) host.Call(queue, "Push(item as Object)", item);
    ok &= oskhost::SessionCheck(out, "Size", std::to_string(host.Get(queue, "Size").AsInteger()), "4");
    ok &= oskhost::SessionCheck(out, "Front, Back", named.Name(host.Call(queue, "Front() as Object").Object()) + ", " +
                                         named.Name(host.Call(queue, "Back() as Object").Object()),
                "a, c");
    // GetNext returns the front item, a, and moves the cursor on to b.
    ok &= oskhost::SessionCheck(out, "GetNext", named.Name(host.Call(queue, "GetNext() as Object").Object()), "a");
    out << "  pop: a leaves, and the walk goes on from b\n";
    // Pop removes a, and the cursor, already past it, must still stand on b.
    host.Call(queue, "Pop()");
    ok &= oskhost::SessionCheck(out, "rest of the walk", named.List(Walk(host, queue)), "[b nil c]");
    ObjectRef source = oskhost::fixtures::ObjectIterator(host, {x, y});
    out << "  AddItems from an iterator over x, y\n";
    // The walk has ended, and the items appended now must not make HasNext true again.
    host.Call(queue, "AddItems(iter as IIterator)", source);
    ok &= oskhost::SessionCheck(out, "HasNext after the ended walk", host.Call(queue, "HasNext() as Boolean").AsBool() ? "true" : "false",
                "false");
    host.Call(queue, "MoveFirst()");
    ok &= oskhost::SessionCheck(out, "walk after MoveFirst", named.List(Walk(host, queue)), "[b nil c x y]");
    out << "  AddItems from the queue itself after MoveFirst and one GetNext\n";
    // MoveFirst and one GetNext leave the cursor after b, so the queue copies itself from nil on;
    // only the four items present at that point are added, not those appended during the copy,
    // which gives nine.
    host.Call(queue, "MoveFirst()");
    host.Call(queue, "GetNext() as Object");
    host.Call(queue, "AddItems(iter as IIterator)", queue);
    host.Call(queue, "MoveFirst()");
    ok &= oskhost::SessionCheck(out, "walk", named.List(Walk(host, queue)), "[b nil c x y nil c x y]");
    if (HasForEach(host, "ObjectQueue")) {
      // For Each starts at the front whatever the cursor's position, and must see the same nine
      // items.
      ok &= oskhost::SessionCheck(out, "For Each", named.List(ForEach(host, queue)), "[b nil c x y nil c x y]");
    } else {
      out << "  For Each: not offered by this host version\n";
    }
    ok &= oskhost::SessionCheck(out, "Size", std::to_string(host.Get(queue, "Size").AsInteger()), "9");
  }
  return ok ? 0 : 1;
}

OSKHOST_SESSION(VariantQueue, "oskqueuestack") {
  bool ok = true;
  // The Variant holding this object has empty text, so VariantName prints it as (object).
  ObjectRef thing = oskhost::fixtures::PlainObject(host);
  std::vector<ObjectRef> values;
  values.push_back(host.NewVariant(42));
  values.push_back(host.NewVariantString("text"));
  values.push_back(host.NewVariantDouble(2.5));
  values.push_back(host.NewVariantBool(true));
  values.push_back(host.NewVariantObject(thing));
  // An empty reference pushes a nil Variant, which becomes the Back.
  values.push_back(ObjectRef());
  {
    ObjectRef queue = host.New("VariantQueue");
    std::string pushed;
    for (const ObjectRef& value : values) {
      host.Call(queue, "Push(item as Variant)", value);
      pushed += (pushed.empty() ? "" : ", ") + VariantName(host, value);
    }
    out << "  push " << pushed << "\n";
    ok &= oskhost::SessionCheck(out, "Size", std::to_string(host.Get(queue, "Size").AsInteger()), "6");
    ok &= oskhost::SessionCheck(out, "Back", VariantName(host, host.Call(queue, "Back() as Variant").Object()), "nil");
    std::string popped;
    bool same = true;
    // Front must return the very Variant pushed, compared by pointer, in push order.
    for (const ObjectRef& value : values) {
      REALobject front = host.Call(queue, "Front() as Variant").Object();
      same &= front == value.get();
      popped += (popped.empty() ? "" : ", ") + VariantName(host, front);
      host.Call(queue, "Pop()");
    }
    ok &= oskhost::SessionCheck(out, "Front then Pop, six times", popped, pushed);
    ok &= oskhost::SessionCheck(out, "each one the Variant pushed", same ? "yes" : "no", "yes");
    // One Pop on the empty queue must leave Size at 0.
    host.Call(queue, "Pop()");
    ok &= oskhost::SessionCheck(out, "Size after a Pop too many", std::to_string(host.Get(queue, "Size").AsInteger()), "0");
  }
  return ok ? 0 : 1;
}

OSKHOST_SESSION(ObjectStack, "oskqueuestack") {
  Named named;
  REALobject a = named.Make(host, "a"), b = named.Make(host, "b"), c = named.Make(host, "c");
  REALobject x = named.Make(host, "x"), y = named.Make(host, "y");
  bool ok = true;
  {
    ObjectRef stack = host.New("ObjectStack");
    out << "  push a, b\n";
    host.Call(stack, "Push(item as Object)", a);
    host.Call(stack, "Push(item as Object)", b);
    // A stack's walk starts at the top, so GetNext gives b and leaves the cursor on a.
    ok &= oskhost::SessionCheck(out, "GetNext", named.Name(host.Call(stack, "GetNext() as Object").Object()), "b");
    out << "  push c while the walk stands below the top\n";
    // A push while the cursor stands below the top does not move it, so the rest of the walk is
    // only a.
    host.Call(stack, "Push(item as Object)", c);
    ok &= oskhost::SessionCheck(out, "rest of the walk", named.List(Walk(host, stack)), "[a]");
    host.Call(stack, "MoveFirst()");
    out << "  MoveFirst, then push nil: the cursor follows the new top\n";
    // After MoveFirst the cursor is on the top, and this push moves it to the new top, so the walk
    // starts at nil.
    host.Call(stack, "Push(item as Object)", nullptr);
    ok &= oskhost::SessionCheck(out, "walk", named.List(Walk(host, stack)), "[nil c b a]");
    ObjectRef source = oskhost::fixtures::ObjectIterator(host, {x, y});
    out << "  AddItems from an iterator over x, y\n";
    // The iterator's items are pushed in order, so y ends up on top.
    host.Call(stack, "AddItems(iter as IIterator)", source);
    ok &= oskhost::SessionCheck(out, "Top", named.Name(host.Call(stack, "Top() as Object").Object()), "y");
    out << "  pop twice\n";
    // The two pops remove y and x, leaving the four items from before.
    host.Call(stack, "Pop()");
    host.Call(stack, "Pop()");
    if (HasForEach(host, "ObjectStack")) {
      ok &= oskhost::SessionCheck(out, "For Each", named.List(ForEach(host, stack)), "[nil c b a]");
    } else {
      // Without for-each, MoveFirst is needed because the earlier walk left the cursor at the end.
      host.Call(stack, "MoveFirst()");
      ok &= oskhost::SessionCheck(out, "walk (no For Each on this host version)", named.List(Walk(host, stack)), "[nil c b a]");
    }
    ok &= oskhost::SessionCheck(out, "Size", std::to_string(host.Get(stack, "Size").AsInteger()), "4");
  }
  return ok ? 0 : 1;
}

OSKHOST_SESSION(VariantStack, "oskqueuestack") {
  bool ok = true;
  std::vector<ObjectRef> values;
  values.push_back(ObjectRef());
  values.push_back(host.NewVariant(-7));
  values.push_back(host.NewVariantString("top"));
  values.push_back(host.NewVariantBool(false));
  values.push_back(host.NewVariantDouble(0.25));
  {
    ObjectRef stack = host.New("VariantStack");
    std::string pushed;
    for (const ObjectRef& value : values) {
      // Add(item as Variant) pushes; the nil Variant from the empty reference goes in first and
      // ends at the bottom.
      host.Call(stack, "Add(item as Variant)", value);
      // pushed is built by prepending, so it reads top first, the order in which the pops below
      // must produce the values.
      pushed = VariantName(host, value) + (pushed.empty() ? "" : ", ") + pushed;
    }
    out << "  add nil, -7, top, False, 0.25 through Add(item as Variant)\n";
    ok &= oskhost::SessionCheck(out, "Size", std::to_string(host.Get(stack, "Size").AsInteger()), "5");
    std::string popped;
    // Reads Top before each Pop until Size reaches 0.
    while (host.Get(stack, "Size").AsInteger() > 0) {
      popped += (popped.empty() ? "" : ", ") + VariantName(host, host.Call(stack, "Top() as Variant").Object());
      host.Call(stack, "Pop()");
    }
    ok &= oskhost::SessionCheck(out, "Top then Pop until empty", popped, pushed);
    // Top on an empty stack must give nil.
    ok &= oskhost::SessionCheck(out, "Top of the empty stack", VariantName(host, host.Call(stack, "Top() as Variant").Object()), "nil");
  }
  return ok ? 0 : 1;
}
