#include "driver/driver_globals.h"

namespace qlx {
namespace {

std::unique_ptr<DriverGlobals> g_globals;
ProcessFindings g_findings;

}  // namespace

DriverGlobals* driverGlobals() { return g_globals.get(); }
ProcessFindings& processFindings() { return g_findings; }

void installDriverGlobals(std::unique_ptr<DriverGlobals> globals) {
  g_globals = std::move(globals);
  driverFuncTable().driverGlobals = g_globals.get();
}

std::unique_ptr<DriverGlobals> removeDriverGlobals() {
  driverFuncTable().driverGlobals = nullptr;
  return std::move(g_globals);
}

}  // namespace qlx
