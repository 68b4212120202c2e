// A test-only plug-in that registers one faulty record per kind of
// registration error the host must report, and one sound class.
#include "PluginMain.h"
#include "TestClass.h"

namespace {

// Serves as the function of every row that only has to exist, in sound and faulty records alike.
void Nothing(REALobject) {}
RBInteger Zero(REALobject, RBInteger) { return 0; }

using osktest::TestClass;

// Constructor, the Add row that IObjectAddable needs, an Integer property and a constant: the one
// record here that registration is meant to accept.
REALmethodDefinition SoundMethods[] = {
    OSK_METHOD(Nothing, "Constructor()"),
    OSK_METHOD(Nothing, "Add(item as Object)"),
    OSK_METHOD(Zero, "Find(n as Integer) as Integer"),
};
REALproperty SoundProperties[] = {OSK_PROPERTY("Size", "Integer", Zero)};
REALconstant SoundConstants[] = {OSK_CONSTANT("Answer = 42")};
REALclassDefinition SoundClass = {kRecordVersion, "SoundClass", nullptr, 16, 0, nullptr, nullptr,
                                  SoundProperties, OSK_COUNT(SoundProperties), SoundMethods,
                                  OSK_COUNT(SoundMethods), {}, "IObjectAddable", {}, SoundConstants,
                                  OSK_COUNT(SoundConstants), 0, {}};

REALmethodDefinition OneMethod[] = {OSK_METHOD(Nothing, "Clear()")};
// Only the record version differs from a sound record: a literal 12 where the others use
// kRecordVersion.
REALclassDefinition WrongVersion = {12, "WrongVersion", nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                                    OneMethod, 1, {}, "", {}, nullptr, 0, 0, {}};

REALmethodDefinition MalformedMethods[] = {
    OSK_METHOD(Nothing, "Clear()"),
    OSK_METHOD(Nothing, "Add(item as )"),
};
// The second declaration lacks its type name, which the declaration parser rejects with "missing
// type name".
REALclassDefinition Malformed = TestClass("Malformed", 0, MalformedMethods);

// Gizmo is a type that nothing here registers.
REALmethodDefinition UnknownTypeMethods[] = {OSK_METHOD(Nothing, "Add(item as Gizmo)")};
REALclassDefinition UnknownType = TestClass("UnknownType", 0, UnknownTypeMethods);

// Names an interface, INothing, that nothing here registers.
REALclassDefinition UnknownInterface = TestClass("UnknownInterface", 0, OneMethod, "INothing");

// Claims IObjectAddable but carries only Clear(), with none of the Add row that SoundClass gives
// for it.
REALclassDefinition MissingRow = TestClass("MissingRow", 0, OneMethod, "IObjectAddable");

// The two rows differ only in parameter name and in the case of the type; the parser lowercases
// types, so both give the overload key "integer".
REALmethodDefinition DuplicateMethods[] = {
    OSK_METHOD(Nothing, "Push(a as Integer)"),
    OSK_METHOD(Nothing, "Push(b as integer)"),
};
REALclassDefinition Duplicate = TestClass("Duplicate", 0, DuplicateMethods);

REALmethodDefinition AddMethod[] = {OSK_METHOD(Nothing, "Add(item as Object)")};
// The list has a blank after its comma, and the class has only the Add row.
REALclassDefinition BlankInList = TestClass("BlankInList", 0, AddMethod, "IObjectAddable, IIterator");

REALmethodDefinition PlainIterationMethods[] = {
    OSK_METHOD(Nothing, "Iterator() as Iterator"),
};
REALclassDefinition PlainIteration = TestClass("PlainIteration", 0, PlainIterationMethods, "Iterable");

// A standard method row whose function pointer is null.
REALmethodDefinition NoFunctionMethods[] = {{nullptr, nullptr, "Clear()", kRowFlagStandard, 0, 0}};
REALclassDefinition NoFunction = TestClass("NoFunction", 0, NoFunctionMethods);

// "Whatever" is not a type name the parser maps to any kind.
REALproperty BadProperties[] = {OSK_PROPERTY("Size", "Whatever", Zero)};
REALclassDefinition BadProperty = {kRecordVersion, "BadProperty", nullptr, 0, 0, nullptr, nullptr,
                                   BadProperties, 1, OneMethod, 1, {}, "", {}, nullptr, 0, 0, {}};

REALmethodDefinition InterfaceRows[] = {OSK_METHOD(Nothing, "Run()")};
// An interface row built with OSK_METHOD, so it carries a function, unlike the
// OSK_INTERFACE_METHOD row of IStray.
REALinterfaceDefinition InterfaceWithFunction = {kRecordVersion, "IRunner", InterfaceRows, 1, 0, 0};

// Slots that the host does not read, filled where they must stay zero (set
// in PluginEntry below). The upper half of a flags slot exists on 64-bit
// targets only.
const REALslot kUpperFlag = static_cast<REALslot>(static_cast<uint64_t>(1) << 32);
REALclassDefinition StrayClassSlots = TestClass("StrayClassSlots", 0, OneMethod);
REALclassDefinition WideClassFlags = TestClass("WideClassFlags", 0, OneMethod);
REALmethodDefinition StrayMethodRows[] = {
    OSK_METHOD(Nothing, "Clear()"),
    OSK_METHOD(Nothing, "Reset()"),
};
REALproperty StrayPropertyRows[] = {OSK_PROPERTY("Size", "Integer", Zero)};
REALconstant StrayConstantRows[] = {OSK_CONSTANT("Answer = 42")};
// Built like a sound record; its faults are the slots and upper flag bits that PluginEntry writes
// into its rows before registering it.
REALclassDefinition StrayRows = {kRecordVersion, "StrayRows", nullptr, 0, 0, nullptr, nullptr,
                                 StrayPropertyRows, 1, StrayMethodRows, 2, {}, "", {}, StrayConstantRows, 1, 0, {}};
REALmethodDefinition StrayInterfaceRows[] = {OSK_INTERFACE_METHOD("Run()")};
REALinterfaceDefinition StrayInterface = {kRecordVersion, "IStray", StrayInterfaceRows, 1, 0, 0};

}  // namespace

// The faulty records come first, and SoundClass is registered again at the end; the stray slots
// are written just before the registration of the record that holds them.
void PluginEntry(void) {
  REALRegisterClass(&SoundClass);
  REALRegisterClass(&WrongVersion);
  REALRegisterClass(&Malformed);
  REALRegisterClass(&UnknownType);
  REALRegisterClass(&UnknownInterface);
  REALRegisterClass(&MissingRow);
  REALRegisterClass(&Duplicate);
  REALRegisterClass(&BlankInList);
  REALRegisterClass(&PlainIteration);
  REALRegisterClass(&NoFunction);
  REALRegisterClass(&BadProperty);
  REALRegisterInterface(&InterfaceWithFunction);
  StrayClassSlots.unused11[1] = 1;  // slot 12
  StrayClassSlots.unused21[0] = 1;  // slot 21
  REALRegisterClass(&StrayClassSlots);
  // Console-safe is kept, so the only thing wrong is the upper half of the flags.
  WideClassFlags.flags = kFlagConsoleSafe | kUpperFlag;
  REALRegisterClass(&WideClassFlags);
  StrayMethodRows[0].unused4 = 1;
  StrayMethodRows[1].flags = kRowFlagStandard | kUpperFlag;
  StrayPropertyRows[0].unused7[2] = 1;  // slot 9
  StrayPropertyRows[0].flags = kRowFlagStandard | kUpperFlag;
  StrayConstantRows[0].unused1[1] = 1;  // slot 2
  REALRegisterClass(&StrayRows);
  StrayInterface.unused5 = 1;
  StrayInterfaceRows[0].unused5 = 1;
  REALRegisterInterface(&StrayInterface);
  // The same record twice is an error too.
  REALRegisterClass(&SoundClass);
}
