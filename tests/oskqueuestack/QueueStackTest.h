// Shared fixture of the queue and stack suites: a host with the interfaces
// and the queue and stack plug-in, plus short helpers for the calls that
// every test makes.
#ifndef OSK_TESTS_QUEUE_STACK_TEST_H
#define OSK_TESTS_QUEUE_STACK_TEST_H

#include <string>
#include <vector>

#include "PluginTest.h"

namespace osktest {

class QueueStackTest : public PluginTest {
 protected:
  Host& StartQueueStack(double version = kIteration) { return Start(version, {"oskinterfaces", "oskqueuestack"}); }

  void SetUp() override { StartQueueStack(); }

  ObjectRef Obj() { return oskhost::fixtures::PlainObject(host()); }

  // Calls a method that returns an object and gives back only its handle;
  // the container keeps the object alive, so the handle stays valid.
  REALobject Handle(REALobject self, const std::string& declaration) {
    return host().Call(self, declaration).Object();
  }
  bool Bool(REALobject self, const std::string& declaration) { return host().Call(self, declaration).AsBool(); }
  int64_t Size(REALobject self) { return host().Get(self, "Size").AsInteger(); }
  void Do(REALobject self, const std::string& declaration) { host().Call(self, declaration); }
  void Push(REALobject self, REALobject item) { host().Call(self, "Push(item as Object)", item); }
  void AddItems(REALobject self, REALobject iter) { host().Call(self, "AddItems(iter as IIterator)", iter); }

  // Takes values with HasNext/GetNext until HasNext is false.
  std::vector<REALobject> Walk(REALobject self, std::size_t limit = 1000) {
    std::vector<REALobject> seen;
    while (seen.size() < limit && Bool(self, "HasNext() as Boolean")) {
      seen.push_back(Handle(self, "GetNext() as Object"));
    }
    return seen;
  }
  // MoveFirst, then the whole walk.
  std::vector<REALobject> Contents(REALobject self) {
    Do(self, "MoveFirst()");
    return Walk(self);
  }
  // Handles of the host's for-each loop over the container.
  std::vector<REALobject> ForEachHandles(REALobject self) {
    std::vector<REALobject> seen;
    for (const Value& value : host().ForEach(self)) seen.push_back(value.Object());
    return seen;
  }
};

}  // namespace osktest

#endif  // OSK_TESTS_QUEUE_STACK_TEST_H
