#include "config/global_settings.h"

#include <cstdlib>

#include "config/driver_registry_key.h"

namespace qlx::config {

GlobalSettings loadGlobalSettings() {
  GlobalSettings settings;
  if (auto path = settingsReader("LOCAL_TD_PATH", &settings.sources)) settings.localTdPath = *path;
  if (const char* file = std::getenv("TRACE_ON_CMD")) {
    settings.commandScriptFile = file;
    settings.sources |= kSourceEnvironment;
  } else if (auto value = driverRegistryText("TRACE_ON_CMD", 255)) {
    settings.commandScriptFile = *value;
    settings.sources |= kSourceRegistry;
  }
  return settings;
}

unsigned loadSavedConnections() {
  // Saved connections live in numbered subkeys of the driver key; none are
  // read yet, so the values offered are the driver's defaults.
  return 0;
}

}  // namespace qlx::config
