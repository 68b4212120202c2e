// Catalogue table: registration. Each registration hands the host one
// definition record, which must stay valid for the life of the process.
// (REALRegisterClass, REALRegisterInterface: PluginMain.h.)
OSK_REGISTRATION(RegisterModule, REALmoduleDefinition)
OSK_REGISTRATION(RegisterMethod, REALmethodDefinition)
OSK_REGISTRATION(RegisterClassExtension, REALclassDefinition)
OSK_REGISTRATION(RegisterStructure, REALstructureDefinition)
OSK_REGISTRATION(RegisterEnum, REALenumDefinition)
OSK_REGISTRATION(RegisterControl, REALcontrol)
OSK_REGISTRATION(RegisterDBEngine, REALdbEngineDefinition)
OSK_REGISTRATION(RegisterDBTable, REALdbTableDefinition)
OSK_REGISTRATION(RegisterDBCursor, REALdbCursorDefinition)
OSK_FN_KEY(void, RegisterDataSourceInterface, "RegisterDataSourceInterface", (void)0, (REALdataSourceInterface* definition), (definition))
OSK_FN_KEY(void, RegisterDataSource, "RegisterDataSource", (void)0, (REALdataSource* definition), (definition))
OSK_FN_KEY(void, RegisterDatabaseConnection, "RegisterDatabaseConnection", (void)0, (REALdatabaseConnectionDefinition* definition), (definition))
OSK_FN_KEY(void, DesignAddDataSource, "DesignAddDataSource", (void)0, (const char* name, REALpicture icon, REALdataSource* definition), (name, icon, definition))
// Returns the task's id, -1 when the host cannot run background tasks.
OSK_FN_KEY(RBInteger, RegisterBackgroundTask, "PluginRegisterBackgroundTask", -1, (REALbackgroundTaskProc task, uint32_t period, void* data), (task, period, data))
OSK_FN_KEY(void, UnregisterBackgroundTask, "PluginUnregisterBackgroundTask", (void)0, (RBInteger taskId), (taskId))
