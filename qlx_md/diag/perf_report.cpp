#include "diag/perf_report.h"

#include <cstdio>

#include "diag/perf_counters.h"
#include "diag/trace.h"
#include "platform/private_file.h"

namespace qlx::diag {

void writePerformanceReport(const std::string& reportFile) {
  std::string report = buildReport();
  if (report.empty()) return;
  if (auto file = platform::openPrivateFile(reportFile, platform::PrivateFileMode::Append)) {
    std::fwrite(report.data(), 1, report.size(), file.get());
  }
  traceLabel(kTraceOperation, report);
}

}  // namespace qlx::diag
