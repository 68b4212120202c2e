// One occupied slot of the set's bucket index: a member and, once another
// object has collided with it, the nested table that takes the collisions.
#ifndef OSK_CSETPART_H
#define OSK_CSETPART_H

#include "PluginMain.h"

class CBuckets;

// Retain and release of members, bound by the plug-in's PluginEntry (or by a
// test that compiles the index on its own).
extern OskObjectProc OskLockObject;
extern OskObjectProc OskUnlockObject;

class CPart {
 public:
  // Retains `object` and keeps it as the part's data; no child yet.
  explicit CPart(REALobject object);
  // Releases the data (none for an emptied part), then destroys the child.
  ~CPart();
  CPart(const CPart&) = delete;
  CPart& operator=(const CPart&) = delete;

  // Releases the data and leaves the part emptied; the child stays.
  void KillDataPart();

  REALobject data;  // the member; null once emptied
  CBuckets* child;  // owned; null until the first collision
};

#endif  // OSK_CSETPART_H
