// Keeps exceptions from crossing into the host.
//
// The guard also marks the thread as inside an entry for the fault handler
// (platform/fault_signals.h): an arithmetic fault of the driver's own code
// arrives here as a diag::NamedFault and is reported like any other error.
#pragma once

#include <exception>
#include <new>

#include "driver/error_numbers.h"
#include "driver/report_error.h"
#include "platform/fault_signals.h"

namespace qlx {

// Runs `work`; a standard exception is reported with its text as `errorNumber`
// and the entry returns `failed`. Nothing ever propagates to the host.
template <typename Result, typename Work>
Result guardEntry(int errorNumber, Result failed, Work&& work) noexcept {
  platform::GuardedEntryMark insideEntry;
  try {
    return work();
  } catch (const std::exception& e) {
    try {
      reportError(errorNumber, e.what());
    } catch (...) {
      reportErrorNumber(errorNumber);
    }
  } catch (...) {
    reportErrorNumber(errorNumber);
  }
  return failed;
}

template <typename Work>
void guardEntry(int errorNumber, Work&& work) noexcept {
  guardEntry(errorNumber, 0, [&] {
    work();
    return 0;
  });
}

}  // namespace qlx
