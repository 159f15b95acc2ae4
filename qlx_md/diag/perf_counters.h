// Performance counters: how often, and for how long, the driver's main
// operations ran, per table, index and find mode.
//
// Counting is on exactly while a report file is configured. Each key names
// one entry, made once under a lock and kept until the process ends, so a
// caller may hold its pointer; counting into an entry takes atomic adds only
// (the maximum by compare-and-swap), so any thread may count.
//
// Keys are the operation name and up to three qualifiers joined by a
// backslash; a qualifier that itself holds a backslash makes keys ambiguous
// (see docs/configuration.md).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qlx::diag {

// Ticks are nanoseconds of the steady clock.
inline constexpr double kTicksPerSecond = 1e9;

class CounterEntry {
 public:
  explicit CounterEntry(bool timed) : totalTicks_(timed ? 0 : kCountOnly) {}
  CounterEntry(const CounterEntry&) = delete;
  CounterEntry& operator=(const CounterEntry&) = delete;

  bool timed() const { return totalTicks_.load(std::memory_order_relaxed) != kCountOnly; }
  void addCount() { count_.fetch_add(1, std::memory_order_relaxed); }
  // One timed run's elapsed ticks (the count is added when the run starts).
  void addTicks(std::int64_t ticks);

  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }
  std::int64_t totalTicks() const { return totalTicks_.load(std::memory_order_relaxed); }
  std::int64_t maxTicks() const { return maxTicks_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::int64_t kCountOnly = -1;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::int64_t> totalTicks_;
  std::atomic<std::int64_t> maxTicks_{0};
};

// The four parts joined by backslashes; missing qualifiers are empty parts.
std::string counterKey(std::string_view name, std::string_view q1, std::string_view q2, std::string_view q3);

// One report line for an entry (with its line break): the key without its
// trailing backslashes, then the count, and for a timed entry the seconds.
std::string reportLine(std::string_view key, const CounterEntry& entry);

class CounterSet {
 public:
  // The entry of `key`, made on first use with `timed`; never null, never moved.
  CounterEntry& entry(const std::string& key, bool timed);
  // The header with `now` as the local time, one line per counted entry in
  // byte order of the keys, then an empty line.
  std::string report(const std::tm& now) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::unique_ptr<CounterEntry>> entries_;  // std::string orders by unsigned bytes
};

// The process's counter set; made on first use and never freed, since the
// library's destructor may still count.
CounterSet& processCounters();

inline std::atomic<bool> g_performanceCounting{false};
inline bool countingOn() { return g_performanceCounting.load(std::memory_order_relaxed); }
void setPerformanceCounting(bool on);

// The process's entry for a key, or null when counting is off (one flag test).
inline CounterEntry* counterEntry(std::string_view name, std::string_view q1 = {}, std::string_view q2 = {},
                                  std::string_view q3 = {}, bool timed = true) {
  if (!countingOn()) return nullptr;
  return &processCounters().entry(counterKey(name, q1, q2, q3), timed);
}

// Counts one run into an entry and, when the entry is timed, adds the time
// until the scope ends. A null entry does nothing.
class TimingScope {
 public:
  explicit TimingScope(CounterEntry* entry) : entry_(entry) {
    if (entry_ == nullptr) return;
    entry_->addCount();
    if (entry_->timed()) start_ = std::chrono::steady_clock::now();
  }
  explicit TimingScope(std::string_view name, std::string_view q1 = {}, std::string_view q2 = {},
                       std::string_view q3 = {}, bool timed = true)
      : TimingScope(counterEntry(name, q1, q2, q3, timed)) {}
  ~TimingScope() {
    if (entry_ == nullptr || !entry_->timed()) return;
    entry_->addTicks(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
  }
  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;

 private:
  CounterEntry* entry_;
  std::chrono::steady_clock::time_point start_{};
};

// The process's report with the current local time; empty when counting is off.
std::string buildReport();

}  // namespace qlx::diag
