// What the allocation switch compiled into a plug-in copy asks its host.
// The copy reaches the test through two resolver entries that the test
// offers; a host that offers neither gets a copy that allocates normally.
#ifndef OSK_TESTS_ALLOCATION_SWITCH_H
#define OSK_TESTS_ALLOCATION_SWITCH_H

#include <cstddef>

// Asked before every request of `size` bytes made at `site` (the code
// address of the call in the plug-in): true lets it through, false makes
// it fail as an out-of-memory request does.
typedef bool (*OskAllocationGate)(std::size_t size, const void* site);
// Told after every change of the plug-in's heap: `released` went back (or
// moved, for a realloc) and `obtained` was handed out; either may be null.
typedef void (*OskAllocationTrace)(void* released, void* obtained);

constexpr const char kOskAllocationGateKey[] = "OskTestAllocationGate";
constexpr const char kOskAllocationTraceKey[] = "OskTestAllocationTrace";

#endif  // OSK_TESTS_ALLOCATION_SWITCH_H
