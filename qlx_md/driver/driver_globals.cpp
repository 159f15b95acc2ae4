#include "driver/driver_globals.h"

namespace qlx {
namespace {

// Never destroyed, and made on first use: the library's constructor and
// destructor reach these before and after other static objects live.
std::unique_ptr<DriverGlobals>& globalsHolder() {
  static auto* holder = new std::unique_ptr<DriverGlobals>();
  return *holder;
}

}  // namespace

DriverGlobals* driverGlobals() { return globalsHolder().get(); }
ProcessFindings& processFindings() {
  static auto* findings = new ProcessFindings();
  return *findings;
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
