// AVLTree the way a host program uses it: a tree in string order, a few
// entries, a lookup, the keys exported into a container, then the tree dropped.
#include <memory>
#include <string>
#include <vector>

#include "oskhost/Session.h"

OSKHOST_SESSION(AVLTree, "oskavltree") {
  using oskhost::ObjectRef;
  const RBInteger kStringCompareProc = 1;
  const std::vector<std::string> names = {"pear", "Apple", "fig", "banana"};
  const std::vector<std::string> expected = {"Apple", "banana", "fig", "pear"};
  int failures = 0;

  std::vector<ObjectRef> fruit;
  for (std::size_t i = 0; i < names.size(); ++i) fruit.push_back(oskhost::fixtures::PlainObject(host));
  auto record = std::make_shared<oskhost::fixtures::Recorded>();
  {
    ObjectRef tree = host.New("AVLTree", "Constructor(comparer as Integer)", kStringCompareProc);
    out << "  new AVLTree with StringCompareProc = 1\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      host.Call(tree, "Add(key as Variant,value as Object)", host.NewVariantString(names[i]), fruit[i]);
    }
    const int64_t count = host.Get(tree, "Count").AsInteger();
    out << "  added " << names.size() << " entries, Count = " << count << "\n";
    if (count != static_cast<int64_t>(names.size())) ++failures;

    oskhost::Value found = host.Call(tree, "Item(key as Variant) as Object", host.NewVariantString("FIG"));
    const bool sameObject = found.Object() == fruit[2].get();
    out << "  Item(\"FIG\") is the object stored under \"fig\": " << (sameObject ? "yes" : "no") << "\n";
    if (!sameObject) ++failures;

    ObjectRef sink = oskhost::fixtures::VariantSink(host, record);
    host.Call(tree, "GetKeys(container as IVariantAddable,backwards as Boolean)", sink, false);
    std::vector<std::string> keys;
    out << "  GetKeys:";
    for (REALobject key : record->items) {
      keys.push_back(host.VariantText(key));
      out << " " << keys.back();
    }
    out << "\n";
    if (keys != expected) ++failures;
  }
  // The tree is gone: each value is back to the one reference held here.
  bool released = true;
  for (const ObjectRef& value : fruit) released = released && host.RefCount(value) == 1;
  out << "  tree dropped, every value released: " << (released ? "yes" : "no") << "\n";
  if (!released) ++failures;
  return failures == 0 ? 0 : 1;
}
