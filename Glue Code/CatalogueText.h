// Catalogue table: text values (opaque RuntimeText handles, reference
// counted like strings; returned ones carry one reference for the caller).
OSK_FN(void, LockText, (void)0, (RuntimeText text), (text))
OSK_FN(void, UnlockText, (void)0, (RuntimeText text), (text))
OSK_FN_KEY(RuntimeText, BuildText, "PluginBuildText", nullptr, (const void* bytes, RBInteger length, uint32_t encoding), (bytes, length, encoding))
OSK_FN_KEY(RBInteger, CompareText, "PluginCompareText", 0, (RuntimeText a, RuntimeText b, uint32_t options), (a, b, options))
OSK_FN_KEY(RuntimeText, ConcatenateText, "PluginConcatenateText", nullptr, (RuntimeText a, RuntimeText b), (a, b))
OSK_FN_KEY(REALobject, NewVariantText, "PluginNewVariantText", nullptr, (RuntimeText text), (text))
OSK_FN_GETTER_KEY(GetPropValueText, "PluginGetPropValueText", nullptr, (REALobject object, const char* name, RuntimeText* out), (object, name, out), out)
OSK_FN_BOOL_KEY(SetPropValueText, "PluginSetPropValueText", nullptr, (REALobject object, const char* name, RuntimeText value), (object, name, value))
OSK_FN_BOOL_KEY(GetTextData, "PluginGetTextData", nullptr, (RuntimeText text, uint32_t encoding, REALstringData* data), (text, encoding, data))
OSK_FN_KEY(void, DisposeTextData, "PluginDisposeTextData", (void)0, (REALstringData* data), (data))
