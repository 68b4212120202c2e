// Catalogue table: strings. Strings that a wrapper returns carry one
// reference for the caller; bytes stay valid while their string lives.
// (REALBuildStringWithEncoding, REALLockString, REALUnlockString,
// REALStringLength, REALGetStringContents: PluginMain.h; the overload
// REALBuildString(bytes, length, encoding): HostCatalogue.h.)
OSK_FN(REALstring, BuildString, nullptr, (const char* bytes, int length), (bytes, length))
OSK_FN_KEY(const char*, CString, "StringGetCString", nullptr, (REALstring string), (string))
OSK_FN_KEY(const unsigned char*, PString, "StringGetPString", nullptr, (REALstring string), (string))
OSK_FN_BOOL_KEY(GetStringData, "PluginGetStringData", nullptr, (REALstring string, uint32_t encoding, REALstringData* data), (string, encoding, data))
OSK_FN_KEY(void, DisposeStringData, "PluginDisposeStringData", (void)0, (REALstringData* data), (data))
OSK_FN_KEY(RBInteger, CompareStrings, "RuntimeStringCompare", 0, (REALstring a, REALstring b), (a, b))
OSK_FN_KEY(REALstring, AddStrings, "RuntimeAddString", nullptr, (REALstring a, REALstring b), (a, b))
OSK_FN(uint32_t, GetStringEncoding, 0, (REALstring string), (string))
OSK_FN(REALstring, SetStringEncoding, nullptr, (REALstring string, uint32_t encoding), (string, encoding))
OSK_FN(REALstring, ConvertString, nullptr, (REALstring string, uint32_t encoding), (string, encoding))
OSK_FN_KEY(uint32_t, stringToOSType, "StringToOSType", 0, (REALstring string), (string))
OSK_FN(REALstring, StripAmpersands, nullptr, (REALstring string), (string))
// UTF-8 (0x08000100) when the host cannot tell.
OSK_FN(uint32_t, GetSystemTextEncoding, 0x08000100u, (), ())
