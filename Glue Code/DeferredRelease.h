// Releases of stored values from destructors, kept from nesting.
//
// A container's destructor releases what it holds through the host, and a
// value that is itself a container runs its own destructor inside that
// release. A chain of containers, each holding the next, would so recurse
// once per level and overflow the stack. Each plug-in therefore counts the
// destructors it has running. Inside a destructor that runs within another
// one of the same plug-in (a container held by a container), a stored value
// is not released at once but set aside; the outermost destructor releases
// what was set aside, in order, after its own work and before it returns.
// The destructors that those releases run are nested only one level deep,
// so the stack stays flat however long the chain.
//
// The state is one per plug-in: every library keeps its own copy, since
// nothing but its two entries is visible outside it.
#ifndef OSK_DEFERRED_RELEASE_H
#define OSK_DEFERRED_RELEASE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PluginMain.h"

// Bound by the plug-in entry before any class is registered.
extern OskObjectProc OskUnlockObject;

namespace osk {

// Destructors of this plug-in running now, and the values set aside for the
// outermost one: `count` values from `first` on in a block of `capacity`.
struct DestructorNesting {
  unsigned depth;
  REALobject* pending;
  std::size_t first;
  std::size_t count;
  std::size_t capacity;
};

inline DestructorNesting gDestructorNesting = {};

// Appends a value to the values set aside; false when there is no room and
// none can be had. The block is grown with realloc, which cannot throw;
// the room freed at its front is reused once it is half the block.
inline bool SetAside(REALobject value) {
  DestructorNesting& nesting = gDestructorNesting;
  if (nesting.first + nesting.count == nesting.capacity) {
    if (nesting.first > 0 && nesting.first >= nesting.capacity / 2) {
      std::memmove(nesting.pending, nesting.pending + nesting.first, nesting.count * sizeof(REALobject));
      nesting.first = 0;
    } else {
      constexpr std::size_t kFirstCapacity = 64;
      const std::size_t capacity = nesting.capacity == 0 ? kFirstCapacity : nesting.capacity * 2;
      if (capacity < nesting.capacity || capacity > SIZE_MAX / sizeof(REALobject)) return false;
      void* grown = std::realloc(nesting.pending, capacity * sizeof(REALobject));
      if (grown == nullptr) return false;
      nesting.pending = static_cast<REALobject*>(grown);
      nesting.capacity = capacity;
    }
  }
  nesting.pending[nesting.first + nesting.count] = value;
  ++nesting.count;
  return true;
}

// Releases a value that a container lets go of. Inside a nested destructor
// the release waits for the outermost destructor; when no room is left to
// set it aside, it happens at once, which only costs stack.
inline void ReleaseStored(REALobject value) {
  if (value == nullptr) return;
  if (gDestructorNesting.depth >= 2 && SetAside(value)) return;
  OskUnlockObject(value);
}

// Marks a destructor of this plug-in as running for as long as it lives.
// Leaving the outermost one releases everything set aside meanwhile,
// including what the destructors run by those releases set aside in turn,
// and then frees the block.
class DestructorScope {
 public:
  DestructorScope() { ++gDestructorNesting.depth; }
  ~DestructorScope() {
    DestructorNesting& nesting = gDestructorNesting;
    if (nesting.depth == 1) {
      while (nesting.count > 0) {
        REALobject value = nesting.pending[nesting.first];
        ++nesting.first;
        if (--nesting.count == 0) nesting.first = 0;
        OskUnlockObject(value);
      }
      std::free(nesting.pending);
      nesting = DestructorNesting{1, nullptr, 0, 0, 0};
    }
    --nesting.depth;
  }
  DestructorScope(const DestructorScope&) = delete;
  DestructorScope& operator=(const DestructorScope&) = delete;
};

}  // namespace osk

#endif  // OSK_DEFERRED_RELEASE_H
