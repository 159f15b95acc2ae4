// Finds through the driver against the same statements through the raw client
// library, in one run: rows per second, their ratio, the driver's growing scan
// batches against the raw LIMIT 10 scan, and the memory scans and a static
// load take.
//
//   qlx_find_bench [--rows N] [--lookups N] [--repetitions N] [--batch-max N]
//                  [--only driver-scan|counted-scan|raw-scan|driver-eq|raw-eq|batched-scan|static-load]
//
// With --only, one side runs once and prints one line, so that callgrind can
// count that side's instructions (scripts/bench --instructions).
// Needs the sandbox server (QLX_TEST_* as `scripts/sandbox env` prints).
// The driver is called through its function table, in process, as the host
// calls it; every found row has all ten fields read, both ways.
//
// Exit status: 0 done, 1 a side read the wrong rows, 2 no server or no table,
// 3 --only batched-scan with a driver that has no scan batches.
#include <mysql.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver_session.h"
#include "process_memory.h"
#include "raw_client.h"
#include "diag/perf_counters.h"
#include "sandbox_server.h"
#include "sqlengine/myxx/client_api.h"

namespace {

using namespace qlx::bench;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kScanFile = 1;
constexpr std::int32_t kStaticFile = 2;
constexpr std::uint32_t kIdIndex = 1;
constexpr std::int32_t kFindEq = 2, kFindGe = 3, kFindGt = 4;
constexpr std::int32_t kScanBatchMaxAttribute = 1440;  // qlx_table_scan_batch_max; 0 switches growth off
constexpr std::int32_t kFileStaticAttribute = 156;     // DF_FILE_STATIC
constexpr std::int32_t kColumnFetchAttribute = 1412;   // qlx_internal_table_icf_state: 0 fetches every column
constexpr const char* kTable = "bench_rows";
constexpr const char* kColumns = "id, c1, c2, c3, c4, c5, c6, c7, c8, c9";

struct Options {
  long rows = 100000;
  long lookups = 10000;
  int repetitions = 5;
  long batchMax = 1000;
  std::string only;  // one side, run once; empty for the full run
};

long parseId(const char* text, std::size_t length) {
  long id = 0;
  auto [end, error] = std::from_chars(text, text + length, id);
  return error == std::errc{} && end == text + length ? id : -1;
}

// The table's ids are 1, 2, 3, ...: a scan must visit exactly those, in order.
class IdSequence {
 public:
  void visit(long id) {
    if (id != ++count_) inOrder_ = false;
  }
  long count() const { return count_; }
  bool complete(long rows) const { return inOrder_ && count_ == rows; }

 private:
  long count_ = 0;
  bool inOrder_ = true;
};

// One run of one side: how long it took, what it read, and for the driver's
// scans the memory it took.
struct SideRun {
  double seconds = 0;
  long count = 0;     // rows visited or lookups that found their key
  bool correct = false;
  std::optional<MemoryGrowth> memory;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class FindBench {
 public:
  FindBench(const Options& options, const SandboxServer& server, const qlx::myxx::ClientApi& api, MYSQL* connection)
      : options_(options), server_(server), api_(api), connection_(connection) {
    std::mt19937 random(42);
    for (long i = 0; i < options.lookups; ++i) {
      long id = 1 + static_cast<long>(random() % static_cast<unsigned long>(options.rows));
      keys_.push_back({std::to_string(id), id});
    }
  }

  bool createTable() {
    return runRaw(api_, connection_, std::string("DROP TABLE IF EXISTS ") + kTable) &&
           runRaw(api_, connection_,
                  std::string("CREATE TABLE ") + kTable +
                      " (id INT PRIMARY KEY, c1 VARCHAR(20), c2 INT, c3 DECIMAL(10,2), c4 DATE, "
                      "c5 VARCHAR(30), c6 INT, c7 VARCHAR(10), c8 DECIMAL(8,3), c9 CHAR(5)) ENGINE=InnoDB") &&
           runRaw(api_, connection_,
                  std::string("INSERT INTO ") + kTable +
                      " SELECT seq, CONCAT('name ', seq), seq % 1000, seq / 7, "
                      "DATE_ADD('2000-01-01', INTERVAL seq % 9000 DAY), REPEAT('x', 1 + seq % 29), seq * 3, "
                      "LEFT(MD5(seq), 10), seq / 13, 'abcde' FROM seq_1_to_" + std::to_string(options_.rows));
  }

  // Logs the driver in with the table open as the scan file; false when it could not.
  bool startDriver() {
    driver_ = DriverSession::logIn(server_);
    return driver_ != nullptr && driver_->openTable(kTable, kScanFile);
  }

  // FIND GE and then FIND GT to the end, `readRecord` reading each row (it
  // gives the row's id); the time, and the ids seen into `ids`.
  template <typename ReadRecord>
  double timedScan(IdSequence& ids, ReadRecord readRecord) {
    const DriverEntries& driver = driver_->entries();
    return timed([&] {
      driver.fileClear(kScanFile);
      driver.recordFind(kScanFile, kIdIndex, kFindGe);
      while (driver_->takeErrors().empty()) {
        ids.visit(readRecord());
        driver.recordFind(kScanFile, kIdIndex, kFindGt);
      }
    });
  }

  // The scan reading all ten fields of each row.
  SideRun driverScan() {
    IdSequence ids;
    SideRun run;
    MemoryPhase memory;
    run.seconds = timedScan(ids, [&] { return readFields(kScanFile); });
    run.memory = memory.finish();
    run.count = ids.count();
    run.correct = ids.complete(options_.rows);
    return run;
  }

  // The scan reading only the id and c1 (two of the ten fields), with the
  // table's column fetching switched on or off for the run.
  SideRun driverScanOfTwo(bool narrowing) {
    SideRun run;
    if (auto errors = driver_->setTableAttribute(kScanFile, kColumnFetchAttribute, narrowing ? 1 : 0);
        !errors.empty()) {
      std::fprintf(stderr, "setting qlx_internal_table_icf_state: %s\n", describe(errors).c_str());
      return run;
    }
    const DriverEntries& driver = driver_->entries();
    DfString* value = driver_->fieldText();
    IdSequence ids;
    run.seconds = timedScan(ids, [&] {
      driver.fieldGetString(kScanFile, 1, value, 0, 0);
      long id = parseId(value->data, static_cast<std::size_t>(value->length));
      driver.fieldGetString(kScanFile, 2, value, 0, 0);
      return id;
    });
    run.count = ids.count();
    run.correct = ids.complete(options_.rows) && driver_->setTableAttribute(kScanFile, kColumnFetchAttribute, 1).empty();
    return run;
  }

  // The driver's scan with performance counting on, as a configured report
  // file turns it on: every find counted and timed.
  SideRun countedScan() {
    qlx::diag::setPerformanceCounting(true);
    SideRun run = driverScan();
    qlx::diag::setPerformanceCounting(false);
    return run;
  }

  // The same rows through the raw library, ten at a time from the last id.
  SideRun rawScan() {
    RawStatement scan(api_, connection_,
                      std::string("select ") + kColumns + " from " + kTable + " where (id > ?) order by id limit 10");
    IdSequence ids;
    bool failed = false;
    SideRun run;
    run.seconds = timed([&] {
      std::string last = "0";
      for (long got = 1; got > 0;) {
        got = scan.executeAndRead(last, [&](const std::string* values) {
          ids.visit(parseId(values[0].data(), values[0].size()));
          last = values[0];
        });
        failed = got < 0;
      }
    });
    run.count = ids.count();
    run.correct = !failed && ids.complete(options_.rows);
    return run;
  }

  // A FIND EQ on the primary index for each key, reading all ten fields.
  SideRun driverEq() {
    const DriverEntries& driver = driver_->entries();
    SideRun run;
    run.seconds = timed([&] {
      for (const Key& key : keys_) {
        driver.fileClear(kScanFile);
        driver.fieldPutString(kScanFile, 1, key.text.c_str(), 0, static_cast<std::int32_t>(key.text.size()));
        driver.recordFind(kScanFile, kIdIndex, kFindEq);
        if (readFields(kScanFile) == key.id) ++run.count;
      }
    });
    run.correct = run.count == options_.lookups && driver_->takeErrors().empty();
    return run;
  }

  SideRun rawEq() {
    RawStatement eq(api_, connection_, std::string("select ") + kColumns + " from " + kTable + " where (id = ?)");
    SideRun run;
    run.seconds = timed([&] {
      for (const Key& key : keys_) {
        eq.executeAndRead(key.text, [&](const std::string* values) {
          if (parseId(values[0].data(), values[0].size()) == key.id) ++run.count;
        });
      }
    });
    run.correct = run.count == options_.lookups;
    return run;
  }

  // Switches the scan file's growing batches on (up to `max` rows) or off (0);
  // false, with the driver's errors, when the driver refused.
  bool setScanBatchMax(long max, std::string* refusal) {
    auto errors = driver_->setTableAttribute(kScanFile, kScanBatchMaxAttribute, max);
    if (errors.empty()) return true;
    *refusal = describe(errors);
    return false;
  }

  // The driver scan with growing batches on; empty when the driver has none.
  std::optional<SideRun> batchedScan() {
    std::string refusal;
    if (!setScanBatchMax(options_.batchMax, &refusal)) {
      std::fprintf(stderr, "setting qlx_table_scan_batch_max: %s\n", refusal.c_str());
      return std::nullopt;
    }
    SideRun run = driverScan();
    if (!setScanBatchMax(0, &refusal)) {
      std::fprintf(stderr, "switching scan batches off: %s\n", refusal.c_str());
      run.correct = false;
    }
    return run;
  }

  // A second handle on the table, in static mode: one FIND GE loads the whole
  // table into the driver's copy, then FIND GT walks the copy to the end.
  SideRun staticLoad() {
    SideRun run;
    if (!driver_->openTable(kTable, kStaticFile)) return run;
    const DriverEntries& driver = driver_->entries();
    if (auto errors = driver_->setTableAttribute(kStaticFile, kFileStaticAttribute, 1); !errors.empty()) {
      std::fprintf(stderr, "setting DF_FILE_STATIC: %s\n", describe(errors).c_str());
      driver_->closeTable(kStaticFile);
      return run;
    }
    DfString* text = driver_->fieldText();
    auto id = [&] {
      driver.fieldGetString(kStaticFile, 1, text, 0, 0);
      return parseId(text->data, static_cast<std::size_t>(text->length));
    };
    IdSequence ids;
    MemoryPhase memory;
    run.seconds = timed([&] {
      driver.fileClear(kStaticFile);
      driver.recordFind(kStaticFile, kIdIndex, kFindGe);
    });
    run.memory = memory.finish();
    while (driver_->takeErrors().empty()) {
      ids.visit(id());
      driver.recordFind(kStaticFile, kIdIndex, kFindGt);
    }
    driver_->closeTable(kStaticFile);
    run.count = ids.count();
    run.correct = ids.complete(options_.rows);
    return run;
  }

 private:
  template <typename Work>
  static double timed(Work&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Reads all ten fields of the current record; returns its id.
  long readFields(std::int32_t file) {
    const DriverEntries& driver = driver_->entries();
    DfString* value = driver_->fieldText();
    driver.fieldGetString(file, 1, value, 0, 0);
    long id = parseId(value->data, static_cast<std::size_t>(value->length));
    for (int field = 2; field <= kBenchColumns; ++field) driver.fieldGetString(file, field, value, 0, 0);
    return id;
  }

  const Options& options_;
  const SandboxServer& server_;
  const qlx::myxx::ClientApi& api_;
  MYSQL* connection_;
  struct Key {
    std::string text;
    long id;
  };
  std::vector<Key> keys_;  // random ids, the same for every run and both sides
  std::unique_ptr<DriverSession> driver_;
};

std::string megabytes(const std::optional<MemoryGrowth>& growth, double MemoryGrowth::*figure) {
  if (!growth) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", (*growth).*figure);
  return text;
}

bool reportWrong(const char* side, const SideRun& run, long expected) {
  if (run.correct) return false;
  std::fprintf(stderr, "%s: %ld of %ld found, or not in id order\n", side, run.count, expected);
  return true;
}

// --only: one side once, one line.
int runOnce(FindBench& bench, const Options& options) {
  const std::string& side = options.only;
  bool needsDriver = side != "raw-scan" && side != "raw-eq";
  if (needsDriver && !bench.startDriver()) return 2;
  if (side == "static-load") {
    SideRun run = bench.staticLoad();
    if (reportWrong("static load", run, options.rows)) return 1;
    std::printf("rows %ld peak_rss_growth_mb %s kept_rss_growth_mb %s\n", run.count,
                megabytes(run.memory, &MemoryGrowth::peakMb).c_str(),
                megabytes(run.memory, &MemoryGrowth::keptMb).c_str());
    return 0;
  }
  if (side == "driver-eq" || side == "raw-eq") {
    SideRun run = side == "driver-eq" ? bench.driverEq() : bench.rawEq();
    if (reportWrong(side.c_str(), run, options.lookups)) return 1;
    std::printf("lookups %ld\n", run.count);
    return 0;
  }
  std::optional<SideRun> run;
  if (side == "two-fields-on" || side == "two-fields-off") {
    run = bench.driverScanOfTwo(side == "two-fields-on");
  } else if (side == "batched-scan") {
    run = bench.batchedScan();
    if (!run) {
      std::printf("batched scan: n/a (the driver has no scan batches)\n");
      return 3;
    }
  } else {
    run = side == "driver-scan" ? bench.driverScan() : side == "counted-scan" ? bench.countedScan() : bench.rawScan();
  }
  if (reportWrong(side.c_str(), *run, options.rows)) return 1;
  if (side == "raw-scan") {
    std::printf("rows %ld\n", run->count);
  } else {
    std::printf("rows %ld peak_rss_growth_mb %s\n", run->count, megabytes(run->memory, &MemoryGrowth::peakMb).c_str());
  }
  return 0;
}

// The time of each repetition, for its median.
std::vector<double> seconds(const std::vector<SideRun>& runs) {
  std::vector<double> values;
  for (const SideRun& run : runs) values.push_back(run.seconds);
  return values;
}

std::optional<MemoryGrowth> medianMemory(const std::vector<SideRun>& runs) {
  std::vector<double> peaks, kept;
  for (const SideRun& run : runs) {
    if (!run.memory) return std::nullopt;
    peaks.push_back(run.memory->peakMb);
    kept.push_back(run.memory->keptMb);
  }
  return MemoryGrowth{median(peaks), median(kept)};
}

int runAll(FindBench& bench, const Options& options) {
  if (!bench.startDriver()) return 2;
  const double rows = static_cast<double>(options.rows), lookups = static_cast<double>(options.lookups);

  // First, while the heap holds nothing freed by another phase.
  SideRun staticRun = bench.staticLoad();
  if (reportWrong("static load", staticRun, options.rows)) return 1;

  std::string refusal;
  bool batches = bench.setScanBatchMax(options.batchMax, &refusal) && bench.setScanBatchMax(0, &refusal);
  if (!batches) std::fprintf(stderr, "setting qlx_table_scan_batch_max: %s\n", refusal.c_str());

  std::vector<SideRun> driverScans, countedScans, rawScans, driverEqs, rawEqs, batchedScans, twoNarrowed, twoFull;
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    twoNarrowed.push_back(bench.driverScanOfTwo(true));
    twoFull.push_back(bench.driverScanOfTwo(false));
    if (reportWrong("scan of two fields, column fetching on", twoNarrowed.back(), options.rows) ||
        reportWrong("scan of two fields, column fetching off", twoFull.back(), options.rows)) {
      return 1;
    }
    driverScans.push_back(bench.driverScan());
    countedScans.push_back(bench.countedScan());
    rawScans.push_back(bench.rawScan());
    driverEqs.push_back(bench.driverEq());
    rawEqs.push_back(bench.rawEq());
    if (batches) batchedScans.push_back(bench.batchedScan().value_or(SideRun{}));
    if (reportWrong("driver scan", driverScans.back(), options.rows) ||
        reportWrong("counted scan", countedScans.back(), options.rows) ||
        reportWrong("raw scan", rawScans.back(), options.rows) ||
        reportWrong("driver FIND EQ", driverEqs.back(), options.lookups) ||
        reportWrong("raw lookup", rawEqs.back(), options.lookups) ||
        (batches && reportWrong("batched scan", batchedScans.back(), options.rows))) {
      return 1;
    }
  }

  double scanDriver = median(seconds(driverScans)), scanRaw = median(seconds(rawScans));
  double scanCounted = median(seconds(countedScans));
  double eqDriver = median(seconds(driverEqs)), eqRaw = median(seconds(rawEqs));
  std::printf("median of %d runs             %14s %14s %8s\n", options.repetitions, "driver rows/s", "raw rows/s", "ratio");
  std::printf("%-30s %14.0f %14.0f %8.2f\n", ("FIND GT scan, " + std::to_string(options.rows) + " rows").c_str(),
              rows / scanDriver, rows / scanRaw, scanDriver / scanRaw);
  std::printf("%-30s %14.0f %14.0f %8.2f\n", "  the same, counting on", rows / scanCounted, rows / scanRaw,
              scanCounted / scanRaw);
  std::printf("%-30s %14.0f %14.0f %8.2f\n", ("FIND EQ, " + std::to_string(options.lookups) + " lookups").c_str(),
              lookups / eqDriver, lookups / eqRaw, eqDriver / eqRaw);

  double twoOn = median(seconds(twoNarrowed)), twoOff = median(seconds(twoFull));
  std::printf("%-30s %14s %14s %8s\n", "", "fetching on", "fetching off", "on/off");
  std::printf("%-30s %14.0f %14.0f %8.2f\n", "scan reading 2 of 10 fields", rows / twoOn, rows / twoOff,
              twoOn / twoOff);

  std::optional<MemoryGrowth> plainMemory = medianMemory(driverScans);
  if (batches) {
    double batched = median(seconds(batchedScans));
    std::printf("%-30s %14s %14s %8s\n", "", "batched rows/s", "raw rows/s", "speed-up");
    std::printf("%-30s %14.0f %14.0f %8.2f\n",
                ("batched scan up to " + std::to_string(options.batchMax) + " rows").c_str(), rows / batched,
                rows / scanRaw, scanRaw / batched);
    std::printf("peak RSS growth, MB: 10-row driver scan %s, batched scan %s\n",
                megabytes(plainMemory, &MemoryGrowth::peakMb).c_str(),
                megabytes(medianMemory(batchedScans), &MemoryGrowth::peakMb).c_str());
  } else {
    std::printf("batched scan: n/a (the driver has no scan batches)\n");
    std::printf("peak RSS growth, MB: 10-row driver scan %s\n", megabytes(plainMemory, &MemoryGrowth::peakMb).c_str());
  }
  std::printf("static load, %ld rows: %.2f s, peak RSS growth %s MB, kept %s MB"
              " (targets at 100,000 rows: 25 and 15)\n",
              options.rows, staticRun.seconds, megabytes(staticRun.memory, &MemoryGrowth::peakMb).c_str(),
              megabytes(staticRun.memory, &MemoryGrowth::keptMb).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Finds through the driver against the raw client library"};
  app.add_option("--rows", options.rows, "rows in the table")->check(CLI::Range(1L, 10'000'000L))->capture_default_str();
  app.add_option("--lookups", options.lookups, "FIND EQ lookups per run")
      ->check(CLI::Range(1L, 10'000'000L))
      ->capture_default_str();
  app.add_option("--repetitions", options.repetitions, "runs of each side; medians are printed")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_option("--batch-max", options.batchMax, "largest batch of the growing scan")
      ->check(CLI::Range(1L, 100'000L))
      ->capture_default_str();
  app.add_option("--only", options.only, "run one side once and print one line")
      ->check(CLI::IsMember({"driver-scan", "counted-scan", "raw-scan", "driver-eq", "raw-eq", "batched-scan",
                             "static-load", "two-fields-on", "two-fields-off"}));
  CLI11_PARSE(app, argc, argv);

  std::optional<RawSession> session = openRawSession("qlx_find_bench");
  if (!session) return 2;
  const qlx::myxx::ClientApi& api = *session->api;
  MYSQL* connection = session->connection;
  const SandboxServer* server = &session->server;
  int status = 2;
  {
    // The driver session ends before the table is dropped.
    FindBench bench(options, *server, api, connection);
    if (bench.createTable()) status = options.only.empty() ? runAll(bench, options) : runOnce(bench, options);
  }
  runRaw(api, connection, std::string("DROP TABLE IF EXISTS ") + kTable);
  api.mysql_close(connection);
  return status;
}
