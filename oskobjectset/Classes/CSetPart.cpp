// A part of the set's bucket index.
#include "CSetPart.h"

#include "CSetBuckets.h"
#include "DeferredRelease.h"

CPart::CPart(REALobject object) : data(object), child(nullptr) { OskLockObject(object); }

// Releasing a member may run host code (its destructor) that calls back into
// the set, so each field is cleared before what it held is let go.
CPart::~CPart() {
  REALobject member = data;
  CBuckets* nested = child;
  data = nullptr;
  child = nullptr;
  osk::ReleaseStored(member);
  oskset::Destroy(nested);
}

void CPart::KillDataPart() {
  REALobject member = data;
  data = nullptr;
  if (member != nullptr) OskUnlockObject(member);
}
