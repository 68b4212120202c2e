// The registration records as the host reads them, defined here on the
// host's side so that a layout mistake in a plug-in's own definitions is not
// read back the same way. Every record is a run of pointer-sized slots; a
// flags word is the low 32 bits of its slot (the targets are little endian).
//
// The handle and scalar types are the ones every plug-in passes; a source
// that also includes a plug-in's binding header sees identical typedefs.
#ifndef OSKHOST_RECORDS_H
#define OSKHOST_RECORDS_H

#include <cstddef>
#include <cstdint>

struct REALobjectStruct;
struct REALstringStruct;
struct REALarrayStruct;
typedef REALobjectStruct* REALobject;
typedef REALstringStruct* REALstring;
typedef REALarrayStruct* REALarray;

// The host Integer is as wide as a pointer; a Boolean is one byte.
typedef intptr_t RBInteger;
typedef unsigned char RBBoolean;

// A registered function as the records hold it; the host calls it with the
// signature that its declaration gives.
typedef void (*REALproc)(void);
typedef void* (*REALResolver)(const char* key);
typedef void (*REALinstanceProc)(REALobject instance);

namespace oskhost::records {

using Slot = uintptr_t;

// The version every record and every plug-in announces.
constexpr Slot kRecordVersion = 13;
// Row flags: an ordinary row, and a row that implements the host's own
// Iterable and Iterator interfaces.
constexpr uint32_t kRowFlagsStandard = 0x04;
constexpr uint32_t kRowFlagsHostIteration = 0x84;

struct MethodRow {
  REALproc function;
  REALproc setter;           // for a declaration that can also be assigned to
  const char* declaration;
  Slot flags;
  Slot unused[2];
};

struct PropertyRow {
  const char* group;
  const char* name;
  const char* type;
  Slot flags;
  REALproc getter;           // getter(instance, param)
  REALproc setter;
  Slot param;                // handed to the getter
  Slot unused[5];
};

struct ConstantRow {
  const char* declaration;   // "Name = value"
  Slot unused[4];
};

struct InterfaceRecord {
  Slot version;
  const char* name;
  const MethodRow* methods;  // rows without functions
  Slot methodCount;
  Slot unused[2];
};

struct ClassRecord {
  Slot version;
  const char* name;
  const char* superName;
  Slot dataSize;
  Slot dataOffset;           // zero in the record; the host writes it at registration
  REALinstanceProc constructor;
  REALinstanceProc destructor;
  const PropertyRow* properties;
  Slot propertyCount;
  const MethodRow* methods;
  Slot methodCount;          // rows the host reads from the table
  Slot unusedAfterMethods[4];
  const char* interfaces;    // names separated by commas, "" for none
  Slot unusedAfterInterfaces[2];
  const ConstantRow* constants;
  Slot constantCount;
  Slot flags;
  Slot unusedAtEnd[8];
};

// Number of slots of a record type.
template <typename Record>
constexpr std::size_t SlotsOf() {
  return sizeof(Record) / sizeof(Slot);
}

// The slot a field of `record` occupies, for messages about it.
template <typename Record, typename Field>
std::size_t SlotOf(const Record& record, const Field& field) {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&record)) /
         sizeof(Slot);
}

static_assert(sizeof(Slot) == sizeof(void*), "slots are pointer-sized");
static_assert(sizeof(MethodRow) == 6 * sizeof(Slot), "a method row is 6 slots");
static_assert(sizeof(PropertyRow) == 12 * sizeof(Slot), "a property row is 12 slots");
static_assert(sizeof(ConstantRow) == 5 * sizeof(Slot), "a constant row is 5 slots");
static_assert(sizeof(InterfaceRecord) == 6 * sizeof(Slot), "an interface definition is 6 slots");
static_assert(sizeof(ClassRecord) == 29 * sizeof(Slot), "a class definition is 29 slots");

}  // namespace oskhost::records

#endif  // OSKHOST_RECORDS_H
