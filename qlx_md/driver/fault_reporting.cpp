#include "driver/fault_reporting.h"

#include "diag/assert_report.h"
#include "diag/driver_identity.h"
#include "diag/exception_names.h"
#include "driver/driver_globals.h"
#include "platform/event_log.h"
#include "platform/fault_signals.h"

namespace qlx {
namespace {

// Runs on the faulting thread inside the handler; the fault happened at an
// instruction of the driver's own code, where an exception may start.
void throwNamedFault(std::uint32_t code) { throw diag::NamedFault(code); }

}  // namespace

void installDriverFaultHandler(bool reportOutsideEntries) {
  platform::FaultHandlerSetup setup;
  setup.eventLogPath = platform::eventLogPath().string();
  setup.eventSource = kEventSourceName;
  setup.assertFilePath = diag::assertFilePath().string();
  setup.hostProgram = processFindings().hostProgramPath;
  setup.reportOutsideEntries = reportOutsideEntries;
  setup.raiseArithmeticFault = throwNamedFault;
  platform::installFaultHandler(setup);
}

void removeDriverFaultHandler() { platform::removeFaultHandler(); }

}  // namespace qlx
