// Entry of the queue and stack plug-in: binds the host's reference counting
// and registers ObjectStack, VariantStack, ObjectQueue and VariantQueue.
#include <initializer_list>

#include "QueueStack.h"

OskObjectProc OskLockObject = nullptr;
OskObjectProc OskUnlockObject = nullptr;

// Binds the two entries every class calls; without either of them nothing is
// registered, so no class can call through a null pointer. Hosts from
// 2019.02 (or exactly 100.0) also get the for-each rows of the object classes.
void PluginEntry(void) {
  const bool unlockBound = osk::BindEntry(OskUnlockObject, "REALUnlockObject");
  const bool lockBound = osk::BindEntry(OskLockObject, "REALLockObject");
  if (!unlockBound || !lockBound) return;

  const double version = REALGetRBVersion();
  const bool iteration = osk::HasHostIteration(version);
  const char* objectInterfaces = iteration ? queuestack::kObjectIterableInterfaces : queuestack::kObjectInterfaces;
  ObjectStackClass.interfaces = objectInterfaces;
  ObjectQueueClass.interfaces = objectInterfaces;
  // Each record starts out counting its whole table.
  for (REALclassDefinition* definition : {&ObjectStackClass, &ObjectQueueClass}) {
    definition->methodCount = osk::RowsForVersion(definition->methods, definition->methodCount, version);
  }

  REALclassDefinition* const registrationOrder[] = {
      &ObjectStackClass, &VariantStackClass, &ObjectQueueClass, &VariantQueueClass};
  for (REALclassDefinition* definition : registrationOrder) {
    SetClassConsoleSafe(definition);
    REALRegisterClass(definition);
  }
}
