// Login entries: log in, log out, list logged-in servers.
#include <cstring>
#include <iterator>
#include <string>

#include "diag/trace.h"
#include "driver/call_frame.h"
#include "driver/driver_globals.h"
#include "driver/driver_startup.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/login.h"
#include "driver/server_entry.h"

using namespace qlx;

namespace {
// Written ahead of the login trace when detail tracing is on.
constexpr const char kLoginSeparator[] = "|-------------------------------------------------\n";
}

extern "C" {

std::int32_t DBDK_Login(const char* server, const char* user, const char* password) {
  // Returns -1 when start-up fails or when a failure reaches the guard, 0 after a successful
  // login, and 1 when loginToServer returns non-zero.
  return guardEntry(kErrGeneral, std::int32_t{-1}, [&]() -> std::int32_t {
    if (!ensureDriverStarted()) return -1;
    if (diag::traceEnabled(diag::kTraceDetail)) {
      diag::writeSeparator(kLoginSeparator);
      diag::traceLabel(diag::kTraceDetail, "Login\n");
    }
    diag::setSeparatorPending(true);  // the login line above carries its own separator
    CallFrame frame("DBDKLogin");
    const LoginValues& values = driverGlobals()->login;
    // Null arguments become empty strings. The database and port always come from the driver's
    // stored login values, not from the caller.
    LoginRequest request{server != nullptr ? server : "", user != nullptr ? user : "",
                         password != nullptr ? password : "", values.defaultDatabase, values.port};
    return loginToServer(request) == 0 ? 0 : 1;
  });
}

// Does nothing before the driver has globals. A null server becomes an empty name.
void DBDK_Logout(const char* server) {
  guardEntry(kErrGeneral, [&] {
    if (driverGlobals() == nullptr) return;
    leadingSeparator();
    if (diag::traceEnabled(diag::kTraceSteps)) diag::traceLabel(diag::kTraceSteps, "Logout - Begin\n");
    logoutOf(server != nullptr ? server : "");
    if (diag::traceEnabled(diag::kTraceSteps)) diag::traceLabel(diag::kTraceSteps, "Logout - End\n");
    // Marks a separator as pending, as the login entry does.
    diag::setSeparatorPending(true);
  });
}

// Returns the number of logged-in servers on every path except the no-globals case, which returns
// 0. Position 0, or a null buffer, only asks for that count.
std::int32_t DBDK_GetServerName(std::int32_t position, char* buffer, std::int32_t capacity) {
  return guardEntry(kErrGeneral, std::int32_t{0}, [&]() -> std::int32_t {
    DriverGlobals* globals = driverGlobals();
    if (globals == nullptr) {
      if (position > 0) reportErrorNumber(kErrAttributeUnsupported);
      return 0;
    }
    auto count = static_cast<std::int32_t>(globals->servers.size());
    // Positions are counted from 1, so a position equal to the count is still valid; only a
    // position past the count, or a negative one, is refused.
    if (position < 0 || position > count) {
      reportErrorNumber(kErrAttributeUnsupported);
      return count;
    }
    if (position == 0 || buffer == nullptr) return count;
    const std::string& name = (*std::next(globals->servers.begin(), position - 1))->serverName;
    // The name must fit together with its terminator. For example, "db1" needs a capacity of at
    // least 4; a smaller buffer is left untouched and an error is reported.
    if (static_cast<std::int32_t>(name.size()) < capacity) {
      std::memcpy(buffer, name.c_str(), name.size() + 1);
    } else {
      reportErrorNumber(kErrBufferTooSmall);
    }
    return count;
  });
}

}  // extern "C"
