// A test-only plug-in whose class "Misuser" commits one fault per method,
// each a mistake that the binding layer or a plug-in could make and that the
// host must report rather than let pass.
#include "PluginMain.h"
#include "TestClass.h"

namespace {

const char kLenDeclaration[] = "Len(str as String) as Integer";
typedef void* (*LoadGlobalProc)(const char* module, const char* declaration);

// A binding that hands its module argument on to the host.
bool ForwardModule(REALobject) {
  auto load = reinterpret_cast<LoadGlobalProc>(gResolver("REALLoadGlobalMethod"));
  return load("AnyModule", kLenDeclaration) != nullptr;
}

// The same look-up the way the binding makes it: no module.
bool LoadWithoutModule(REALobject) {
  auto load = reinterpret_cast<LoadGlobalProc>(gResolver("REALLoadGlobalMethod"));
  return load(nullptr, kLenDeclaration) != nullptr;
}

typedef RBBoolean (*HasNextProc)(REALobject iterator);
typedef REALobject (*GetNextProc)(REALobject iterator);

// Counts what an IIterator hands out, with a misspelled declaration and a
// mend that turns the missing method into "nothing to count".
RBInteger CountMisspelled(REALobject, REALobject iterator) {
  auto hasNext = reinterpret_cast<HasNextProc>(REALLoadObjectMethod(iterator, "HasNext() as boolean"));
  auto getNext = reinterpret_cast<GetNextProc>(REALLoadObjectMethod(iterator, "GetNext() as Object"));
  if (hasNext == nullptr || getNext == nullptr) return 0;
  RBInteger count = 0;
  while (hasNext(iterator)) {
    REALUnlockObject(getNext(iterator));
    ++count;
  }
  return count;
}

// A global method under a declaration the host does not have.
bool LoadMisspelledGlobal(REALobject) { return REALLoadFrameworkMethod("Len(s as String) as Integer") != nullptr; }

REALmethodDefinition MisuserMethods[] = {
    OSK_METHOD(CountMisspelled, "CountMisspelled(iterator as IIterator) as Integer"),
    OSK_METHOD(LoadMisspelledGlobal, "LoadMisspelledGlobal() as Boolean"),
    OSK_METHOD(ForwardModule, "ForwardModule() as Boolean"),
    OSK_METHOD(LoadWithoutModule, "LoadWithoutModule() as Boolean"),
};

REALclassDefinition MisuserClass = osktest::TestClass("Misuser", 0, MisuserMethods);

}  // namespace

void PluginEntry(void) {
  SetClassConsoleSafe(&MisuserClass);
  REALRegisterClass(&MisuserClass);
}
