// Catalogue table: objects, classes and methods. Objects that a wrapper
// returns carry one reference for the caller. (REALLockObject,
// REALUnlockObject, REALLoadObjectMethod, REALLoadGlobalMethod,
// REALLoadFrameworkMethod: PluginMain.h; REALGetClassData and
// REALGetControlData make no host call; REALnewInstanceOfClass takes several
// steps: HostCatalogue.h.)
OSK_FN(void*, REALLoadSharedMethod, pLoadSharedMethod, "PluginLoadSharedMethod", nullptr, (REALclassRef classRef, const char* declaration), (classRef, declaration))
OSK_FN(void*, REALInterfaceRoutine, pInterfaceRoutine, "GetInterfaceRoutine", nullptr, (REALobject object, const char* interfaceName, const char* methodName), (object, interfaceName, methodName))
OSK_FN_BOOL(REALObjectIsA, pObjectIsA, "RuntimeObjectIsa", nullptr, (REALobject object, REALclassRef classRef), (object, classRef))
OSK_FN(REALclassRef, REALGetClassRef, pGetClassRef, "pluginObjectType", nullptr, (const char* className), (className))
OSK_FN(REALobject, REALnewInstanceWithClass, pnewInstanceWithClass, "CreateInstance", nullptr, (REALclassRef classRef), (classRef))
OSK_FN(REALobject, REALnewInstance, pnewInstance, "PluginNewInstance", nullptr, (const char* className), (className))
OSK_FN(REALobject, REALGetEventInstance, pGetEventInstance, "GetEventInstance", nullptr, (REALcontrolInstance control, REALevent* event), (control, event))
OSK_FN(void*, REALGetDelegateInvoker, pGetDelegateInvoker, "PluginGetDelegateInvoker", nullptr, (REALobject delegate), (delegate))
// Runs `function(data)`; returns the exception it raised (one reference), or null.
OSK_FN(REALobject, REALCallFunctionWithExceptionHandler, pCallFunctionWithExceptionHandler, "PluginCallFunctionWithExceptionHandler", nullptr, (REALguardedProc function, void* data), (function, data))
OSK_FN(void, REALRaiseException, pRaiseException, "RuntimeRaiseException", (void)0, (REALobject exception), (exception))
OSK_FN(void*, REALGetPluginData, pGetPluginData, "PluginGetPluginData", nullptr, (REALobject instance, const char* key), (instance, key))
