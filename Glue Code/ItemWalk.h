// The walk behind the containers' "AddItems(iter as IIterator)": it reads a
// caller's IIterator from where it stands to its end.
#ifndef OSK_ITEM_WALK_H
#define OSK_ITEM_WALK_H

#include "CallerMethods.h"

// Bound by the plug-in's entry before any class that walks is registered.
extern OskObjectProc OskLockObject;
extern OskObjectProc OskUnlockObject;

namespace osk {

// While HasNext is true, asks `ready()` whether to go on (false stops the
// walk before a value is taken), hands what GetNext returns to `take(item)`
// and then releases the reference GetNext handed over: `take` retains what
// it keeps. A nil iterator, or one without HasNext or GetNext, yields
// nothing. The iterator is held meanwhile, so nothing its methods do can
// destroy it mid-walk.
template <typename Ready, typename Take>
void ReadItems(REALobject iterator, Ready ready, Take take) {
  if (iterator == nullptr) return;
  const HasNextProc hasNext = kHasNext.Find(iterator);
  const GetNextObjectProc getNext = kGetNextObject.Find(iterator);
  if (hasNext == nullptr || getNext == nullptr) return;
  OskLockObject(iterator);
  while (hasNext(iterator) != 0 && ready()) {
    REALobject item = getNext(iterator);
    take(item);
    OskUnlockObject(item);
  }
  OskUnlockObject(iterator);
}

}  // namespace osk

#endif  // OSK_ITEM_WALK_H
