#include "driver/driver_startup.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "config/driver_registry_key.h"
#include "config/global_settings.h"
#include "config/registry_watcher.h"
#include "config/trace_settings_source.h"
#include "diag/driver_identity.h"
#include "diag/perf_counters.h"
#include "diag/perf_report.h"
#include "diag/trace.h"
#include "driver/driver_call_state.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/fault_reporting.h"
#include "driver/host_services.h"
#include "driver/login.h"
#include "driver/report_error.h"
#include "esql/statement_table.h"
#include "platform/event_log.h"
#include "platform/process_info.h"
#include "platform/user_prompt.h"
#include "sqlengine/dependency_library.h"
#include "tabledef/definition_cache.h"

namespace qlx {
namespace {

// Made on first use, never a static object: de-initialisation may run from
// the library's destructor, after static objects are gone. Empty after it.
config::RegistryWatcher* g_watcher = nullptr;

void stopWatcher() {
  if (g_watcher == nullptr) return;
  g_watcher->stop();
  delete g_watcher;
  g_watcher = nullptr;
}

bool serviceModeFromEnvironment() {
  const char* value = std::getenv("QTL_DRVR_SVC_MODE");
  return value != nullptr && (value[0] == '1' || value[0] == 'Y' || value[0] == 'y');
}

void openTraceFromSettings() {
  diag::TraceSettings settings = config::startupTraceSettings();
  if (settings.fileName.empty()) return;
  // A failed earlier start-up left this log open; reopening would truncate
  // the record of why it failed.
  if (diag::traceIsOn() && diag::traceFileName() == settings.fileName) return;
  diag::openTrace(settings);
}

// The configuration file names its own trace: it replaces the one opened
// from the environment or the registry, with the file's level as written.
void reopenTraceFromFile(const config::SettingsRecord& file) {
  diag::stopTrace();
  diag::openTrace({file.traceOn, file.traceLevel, file.traceFlush == 1, file.traceIcf == 1, file.traceDumpAsXml == 1});
}

// Tells the user and the event log that a library is missing, and reports it.
void dependencyFailed(const std::string& file) {
  std::string message = "Error loading the dependancy DLL " + file;
  platform::showMessage("Error", message, processFindings().noUserInterface);
  platform::writeEvent(kEventSourceName, platform::EventType::Error, message);
  reportError(kErrDependencyLibrary, message);
}

// Undoes the steps that would otherwise run twice when start-up is retried.
void abandonStartup() {
  stopWatcher();
  diag::closeCommandScript();
  auto globals = removeDriverGlobals();
}

// A watcher that cannot start costs only the following of registry changes;
// the driver works on without it.
void startWatcher() {
  try {
    g_watcher = new config::RegistryWatcher(config::reloadTraceSettings);
  } catch (const std::system_error& e) {
    std::string message = std::string("The registry watcher could not be started (") + e.what() +
                          "); changes of the trace settings in the registry are not followed";
    platform::writeEvent(kEventSourceName, platform::EventType::Warning, message);
    diag::traceLine(diag::kTraceError, "WARNING: ", message);
  }
}

// The steps after the global block exists. False when a dependency library
// is missing (reported); exceptions leave to the caller, which undoes them.
bool runStartupSteps() {
  openTraceFromSettings();
  ProcessFindings& findings = processFindings();
  findings.serviceMode = serviceModeFromEnvironment() || !platform::hasControllingTerminal();

  config::GlobalSettings settings = config::loadGlobalSettings(settingsHost(), hostIsMigrationTool());
  const config::SettingsRecord* file = settings.configFile != nullptr ? &settings.configFile->record : nullptr;
  findings.noUserInterface = findings.serviceMode || (file != nullptr && file->suppressPopups == 1);

  unsigned connectionSources = config::loadSavedConnections({settings.configFilePath, settings.configFile});
  if (!settings.commandScriptFile.empty()) diag::openCommandScript(settings.commandScriptFile);
  if (file != nullptr && !file->traceOn.empty()) reopenTraceFromFile(*file);

  startWatcher();

  std::string filePath = settings.configFilePath.value_or("");
  if (diag::traceEnabled(diag::kTraceOperation)) {
    diag::traceLine(diag::kTraceOperation,
                    "Saved connection information was initialized from the following sources: ",
                    config::sourcesText(connectionSources, filePath));
    diag::traceLine(diag::kTraceOperation, "Global settings were initialized from the following sources: ",
                    config::sourcesText(settings.sources, filePath));
    diag::traceLine(diag::kTraceOperation, "Service mode is ", findings.serviceMode ? "on" : "off");
  }

  for (auto bind : {sqlengine::bindIcuLibrary, sqlengine::bindClientLibrary}) {
    sqlengine::BindResult bound = bind();
    if (!bound.ok) {
      dependencyFailed(bound.fileTried);
      return false;
    }
  }

  config::applyGlobalSettings(settings, findings.serviceMode);
  driverGlobals()->tdCacheMode = config::driverSettings().tdCacheMode;
  tabledef::DefinitionCache::instance().setMode(driverGlobals()->tdCacheMode);
  tabledef::DefinitionCache::instance().setLocalPath(settings.localTdPath);
  const config::DriverSettings& working = config::driverSettings();
  diag::setPerformanceCounting(working.performanceCounting);
  installDriverFaultHandler(working.installCrashFilter);
  return true;
}

}  // namespace

config::SettingsHost settingsHost() {
  return {host::openPath, [] { return host::currentErrorNumber() != 0; }, host::clearPendingError,
          [](int number, const std::string& text) { reportError(number, text); }};
}

bool hostIsMigrationTool() { return processFindings().hostProgramPath.find("quillon.exe") != std::string::npos; }

bool ensureDriverStarted() {
  if (driverGlobals() != nullptr) return true;

  tzset();
  std::unique_ptr<DriverGlobals> globals;
  try {
    globals = std::make_unique<DriverGlobals>();
  } catch (const std::bad_alloc&) {
    reportErrorNumber(kErrOutOfMemory);
    return false;
  }
  installDriverGlobals(std::move(globals));

  // Start-up completes or leaves nothing behind, so the next call tries again.
  try {
    if (runStartupSteps()) return true;
  } catch (const std::exception& e) {
    std::string message = std::string("The driver could not be started: ") + e.what();
    platform::writeEvent(kEventSourceName, platform::EventType::Error, message);
    diag::traceLine(diag::kTraceError, "ERROR: ", message);
    abandonStartup();
    throw;
  } catch (...) {
    abandonStartup();
    throw;
  }
  abandonStartup();
  return false;
}

void deinitializeDriver() {
  if (driverGlobals() == nullptr) return;
  if (diag::commandScriptOpen()) diag::writeCommandScript("deinitialize \n");
  if (diag::countingOn()) diag::writePerformanceReport(config::driverSettings().performanceReport);
  // "deinitialize" is the script's last line: the closes of the logout below
  // belong to it and are not recorded (a replay would close them twice).
  diag::closeCommandScript();
  // Tables still open end with their servers' logins.
  logoutOf("");
  // Statements prepared on the sessions just closed hold nothing on the server now.
  esql::statementTable().clear();
  resetDriverCallState();
  diag::setPerformanceCounting(false);
  removeDriverFaultHandler();
  stopWatcher();
  diag::stopTrace();
  tabledef::DefinitionCache::instance().clear();
  auto globals = removeDriverGlobals();
}

}  // namespace qlx
