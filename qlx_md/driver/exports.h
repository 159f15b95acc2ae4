// The functions the driver library exports by name, with C linkage.
// The host binds the driver through the three loader exports and then calls
// only through the function table; the DBDK_ names are exported as well.
#pragma once

#include <cstdint>

#include "driver/host_interface.h"

// This GCC/Clang attribute puts each marked function into the library's dynamic symbol table, so
// the host can resolve it by name.
#define QLX_EXPORT __attribute__((visibility("default")))

extern "C" {

QLX_EXPORT std::int32_t dfDLLGetModuleType();
// The host hands over its loader globals through this pointer.
QLX_EXPORT std::int32_t dfDLLSetLoaderGlobals(LoaderGlobals* globals);
// The driver's function table is returned through the pointer-to-pointer, together with a prefix
// written into the caller's buffer.
QLX_EXPORT void dfDLLGetFuncTable(DriverFuncTable** table, char* prefix);
QLX_EXPORT std::int32_t DllInstall(std::int32_t install, const char16_t* commandLine);

// This never throws: a failure during shutdown is swallowed.
QLX_EXPORT void DBDK_Deinitialize();
QLX_EXPORT void DBDK_FileLock(std::int32_t file);
// DBDK_FileUnlock, DBDK_FileSort and DBDK_StructureCopy are one routine that
// returns at once and touches nothing.
QLX_EXPORT void DBDK_FileUnlock(std::int32_t file);
QLX_EXPORT void DBDK_FileReread(std::int32_t file);
// `*file` is read as the handle to open the table under. If either pointer is null,
// kErrMissingArgument is reported after the script line.
QLX_EXPORT void DBDK_FileOpen(const char* name, std::int32_t mode, std::int32_t* file);
QLX_EXPORT void DBDK_FileClear(std::int32_t file);
// A nonzero quiet suppresses only the close trace line.
QLX_EXPORT void DBDK_FileClose(std::int32_t file, std::int32_t quiet);
QLX_EXPORT void DBDK_FileDeleteAllRecords(std::int32_t file);
QLX_EXPORT void DBDK_FileDelete(std::int32_t file);
QLX_EXPORT void DBDK_FileSort(std::int32_t file);
QLX_EXPORT void DBDK_RecordDelete(std::int32_t file);
QLX_EXPORT void DBDK_RecordSave(std::int32_t file);
// Unlike the other entries, the file and index arguments here are unsigned.
QLX_EXPORT void DBDK_RecordFind(std::uint32_t file, std::uint32_t index, std::int32_t mode);
// offset and length select part of the field's host text; they are applied after the conversion
// from the buffer's SQL form.
QLX_EXPORT void DBDK_FieldGetString(std::int32_t file, std::int32_t field, DfString* out, std::int32_t offset,
                                    std::int32_t length);
// The text is stored through the field's checks. An over-long ASCII or numeric value is refused
// with error 11, and a bad date is refused with 16, 4523 or 4525.
QLX_EXPORT void DBDK_FieldPutString(std::int32_t file, std::int32_t field, const char* text, std::int32_t offset,
                                    std::int32_t length);
QLX_EXPORT void DBDK_FieldGetBCD(std::int32_t file, std::int32_t field, DfBcd* out);
QLX_EXPORT void DBDK_FieldPutBCD(std::int32_t file, std::int32_t field, const DfBcd* value);
QLX_EXPORT void DBDK_FieldFill(std::int32_t file, std::int32_t field, std::int32_t lowest);
QLX_EXPORT std::int32_t DBDK_FieldMap(std::int32_t file, const char* name, std::int32_t alias);
QLX_EXPORT std::int32_t DBDK_FieldCreate(std::int32_t file, std::int32_t position);
QLX_EXPORT void DBDK_FieldDelete(std::int32_t file, std::int32_t field);
QLX_EXPORT std::int32_t DBDK_IndexCreate(std::int32_t file, std::int32_t index);
QLX_EXPORT void DBDK_IndexDelete(std::int32_t file, std::int32_t index);
QLX_EXPORT void DBDK_TransactionStart();
QLX_EXPORT void DBDK_TransactionCommit();
QLX_EXPORT void DBDK_TransactionAbort();
QLX_EXPORT void DBDK_StructureStart(std::int32_t file);
// The progress callback is passed through for the restructure; tableName names the table being
// ended.
QLX_EXPORT void DBDK_StructureEnd(std::int32_t file, std::int32_t options, const char* tableName,
                                  DfProgressCallback progress);
QLX_EXPORT void DBDK_StructureAbort(std::int32_t file);
QLX_EXPORT void DBDK_StructureCopy(std::int32_t file);
// Attribute values are 64-bit. The restructure flag tells whether the call happens inside a
// structure change.
QLX_EXPORT std::int64_t DBDK_AttributeGetNumeric(std::int32_t file, std::int32_t item, std::int32_t segment,
                                                 std::int32_t attribute, std::int32_t restructure);
// The answer is written into the caller's buffer, which holds at most capacity bytes.
QLX_EXPORT void DBDK_AttributeGetString(std::int32_t file, std::int32_t item, std::int32_t segment,
                                        std::int32_t attribute, char* buffer, std::int32_t capacity,
                                        std::int32_t restructure);
QLX_EXPORT void DBDK_AttributeSetNumeric(std::int32_t file, std::int32_t item, std::int32_t segment,
                                         std::int32_t attribute, std::int64_t value, std::int32_t restructure);
QLX_EXPORT void DBDK_AttributeSetString(std::int32_t file, std::int32_t item, std::int32_t segment,
                                        std::int32_t attribute, const char* text, std::int32_t restructure);
QLX_EXPORT std::int32_t DBDK_Login(const char* server, const char* user, const char* password);
QLX_EXPORT void DBDK_Logout(const char* server);
// This is the general driver call: function selects the operation, and the text, number and
// callback arguments serve it.
QLX_EXPORT std::int64_t DBDK_Driver(std::int32_t file, const char* driverName, char* text1, char* text2,
                                    std::int64_t number, DfDriverCallback callback, std::int32_t function);
// position selects which server name is copied into the buffer of capacity bytes.
QLX_EXPORT std::int32_t DBDK_GetServerName(std::int32_t position, char* buffer, std::int32_t capacity);

// The saved connections and the active connection values, for other programs.
QLX_EXPORT std::int32_t connectionInfo_numSavedConnections();
// index selects one of the connections counted by connectionInfo_numSavedConnections.
QLX_EXPORT std::int32_t connectionInfo_getConnectionName(std::int32_t index, char* out);
QLX_EXPORT std::int32_t connectionInfo_activateEntry(std::uint32_t index);
// The values of the connection named by access are written through the out pointers.
QLX_EXPORT std::int32_t connectionInfo_getInfo(const char* access, char* server, std::int32_t* port, char* socket,
                                               char* database, std::int32_t* saveMode, std::int32_t* trusted,
                                               char* user, char* password, char* further1, char* further2);
// This is the counterpart of connectionInfo_getInfo, taking the same values by value.
QLX_EXPORT std::int32_t connectionInfo_setInfo(const char* access, const char* server, std::int32_t port,
                                               const char* socket, const char* database, std::int32_t saveMode,
                                               std::int32_t trusted, const char* user, const char* password,
                                               const char* further1, const char* further2);
// The argument is not used.
QLX_EXPORT std::int32_t connectionInfo_saveConnectionList(void* unused);

}  // extern "C"

namespace qlx {

// Entries the host reaches through the function table only.
void findByRowId(std::int32_t file, const DfString* rowId);
// The current record's row identity is written into `out`.
void getRowId(std::int32_t file, DfString* out);
// Returns the length of the given field of the table.
std::int32_t fieldLength(std::int32_t file, std::int32_t field);

}  // namespace qlx
