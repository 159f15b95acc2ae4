// The performance report at de-initialisation.
#pragma once

#include <string>

namespace qlx::diag {

// When counting is on: appends the report to `reportFile` (created when
// missing; a file that cannot be opened is skipped without a message) and
// writes the same text to the trace at level 0 and above.
void writePerformanceReport(const std::string& reportFile);

}  // namespace qlx::diag
