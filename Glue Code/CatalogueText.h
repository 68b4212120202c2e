// Catalogue table: text values (opaque RuntimeText handles, reference
// counted like strings; returned ones carry one reference for the caller).
OSK_FN(void, REALLockText, pLockText, "REALLockText", (void)0, (RuntimeText text), (text))
OSK_FN(void, REALUnlockText, pUnlockText, "REALUnlockText", (void)0, (RuntimeText text), (text))
OSK_FN(RuntimeText, REALBuildText, pBuildText, "PluginBuildText", nullptr, (const void* bytes, RBInteger length, uint32_t encoding), (bytes, length, encoding))
OSK_FN(RBInteger, REALCompareText, pCompareText, "PluginCompareText", 0, (RuntimeText a, RuntimeText b, uint32_t options), (a, b, options))
OSK_FN(RuntimeText, REALConcatenateText, pConcatenateText, "PluginConcatenateText", nullptr, (RuntimeText a, RuntimeText b), (a, b))
OSK_FN(REALobject, REALNewVariantText, pNewVariantText, "PluginNewVariantText", nullptr, (RuntimeText text), (text))
OSK_FN_GETTER(REALGetPropValueText, pGetPropValueText, "PluginGetPropValueText", nullptr, (REALobject object, const char* name, RuntimeText* out), (object, name, out), out)
OSK_FN_BOOL(REALSetPropValueText, pSetPropValueText, "PluginSetPropValueText", nullptr, (REALobject object, const char* name, RuntimeText value), (object, name, value))
OSK_FN_BOOL(REALGetTextData, pGetTextData, "PluginGetTextData", nullptr, (RuntimeText text, uint32_t encoding, REALstringData* data), (text, encoding, data))
OSK_FN(void, REALDisposeTextData, pDisposeTextData, "PluginDisposeTextData", (void)0, (REALstringData* data), (data))
