// The host wrapper catalogue, family by family: each table lists the
// wrappers with their resolver keys and neutral results, and the checks of
// CatalogueSupport run every line against the stand-in host (absent key:
// neutral result, no call; present: arguments and result unchanged, one
// resolver question per slot; shared slots and second keys).
//
// Each test owns the slots of its family; the multi-step and array tests own
// theirs. Within a test the order (absent, second keys, present) matters.
#include "CatalogueSupport.h"

namespace osktest {
namespace catalogue {
namespace {

constexpr int64_t kNone = 0;  // no result, or null / 0 / false

// Only two rows in this file expect a neutral result other than kNone: REALRegisterBackgroundTask
// here expects -1, and REALGetSystemTextEncoding in the string family expects a fixed nonzero
// value.
TEST(CatalogueFamilies, Registration) {
  // Every key except the last three data-source rows and DesignAddDataSource carries the "Plugin"
  // prefix, so a row cannot be rebuilt from its wrapper name by rule; each key must be copied
  // exactly as the wrapper asks for it.
  ExpectFamily({
      ROW(REALRegisterClass, "PluginRegisterClass", kNone),
      ROW(REALRegisterInterface, "PluginRegisterInterface", kNone),
      ROW(REALRegisterModule, "PluginRegisterModule", kNone),
      ROW(REALRegisterMethod, "PluginRegisterMethod", kNone),
      ROW(REALRegisterClassExtension, "PluginRegisterClassExtension", kNone),
      ROW(REALRegisterStructure, "PluginRegisterStructure", kNone),
      ROW(REALRegisterEnum, "PluginRegisterEnum", kNone),
      ROW(REALRegisterControl, "PluginRegisterControl", kNone),
      ROW(REALRegisterDBEngine, "PluginRegisterDBEngine", kNone),
      ROW(REALRegisterDBTable, "PluginRegisterDBTable", kNone),
      ROW(REALRegisterDBCursor, "PluginRegisterDBCursor", kNone),
      ROW(REALRegisterDataSourceInterface, "RegisterDataSourceInterface", kNone),
      ROW(REALRegisterDataSource, "RegisterDataSource", kNone),
      ROW(REALRegisterDatabaseConnection, "RegisterDatabaseConnection", kNone),
      ROW(REALDesignAddDataSource, "DesignAddDataSource", kNone),
      ROW(REALRegisterBackgroundTask, "PluginRegisterBackgroundTask", -1),
      ROW(REALUnregisterBackgroundTask, "PluginUnregisterBackgroundTask", kNone),
  });
}

// (REALGetClassRef, REALnewInstanceWithClass and REALnewInstance by class
// reference belong to the multi-step test, which owns their slots.)
TEST(CatalogueFamilies, ObjectsClassesAndMethods) {
  // ROW_AS names the pointer type, so REALnewInstance resolves to its const char* overload; the
  // class-reference overload stays out of this table because its slot belongs to the multi-step
  // test.
  ExpectFamily({
      ROW(REALLockObject, "REALLockObject", kNone),
      ROW(REALUnlockObject, "REALUnlockObject", kNone),
      ROW(REALLoadObjectMethod, "REALLoadObjectMethod", kNone),
      ROW(REALLoadSharedMethod, "PluginLoadSharedMethod", kNone),
      ROW(REALInterfaceRoutine, "GetInterfaceRoutine", kNone),
      ROW(REALObjectIsA, "RuntimeObjectIsa", kNone),
      ROW_AS(REALobject (*)(const char*), REALnewInstance, "PluginNewInstance", kNone),
      ROW(REALGetEventInstance, "GetEventInstance", kNone),
      ROW(REALGetDelegateInvoker, "PluginGetDelegateInvoker", kNone),
      ROW(REALCallFunctionWithExceptionHandler, "PluginCallFunctionWithExceptionHandler", kNone),
      ROW(REALRaiseException, "RuntimeRaiseException", kNone),
      ROW(REALGetPluginData, "PluginGetPluginData", kNone),
  });
}

// Two overloads of REALBuildString appear: the two-argument one has its own key, and the
// three-argument one is checked against the key of REALBuildStringWithEncoding.
TEST(CatalogueFamilies, Strings) {
  // The OVERLOAD row sits after the REALBuildStringWithEncoding row and names the same key, which
  // is the shared-slot case the header describes.
  ExpectFamily({
      ROW_AS(REALstring (*)(const char*, int), REALBuildString, "REALBuildString", kNone),
      ROW(REALBuildStringWithEncoding, "REALBuildStringWithEncoding", kNone),
      OVERLOAD(REALstring (*)(const char*, int, unsigned int), REALBuildString, "REALBuildStringWithEncoding",
               kNone),
      ROW(REALLockString, "REALLockString", kNone),
      ROW(REALUnlockString, "REALUnlockString", kNone),
      ROW(REALCString, "StringGetCString", kNone),
      ROW(REALPString, "StringGetPString", kNone),
      ROW(REALGetStringData, "PluginGetStringData", kNone),
      ROW(REALDisposeStringData, "PluginDisposeStringData", kNone),
      ROW(REALCompareStrings, "RuntimeStringCompare", kNone),
      ROW(REALAddStrings, "RuntimeAddString", kNone),
      ROW(REALGetStringEncoding, "REALGetStringEncoding", kNone),
      ROW(REALSetStringEncoding, "REALSetStringEncoding", kNone),
      ROW(REALConvertString, "REALConvertString", kNone),
      ROW(REALstringToOSType, "StringToOSType", kNone),
      ROW(REALStripAmpersands, "REALStripAmpersands", kNone),
      ROW(REALGetSystemTextEncoding, "REALGetSystemTextEncoding", 0x08000100),
  });
}

// REALGetPropValueText is checked with GETTER, whose last argument here is nullptr, while
// REALSetPropValueText is an ordinary ROW.
TEST(CatalogueFamilies, TextValues) {
  ExpectFamily({
      ROW(REALLockText, "REALLockText", kNone),
      ROW(REALUnlockText, "REALUnlockText", kNone),
      ROW(REALBuildText, "PluginBuildText", kNone),
      ROW(REALCompareText, "PluginCompareText", kNone),
      ROW(REALConcatenateText, "PluginConcatenateText", kNone),
      ROW(REALNewVariantText, "PluginNewVariantText", kNone),
      GETTER(REALGetPropValueText, "PluginGetPropValueText", nullptr),
      ROW(REALSetPropValueText, "PluginSetPropValueText", kNone),
      ROW(REALGetTextData, "PluginGetTextData", kNone),
      ROW(REALDisposeTextData, "PluginDisposeTextData", kNone),
  });
}

// Keys follow the host's naming, not the wrapper's: REALNewVariantInteger asks for
// "Int32ToVariant" while REALNewVariantRBInteger asks for "IntegerToVariant", so the two must not
// be swapped.
TEST(CatalogueFamilies, Variants) {
  ExpectFamily({
      ROW(REALNewVariantString, "StringToVariant", kNone),
      ROW(REALNewVariantCString, "CStringToVariant", kNone),
      ROW(REALNewVariantWString, "WStringToVariant", kNone),
      ROW(REALNewVariantPString, "PStringToVariant", kNone),
      ROW(REALNewVariantPtr, "PtrToVariant", kNone),
      ROW(REALNewVariantOSType, "OSTypeToVariant", kNone),
      ROW(REALNewVariantInteger, "Int32ToVariant", kNone),
      ROW(REALNewVariantRBInteger, "IntegerToVariant", kNone),
      ROW(REALNewVariantInt64, "Int64ToVariant", kNone),
      ROW(REALNewVariantUInt32, "UInt32ToVariant", kNone),
      ROW(REALNewVariantUInt64, "UInt64ToVariant", kNone),
      ROW(REALNewVariantDouble, "DoubleToVariant", kNone),
      ROW(REALNewVariantSingle, "SingleToVariant", kNone),
      ROW(REALNewVariantBoolean, "BooleanToVariant", kNone),
      ROW(REALNewVariantColor, "ColorToVariant", kNone),
      ROW(REALNewVariantCurrency, "CurrencyToVariant", kNone),
      ROW(REALNewVariantStructure, "PluginStructureToVariant", kNone),
      ROW(REALGetVariantStructure, "PluginStructureFromVariant", kNone),
  });
}

// The getters go through GETTER, the setters and the by-type overloads through ROW, ROW2 or
// OVERLOAD, and some typed wrappers land on the key of another width.
TEST(CatalogueFamilies, PropertiesByName) {
  // These pointer types pick one overload of REALGetPropValue or REALSetPropValue for each
  // OVERLOAD row below; without them the overloaded name could not be turned into a single
  // function pointer.
  typedef bool (*GetShort)(REALobject, const char*, short*);
  typedef bool (*GetUShort)(REALobject, const char*, unsigned short*);
  typedef bool (*GetDouble)(REALobject, const char*, double*);
  typedef bool (*GetFloat)(REALobject, const char*, float*);
  typedef bool (*GetString)(REALobject, const char*, REALstring*);
  typedef bool (*GetObject)(REALobject, const char*, REALobject*);
  typedef bool (*SetShort)(REALobject, const char*, short);
  typedef bool (*SetUShort)(REALobject, const char*, unsigned short);
  typedef bool (*SetDouble)(REALobject, const char*, double);
  typedef bool (*SetFloat)(REALobject, const char*, float);
  typedef bool (*SetString)(REALobject, const char*, REALstring);
  typedef bool (*SetObject)(REALobject, const char*, REALobject);
  typedef bool (*SetCString)(REALobject, const char*, const char*);
  typedef bool (*SetWString)(REALobject, const char*, const wchar_t*);
  // kInt is the second key of the Color and Integer getters, and kSetInt that of the Color and
  // Integer setters; it is also the primary key of REALGetPropValueInt32.
  const char* const kInt = "REALGetPropValueInt";
  const char* const kSetInt = "REALSetPropValueInt";
  // UInt8 shares the Boolean keys: its getter asks for "REALGetPropValueBool" and its setter for
  // "REALSetPropValueBoolean". The 8-bit getters are listed only when OSK_TARGET_32BIT is set,
  // while the Int8 and UInt8 setters are listed on every target.
  ExpectFamily({
      GETTER(REALGetPropValueString, "REALGetPropValueString", nullptr),
      GETTER(REALGetPropValueCString, "REALGetPropValueCString", nullptr),
      GETTER(REALGetPropValueWString, "REALGetPropValueWString", nullptr),
      GETTER(REALGetPropValuePString, "REALGetPropValuePString", nullptr),
      GETTER(REALGetPropValueDouble, "REALGetPropValueDouble", nullptr),
      GETTER(REALGetPropValueSingle, "REALGetPropValueSingle", nullptr),
      GETTER(REALGetPropValueObject, "REALGetPropValueObject", nullptr),
      GETTER(REALGetPropValuePtr, "REALGetPropValuePtr", nullptr),
      GETTER(REALGetPropValueInt64, "REALGetPropValueInt64", nullptr),
      GETTER(REALGetPropValueUInt64, "REALGetPropValueUInt64", nullptr),
      GETTER(REALGetPropValueUInt32, "REALGetPropValueUInt32", nullptr),
      GETTER(REALGetPropValueInt16, "REALGetPropValueInt16", nullptr),
      GETTER(REALGetPropValueUInt16, "REALGetPropValueUInt16", nullptr),
      GETTER(REALGetPropValueColor, "REALGetPropValueColor", kInt),
      GETTER(REALGetPropValueCurrency, "REALGetPropValueCurrency", nullptr),
      // The binding core's own getter hands a null place on to the host.
      ROW2(REALGetPropValueInteger, "REALGetPropValueInteger", kInt, kNone),
      GETTER(REALGetPropValueInt32, "REALGetPropValueInt", nullptr),
      GETTER(REALGetPropValueBoolean, "REALGetPropValueBool", nullptr),
#if OSK_TARGET_32BIT
      GETTER(REALGetPropValueInt8, "REALGetPropValueInt8", nullptr),
      GETTER(REALGetPropValueUInt8, "REALGetPropValueBool", nullptr),
#endif
      ROW(REALSetPropValueString, "REALSetPropValueString", kNone),
      ROW(REALSetPropValueCString, "REALSetPropValueCString", kNone),
      ROW(REALSetPropValueWString, "REALSetPropValueWString", kNone),
      ROW(REALSetPropValuePString, "REALSetPropValuePString", kNone),
      ROW(REALSetPropValueDouble, "REALSetPropValueDouble", kNone),
      ROW(REALSetPropValueSingle, "REALSetPropValueSingle", kNone),
      ROW(REALSetPropValueObject, "REALSetPropValueObject", kNone),
      ROW(REALSetPropValuePtr, "REALSetPropValuePtr", kNone),
      ROW(REALSetPropValueInt64, "REALSetPropValueInt64", kNone),
      ROW(REALSetPropValueUInt64, "REALSetPropValueUInt64", kNone),
      ROW(REALSetPropValueUInt32, "REALSetPropValueUInt32", kNone),
      ROW(REALSetPropValueInt16, "REALSetPropValueInt16", kNone),
      ROW(REALSetPropValueUInt16, "REALSetPropValueUInt16", kNone),
      ROW(REALSetPropValueInt8, "REALSetPropValueInt8", kNone),
      ROW(REALSetPropValueBoolean, "REALSetPropValueBoolean", kNone),
      ROW2(REALSetPropValueColor, "REALSetPropValueColor", kSetInt, kNone),
      ROW(REALSetPropValueCurrency, "REALSetPropValueCurrency", kNone),
      ROW2(REALSetPropValueInteger, "REALSetPropValueInteger", kSetInt, kNone),
      ROW(REALSetPropValueInt32, "REALSetPropValueInt", kNone),
      ROW(REALSetPropValueUInt8, "REALSetPropValueBoolean", kNone),
      // Overloads by value type, each on the slot of its typed wrapper.
      OVERLOAD(GetShort, REALGetPropValue, "REALGetPropValueInt16", kNone),
      OVERLOAD(GetUShort, REALGetPropValue, "REALGetPropValueUInt16", kNone),
      OVERLOAD(GetDouble, REALGetPropValue, "REALGetPropValueDouble", kNone),
      OVERLOAD(GetFloat, REALGetPropValue, "REALGetPropValueSingle", kNone),
      OVERLOAD(GetString, REALGetPropValue, "REALGetPropValueString", kNone),
      OVERLOAD(GetObject, REALGetPropValue, "REALGetPropValueObject", kNone),
      OVERLOAD(SetShort, REALSetPropValue, "REALSetPropValueInt16", kNone),
      OVERLOAD(SetUShort, REALSetPropValue, "REALSetPropValueUInt16", kNone),
      OVERLOAD(SetDouble, REALSetPropValue, "REALSetPropValueDouble", kNone),
      OVERLOAD(SetFloat, REALSetPropValue, "REALSetPropValueSingle", kNone),
      OVERLOAD(SetString, REALSetPropValue, "REALSetPropValueString", kNone),
      // An object is written through the pointer setter.
      OVERLOAD(SetObject, REALSetPropValue, "REALSetPropValuePtr", kNone),
      OVERLOAD(SetCString, REALSetPropValue, "REALSetPropValueCString", kNone),
      OVERLOAD(SetWString, REALSetPropValue, "REALSetPropValueWString", kNone),
  });
}

// The direct readers of the array family (the typed accessors: CatalogueArrayTest).
TEST(CatalogueFamilies, ArrayReaders) {
  // Every key here has the "Runtime" prefix; REALCreateArray asks for the bounded single-dimension
  // creator.
  ExpectFamily({
      ROW(REALGetArrayUBound, "RuntimeUBound", kNone),
      ROW(REALCreateArray, "RuntimeArrayCreateSingleDimBoundedArray", kNone),
      ROW(REALGetArrayInt, "RuntimeDirectReadIntArray", kNone),
      ROW(REALGetArrayString, "RuntimeDirectReadStringArray", kNone),
      ROW(REALGetArrayObject, "RuntimeDirectReadObjectArray", kNone),
      ROW(REALGetArrayStructure, "RuntimeDirectReadStructureArray", kNone),
  });
}

// The rows are kept in a named vector rather than passed inline, and ExpectFamily runs on them
// before the extra check on the two-argument lock below.
TEST(CatalogueFamilies, PicturesAndGraphics) {
  // ROW_AS selects the three-argument REALLockPictureDescription; the two-argument form has no row
  // of its own and is checked by hand after the table. Several keys here are lower camel case
  // ("newPicture", "lockPictureDescription") and differ from the wrapper names.
  const std::vector<Row> rows = {
      ROW(REALBuildPictureFromPictureDescription, "REALBuildPictureFromPictureDescription", kNone),
      ROW(REALBuildPictureFromBuffer, "REALBuildPictureFromBuffer", kNone),
      ROW_AS(void (*)(REALpicture, REALpictureDescription*, uint32_t), REALLockPictureDescription,
             "REALLockPictureDescription", kNone),
      ROW(REALLockPictureDescriptionWithNativeType, "lockPictureDescription", kNone),
      ROW(REALUnlockPictureDescription, "unlockPictureDescription", kNone),
      ROW(REALPictureClearCache, "REALPictureClearCache", kNone),
      ROW(REALGetPictureMask, "REALGetPictureMask", kNone),
      ROW(REALNewPicture, "newPicture", kNone),
      ROW(REALGetPictureGraphics, "pluginPictureGraphicsGetter", kNone),
      ROW(REALGetControlGraphics, "REALGetControlGraphics", kNone),
      ROW(REALGetGraphicsOrigin, "REALGetGraphicsOrigin", kNone),
      ROW(REALSetGraphicsOrigin, "REALSetGraphicsOrigin", kNone),
      ROW(GraphicsDrawLine, "RuntimeGraphicsDrawLine", kNone),
      ROW(REALGraphicsDrawString, "RuntimeGraphicsDrawString", kNone),
      ROW(REALGraphicsStringWidth, "RuntimeGraphicsStringWidth", kNone),
      ROW(REALGraphicsStringHeight, "RuntimeGraphicsStringHeight", kNone),
      ROW(REALGraphicsTextHeight, "RuntimeGraphicsTextHeight", kNone),
      ROW(REALGraphicsTextAscent, "RuntimeGraphicsTextAscent", kNone),
      ROW(REALGetGraphicsFontStyle, "REALGetGraphicsFontStyle", kNone),
      ROW(REALSetGraphicsStyle, "REALSetGraphicsStyle", kNone),
      ROW(REALGetFontEncoding, "REALGetFontEncoding", kNone),
      ROW(REALGraphicsDC, "REALGraphicsDC", kNone),
      ROW(REALDrawPicturePrimitive, "REALDrawPicturePrimitive", kNone),
      ROW(REALDefaultControlFont, "PluginDefaultControlFont", kNone),
      ROW(REALDefaultControlFontSize, "PluginDefaultControlFontSize", kNone),
      ROW(REALGraphicsGdkDrawable, "REALGraphicsGdkDrawable", kNone),
  };
  // This runs first and uses up the table's host; the hand-made check afterwards starts a host of
  // its own.
  ExpectFamily(rows);

  // The two-argument REALLockPictureDescription reaches the native-type
  // entry through its slot, asking for any native type.
  auto host = StartHost();
  // Patterns 0 and 1 give the two arguments distinct bit patterns, so a swapped or dropped
  // argument shows up in the log comparison.
  REALobject picture = Pattern<REALobject>(0);
  // The description pointer is only a pattern value; it is passed along and compared, never read.
  REALpictureDescription* description = Pattern<REALpictureDescription*>(1);
  // The two-argument call supplies no native type; the wrapper is expected to add one itself.
  REALLockPictureDescription(picture, description);
  typedef Probe<&REALLockPictureDescriptionWithNativeType> NativeType;
  // The logged entry being the native-type fake shows that the two-argument form went through that
  // wrapper's slot, not an entry of its own.
  EXPECT_EQ(gLog.entry, reinterpret_cast<const void*>(&NativeType::Fake));
  // Three arguments are logged, the two given ones unchanged and kPictureNativeTypeAny added last.
  EXPECT_EQ(gLog.args, (std::vector<uint64_t>{Bits(picture), Bits(description), Bits(kPictureNativeTypeAny)}));
  // The fresh host records no question for the key, so the call is served from the slot without a
  // new resolver lookup.
  EXPECT_EQ(host->ResolverAsks("lockPictureDescription"), 0u);
}

// Several controls keys are abbreviated or lower camel case ("ctlPosGetter",
// "controlEnabledSetter", "getControlWindow"), and REALMessageBox asks for "RuntimeMsgBox".
TEST(CatalogueFamilies, ControlsAndWindows) {
  ExpectFamily({
      ROW(REALDefaultControlCaption, "PluginDefaultControlCaption", kNone),
      ROW(REALGetControlBounds, "GetControlBounds", kNone),
      ROW(REALGetControlVisible, "GetControlVisible", kNone),
      ROW(REALSetControlVisible, "SetControlVisible", kNone),
      ROW(REALGetControlEnabled, "REALGetControlEnabled", kNone),
      ROW(REALSetControlEnabled, "controlEnabledSetter", kNone),
      ROW(REALGetControlPosition, "ctlPosGetter", kNone),
      ROW(REALSetControlPosition, "ctlPosSetter", kNone),
      ROW(REALGetControlFocus, "REALGetControlFocus", kNone),
      ROW(REALSetControlFocus, "REALSetControlFocus", kNone),
      ROW(REALGetControlParent, "REALGetControlParent", kNone),
      ROW(REALGetControlName, "REALGetControlName", kNone),
      ROW(REALGetControlWindow, "getControlWindow", kNone),
      ROW(REALGetTabPanelVisible, "GetTabPanelVisible", kNone),
      ROW(REALInvalidateControl, "REALInvalidateControl", kNone),
      ROW(REALInvalidateControlRect, "REALInvalidateControlRect", kNone),
      ROW(REALGetControlHandle, "REALGetControlHandle", kNone),
      ROW(REALGetWindowHandle, "REALGetWindowHandle", kNone),
      ROW(REALSetAccelerator, "REALSetAccelerator", kNone),
      ROW(REALMessageBox, "RuntimeMsgBox", kNone),
      ROW(REALIsDarkMode, "IsDarkMode", kNone),
  });
}

// In this family every key is spelled exactly like its wrapper name.
TEST(CatalogueFamilies, Databases) {
  ExpectFamily({
      ROW(REALdbCursorFromDBCursor, "REALdbCursorFromDBCursor", kNone),
      ROW(REALdbDatabaseFromDBDatabase, "REALdbDatabaseFromDBDatabase", kNone),
      ROW(REALGetCursorFromREALdbCursor, "REALGetCursorFromREALdbCursor", kNone),
      ROW(REALGetDBFromREALdbDatabase, "REALGetDBFromREALdbDatabase", kNone),
      ROW(REALConstructDBDatabase, "REALConstructDBDatabase", kNone),
      ROW(REALGetDBHost, "REALGetDBHost", kNone),
      ROW(REALGetDBDatabaseName, "REALGetDBDatabaseName", kNone),
      ROW(REALGetDBUserName, "REALGetDBUserName", kNone),
      ROW(REALGetDBPassword, "REALGetDBPassword", kNone),
      ROW(REALSetDBIsConnected, "REALSetDBIsConnected", kNone),
      ROW(REALDBConnectionDialogCreate, "REALDBConnectionDialogCreate", kNone),
      ROW(REALDBConnectionDialogAddField, "REALDBConnectionDialogAddField", kNone),
      ROW(REALDBConnectionDialogShow, "REALDBConnectionDialogShow", kNone),
      ROW(REALDBConnectionDialogDelete, "REALDBConnectionDialogDelete", kNone),
  });
}

// The socket keys mix prefixes ("socket", "pluginSocket", "SocketWrite"), so each must be copied
// exactly from the wrapper it belongs to.
TEST(CatalogueFamilies, Sockets) {
  ExpectFamily({
      ROW(REALMarkSocketUsage, "PluginMarkSocketUsage", kNone),
      ROW(REALSocketConnect, "socketDirectConnect", kNone),
      ROW(REALSocketListen, "pluginSocketListen", kNone),
      ROW(REALSocketClose, "socketClose", kNone),
      ROW(REALSocketRead, "pluginSocketRead", kNone),
      ROW(REALSocketReadAll, "pluginSocketReadAll", kNone),
      ROW(REALSocketLookahead, "pluginSocketLookahead", kNone),
      ROW(REALSocketWrite, "SocketWrite", kNone),
      ROW(REALSocketPoll, "socketPoll", kNone),
      ROW(REALSocketGetEvents, "socketGetEvents", kNone),
      ROW(REALSocketLastErrorCode, "socketLastErrorCode", kNone),
      ROW(REALSocketLocalAddressGetter, "socketLocalAddressGetter", kNone),
  });
}

// The keys of the memory-block getters start in lower case, and REALpathFromFolderItem keeps its
// lower-case "path".
TEST(CatalogueFamilies, MemoryBlocksAndFiles) {
  ExpectFamily({
      ROW(REALNewMemoryBlock, "newMemoryBlock", kNone),
      ROW(REALMemoryBlockGetPtr, "memoryBlockGetPtr", kNone),
      ROW(REALMemoryBlockGetSize, "memoryBlockGetSize", kNone),
      ROW(REALPtrToMemoryBlock, "PtrToMemoryBlock", kNone),
      ROW(REALFolderItemFromPath, "FolderItemFromPath", kNone),
      ROW(REALpathFromFolderItem, "REALpathFromFolderItem", kNone),
      ROW(REALGetProjectFolder, "REALGetProjectFolder", kNone),
  });
}

// All four keys equal their wrapper names; REALYieldToRB is checked like the others and returns
// kNone when absent.
TEST(CatalogueFamilies, RuntimeState) {
  ExpectFamily({
      ROW(REALGetRBVersion, "REALGetRBVersion", kNone),
      ROW(REALinRuntime, "REALinRuntime", kNone),
      ROW(REALInDebugMode, "REALInDebugMode", kNone),
      ROW(REALYieldToRB, "REALYieldToRB", kNone),
  });
}

// ---------------------------------------------------------------------------
// Wrappers that make no host call

TEST(CatalogueNoHostCall, ControlDataIsTheHandlePlusTheOffsetInTheReservedSlot) {
  // A host is started even though no call should reach it, so that gLog is live and a stray call
  // would be counted.
  auto host = StartHost();
  // This is the call count before the wrappers run; the last check compares against it to prove
  // neither wrapper called the host.
  const int calls = gLog.calls;
  // The zeroed definition runs four slots past the reserved one, so writing and reading that slot
  // stays inside the array.
  REALslot definition[kControlDataOffsetSlot + 4] = {};
  // With an offset of 48 stored in the reserved slot, REALGetControlData must return the instance
  // address plus 48.
  definition[kControlDataOffsetSlot] = 48;
  // The reserved slot is pinned at 104 bytes into the definition only on 64-bit targets; a 32-bit
  // layout is not checked here.
  if (!kThirtyTwoBit) {
    EXPECT_EQ(kControlDataOffsetSlot * sizeof(REALslot), 104u);
  }
  // 64 bytes leave room for both offsets used below, 48 and 16, so the returned addresses stay
  // inside the buffer.
  char instance[64] = {};
  auto* handle = reinterpret_cast<REALcontrolInstance>(instance);
  // The result is pointer arithmetic only: handle plus the offset read from the definition's
  // reserved slot.
  EXPECT_EQ(REALGetControlData(handle, reinterpret_cast<REALcontrol*>(definition)), instance + 48);
  // Only dataOffset is set in the value-initialised class definition, because REALGetClassData is
  // expected to read nothing else.
  REALclassDefinition classDefinition{};
  classDefinition.dataOffset = 16;
  // The result is the object address plus dataOffset, here instance + 16.
  EXPECT_EQ(REALGetClassData(reinterpret_cast<REALobject>(instance), &classDefinition), instance + 16);
  // An unchanged count confirms that both wrappers compute their result locally.
  EXPECT_EQ(gLog.calls, calls);
}

}  // namespace
}  // namespace catalogue
}  // namespace osktest
