#include "driver/report_error.h"

#include <string>

#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/host_services.h"

namespace qlx {

namespace {
constexpr std::size_t kMaxErrorText = 1023;
}

void reportError(int number, std::string_view text) {
  std::string copy(text.substr(0, kMaxErrorText));
  host::reportError(number, copy.empty() ? nullptr : copy.c_str());
  if (DriverGlobals* globals = driverGlobals()) {
    globals->lastErrorNumber = static_cast<std::int16_t>(number);
    globals->lastErrorText = copy;
  }
  diag::traceLine(diag::kTraceError, "ERROR: ", copy);
}

void reportErrorNumber(int number) { host::reportError(number, nullptr); }

void clearLastError() {
  if (DriverGlobals* globals = driverGlobals()) {
    globals->lastErrorNumber = 0;
    globals->lastErrorText.clear();
  }
}

}  // namespace qlx
