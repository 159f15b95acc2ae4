#include "diag/perf_report.h"

#include <cstdio>
#include <filesystem>

#include "diag/perf_counters.h"
#include "diag/trace.h"
#include "platform/private_file.h"

namespace qlx::diag {

void writePerformanceReport(const std::string& reportFile) {
  std::string report = buildReport();
  if (report.empty()) return;
  // Only a file, as one that cannot be opened is skipped: opening a pipe or a
  // device nobody reads would hang the shutdown.
  std::error_code error;
  auto status = std::filesystem::status(reportFile, error);
  bool usable = std::filesystem::is_regular_file(status) || status.type() == std::filesystem::file_type::not_found;
  if (auto file =
          usable ? platform::openPrivateFile(reportFile, platform::PrivateFileMode::Append) : platform::FileHandle()) {
    std::fwrite(report.data(), 1, report.size(), file.get());
  }
  traceLabel(kTraceOperation, report);
}

}  // namespace qlx::diag
