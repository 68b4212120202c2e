// A test-only plug-in whose class "WidthProbe" hands the catalogue wrappers
// whose keys differ by pointer width to the host: Integer and Color
// properties by name, the 8-bit property getters, and typed array access.
// On 32-bit targets these wrappers fall back to the 32-bit keys, and the
// probe also reaches them through the extra integer overloads.
#include "HostCatalogue.h"
#include "TestClass.h"

namespace {

// Eight bytes preset to 0xAA around a narrow result, so that a getter that
// writes more than its one byte shows in the bytes beside it.
constexpr uint64_t kUntouched = 0xAAAAAAAAAAAAAAAAull;
union Bytes {
  uint64_t all;
  unsigned char bytes[8];
};

REALarray AsArray(REALobject object) { return reinterpret_cast<REALarray>(object); }

// Integer properties: -999 when the host reports failure.
RBInteger ReadLevel(REALobject, REALobject o) {
  RBInteger value = -999;
  return REALGetPropValueInteger(o, "Level", &value) ? value : -999;
}
bool WriteLevel(REALobject, REALobject o, RBInteger value) { return REALSetPropValueInteger(o, "Level", value); }

// A Color read and written through the same Integer property: -1 on failure.
int64_t ReadTint(REALobject, REALobject o) {
  RBColor color = 0;
  return REALGetPropValueColor(o, "Level", &color) ? static_cast<int64_t>(color) : -1;
}
bool WriteTint(REALobject, REALobject o, int64_t value) {
  return REALSetPropValueColor(o, "Level", static_cast<RBColor>(value));
}

// A Boolean read into the lowest of eight preset bytes: all eight, or -1.
int64_t ReadFlag(REALobject, REALobject o) {
  Bytes place{kUntouched};
  bool* out = reinterpret_cast<bool*>(&place.bytes[0]);
  return REALGetPropValueBoolean(o, "Flag", out) ? static_cast<int64_t>(place.all) : -1;
}

#if OSK_TARGET_32BIT
// The 8-bit getters of the 32-bit targets, into preset bytes the same way.
int64_t ReadSmall(REALobject, REALobject o) {
  Bytes place{kUntouched};
  return REALGetPropValueInt8(o, "Small", reinterpret_cast<int8_t*>(&place.bytes[0])) ? static_cast<int64_t>(place.all)
                                                                                        : -1;
}
int64_t ReadFlagByte(REALobject, REALobject o) {
  Bytes place{kUntouched};
  return REALGetPropValueUInt8(o, "Flag", &place.bytes[0]) ? static_cast<int64_t>(place.all) : -1;
}
// The char overload of the 32-bit targets, through the Int8 getter: -1000 on failure.
int64_t ReadSmallAsChar(REALobject, REALobject o) {
  char value = 0;
  return REALGetPropValue(o, "Small", &value) ? static_cast<int64_t>(static_cast<signed char>(value)) : -1000;
}
#endif

// Arrays: elements preset to -999 (Integer), 99 (Int8), 7 (the byte of a
// Boolean) and -999 (Int32), which show when nothing was read.
RBInteger ArrayGet(REALobject, REALobject a, RBInteger index) {
  RBInteger value = -999;
  REALGetArrayValueInteger(AsArray(a), index, &value);
  return value;
}
void ArraySet(REALobject, REALobject a, RBInteger index, RBInteger value) {
  REALSetArrayValueInteger(AsArray(a), index, value);
}
void ArrayInsert(REALobject, REALobject a, RBInteger index, RBInteger value) {
  REALInsertArrayValueInteger(AsArray(a), index, value);
}
int64_t ArrayGetInt8(REALobject, REALobject a, RBInteger index) {
  int8_t value = 99;
  REALGetArrayValueInt8(AsArray(a), index, &value);
  return value;
}
int64_t ArrayGetBoolean(REALobject, REALobject a, RBInteger index) {
  Bytes place{kUntouched};
  place.bytes[0] = 7;
  REALGetArrayValueBoolean(AsArray(a), index, reinterpret_cast<bool*>(&place.bytes[0]));
  return place.bytes[0];
}
int64_t ArrayGetInt32(REALobject, REALobject a, RBInteger index) {
#if OSK_TARGET_32BIT
  int value = -999;  // the int overload of the 32-bit targets
  REALGetArrayValue(AsArray(a), index, &value);
#else
  int32_t value = -999;
  REALGetArrayValueInt32(AsArray(a), index, &value);
#endif
  return value;
}

REALmethodDefinition WidthProbeMethods[] = {
    OSK_METHOD(ReadLevel, "ReadLevel(o as Object) as Integer"),
    OSK_METHOD(WriteLevel, "WriteLevel(o as Object,value as Integer) as Boolean"),
    OSK_METHOD(ReadTint, "ReadTint(o as Object) as Int64"),
    OSK_METHOD(WriteTint, "WriteTint(o as Object,value as Int64) as Boolean"),
    OSK_METHOD(ReadFlag, "ReadFlag(o as Object) as Int64"),
    OSK_METHOD(ArrayGet, "ArrayGet(a as Object,index as Integer) as Integer"),
    OSK_METHOD(ArraySet, "ArraySet(a as Object,index as Integer,value as Integer)"),
    OSK_METHOD(ArrayInsert, "ArrayInsert(a as Object,index as Integer,value as Integer)"),
    OSK_METHOD(ArrayGetInt8, "ArrayGetInt8(a as Object,index as Integer) as Int64"),
    OSK_METHOD(ArrayGetBoolean, "ArrayGetBoolean(a as Object,index as Integer) as Int64"),
    OSK_METHOD(ArrayGetInt32, "ArrayGetInt32(a as Object,index as Integer) as Int64"),
#if OSK_TARGET_32BIT
    OSK_METHOD(ReadSmall, "ReadSmall(o as Object) as Int64"),
    OSK_METHOD(ReadFlagByte, "ReadFlagByte(o as Object) as Int64"),
    OSK_METHOD(ReadSmallAsChar, "ReadSmallAsChar(o as Object) as Int64"),
#endif
};

REALclassDefinition WidthProbeClass = osktest::TestClass("WidthProbe", 0, WidthProbeMethods);

}  // namespace

void PluginEntry(void) {
  SetClassConsoleSafe(&WidthProbeClass);
  REALRegisterClass(&WidthProbeClass);
}
