// Saves through the driver against the same statements through the raw
// client library, in one run: rows per second of inserts and of updates, and
// their ratio (driver rows/s / raw rows/s).
//
//   qlx_write_bench [--rows N] [--repetitions N]
//                   [--only driver-insert|raw-insert|driver-update|raw-update]
//
// Each repetition, each side in turn (the driver first in the first, third,
// ... repetition, the raw side first in the others):
// - inserts N rows into an emptied table (TRUNCATE, so ids start at 1 again).
//   The driver: clear, nine field puts, save. Raw: one prepared
//   `insert into db.t (c1, ..., c9) values (?, ...)` per row, the nine values
//   bound as text, the generated id read from the execute.
// - then updates each of those N rows once, in a shuffled order. The driver:
//   clear, put the id, FIND EQ, read the ten fields, put c1 and c2, save.
//   Raw: the driver's prepared select of the ten columns by id (with its
//   FORCE INDEX and limit 1), the row fetched and its ten values copied out,
//   then a prepared `update db.t set c1 = ?, c2 = ? where (id = ?)`.
// Both connections are in autocommit mode: every row is its own transaction.
//
// The id is AUTO_INCREMENT and left to the server on both sides: the driver
// never writes an identity column and takes the generated number from the
// insert's own result, so the raw side binds the same nine values and reads
// mysql_stmt_insert_id likewise. Values are computed before the timed loops;
// the driver is handed the host's form (dates as MM/DD/YYYY, the host's
// default), the raw side the server's (YYYY-MM-DD).
//
// After each side, untimed, the raw connection checks the table: N rows with
// ids 1 to N, none updated after an insert and all after an update, and the
// ten values of a sample of rows. A wrong table, or an error the driver
// raised, stops the run with status 1.
//
// With --only, one side runs once and prints one line, so that callgrind can
// count that side's instructions (scripts/bench --write --instructions); an
// update side starts from a table the server fills in one statement.
// Needs the sandbox server (QLX_TEST_* as `scripts/sandbox env` prints).
//
// Exit status: 0 done, 1 a side wrote the wrong rows or the driver raised
// an error, 2 no server or no table.
#include <mysql.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver_session.h"
#include "process_memory.h"
#include "raw_client.h"
#include "raw_write.h"
#include "sandbox_server.h"
#include "sqlengine/dependency_library.h"
#include "sqlengine/myxx/client_api.h"
#include "sqlengine/sql_text.h"

namespace {

using namespace qlx::bench;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kFile = 1;
constexpr std::uint32_t kIdIndex = 1;
constexpr std::int32_t kFindEq = 2;
constexpr const char* kTable = "bench_writes";
constexpr int kValueColumns = kBenchColumns - 1;  // c1 to c9; the id is the server's
constexpr int kSampleRows = 100;

struct Options {
  long rows = 10000;
  int repetitions = 5;
  std::string only;  // one side, run once; empty for the full run
};

long parseId(const char* text, std::size_t length) {
  long id = 0;
  auto [end, error] = std::from_chars(text, text + length, id);
  return error == std::errc{} && end == text + length ? id : -1;
}

std::string zeroPadded(long number, int width) {
  std::string digits = std::to_string(number);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0') + digits;
}

// The values of one row, in the server's text as it reads them back. The
// same values come from kFillSelect, so that a table the server fills
// matches one the benchmark inserted.
struct RowValues {
  std::string id;
  std::array<std::string, kBenchColumns> inserted;  // [0] the id, then c1 to c9
  std::string hostDate;                              // c4 as the host writes it
  std::string updatedC1, updatedC2;
};

RowValues rowValues(long id) {
  using namespace std::chrono;
  RowValues row;
  row.id = std::to_string(id);
  year_month_day date{sys_days{year{2000} / January / 1} + days{id % 9000}};
  std::string year = std::to_string(static_cast<int>(date.year()));
  std::string month = zeroPadded(static_cast<unsigned>(date.month()), 2);
  std::string day = zeroPadded(static_cast<unsigned>(date.day()), 2);
  row.inserted = {row.id,
                  "name " + row.id,
                  std::to_string(id % 1000),
                  row.id + "." + zeroPadded(id % 100, 2),
                  year + "-" + month + "-" + day,
                  std::string(static_cast<std::size_t>(1 + id % 29), 'x'),
                  std::to_string(id * 3),
                  "k" + std::to_string(id % 997),
                  std::to_string(id % 10000) + "." + zeroPadded(id % 1000, 3),
                  std::string("abcdefghijklmnopqrstuvwxyz").substr(static_cast<std::size_t>(id % 22), 5)};
  row.hostDate = month + "/" + day + "/" + year;
  row.updatedC1 = "updated " + row.id;
  row.updatedC2 = std::to_string(id % 1000 + 1000);
  return row;
}

constexpr const char* kFillSelect =
    " SELECT seq, CONCAT('name ', seq), seq % 1000, CONCAT(seq, '.', LPAD(seq % 100, 2, '0')), "
    "DATE_ADD('2000-01-01', INTERVAL seq % 9000 DAY), REPEAT('x', 1 + seq % 29), seq * 3, CONCAT('k', seq % 997), "
    "CONCAT(seq % 10000, '.', LPAD(seq % 1000, 3, '0')), "
    "SUBSTRING('abcdefghijklmnopqrstuvwxyz', 1 + seq % 22, 5) FROM seq_1_to_";

// One run of one side: how long it took, the rows it wrote, and for the
// driver the memory it took.
struct SideRun {
  double seconds = 0;
  long count = 0;  // rows inserted, or rows found by their id and updated
  bool correct = false;
  std::optional<MemoryGrowth> memory;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class WriteBench {
 public:
  WriteBench(const Options& options, const SandboxServer& server, const qlx::myxx::ClientApi& api, MYSQL* connection)
      : options_(options), server_(server), api_(api), connection_(connection),
        qualifiedTable_(qlx::sqlengine::quoteIdentifier(server.database) + "." + qlx::sqlengine::quoteIdentifier(kTable)) {
    for (long id = 1; id <= options.rows; ++id) rows_.push_back(rowValues(id));
    updateOrder_.resize(rows_.size());
    std::iota(updateOrder_.begin(), updateOrder_.end(), std::size_t{0});
    std::shuffle(updateOrder_.begin(), updateOrder_.end(), std::mt19937(42));
    for (int k = 0; k < kSampleRows; ++k) {
      long id = 1 + static_cast<long>(static_cast<double>(options.rows - 1) * k / (kSampleRows - 1));
      if (sample_.empty() || sample_.back() != id) sample_.push_back(id);
    }
  }

  bool createTable() {
    return dropTable() &&
           runRaw(api_, connection_,
                  "CREATE TABLE " + qualifiedTable_ +
                      " (id INT AUTO_INCREMENT PRIMARY KEY, c1 VARCHAR(20), c2 INT, c3 DECIMAL(10,2), c4 DATE, "
                      "c5 VARCHAR(30), c6 INT, c7 VARCHAR(10), c8 DECIMAL(8,3), c9 CHAR(5)) ENGINE=InnoDB");
  }

  bool dropTable() { return runRaw(api_, connection_, "DROP TABLE IF EXISTS " + qualifiedTable_); }

  // Empties the table; its ids start at 1 again.
  bool emptyTable() { return runRaw(api_, connection_, "TRUNCATE TABLE " + qualifiedTable_); }

  // The rows an insert side writes, filled by the server in one statement.
  bool fillTable() {
    return emptyTable() && runRaw(api_, connection_,
                                  "INSERT INTO " + qualifiedTable_ + " (id, c1, c2, c3, c4, c5, c6, c7, c8, c9)" +
                                      kFillSelect + std::to_string(options_.rows));
  }

  // Logs the driver in with the table open; false when it could not.
  bool startDriver() {
    driver_ = DriverSession::logIn(server_);
    return driver_ != nullptr && driver_->openTable(kTable, kFile);
  }

  void endDriver() { driver_.reset(); }

  // The server's innodb_flush_log_at_trx_commit: at 1 every autocommitted
  // row waits for the log to reach the disk, which weighs on both sides alike.
  std::string logFlushSetting() {
    std::vector<std::string> value = queryRow("select @@innodb_flush_log_at_trx_commit");
    return value.empty() ? "unknown" : value[0];
  }

  // Clear, a put of each of c1 to c9, save: a new record for each row.
  SideRun driverInsert() {
    const DriverEntries& driver = driver_->entries();
    SideRun run;
    MemoryPhase memory;
    run.seconds = timed([&] {
      for (const RowValues& row : rows_) {
        driver.fileClear(kFile);
        for (int column = 1; column < kBenchColumns; ++column) {
          const std::string& text = column == 4 ? row.hostDate : row.inserted[static_cast<std::size_t>(column)];
          driver.fieldPutString(kFile, column + 1, text.c_str(), 0, static_cast<std::int32_t>(text.size()));
        }
        driver.recordSave(kFile);
      }
    });
    run.memory = memory.finish();
    run.count = options_.rows;
    run.correct = driverRaisedNothing("driver insert") && tableIsRight("driver insert", false);
    return run;
  }

  SideRun rawInsert() {
    RawWrite insert(api_, connection_,
                    "insert into " + qualifiedTable_ + " (" + quotedValueColumns() + ") values (?,?,?,?,?,?,?,?,?)");
    SideRun run;
    bool failed = false;
    run.seconds = timed([&] {
      std::array<const std::string*, kValueColumns> values;
      for (const RowValues& row : rows_) {
        for (int column = 1; column < kBenchColumns; ++column) values[column - 1] = &row.inserted[column];
        if (!insert.execute(values) || insert.affectedRows() != 1) {
          failed = true;
          break;
        }
        // The new row's id, as the driver takes it to address the row again.
        if (insert.insertId() != 0) ++run.count;
      }
    });
    run.correct = !failed && run.count == options_.rows && tableIsRight("raw insert", false);
    return run;
  }

  // Clear, put the id, FIND EQ, read the ten fields, put c1 and c2, save.
  SideRun driverUpdate() {
    const DriverEntries& driver = driver_->entries();
    SideRun run;
    MemoryPhase memory;
    run.seconds = timed([&] {
      for (std::size_t at : updateOrder_) {
        const RowValues& row = rows_[at];
        driver.fileClear(kFile);
        driver.fieldPutString(kFile, 1, row.id.c_str(), 0, static_cast<std::int32_t>(row.id.size()));
        driver.recordFind(kFile, kIdIndex, kFindEq);
        if (readFields() != static_cast<long>(at) + 1) continue;
        driver.fieldPutString(kFile, 2, row.updatedC1.c_str(), 0, static_cast<std::int32_t>(row.updatedC1.size()));
        driver.fieldPutString(kFile, 3, row.updatedC2.c_str(), 0, static_cast<std::int32_t>(row.updatedC2.size()));
        driver.recordSave(kFile);
        ++run.count;
      }
    });
    run.memory = memory.finish();
    run.correct = run.count == options_.rows && driverRaisedNothing("driver update") && tableIsRight("driver update", true);
    return run;
  }

  SideRun rawUpdate() {
    RawStatement find(api_, connection_, selectById(true));
    RawWrite update(api_, connection_,
                    "update " + qualifiedTable_ + " set " + qlx::sqlengine::quoteIdentifier("c1") + " = ?, " +
                        qlx::sqlengine::quoteIdentifier("c2") + " = ? where (" + qlx::sqlengine::quoteIdentifier("id") +
                        " = ?)");
    SideRun run;
    bool failed = false;
    run.seconds = timed([&] {
      for (std::size_t at : updateOrder_) {
        const RowValues& row = rows_[at];
        long found = -1;
        long rowsRead = find.executeAndRead(
            row.id, [&](const std::string* values) { found = parseId(values[0].data(), values[0].size()); });
        if (rowsRead < 0) {
          failed = true;
          break;
        }
        if (found != static_cast<long>(at) + 1) continue;
        std::array<const std::string*, 3> values{&row.updatedC1, &row.updatedC2, &row.id};
        if (!update.execute(values)) {
          failed = true;
          break;
        }
        if (update.affectedRows() == 1) ++run.count;
      }
    });
    run.correct = !failed && run.count == options_.rows && tableIsRight("raw update", true);
    return run;
  }

 private:
  template <typename Work>
  static double timed(Work&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // The ten columns of the row with the id bound; `asTheDriver` as the
  // driver's FIND EQ on the primary index selects them.
  std::string selectById(bool asTheDriver) const {
    std::string id = qlx::sqlengine::quoteIdentifier("id");
    return "select " + id + ", " + quotedValueColumns() + " from " + qualifiedTable_ +
           (asTheDriver ? " FORCE INDEX(" + qlx::sqlengine::quoteIdentifier("PRIMARY") + ")" : std::string()) +
           " where (" + id + " = ?)" + (asTheDriver ? " limit 1" : "");
  }

  static std::string quotedValueColumns() {
    std::string list;
    for (int column = 1; column < kBenchColumns; ++column) {
      if (!list.empty()) list += ", ";
      list += qlx::sqlengine::quoteIdentifier("c" + std::to_string(column));
    }
    return list;
  }

  // Reads all ten fields of the current record; returns its id.
  long readFields() {
    const DriverEntries& driver = driver_->entries();
    DfString* value = driver_->fieldText();
    driver.fieldGetString(kFile, 1, value, 0, 0);
    long id = parseId(value->data, static_cast<std::size_t>(value->length));
    for (int field = 2; field <= kBenchColumns; ++field) driver.fieldGetString(kFile, field, value, 0, 0);
    return id;
  }

  bool driverRaisedNothing(const char* side) {
    auto errors = driver_->takeErrors();
    if (errors.empty()) return true;
    std::fprintf(stderr, "%s: the driver raised %s\n", side, describe(errors).c_str());
    return false;
  }

  // The one row of a text query, its values as text; empty when it failed.
  std::vector<std::string> queryRow(const std::string& sql) {
    std::vector<std::string> values;
    if (api_.mysql_query(connection_, sql.c_str()) != 0) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), api_.mysql_error(connection_));
      return values;
    }
    MYSQL_RES* result = api_.mysql_store_result(connection_);
    if (result == nullptr) return values;
    if (MYSQL_ROW row = api_.mysql_fetch_row(result)) {
      for (unsigned i = 0; i < api_.mysql_num_fields(result); ++i) values.emplace_back(row[i] ? row[i] : "NULL");
    }
    api_.mysql_free_result(result);
    return values;
  }

  // The table as a side must leave it: ids 1 to N, none or all of them
  // updated, and the sample rows holding exactly their values.
  bool tableIsRight(const char* side, bool updated) {
    std::string rows = std::to_string(options_.rows);
    std::vector<std::string> expected{rows, "1", rows, updated ? rows : "0"};
    std::vector<std::string> got =
        queryRow("select count(*), min(id), max(id), coalesce(sum(c1 like 'updated %'), 0) from " + qualifiedTable_);
    if (got != expected) {
      std::fprintf(stderr, "%s: rows, lowest id, highest id, updated rows: expected %s %s %s %s, read %s\n", side,
                   expected[0].c_str(), expected[1].c_str(), expected[2].c_str(), expected[3].c_str(),
                   got.size() == 4 ? (got[0] + " " + got[1] + " " + got[2] + " " + got[3]).c_str() : "nothing");
      return false;
    }
    RawStatement read(api_, connection_, selectById(false));
    bool right = true;
    for (long id : sample_) {
      std::array<std::string, kBenchColumns> want = rows_[static_cast<std::size_t>(id - 1)].inserted;
      if (updated) {
        want[1] = rows_[static_cast<std::size_t>(id - 1)].updatedC1;
        want[2] = rows_[static_cast<std::size_t>(id - 1)].updatedC2;
      }
      long found = read.executeAndRead(want[0], [&](const std::string* values) {
        for (int column = 0; column < kBenchColumns; ++column) {
          if (values[column] == want[static_cast<std::size_t>(column)]) continue;
          std::fprintf(stderr, "%s: row %ld, column %d: expected '%s', read '%s'\n", side, id, column,
                       want[static_cast<std::size_t>(column)].c_str(), values[column].c_str());
          right = false;
        }
      });
      if (found != 1) {
        std::fprintf(stderr, "%s: row %ld read %ld times\n", side, id, found);
        right = false;
      }
    }
    return right;
  }

  const Options& options_;
  const SandboxServer& server_;
  const qlx::myxx::ClientApi& api_;
  MYSQL* connection_;
  const std::string qualifiedTable_;
  std::vector<RowValues> rows_;            // row id - 1
  std::vector<std::size_t> updateOrder_;   // every row once, shuffled; the same for both sides
  std::vector<long> sample_;               // ids checked value by value
  std::unique_ptr<DriverSession> driver_;
};

std::string megabytes(const std::optional<MemoryGrowth>& growth, double MemoryGrowth::*figure) {
  if (!growth) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", (*growth).*figure);
  return text;
}

// --only: one side once, one line.
int runOnce(WriteBench& bench, const Options& options) {
  const std::string& side = options.only;
  bool insert = side == "driver-insert" || side == "raw-insert";
  if (!(insert ? bench.emptyTable() : bench.fillTable())) return 2;
  if (side.starts_with("driver") && !bench.startDriver()) return 2;
  SideRun run = side == "driver-insert"   ? bench.driverInsert()
                : side == "raw-insert"    ? bench.rawInsert()
                : side == "driver-update" ? bench.driverUpdate()
                                          : bench.rawUpdate();
  if (!run.correct) return 1;
  std::printf("%s %ld\n", insert ? "inserted" : "updated", run.count);
  return 0;
}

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

// One line of the table: rows/s from the median times, their ratio, and the
// lowest and highest ratio of a single repetition.
void printLine(const char* label, const std::vector<SideRun>& driverRuns, const std::vector<SideRun>& rawRuns,
               double rows) {
  double driver = median(seconds(driverRuns)), raw = median(seconds(rawRuns));
  double lowest = 1e9, highest = 0;
  for (std::size_t i = 0; i < driverRuns.size(); ++i) {
    double ratio = rawRuns[i].seconds / driverRuns[i].seconds;
    lowest = std::min(lowest, ratio);
    highest = std::max(highest, ratio);
  }
  std::printf("%-30s %14.0f %14.0f %8.2f   %.2f-%.2f\n", label, rows / driver, rows / raw, raw / driver, lowest,
              highest);
}

int runAll(WriteBench& bench, const Options& options) {
  if (!bench.startDriver()) return 2;
  std::vector<SideRun> driverInserts, rawInserts, driverUpdates, rawUpdates;
  auto runSide = [&](bool driver) {
    if (!bench.emptyTable()) return 2;
    std::vector<SideRun>& inserts = driver ? driverInserts : rawInserts;
    inserts.push_back(driver ? bench.driverInsert() : bench.rawInsert());
    if (!inserts.back().correct) return 1;
    std::vector<SideRun>& updates = driver ? driverUpdates : rawUpdates;
    updates.push_back(driver ? bench.driverUpdate() : bench.rawUpdate());
    return updates.back().correct ? 0 : 1;
  };
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    // The side that goes first alternates: the server's clean-up after one
    // side's updates (purging old row versions) falls on each side alike.
    bool driverFirst = repetition % 2 == 0;
    if (int status = runSide(driverFirst); status != 0) return status;
    if (int status = runSide(!driverFirst); status != 0) return status;
  }

  const double rows = static_cast<double>(options.rows);
  std::printf("median of %d runs, %ld rows     %14s %14s %8s   %s\n", options.repetitions, options.rows,
              "driver rows/s", "raw rows/s", "ratio", "per run");
  printLine("insert", driverInserts, rawInserts, rows);
  printLine("update (FIND EQ, 2 fields)", driverUpdates, rawUpdates, rows);
  std::printf("ratio = driver rows/s / raw rows/s (target >= 0.95); server innodb_flush_log_at_trx_commit = %s\n",
              bench.logFlushSetting().c_str());
  std::optional<MemoryGrowth> inserts = medianMemory(driverInserts), updates = medianMemory(driverUpdates);
  std::printf("driver RSS growth, MB: inserts peak %s kept %s, updates peak %s kept %s\n",
              megabytes(inserts, &MemoryGrowth::peakMb).c_str(), megabytes(inserts, &MemoryGrowth::keptMb).c_str(),
              megabytes(updates, &MemoryGrowth::peakMb).c_str(), megabytes(updates, &MemoryGrowth::keptMb).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Inserts and updates through the driver against the raw client library"};
  app.add_option("--rows", options.rows, "rows inserted, then updated, per run")
      ->check(CLI::Range(1L, 200'000L))
      ->capture_default_str();
  app.add_option("--repetitions", options.repetitions, "runs of each side; medians are printed")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_option("--only", options.only, "run one side once and print one line")
      ->check(CLI::IsMember({"driver-insert", "raw-insert", "driver-update", "raw-update"}));
  CLI11_PARSE(app, argc, argv);

  std::optional<SandboxServer> server = SandboxServer::fromEnvironment();
  if (!server) {
    std::fprintf(stderr, "qlx_write_bench: the sandbox server is not named (run: eval \"$(scripts/sandbox env)\")\n");
    return 2;
  }
  setenv("MYSQL_TCP_PORT", std::to_string(server->port).c_str(), 1);
  setenv("QTL_DRVR_SVC_MODE", "1", 1);
  if (!qlx::sqlengine::bindClientLibrary().ok) return 2;
  const qlx::myxx::ClientApi& api = *qlx::myxx::boundClientApi();
  MYSQL* connection = api.mysql_init(nullptr);
  if (api.mysql_real_connect(connection, server->host.c_str(), server->user.c_str(), server->password.c_str(),
                             server->database.c_str(), server->port, nullptr, 0) == nullptr) {
    std::fprintf(stderr, "connect: %s\n", api.mysql_error(connection));
    return 2;
  }
  int status = 2;
  {
    WriteBench bench(options, *server, api, connection);
    if (bench.createTable()) status = options.only.empty() ? runAll(bench, options) : runOnce(bench, options);
    // The driver session ends before the table is dropped.
    bench.endDriver();
    bench.dropTable();
  }
  api.mysql_close(connection);
  return status;
}
