// The connection-information exports: other programs read and change the
// saved connections and the active connection values through these.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/global_settings.h"
#include "config/password_cipher.h"
#include "config/saved_connections.h"
#include "driver/driver_startup.h"
#include "driver/error_numbers.h"
#include "driver/exports.h"
#include "platform/fault_signals.h"

using qlx::config::SavedConnections;

namespace {

constexpr std::int32_t kErrWrongAccess = 4149;

// A program may use these exports without ever starting the driver; the list
// is then read from the registry on first use, with the configuration file
// over the active entry as at start-up (which later keeps this list).
SavedConnections& connections() {
  SavedConnections& list = SavedConnections::instance();
  if (!list.loaded()) {
    qlx::config::loadSavedConnections(qlx::config::findConfigurationFile(qlx::settingsHost(), qlx::hostIsMigrationTool()));
  }
  return list;
}

// Output buffers hold 255 characters and a zero; longer texts are cut.
void copyOut(char* out, const std::string& text) {
  if (out == nullptr) return;
  std::size_t length = std::min(text.size(), qlx::config::kMaxConnectionText);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

std::string copyIn(const char* text, std::size_t limit = qlx::config::kMaxConnectionText) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, limit));
}

bool accessGranted(const char* access) {
  return access != nullptr && std::string(access) == qlx::config::connectionInfoAccessText();
}

}  // namespace

extern "C" {

QLX_EXPORT std::int32_t connectionInfo_numSavedConnections() {
  qlx::platform::GuardedEntryMark insideEntry;
  try {
    return static_cast<std::int32_t>(connections().size());
  } catch (...) {
    return 0;
  }
}

QLX_EXPORT std::int32_t connectionInfo_getConnectionName(std::int32_t index, char* out) {
  qlx::platform::GuardedEntryMark insideEntry;
  try {
    copyOut(out, index < 0 ? std::string() : connections().connectionName(static_cast<std::size_t>(index)));
  } catch (...) {
    copyOut(out, {});
  }
  return 0;
}

QLX_EXPORT std::int32_t connectionInfo_activateEntry(std::uint32_t index) {
  qlx::platform::GuardedEntryMark insideEntry;
  try {
    connections().activate(index);
  } catch (...) {
  }
  return 0;
}

QLX_EXPORT std::int32_t connectionInfo_getInfo(const char* access, char* server, std::int32_t* port, char* socket,
                                               char* database, std::int32_t* saveMode, std::int32_t* trusted,
                                               char* user, char* password, char* further1, char* further2) {
  qlx::platform::GuardedEntryMark insideEntry;
  if (!accessGranted(access)) return kErrWrongAccess;
  try {
    SavedConnections& list = connections();
    const auto& active = list.active();
    copyOut(server, active.server);
    if (port != nullptr) *port = active.port;
    copyOut(socket, active.socket);
    copyOut(database, active.database);
    if (saveMode != nullptr) *saveMode = active.saveMode;
    if (trusted != nullptr) *trusted = active.trusted ? 1 : 0;
    copyOut(user, active.user);
    copyOut(password, list.activePassword());
    copyOut(further1, active.further1);
    copyOut(further2, active.further2);
  } catch (...) {
  }
  return 0;
}

QLX_EXPORT std::int32_t connectionInfo_setInfo(const char* access, const char* server, std::int32_t port,
                                               const char* socket, const char* database, std::int32_t saveMode,
                                               std::int32_t trusted, const char* user, const char* password,
                                               const char* further1, const char* further2) {
  qlx::platform::GuardedEntryMark insideEntry;
  if (!accessGranted(access)) return kErrWrongAccess;
  try {
    SavedConnections& list = connections();
    auto& active = list.active();
    active.server = copyIn(server);
    active.port = port;
    active.socket = copyIn(socket);
    active.database = copyIn(database);
    active.saveMode = saveMode;
    active.trusted = trusted == 1;
    active.user = copyIn(user);
    active.further1 = copyIn(further1);
    active.further2 = copyIn(further2);
    // A password is never cut: one character more than can be kept is enough to refuse it.
    if (list.setActivePassword(copyIn(password, qlx::config::kMaxConnectionText + 1))) return qlx::kErrGeneral;
  } catch (...) {
  }
  return 0;
}

QLX_EXPORT std::int32_t connectionInfo_saveConnectionList(void*) {
  qlx::platform::GuardedEntryMark insideEntry;
  try {
    if (connections().save()) return qlx::kErrGeneral;
  } catch (...) {
  }
  return 0;
}

}  // extern "C"
