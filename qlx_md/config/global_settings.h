// The driver's global settings: read once at start-up into staging values,
// then applied to the working values the other layers read.
//
// Precedence, lowest first: built-in default, registry, environment (for the
// settings read through settingsReader the environment is asked first),
// configuration file. The trace settings differ: the environment's
// TRACE_LEVEL, TRACE_FLUSH, TRACE_ICF and TRACE_DUMP_FILE_AS_XML override them
// whenever the trace is opened.
#pragma once

#include <optional>
#include <string>

#include "config/settings_file.h"
#include "config/settings_record.h"

namespace qlx::config {

struct GlobalSettings {
  std::string commandScriptFile;    // TRACE_ON_CMD
  std::string localTdPath;          // LOCAL_TD_PATH
  std::string performanceReport;    // PerformanceCounters
  bool useRowCountInTransactions = false;
  bool forceFieldsNotNull = false;
  bool forceFieldsAscNull = false;
  bool forceFieldsBcdNull = false;
  bool forceFieldsDatNull = false;
  SettingsRecord registryValues;  // the registry values that share a keyword with the file (scan batches)
  unsigned sources = 0;                         // SettingSource bits that were used
  std::optional<std::string> configFilePath;    // the configuration file found, if any
  const SettingsFileResult* configFile = nullptr;  // its record, kept for the process
};

// Steps: registry and environment, then the configuration file (unless
// `skipConfigurationFile`, for the migration tool).
GlobalSettings loadGlobalSettings(const SettingsHost& host, bool skipConfigurationFile);

// The working values, read by the layers that use them.
struct DriverSettings {
  int tdCacheMode = 0;
  int loginPort = 0;  // 0 = the host set none
  std::string loginSocket;
  bool useRowCountInTransactions = false;
  bool forceFieldsNotNull = false;
  bool forceFieldsAscNull = false;
  bool forceFieldsBcdNull = false;
  bool forceFieldsDatNull = false;
  bool icfEnabled = true;
  int icfCheckPoint = 50;
  int icfColumnLife = 50;
  // A field that finds are told not to fetch is read again from the server
  // when read, instead of failing.
  bool icfReadsUnfetched = false;
  bool performanceCounting = false;
  std::string performanceReport;
  bool autoReconnect = true;
  bool autoReconnectDialog = false;
  bool noUserInterface = false;
  int connectionTimeout = -1;
  bool lazyOpenMode = false;
  int fixedFileRecordsUsed = -1;
  int tableCasing = -1;
  int sqlMaxCursors = -1;
  int lockTimeout = -1;  // seconds; the server refuses it from a client, so a login reports it
  bool avoidSchemaDirectoryScan = false;
  bool installCrashFilter = false;
  int scanBatchMax = 0;
  // The application said it works in the OEM code page: every table's text
  // is translated, whatever its own switch says.
  bool applicationOem = false;  // the largest batch a continued scan grows to; 0 = batches keep the table's limit
};

DriverSettings& driverSettings();

// Applies the staging values (start-up, after the libraries are bound).
void applyGlobalSettings(const GlobalSettings& settings, bool serviceMode);

// The configuration file found by the search, read once per process.
struct ConfigurationFile {
  std::optional<std::string> path;
  const SettingsFileResult* result = nullptr;
};
// Nothing when `skip` (the migration tool) or when no file is found.
ConfigurationFile findConfigurationFile(const SettingsHost& host, bool skip);

// Loads the saved connections and activates the first, with the
// configuration file's connection values over it; returns the SettingSource
// bits used. A list loaded before (by the connection-information exports)
// is kept as it stands, with the values set through them.
unsigned loadSavedConnections(const ConfigurationFile& file);

}  // namespace qlx::config
