// Compiled for each macOS target, never run: the widths that the records and
// the binding layer take there. Every record slot, the host Integer and the
// array indexes are 64 bits wide; the index of the typed array overloads is
// spelled long long on arm64 and long on x86_64.
#include <cstdint>
#include <type_traits>

#include "HostCatalogue.h"

static_assert(sizeof(void*) == 8, "macOS targets are 64-bit");
static_assert(sizeof(RBInteger) == 8 && std::is_signed<RBInteger>::value, "the host Integer is a signed 64-bit integer");
static_assert(sizeof(RBBoolean) == 1, "a Boolean is one byte");

// Records: slots of 8 bytes.
static_assert(sizeof(REALclassDefinition) == 232, "class definition: 29 slots");
static_assert(offsetof(REALclassDefinition, dataOffset) == 32, "the host's data offset is slot 4");
static_assert(offsetof(REALclassDefinition, interfaces) == 120, "interface list is slot 15");
static_assert(offsetof(REALclassDefinition, flags) == 160, "flags are slot 20");
static_assert(sizeof(REALmethodDefinition) == 48, "method row: 6 slots");
static_assert(sizeof(REALproperty) == 96, "property row: 12 slots");
static_assert(sizeof(REALconstant) == 40, "constant row: 5 slots");
static_assert(sizeof(REALinterfaceDefinition) == 48, "interface definition: 6 slots");

#if defined(__aarch64__)
static_assert(std::is_same<RBArrayIndex, long long>::value, "arm64: array indexes are long long");
// Taking these addresses compiles only if the overloads take that index.
[[maybe_unused]] static void (*const kReadDoubles)(REALarray, long long, double*) = &REALGetArrayValue;
[[maybe_unused]] static void (*const kWriteStrings)(REALarray, long long, REALstring) = &REALSetArrayValue;
[[maybe_unused]] static void (*const kInsertObjects)(REALarray, long long, REALobject) = &REALInsertArrayValue;
#elif defined(__x86_64__)
static_assert(std::is_same<RBArrayIndex, long>::value, "x86_64: array indexes are long");
[[maybe_unused]] static void (*const kReadDoubles)(REALarray, long, double*) = &REALGetArrayValue;
#else
#error "a macOS target other than arm64 or x86_64"
#endif
