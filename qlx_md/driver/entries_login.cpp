// Login entries: log in, log out, list logged-in servers.
#include <cstring>
#include <string>

#include "diag/trace.h"
#include "driver/call_frame.h"
#include "driver/driver_globals.h"
#include "driver/driver_startup.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/not_available.h"
#include "driver/server_entry.h"

using namespace qlx;

namespace {
constexpr const char kLoginSeparator[] = "|-------------------------------------------------\n";
}

extern "C" {

std::int32_t DBDK_Login(const char* server, const char* user, const char* password) {
  return guardEntry(kErrGeneral, std::int32_t{-1}, [&]() -> std::int32_t {
    CallFrame frame("DBDKLogin");
    if (!ensureDriverStarted()) return -1;
    if (diag::traceEnabled(diag::kTraceDetail)) {
      diag::writeSeparator(kLoginSeparator);
      diag::traceLabel(diag::kTraceDetail, "Login\n");
    }
    (void)server, (void)user, (void)password;
    reportNotAvailable("Logging in");
    return -1;
  });
}

void DBDK_Logout(const char* server) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("Logout");
    (void)server;
    // Without logins there is nothing to close.
    if (driverGlobals() == nullptr || driverGlobals()->serverList == nullptr) return;
    reportNotAvailable("Logging out");
  });
}

std::int32_t DBDK_GetServerName(std::int32_t position, char* buffer, std::int32_t capacity) {
  return guardEntry(kErrGeneral, std::int32_t{0}, [&]() -> std::int32_t {
    DriverGlobals* globals = driverGlobals();
    if (globals == nullptr) {
      if (position > 0) reportErrorNumber(kErrAttributeUnsupported);
      return 0;
    }
    std::int32_t count = 0;
    for (ServerEntry* entry = globals->serverList; entry != nullptr; entry = entry->next) ++count;
    if (position < 0 || position > count) {
      reportErrorNumber(kErrAttributeUnsupported);
      return count;
    }
    if (position == 0 || buffer == nullptr) return count;
    ServerEntry* entry = globals->serverList;
    for (std::int32_t i = 1; i < position; ++i) entry = entry->next;
    if (static_cast<std::int32_t>(entry->serverName.size()) < capacity) {
      std::memcpy(buffer, entry->serverName.c_str(), entry->serverName.size() + 1);
    } else {
      reportErrorNumber(kErrBufferTooSmall);
    }
    return count;
  });
}

}  // extern "C"
