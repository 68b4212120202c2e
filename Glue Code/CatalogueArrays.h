// Catalogue table: arrays. A typed accessor asks its entry for the access
// procedure of the array ("Plugin" + type + "ArrayGetProc", "SetProc" or
// "InsertProc"; on 32-bit targets "RuntimeArrayDirectGet...Proc" when that
// is absent) and then reads, sets or inserts the element through it.
// Elements read carry one reference for the caller where they are strings,
// texts or objects. (Overloads by element type: HostCatalogue.h.)
OSK_ARRAY_ACCESS(Color, RBColor)
OSK_ARRAY_ACCESS(Integer, RBInteger)
OSK_ARRAY_ACCESS(Boolean, bool)
OSK_ARRAY_ACCESS(Currency, RBCurrency)
OSK_ARRAY_ACCESS(Int64, int64_t)
OSK_ARRAY_ACCESS(Int32, int32_t)
OSK_ARRAY_ACCESS(Int16, int16_t)
OSK_ARRAY_ACCESS(Int8, int8_t)
OSK_ARRAY_ACCESS(UInt64, uint64_t)
OSK_ARRAY_ACCESS(UInt32, uint32_t)
OSK_ARRAY_ACCESS(UInt16, uint16_t)
OSK_ARRAY_ACCESS(UInt8, uint8_t)
OSK_ARRAY_ACCESS(Single, float)
OSK_ARRAY_ACCESS(Double, double)
OSK_ARRAY_ACCESS(String, REALstring)
OSK_ARRAY_ACCESS(Text, RuntimeText)
OSK_ARRAY_ACCESS(Object, REALobject)
OSK_FN_KEY(RBInteger, GetArrayUBound, "RuntimeUBound", 0, (REALarray array), (array))
// A new one-dimensional array of `elementType` (host type code) with indexes 0 to `upperBound`.
OSK_FN_KEY(REALarray, CreateArray, "RuntimeArrayCreateSingleDimBoundedArray", nullptr, (RBInteger elementType, RBInteger upperBound), (elementType, upperBound))
OSK_FN_KEY(RBInteger, GetArrayInt, "RuntimeDirectReadIntArray", 0, (REALarray array, RBInteger index), (array, index))
OSK_FN_KEY(REALstring, GetArrayString, "RuntimeDirectReadStringArray", nullptr, (REALarray array, RBInteger index), (array, index))
OSK_FN_KEY(REALobject, GetArrayObject, "RuntimeDirectReadObjectArray", nullptr, (REALarray array, RBInteger index), (array, index))
// Copies the structure at `index` into `out`.
OSK_FN_KEY(void, GetArrayStructure, "RuntimeDirectReadStructureArray", (void)0, (REALarray array, RBInteger index, void* out), (array, index, out))
