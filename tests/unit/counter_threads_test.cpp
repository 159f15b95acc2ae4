// Counting from several threads at once: no run lost, the maximum the
// largest. Also built alone under ThreadSanitizer (tests/unit/CMakeLists.txt).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "diag/perf_counters.h"

namespace qlx::diag {
namespace {

TEST(CounterThreads, FourThreadsTimingOneKeyLoseNothing) {
  constexpr int kThreads = 4;
  constexpr std::int64_t kRuns = 10'000;
  CounterSet counters;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&counters, t] {
      for (std::int64_t run = 1; run <= kRuns; ++run) {
        // Every run looks the entry up, so the first ones race to make it.
        CounterEntry& entry = counters.entry("FIND\\t\\1\\GE", true);
        entry.addCount();
        entry.addTicks(run + t * kRuns);  // one thread's runs all exceed another's
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  CounterEntry& entry = counters.entry("FIND\\t\\1\\GE", true);
  EXPECT_EQ(entry.count(), static_cast<std::uint64_t>(kThreads * kRuns));
  const std::int64_t all = kThreads * kRuns;
  EXPECT_EQ(entry.totalTicks(), all * (all + 1) / 2);
  EXPECT_EQ(entry.maxTicks(), all);
}

TEST(CounterThreads, ScopesOnAHeldEntryCountEveryRun) {
  setPerformanceCounting(true);
  CounterEntry* held = counterEntry("THREADS-HELD");
  ASSERT_NE(held, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([held] {
      for (int run = 0; run < 10'000; ++run) TimingScope scope(held);
    });
  }
  for (std::thread& thread : threads) thread.join();
  setPerformanceCounting(false);
  EXPECT_EQ(held->count(), 40'000u);
  EXPECT_GE(held->totalTicks(), held->maxTicks());
}

}  // namespace
}  // namespace qlx::diag
