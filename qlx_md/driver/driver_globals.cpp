#include "driver/driver_globals.h"

#include "driver/server_entry.h"

namespace qlx {

DriverGlobals::DriverGlobals() = default;
DriverGlobals::~DriverGlobals() = default;

namespace {

// Made on first use and freed only by releaseProcessState(): the library's
// constructor and destructor reach these before and after other statics live.
std::unique_ptr<DriverGlobals>* g_globals = nullptr;
ProcessFindings* g_findings = nullptr;

std::unique_ptr<DriverGlobals>& globalsHolder() {
  if (g_globals == nullptr) g_globals = new std::unique_ptr<DriverGlobals>();
  return *g_globals;
}

}  // namespace

DriverGlobals* driverGlobals() { return globalsHolder().get(); }
ProcessFindings& processFindings() {
  if (g_findings == nullptr) g_findings = new ProcessFindings();
  return *g_findings;
}

void releaseProcessState() {
  delete g_globals;
  g_globals = nullptr;
  delete g_findings;
  g_findings = nullptr;
}

void installDriverGlobals(std::unique_ptr<DriverGlobals> globals) {
  globalsHolder() = std::move(globals);
  driverFuncTable().driverGlobals = globalsHolder().get();
}

std::unique_ptr<DriverGlobals> removeDriverGlobals() {
  driverFuncTable().driverGlobals = nullptr;
  return std::move(globalsHolder());
}

}  // namespace qlx
