#include "process_memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace qlx::bench {
namespace {

// A "Name:   1234 kB" line of /proc/self/status, in kB.
std::optional<long> statusKb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::stol(line.substr(name.size() + 1));
  }
  return std::nullopt;
}

bool resetPeak() {
  // "5" resets VmHWM to the current VmRSS (Linux 4.0 and later).
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  clearRefs.flush();
  return clearRefs.good();
}

}  // namespace

MemoryPhase::MemoryPhase() {
  malloc_trim(0);
  if (resetPeak()) startRssKb_ = statusKb("VmRSS");
}

std::optional<MemoryGrowth> MemoryPhase::finish() const {
  std::optional<long> peak = statusKb("VmHWM");
  // Heap freed during the phase is still resident until given back; it is not kept.
  malloc_trim(0);
  std::optional<long> kept = statusKb("VmRSS");
  if (!startRssKb_ || !peak || !kept) return std::nullopt;
  return MemoryGrowth{static_cast<double>(*peak - *startRssKb_) / 1024.0,
                      static_cast<double>(*kept - *startRssKb_) / 1024.0};
}

}  // namespace qlx::bench
