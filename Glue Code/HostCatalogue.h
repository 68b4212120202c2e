// The host wrapper catalogue: one wrapper for every host service of the
// plug-in interface that all targets share, beyond the few that the containers
// use (PluginMain.h). A plug-in includes this header and calls a service by
// its host name; the wrapper resolves its entry on first use and keeps it.
//
// The wrappers are listed family by family in the Catalogue*.h tables, one
// line per wrapper (result, name, slot, key, neutral result, signature).
// This header expands the tables into declarations, HostCatalogue.cpp into
// the wrappers and their slots. Unused wrappers are dropped at link time.
//
// Families carried: registration, objects and classes, strings, text values,
// Variants, property access by name, arrays, pictures and graphics, controls
// and windows, databases, sockets, memory blocks and files, runtime state.
// The 32-bit Linux differences (extra overloads, the 8-bit property getters,
// second keys) are selected by pointer width. The macOS and iOS wrappers
// (CoreFoundation strings, file references, event records and handlers,
// mobile controls, row sets, the script resolver's class properties) take
// that platform's types; no plug-in uses them, and they are left out on
// every target, macOS included.
#ifndef OSK_HOST_CATALOGUE_H
#define OSK_HOST_CATALOGUE_H

#include <cstddef>
#include <cstdint>

#include "PluginMain.h"

// Pointer width of the target: the 32-bit Linux set differs from the 64-bit one.
#ifndef OSK_TARGET_32BIT
#define OSK_TARGET_32BIT (__SIZEOF_POINTER__ == 4)
#endif

// ---------------------------------------------------------------------------
// Handles of host values that the containers never look into. Each is a
// distinct opaque pointer so that one cannot be passed for another.

#define OSK_OPAQUE_HANDLE(Name) \
  struct Name##Struct;          \
  typedef Name##Struct* Name;

OSK_OPAQUE_HANDLE(REALarray)
OSK_OPAQUE_HANDLE(RuntimeText)
OSK_OPAQUE_HANDLE(REALpicture)
OSK_OPAQUE_HANDLE(REALgraphics)
OSK_OPAQUE_HANDLE(REALcontrolInstance)
OSK_OPAQUE_HANDLE(REALwindow)
OSK_OPAQUE_HANDLE(REALdbCursor)
OSK_OPAQUE_HANDLE(REALdbDatabase)
OSK_OPAQUE_HANDLE(REALdbConnectionDialog)
OSK_OPAQUE_HANDLE(REALsocket)
OSK_OPAQUE_HANDLE(REALmemoryBlock)
OSK_OPAQUE_HANDLE(REALfolderItem)

#undef OSK_OPAQUE_HANDLE

typedef REALclassRefStruct* REALclassRef;

// Definition records of the other registrations and host-side records,
// passed by address only.
struct REALmoduleDefinition;
struct REALstructureDefinition;
struct REALenumDefinition;
struct REALcontrol;
struct REALdbEngineDefinition;
struct REALdbTableDefinition;
struct REALdbCursorDefinition;
struct REALdataSourceInterface;
struct REALdataSource;
struct REALdatabaseConnectionDefinition;
struct REALpictureDescription;
struct REALfontStyle;
struct REALevent;

// Scalar types of the host language.
typedef uint32_t RBColor;     // Color: 0x00RRGGBB
typedef int64_t RBCurrency;   // Currency: fixed point, 4 decimal places

// Rectangle in host coordinates.
struct REALrect {
  RBInteger left;
  RBInteger top;
  RBInteger right;
  RBInteger bottom;
};

// Bytes of a string or text value in a chosen encoding, filled by the host
// and given back with REALDisposeStringData / REALDisposeTextData.
struct REALstringData {
  const void* data;
  RBInteger length;
  uint32_t encoding;
};

typedef void (*REALbackgroundTaskProc)(void* data);
typedef void (*REALguardedProc)(void* data);

// Control definitions: the host writes the offset from an instance handle to
// its control data into this reserved slot at registration (byte 104 on
// 64-bit targets).
constexpr std::size_t kControlDataOffsetSlot = 13;

// Native type asked for by the two-argument REALLockPictureDescription:
// whatever the host keeps.
constexpr uint32_t kPictureNativeTypeAny = 0;

// ---------------------------------------------------------------------------
// Declarations, expanded from the family tables.

// The resolver key of a wrapper whose key is its own name, REAL<X>.
#define OSK_OWN_KEY(X) "REAL" #X

#define OSK_FN_KEY(Ret, X, Key, Neutral, Params, Args) Ret REAL##X Params;
#define OSK_FN_BOOL_KEY(X, Key, SecondKey, Params, Args) bool REAL##X Params;
#define OSK_FN_GETTER_KEY(X, Key, SecondKey, Params, Args, Out) bool REAL##X Params;
#define OSK_ARRAY_GET(X, T, Key, SecondKey) void REAL##X(REALarray array, RBInteger index, T* out);
#define OSK_ARRAY_SET(X, T, Key, SecondKey) void REAL##X(REALarray array, RBInteger index, T value);
#include "CatalogueTables.h"
#undef OSK_FN_KEY
#undef OSK_FN_BOOL_KEY
#undef OSK_FN_GETTER_KEY
#undef OSK_ARRAY_GET
#undef OSK_ARRAY_SET

// The one wrapper whose name has no REAL prefix; "RuntimeGraphicsDrawLine".
void GraphicsDrawLine(REALgraphics graphics, RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2);

// ---------------------------------------------------------------------------
// Wrappers beyond one forwarded call.

// No host call: the control instance handle plus the offset that the host
// wrote into the control definition at registration. No null test.
inline void* REALGetControlData(REALcontrolInstance instance, REALcontrol* definition) {
  const REALslot offset = reinterpret_cast<const REALslot*>(definition)[kControlDataOffsetSlot];
  return reinterpret_cast<char*>(instance) + offset;
}

// A new instance of a class that this plug-in registered: through
// "PluginNewInstanceOfClass" when the host has it, else by class name through
// REALGetClassRef and REALnewInstanceWithClass. Null when a step is missing.
// The instance carries one reference for the caller.
REALobject REALnewInstanceOfClass(REALclassDefinition* definition);

// ---------------------------------------------------------------------------
// Typed overloads. Each calls its typed counterpart, so it shares that
// wrapper's slot and keeps its neutral result.

inline REALstring REALBuildString(const char* bytes, int length, unsigned int encoding) {
  return REALBuildStringWithEncoding(bytes, length, encoding);
}
inline REALobject REALnewInstance(REALclassRef classRef) { return REALnewInstanceWithClass(classRef); }
inline void REALLockPictureDescription(REALobject picture, REALpictureDescription* description) {
  REALLockPictureDescriptionWithNativeType(reinterpret_cast<REALpicture>(picture), description,
                                           kPictureNativeTypeAny);
}

// Property access by name, by value type.
inline bool REALGetPropValue(REALobject o, const char* name, short* out) { return REALGetPropValueInt16(o, name, out); }
inline bool REALGetPropValue(REALobject o, const char* name, unsigned short* out) { return REALGetPropValueUInt16(o, name, out); }
inline bool REALGetPropValue(REALobject o, const char* name, double* out) { return REALGetPropValueDouble(o, name, out); }
inline bool REALGetPropValue(REALobject o, const char* name, float* out) { return REALGetPropValueSingle(o, name, out); }
inline bool REALGetPropValue(REALobject o, const char* name, REALstring* out) { return REALGetPropValueString(o, name, out); }
inline bool REALGetPropValue(REALobject o, const char* name, REALobject* out) { return REALGetPropValueObject(o, name, out); }

inline bool REALSetPropValue(REALobject o, const char* name, short value) { return REALSetPropValueInt16(o, name, value); }
inline bool REALSetPropValue(REALobject o, const char* name, unsigned short value) { return REALSetPropValueUInt16(o, name, value); }
inline bool REALSetPropValue(REALobject o, const char* name, double value) { return REALSetPropValueDouble(o, name, value); }
inline bool REALSetPropValue(REALobject o, const char* name, float value) { return REALSetPropValueSingle(o, name, value); }
inline bool REALSetPropValue(REALobject o, const char* name, REALstring value) { return REALSetPropValueString(o, name, value); }
// An object is written through the pointer setter.
inline bool REALSetPropValue(REALobject o, const char* name, REALobject value) { return REALSetPropValuePtr(o, name, value); }
inline bool REALSetPropValue(REALobject o, const char* name, const char* value) { return REALSetPropValueCString(o, name, value); }
inline bool REALSetPropValue(REALobject o, const char* name, const wchar_t* value) { return REALSetPropValueWString(o, name, value); }

// Index of the array overloads: as wide as a pointer, and spelled long long
// on macOS arm64, as that platform's 64-bit integer is.
#if defined(__APPLE__) && defined(__aarch64__)
typedef long long RBArrayIndex;
#else
typedef RBInteger RBArrayIndex;
#endif
static_assert(sizeof(RBArrayIndex) == sizeof(RBInteger), "array indexes are as wide as the host Integer");

// Array elements, by value type.
#define OSK_ARRAY_OVERLOADS(T, Type)                                                                            \
  inline void REALGetArrayValue(REALarray a, RBArrayIndex i, T* out) { REALGetArrayValue##Type(a, i, out); }    \
  inline void REALSetArrayValue(REALarray a, RBArrayIndex i, T value) { REALSetArrayValue##Type(a, i, value); } \
  inline void REALInsertArrayValue(REALarray a, RBArrayIndex i, T value) { REALInsertArrayValue##Type(a, i, value); }
OSK_ARRAY_OVERLOADS(short, Int16)
OSK_ARRAY_OVERLOADS(unsigned short, UInt16)
OSK_ARRAY_OVERLOADS(double, Double)
OSK_ARRAY_OVERLOADS(float, Single)
OSK_ARRAY_OVERLOADS(REALstring, String)
OSK_ARRAY_OVERLOADS(REALobject, Object)
OSK_ARRAY_OVERLOADS(RuntimeText, Text)
#undef OSK_ARRAY_OVERLOADS

#if OSK_TARGET_32BIT
// 32-bit targets: overloads for the remaining integer types. A value reaches
// the host in the typed wrapper's own type, converted to and fro.
namespace osk {

template <typename Wire, typename T>
bool ReadPropertyAs(bool (*getter)(REALobject, const char*, Wire*), REALobject o, const char* name, T* out) {
  if (out == nullptr) return false;
  Wire wire = Wire();
  const bool found = getter(o, name, &wire);
  if (found) *out = static_cast<T>(wire);
  return found;
}

template <typename Wire, typename T>
void ReadElementAs(void (*getter)(REALarray, RBInteger, Wire*), REALarray a, RBInteger i, T* out) {
  if (out == nullptr) return getter(a, i, nullptr);
  Wire wire = static_cast<Wire>(*out);
  getter(a, i, &wire);
  *out = static_cast<T>(wire);
}

}  // namespace osk

#define OSK_INTEGER_OVERLOADS(T, Type)                                                                          \
  inline bool REALGetPropValue(REALobject o, const char* name, T* out) {                                        \
    return osk::ReadPropertyAs(&REALGetPropValue##Type, o, name, out);                                          \
  }                                                                                                             \
  inline bool REALSetPropValue(REALobject o, const char* name, T value) { return REALSetPropValue##Type(o, name, value); } \
  inline void REALGetArrayValue(REALarray a, RBInteger i, T* out) { osk::ReadElementAs(&REALGetArrayValue##Type, a, i, out); } \
  inline void REALSetArrayValue(REALarray a, RBInteger i, T value) { REALSetArrayValue##Type(a, i, value); }    \
  inline void REALInsertArrayValue(REALarray a, RBInteger i, T value) { REALInsertArrayValue##Type(a, i, value); }
OSK_INTEGER_OVERLOADS(char, Int8)
OSK_INTEGER_OVERLOADS(unsigned char, UInt8)
OSK_INTEGER_OVERLOADS(int, Int32)
OSK_INTEGER_OVERLOADS(long, Int32)
OSK_INTEGER_OVERLOADS(long long, Int64)
OSK_INTEGER_OVERLOADS(unsigned long, UInt32)
OSK_INTEGER_OVERLOADS(unsigned long long, UInt64)
#undef OSK_INTEGER_OVERLOADS
#endif  // OSK_TARGET_32BIT

#endif  // OSK_HOST_CATALOGUE_H
