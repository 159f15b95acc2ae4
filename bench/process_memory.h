// How much resident memory the process gains during one phase of the
// benchmark: the growth of its peak (VmHWM) and of what it keeps (VmRSS).
#pragma once

#include <optional>

namespace qlx::bench {

struct MemoryGrowth {
  double peakMb = 0;  // VmHWM at the end less VmRSS at the start
  double keptMb = 0;  // VmRSS at the end, freed heap given back, less VmRSS at the start
};

// Started before the phase, finished after it. Starting gives freed heap back
// to the system and resets the kernel's high-water mark, so the peak belongs to
// this phase and memory an earlier phase freed is counted again when reused.
class MemoryPhase {
 public:
  MemoryPhase();
  // Empty when the peak could not be reset or /proc/self/status not read.
  std::optional<MemoryGrowth> finish() const;

 private:
  std::optional<long> startRssKb_;
};

}  // namespace qlx::bench
