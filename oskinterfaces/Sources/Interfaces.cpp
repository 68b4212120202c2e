// The eight collection interfaces that tie the containers together. The
// rows carry no functions: the host makes the names usable as types and in
// interface lists, and consumers find an implementer's methods by these
// exact declarations (the rows they call are written once, in
// CallerMethods.h).
#include "CallerMethods.h"
#include "PluginMain.h"

// Describes eight collection interfaces as tables of method declarations and registers them with
// the host when the plug-in starts. Each table becomes one interface record. The six fixed tables
// carry their full row count from the start. IArray and IArrayReader start at zero rows, and
// PluginEntry sets their count from the host version, so their trailing Operator_ rows reach only
// hosts that know them. PluginEntry then registers all eight records in the order of
// kRegistrationOrder, or none on a host below osk::kVersionInterfaces.
static constexpr REALmethodDefinition IArrayMethods[] = {
    OSK_INTERFACE_METHOD("Append(item as Object)"),
    OSK_INTERFACE_METHOD("Insert(Where as Integer,item as Object)"),
    OSK_INTERFACE_METHOD("RemoveAt(Where as Integer)"),
    OSK_INTERFACE_METHOD("Resize(NewCount as Integer)"),
    OSK_INTERFACE_METHOD("Swap(ElementA as Integer,ElementB as Integer)"),
    OSK_INTERFACE_METHOD("GetAt(n as Integer) as Object"),
    OSK_INTERFACE_METHOD("SetAt(n as Integer,item as Object)"),
    OSK_INTERFACE_METHOD("Count() as Integer"),
    // Operator rows, exposed from 2010.04.
    OSK_INTERFACE_METHOD("Operator_Subscript(index as Integer) as Object"),
    OSK_INTERFACE_METHOD("Operator_Subscript(index as Integer,assigns value as Object)"),
    OSK_INTERFACE_METHOD("Operator_Redim(newSize as Integer)"),
};

// Same declaration text as the matching IArray rows, with the subscript getter last so that a row
// count can leave it out.
static constexpr REALmethodDefinition IArrayReaderMethods[] = {
    OSK_INTERFACE_METHOD("GetAt(n as Integer) as Object"),
    OSK_INTERFACE_METHOD("Count() as Integer"),
    OSK_INTERFACE_METHOD("Operator_Subscript(index as Integer) as Object"),  // from 2010.04
};

// Rows taken from the osk:: declarations must match, character for character, what consumers look
// up through CallerMethods.h; only PeekNext is written here as a literal.
static constexpr REALmethodDefinition IIteratorMethods[] = {
    OSK_INTERFACE_METHOD(osk::kHasNext.declaration),
    OSK_INTERFACE_METHOD(osk::kGetNextObject.declaration),
    OSK_INTERFACE_METHOD(osk::kMoveFirst.declaration),
    OSK_INTERFACE_METHOD("PeekNext() as Object"),
};

// Differs from IIterator only in the String results of GetNext and PeekNext.
static constexpr REALmethodDefinition IStringIteratorMethods[] = {
    OSK_INTERFACE_METHOD(osk::kHasNext.declaration),
    OSK_INTERFACE_METHOD(osk::kGetNextString.declaration),
    OSK_INTERFACE_METHOD(osk::kMoveFirst.declaration),
    OSK_INTERFACE_METHOD("PeekNext() as String"),
};

// Each of the four single-row interfaces reuses a shared declaration, so an implementer is found
// by the same text its callers use.
static constexpr REALmethodDefinition IComparerMethods[] = {
    OSK_INTERFACE_METHOD(osk::kCompareObjects.declaration),
};

static constexpr REALmethodDefinition IVariantComparerMethods[] = {
    OSK_INTERFACE_METHOD(osk::kCompareVariants.declaration),
};

static constexpr REALmethodDefinition IVariantAddableMethods[] = {
    OSK_INTERFACE_METHOD(osk::kAddVariant.declaration),
};

static constexpr REALmethodDefinition IObjectAddableMethods[] = {
    OSK_INTERFACE_METHOD(osk::kAddObject.declaration),
};

// Fails the build if any table has an Operator_ row before a plain row, so a row count taken from
// the start can only leave out a tail of Operator_ rows.
static_assert(osk::RowsInRuns(IArrayMethods) && osk::RowsInRuns(IArrayReaderMethods) &&
                  osk::RowsInRuns(IIteratorMethods) && osk::RowsInRuns(IStringIteratorMethods) &&
                  osk::RowsInRuns(IComparerMethods) && osk::RowsInRuns(IVariantComparerMethods) &&
                  osk::RowsInRuns(IVariantAddableMethods) && osk::RowsInRuns(IObjectAddableMethods),
              "interface rows for every host first, then Operator_ rows");

// Fills the record version, name, rows and row count, and leaves the last two fields zero.
#define OSK_INTERFACE(name, rows, count) {kRecordVersion, name, rows, count, 0, 0}

// The row counts of IArray and IArrayReader follow the host version (PluginEntry).
static REALinterfaceDefinition IArrayInterface = OSK_INTERFACE("IArray", IArrayMethods, 0);
// Still zero rows here; registering this record before PluginEntry sets its count would expose no
// methods.
static REALinterfaceDefinition IArrayReaderInterface = OSK_INTERFACE("IArrayReader", IArrayReaderMethods, 0);
static REALinterfaceDefinition IIteratorInterface =
    OSK_INTERFACE("IIterator", IIteratorMethods, OSK_COUNT(IIteratorMethods));
static REALinterfaceDefinition IStringIteratorInterface =
    OSK_INTERFACE("IStringIterator", IStringIteratorMethods, OSK_COUNT(IStringIteratorMethods));
static REALinterfaceDefinition IComparerInterface =
    OSK_INTERFACE("IComparer", IComparerMethods, OSK_COUNT(IComparerMethods));
static REALinterfaceDefinition IVariantComparerInterface =
    OSK_INTERFACE("IVariantComparer", IVariantComparerMethods, OSK_COUNT(IVariantComparerMethods));
static REALinterfaceDefinition IVariantAddableInterface =
    OSK_INTERFACE("IVariantAddable", IVariantAddableMethods, OSK_COUNT(IVariantAddableMethods));
static REALinterfaceDefinition IObjectAddableInterface =
    OSK_INTERFACE("IObjectAddable", IObjectAddableMethods, OSK_COUNT(IObjectAddableMethods));

// Registration order matters to hosts that resolve names as they arrive.
static REALinterfaceDefinition* const kRegistrationOrder[] = {
    &IStringIteratorInterface, &IIteratorInterface,        &IArrayInterface,
    &IArrayReaderInterface,    &IComparerInterface,        &IVariantComparerInterface,
    &IVariantAddableInterface, &IObjectAddableInterface,
};

// Registers the interfaces on hosts from 5.5, with the operator rows of
// IArray and IArrayReader on hosts from 2010.04.
void PluginEntry(void) {
  const double version = REALGetRBVersion();
  // Returning here leaves every record unregistered and the two counts at zero.
  if (osk::HostVersionBelow(version, osk::kVersionInterfaces)) return;
  // A host older than the operator rows gets IArray's 8 plain rows, and a newer one gets all 11.
  IArrayInterface.methodCount = osk::RowsForVersion(IArrayMethods, version);
  IArrayReaderInterface.methodCount = osk::RowsForVersion(IArrayReaderMethods, version);
  // Iterator interfaces go first, before IArray, for hosts that resolve names as records arrive.
  for (REALinterfaceDefinition* definition : kRegistrationOrder) REALRegisterInterface(definition);
}
