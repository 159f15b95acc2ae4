// The driver's global settings, read once at start-up.
//
// Sources, later ones winning: built-in defaults, the driver registry key,
// the environment (for the switches that have variables). The configuration
// file joins them when it is read.
#pragma once

#include <string>

namespace qlx::config {

struct GlobalSettings {
  std::string commandScriptFile;  // TRACE_ON_CMD
  std::string localTdPath;        // LOCAL_TD_PATH
  int tdCacheMode = 0;            // 0 Cached, 1 TdFile, 2 IntFile (no object caching)
  bool noUserInterface = false;   // the configuration asks for no dialogs
  unsigned sources = 0;           // SettingSource bits that were used
  std::string configFilePath;     // the configuration file that was read, if any
};

GlobalSettings loadGlobalSettings();

// Loads the saved connections; returns the SettingSource bits used.
unsigned loadSavedConnections();

}  // namespace qlx::config
