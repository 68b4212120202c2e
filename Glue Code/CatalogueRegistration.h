// Catalogue table: registration. Each registration hands the host one
// definition record, which must stay valid for the life of the process.
// (REALRegisterClass, REALRegisterInterface: PluginMain.h.)
OSK_FN(void, REALRegisterModule, pRegisterModule, "PluginRegisterModule", (void)0, (REALmoduleDefinition* definition), (definition))
OSK_FN(void, REALRegisterMethod, pRegisterMethod, "PluginRegisterMethod", (void)0, (REALmethodDefinition* definition), (definition))
OSK_FN(void, REALRegisterClassExtension, pRegisterClassExtension, "PluginRegisterClassExtension", (void)0, (REALclassDefinition* definition), (definition))
OSK_FN(void, REALRegisterStructure, pRegisterStructure, "PluginRegisterStructure", (void)0, (REALstructureDefinition* definition), (definition))
OSK_FN(void, REALRegisterEnum, pRegisterEnum, "PluginRegisterEnum", (void)0, (REALenumDefinition* definition), (definition))
OSK_FN(void, REALRegisterControl, pRegisterControl, "PluginRegisterControl", (void)0, (REALcontrol* definition), (definition))
OSK_FN(void, REALRegisterDBEngine, pRegisterDBEngine, "PluginRegisterDBEngine", (void)0, (REALdbEngineDefinition* definition), (definition))
OSK_FN(void, REALRegisterDBTable, pRegisterDBTable, "PluginRegisterDBTable", (void)0, (REALdbTableDefinition* definition), (definition))
OSK_FN(void, REALRegisterDBCursor, pRegisterDBCursor, "PluginRegisterDBCursor", (void)0, (REALdbCursorDefinition* definition), (definition))
OSK_FN(void, REALRegisterDataSourceInterface, pRegisterDataSourceInterface, "RegisterDataSourceInterface", (void)0, (REALdataSourceInterface* definition), (definition))
OSK_FN(void, REALRegisterDataSource, pRegisterDataSource, "RegisterDataSource", (void)0, (REALdataSource* definition), (definition))
OSK_FN(void, REALRegisterDatabaseConnection, pRegisterDatabaseConnection, "RegisterDatabaseConnection", (void)0, (REALdatabaseConnectionDefinition* definition), (definition))
OSK_FN(void, REALDesignAddDataSource, pDesignAddDataSource, "DesignAddDataSource", (void)0, (const char* name, REALpicture icon, REALdataSource* definition), (name, icon, definition))
// Returns the task's id, -1 when the host cannot run background tasks.
OSK_FN(RBInteger, REALRegisterBackgroundTask, pRegisterBackgroundTask, "PluginRegisterBackgroundTask", -1, (REALbackgroundTaskProc task, uint32_t period, void* data), (task, period, data))
OSK_FN(void, REALUnregisterBackgroundTask, pUnregisterBackgroundTask, "PluginUnregisterBackgroundTask", (void)0, (RBInteger taskId), (taskId))
