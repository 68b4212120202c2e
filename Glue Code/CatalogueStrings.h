// Catalogue table: strings. Strings that a wrapper returns carry one
// reference for the caller; bytes stay valid while their string lives.
// (REALBuildStringWithEncoding, REALLockString, REALUnlockString,
// REALStringLength, REALGetStringContents: PluginMain.h; the overload
// REALBuildString(bytes, length, encoding): HostCatalogue.h.)
OSK_FN(REALstring, REALBuildString, pBuildString, "REALBuildString", nullptr, (const char* bytes, int length), (bytes, length))
OSK_FN(const char*, REALCString, pCString, "StringGetCString", nullptr, (REALstring string), (string))
OSK_FN(const unsigned char*, REALPString, pPString, "StringGetPString", nullptr, (REALstring string), (string))
OSK_FN_BOOL(REALGetStringData, pGetStringData, "PluginGetStringData", nullptr, (REALstring string, uint32_t encoding, REALstringData* data), (string, encoding, data))
OSK_FN(void, REALDisposeStringData, pDisposeStringData, "PluginDisposeStringData", (void)0, (REALstringData* data), (data))
OSK_FN(RBInteger, REALCompareStrings, pCompareStrings, "RuntimeStringCompare", 0, (REALstring a, REALstring b), (a, b))
OSK_FN(REALstring, REALAddStrings, pAddStrings, "RuntimeAddString", nullptr, (REALstring a, REALstring b), (a, b))
OSK_FN(uint32_t, REALGetStringEncoding, pGetStringEncoding, "REALGetStringEncoding", 0, (REALstring string), (string))
OSK_FN(REALstring, REALSetStringEncoding, pSetStringEncoding, "REALSetStringEncoding", nullptr, (REALstring string, uint32_t encoding), (string, encoding))
OSK_FN(REALstring, REALConvertString, pConvertString, "REALConvertString", nullptr, (REALstring string, uint32_t encoding), (string, encoding))
OSK_FN(uint32_t, REALstringToOSType, pstringToOSType, "StringToOSType", 0, (REALstring string), (string))
OSK_FN(REALstring, REALStripAmpersands, pStripAmpersands, "REALStripAmpersands", nullptr, (REALstring string), (string))
// UTF-8 (0x08000100) when the host cannot tell.
OSK_FN(uint32_t, REALGetSystemTextEncoding, pGetSystemTextEncoding, "REALGetSystemTextEncoding", 0x08000100u, (), ())
