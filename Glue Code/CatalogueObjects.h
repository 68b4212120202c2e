// Catalogue table: objects, classes and methods. Objects that a wrapper
// returns carry one reference for the caller. (REALLockObject,
// REALUnlockObject, REALLoadObjectMethod, REALLoadGlobalMethod,
// REALLoadFrameworkMethod: PluginMain.h; REALGetClassData and
// REALGetControlData make no host call; REALnewInstanceOfClass takes several
// steps: HostCatalogue.h.)
OSK_FN_KEY(void*, LoadSharedMethod, "PluginLoadSharedMethod", nullptr, (REALclassRef classRef, const char* declaration), (classRef, declaration))
OSK_FN_KEY(void*, InterfaceRoutine, "GetInterfaceRoutine", nullptr, (REALobject object, const char* interfaceName, const char* methodName), (object, interfaceName, methodName))
OSK_FN_BOOL_KEY(ObjectIsA, "RuntimeObjectIsa", nullptr, (REALobject object, REALclassRef classRef), (object, classRef))
OSK_FN_KEY(REALclassRef, GetClassRef, "pluginObjectType", nullptr, (const char* className), (className))
OSK_FN_KEY(REALobject, newInstanceWithClass, "CreateInstance", nullptr, (REALclassRef classRef), (classRef))
OSK_FN_KEY(REALobject, newInstance, "PluginNewInstance", nullptr, (const char* className), (className))
OSK_FN_KEY(REALobject, GetEventInstance, "GetEventInstance", nullptr, (REALcontrolInstance control, REALevent* event), (control, event))
OSK_FN_KEY(void*, GetDelegateInvoker, "PluginGetDelegateInvoker", nullptr, (REALobject delegate), (delegate))
// Runs `function(data)`; returns the exception it raised (one reference), or null.
OSK_FN_KEY(REALobject, CallFunctionWithExceptionHandler, "PluginCallFunctionWithExceptionHandler", nullptr, (REALguardedProc function, void* data), (function, data))
OSK_FN_KEY(void, RaiseException, "RuntimeRaiseException", (void)0, (REALobject exception), (exception))
OSK_FN_KEY(void*, GetPluginData, "PluginGetPluginData", nullptr, (REALobject instance, const char* key), (instance, key))
