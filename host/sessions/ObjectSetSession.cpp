// Session of ObjectSet: adds, a duplicate, removal, a sort, AddItems and a
// for-each loop, as a host program would use the set.
#include <map>
#include <string>
#include <vector>

#include "oskhost/Session.h"

namespace {

// Signatures used more than once; Count and GetAt index the members from 0 in the set's own order.
const char kAdd[] = "Add(item as Object)";
const char kCount[] = "Count() as Integer";
const char kGetAt[] = "GetAt(n as Integer) as Object";

}  // namespace

OSKHOST_SESSION(ObjectSet, "oskobjectset") {
  using oskhost::ObjectRef;
  namespace fixtures = oskhost::fixtures;
  // The session returns the number of failed checks, so any failure gives a non-zero result.
  int failures = 0;
  auto check = [&](bool ok, const std::string& what) {
    out << "  " << (ok ? "ok    " : "FAILED") << "  " << what << "\n";
    if (!ok) ++failures;
  };

  // Five objects with names, so that the output can show the order.
  const std::vector<std::string> names = {"pear", "apple", "fig", "plum", "kiwi"};
  std::vector<ObjectRef> fruit;
  // Maps each object to its name for the printed order; operator[] on a pointer not in the map
  // yields an empty name.
  std::map<REALobject, std::string> nameOf;
  for (const std::string& name : names) {
    fruit.push_back(fixtures::PlainObject(host));
    nameOf[fruit.back().get()] = name;
  }
  ObjectRef set = host.New("ObjectSet");
  // order asks for Count once and then calls GetAt for each index, so it shows the members in the
  // set's current order.
  auto order = [&]() {
    std::string text;
    for (RBInteger i = 0, n = host.Call(set, kCount).AsInteger(); i < n; ++i) {
      text += (i ? " " : "") + nameOf[host.Call(set, kGetAt, i).Object()];
    }
    return text;
  };
  auto lastError = [&]() { return host.Get(set, "LastError").AsInteger(); };

  for (int i = 0; i < 3; ++i) host.Call(set, kAdd, fruit[i].get());
  out << "  added pear, apple, fig: " << order() << "\n";
  check(order() == "pear apple fig", "members keep the order of adding");
  // Adding a member a second time must leave Count at 3 and set LastError to -1.
  host.Call(set, kAdd, fruit[1].get());
  check(lastError() == -1 && host.Call(set, kCount).AsInteger() == 3, "adding apple again: LastError -1, Count 3");
  // Index 7 lies past the three members, which the set must report as LastError -2.
  host.Call(set, "Remove(Index as Integer)", RBInteger{7});
  check(lastError() == -2, "removing index 7: LastError -2");

  // The source repeats pear, so AddItems must skip it and append plum and kiwi in source order;
  // the check expects the LastError of 0 left by the last add, kiwi.
  ObjectRef source = fixtures::ObjectIterator(host, {fruit[3], fruit[0], fruit[4]});
  host.Call(set, "AddItems(iter as IIterator)", source.get());
  out << "  AddItems(plum, pear, kiwi): " << order() << "\n";
  check(order() == "pear apple fig plum kiwi" && lastError() == 0, "AddItems skips pear, LastError 0 from kiwi");

  // Orders objects by their names through nameOf, with the string comparison squeezed to -1, 0 or
  // 1.
  ObjectRef byName = fixtures::ObjectComparer(host, [&](REALobject a, REALobject b) -> RBInteger {
    const int c = nameOf[a].compare(nameOf[b]);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  });
  host.Call(set, "Sort(ascending as Boolean,comparer as IComparer)", true, byName.get());
  out << "  sorted ascending by name: " << order() << "\n";
  check(order() == "apple fig kiwi pear plum", "ascending sort by name");
  // The descending sort with the same comparer must give the exact reverse: plum pear kiwi fig
  // apple.
  host.Call(set, "Sort(ascending as Boolean,comparer as IComparer)", false, byName.get());
  check(order() == "plum pear kiwi fig apple", "descending sort by name");

  host.Call(set, "Remove(item as Object)", fruit[4].get());
  check(lastError() == 0 && !host.Call(set, "Exists(item as Object) as Boolean", fruit[4].get()).AsBool(),
        "removing kiwi: LastError 0, kiwi no longer a member");

  // The host's for-each loop, on hosts that have it.
  if (host.FindClass("ObjectSet")->FindMethod("Iterator() as Iterator") != nullptr) {
    // Runs only where the class has the iteration row; with kiwi removed, the loop must visit plum
    // pear fig apple.
    std::string walked;
    for (const oskhost::Value& value : host.ForEach(set)) {
      walked += (walked.empty() ? "" : " ") + nameOf[value.Object()];
    }
    out << "  for each: " << walked << "\n";
    check(walked == "plum pear fig apple", "for-each loop visits the members in order");
  }

  host.Call(set, "Clear()");
  check(host.Call(set, kCount).AsInteger() == 0 && lastError() == 0, "Clear empties the set and keeps LastError");
  // The iterator fixture is dropped first, so that any reference it holds to plum, pear or kiwi
  // does not count in the check below.
  source.Reset();
  bool released = true;
  // After Clear, each fruit must be held only by the vector here.
  for (const ObjectRef& item : fruit) released = released && host.RefCount(item) == 1;
  check(released, "every member released once");
  return failures;
}
