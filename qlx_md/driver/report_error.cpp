/*
 * Raises driver errors. The text is cut to its first 1023 bytes and sent to the host, in the OEM
 * code page when that setting is on and the conversion succeeds. The last error and the trace keep
 * the cut text untranslated.
 */
#include "driver/report_error.h"

#include <optional>
#include <string>

#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/host_services.h"
#include "driver/oem_text.h"

namespace qlx {

namespace {
constexpr std::size_t kMaxErrorText = 1023;
}

void reportError(int number, std::string_view text) {
  std::string copy(text.substr(0, kMaxErrorText));
  std::string hostText = copy;
  if (g_errorTextsOem) {
    if (std::optional<std::string> oem = utf8ToOem(copy)) hostText = std::move(*oem);
  }
  // An empty text reaches the host as null, the same as reportErrorNumber sends.
  host::reportError(number, hostText.empty() ? nullptr : hostText.c_str());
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
