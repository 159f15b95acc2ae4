// The loader exports, the function table, registration and process attach.
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "diag/driver_identity.h"
#include "diag/trace.h"
#include "driver/driver_call_state.h"
#include "driver/driver_globals.h"
#include "driver/driver_startup.h"
#include "driver/exports.h"
#include "driver/fault_reporting.h"
#include "driver/host_services.h"
#include "esql/statement_table.h"
#include "platform/fault_signals.h"
#include "platform/process_info.h"
#include "platform/registry.h"

extern "C" {
// One empty routine behind three entries; the names are aliases of it.
void qlxEmptyEntry(std::int32_t) {}
void DBDK_FileUnlock(std::int32_t) __attribute__((alias("qlxEmptyEntry")));
void DBDK_FileSort(std::int32_t) __attribute__((alias("qlxEmptyEntry")));
void DBDK_StructureCopy(std::int32_t) __attribute__((alias("qlxEmptyEntry")));
}

namespace qlx {

DriverFuncTable& driverFuncTable() {
  // Constant-initialised, so the host can take it before any constructor runs.
  static constinit DriverFuncTable table = {
      nullptr, 0, "QLX_MD", "SFX",
      {DBDK_Deinitialize,       DBDK_FileLock,          DBDK_FileUnlock,      DBDK_FileReread,
       DBDK_FileOpen,           DBDK_FileClear,         DBDK_FileClose,       DBDK_FileDeleteAllRecords,
       DBDK_FileDelete,         DBDK_FileSort,          DBDK_RecordDelete,    DBDK_RecordSave,
       DBDK_RecordFind,         DBDK_FieldGetString,    DBDK_FieldPutString,  DBDK_FieldGetBCD,
       DBDK_FieldPutBCD,        DBDK_FieldFill,         DBDK_FieldMap,        DBDK_FieldCreate,
       DBDK_FieldDelete,        DBDK_IndexCreate,       DBDK_IndexDelete,     DBDK_TransactionStart,
       DBDK_TransactionCommit,  DBDK_TransactionAbort,  DBDK_StructureStart,  DBDK_StructureEnd,
       DBDK_StructureAbort,     DBDK_StructureCopy,     DBDK_AttributeGetNumeric, DBDK_AttributeGetString,
       DBDK_AttributeSetNumeric, DBDK_AttributeSetString, DBDK_Login,         DBDK_Logout,
       DBDK_Driver,             DBDK_GetServerName,     findByRowId,          getRowId,
       fieldLength}};
  return table;
}

namespace {

constexpr std::int32_t kModuleTypeDriver = 2;
constexpr std::int32_t kSOk = 0;
constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);

std::string eventSourceKey() {
  return std::string("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") + kEventSourceName;
}

int findOldRuntime(dl_phdr_info* info, size_t, void* found) {
  std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.find("dfrun7.dll") != std::string::npos) *static_cast<bool*>(found) = true;
  return 0;
}

__attribute__((constructor)) void processAttach() {
  ProcessFindings& findings = processFindings();
  if (findings.attachCount++ == 0) findings.hostProgramPath = platform::hostProgramPath();
  bool found = false;
  dl_iterate_phdr(findOldRuntime, &found);
  findings.dataflex7Host = found;
}

// Runs after the library's static objects are destroyed; everything it
// touches is made on first use and freed here, last.
__attribute__((destructor)) void processDetach() {
  deinitializeDriver();
  // Whatever de-initialisation left undone: no fault may reach this code once it is unmapped.
  removeDriverFaultHandler();
  platform::releaseFaultState();
  esql::releaseStatementTable();
  releaseDriverCallState();
  releaseProcessState();
  diag::releaseTraceState();
}

}  // namespace
}  // namespace qlx

using namespace qlx;

extern "C" {

std::int32_t dfDLLGetModuleType() { return kModuleTypeDriver; }

std::int32_t dfDLLSetLoaderGlobals(LoaderGlobals* globals) {
  if (globals == nullptr) return -1;
  host::setLoaderGlobals(globals);
  return 0;
}

void dfDLLGetFuncTable(DriverFuncTable** table, char* prefix) {
  if (table != nullptr) *table = &driverFuncTable();
  if (prefix != nullptr) std::memcpy(prefix, "DBDK_", sizeof "DBDK_");
}

std::int32_t DllInstall(std::int32_t install, const char16_t*) {
  using platform::RegistryHive;
  using platform::RegistryKey;
  using platform::RegistryValue;
  if (install == 0) return RegistryKey::remove(RegistryHive::LocalMachine, eventSourceKey()) ? kSOk : kEFail;

  auto key = RegistryKey::open(RegistryHive::LocalMachine, eventSourceKey(), true);
  if (!key) return kEFail;
  // Values that cannot be written leave a key without its message file;
  // the system would then show raw event numbers, which is still usable.
  key->setValue("EventMessageFile", RegistryValue::text(platform::driverModulePath()));
  key->setValue("TypesSupported", RegistryValue::number32(7));
  return kSOk;
}

}  // extern "C"
