// The driver's fault handler (platform/fault_signals.h) with the driver's
// outputs: installed at start-up, removed at de-initialisation and unload.
#pragma once

namespace qlx {

// `reportOutsideEntries`: the DisableExceptionHandler setting.
void installDriverFaultHandler(bool reportOutsideEntries);
void removeDriverFaultHandler();

}  // namespace qlx
