// The host reads the registration records through its own definitions. Each
// field must sit where the plug-ins' binding layer puts it, with the same
// size, on every target; a change to one side alone fails here.
#include <gtest/gtest.h>

#include <cstddef>

#include "PluginMain.h"
#include "oskhost/Records.h"

namespace {

namespace records = oskhost::records;

// One compared field: a label of the form "Record.field", then the offset and the size as the
// host's record sees them and as the plug-ins' record sees them; a field passes only when both
// pairs match.
struct FieldPair {
  const char* name;
  std::size_t hostOffset, pluginOffset;
  std::size_t hostSize, pluginSize;
};

// A run of unused slots on the host's side against the plug-ins' slots from
// `first` to `last`.
#define OSK_RUN(HostRecord, hostField, PluginRecord, first, last)                                \
  FieldPair {                                                                                   \
    #HostRecord "." #hostField, offsetof(records::HostRecord, hostField),                       \
        offsetof(PluginRecord, first), sizeof(records::HostRecord::hostField),                  \
        offsetof(PluginRecord, last) + sizeof(PluginRecord::last) - offsetof(PluginRecord, first) \
  }

// Pairs one host field with one plug-in field and takes each size from its own member. OSK_RUN, by
// contrast, spans several plug-in slots as offsetof(last) + sizeof(last) - offsetof(first): with
// unused4 at 32 and unused5 at 40 in 8-byte slots, that is 40 + 8 - 32 = 16 bytes, which the
// single host field must match.
#define OSK_PAIR(HostRecord, hostField, PluginRecord, pluginField)                              \
  FieldPair {                                                                                   \
    #HostRecord "." #hostField, offsetof(records::HostRecord, hostField),                       \
        offsetof(PluginRecord, pluginField), sizeof(records::HostRecord::hostField),            \
        sizeof(PluginRecord::pluginField)                                                       \
  }

// Record by record, in field order, including the unused slots, so padding that moves on one side
// also shows up. A field left out of this table is covered only by the whole-record sizes in
// RecordsHaveTheSameSizes.
const FieldPair kFields[] = {
    OSK_PAIR(MethodRow, function, REALmethodDefinition, function),
    OSK_PAIR(MethodRow, setter, REALmethodDefinition, setterFunction),
    OSK_PAIR(MethodRow, declaration, REALmethodDefinition, declaration),
    OSK_PAIR(MethodRow, flags, REALmethodDefinition, flags),
    OSK_RUN(MethodRow, unused, REALmethodDefinition, unused4, unused5),
    OSK_PAIR(PropertyRow, group, REALproperty, group),
    OSK_PAIR(PropertyRow, name, REALproperty, name),
    OSK_PAIR(PropertyRow, type, REALproperty, type),
    OSK_PAIR(PropertyRow, flags, REALproperty, flags),
    OSK_PAIR(PropertyRow, getter, REALproperty, getter),
    OSK_PAIR(PropertyRow, setter, REALproperty, setter),
    OSK_PAIR(PropertyRow, param, REALproperty, param),
    OSK_PAIR(PropertyRow, unused, REALproperty, unused7),
    OSK_PAIR(ConstantRow, declaration, REALconstant, declaration),
    OSK_PAIR(ConstantRow, unused, REALconstant, unused1),
    OSK_PAIR(InterfaceRecord, version, REALinterfaceDefinition, version),
    OSK_PAIR(InterfaceRecord, name, REALinterfaceDefinition, name),
    OSK_PAIR(InterfaceRecord, methods, REALinterfaceDefinition, methods),
    OSK_PAIR(InterfaceRecord, methodCount, REALinterfaceDefinition, methodCount),
    OSK_RUN(InterfaceRecord, unused, REALinterfaceDefinition, unused4, unused5),
    OSK_PAIR(ClassRecord, version, REALclassDefinition, version),
    OSK_PAIR(ClassRecord, name, REALclassDefinition, name),
    OSK_PAIR(ClassRecord, superName, REALclassDefinition, superName),
    OSK_PAIR(ClassRecord, dataSize, REALclassDefinition, dataSize),
    OSK_PAIR(ClassRecord, dataOffset, REALclassDefinition, dataOffset),
    OSK_PAIR(ClassRecord, constructor, REALclassDefinition, constructor),
    OSK_PAIR(ClassRecord, destructor, REALclassDefinition, destructor),
    OSK_PAIR(ClassRecord, properties, REALclassDefinition, properties),
    OSK_PAIR(ClassRecord, propertyCount, REALclassDefinition, propertyCount),
    OSK_PAIR(ClassRecord, methods, REALclassDefinition, methods),
    OSK_PAIR(ClassRecord, methodCount, REALclassDefinition, methodCount),
    OSK_PAIR(ClassRecord, unusedAfterMethods, REALclassDefinition, unused11),
    OSK_PAIR(ClassRecord, interfaces, REALclassDefinition, interfaces),
    OSK_PAIR(ClassRecord, unusedAfterInterfaces, REALclassDefinition, unused16),
    OSK_PAIR(ClassRecord, constants, REALclassDefinition, constants),
    OSK_PAIR(ClassRecord, constantCount, REALclassDefinition, constantCount),
    OSK_PAIR(ClassRecord, flags, REALclassDefinition, flags),
    OSK_PAIR(ClassRecord, unusedAtEnd, REALclassDefinition, unused21),
};

#undef OSK_PAIR
#undef OSK_RUN

// SCOPED_TRACE tags every failure with the field's label. EXPECT rather than ASSERT lets one run
// report every mismatched field instead of stopping at the first.
TEST(RecordLayout, EveryFieldSitsWhereThePlugInsPutIt) {
  for (const FieldPair& field : kFields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.hostOffset, field.pluginOffset);
    EXPECT_EQ(field.hostSize, field.pluginSize);
  }
}

// Catches what the field table cannot: trailing padding, and members present on one side but not
// listed in the table.
TEST(RecordLayout, RecordsHaveTheSameSizes) {
  EXPECT_EQ(sizeof(records::MethodRow), sizeof(REALmethodDefinition));
  EXPECT_EQ(sizeof(records::PropertyRow), sizeof(REALproperty));
  EXPECT_EQ(sizeof(records::ConstantRow), sizeof(REALconstant));
  EXPECT_EQ(sizeof(records::InterfaceRecord), sizeof(REALinterfaceDefinition));
  EXPECT_EQ(sizeof(records::ClassRecord), sizeof(REALclassDefinition));
  // The slot is the unit in which the host reads records, so its width must equal the plug-ins'
  // slot on each target.
  EXPECT_EQ(sizeof(records::Slot), sizeof(REALslot));
}

// The plug-in constants are cast to the host's types, so the values are compared as the host will
// read them out of a record.
TEST(RecordLayout, VersionAndRowFlagsAgree) {
  EXPECT_EQ(records::kRecordVersion, static_cast<records::Slot>(kRecordVersion));
  EXPECT_EQ(records::kRowFlagsStandard, static_cast<uint32_t>(kRowFlagStandard));
  EXPECT_EQ(records::kRowFlagsHostIteration, static_cast<uint32_t>(kRowFlagHostIteration));
}

}  // namespace
