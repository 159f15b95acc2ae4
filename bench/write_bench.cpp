// Saves through the driver against the same statements through the raw
// client library, in one run: rows per second of inserts and of updates, and
// their ratio (driver rows/s / raw rows/s).
//
//   qlx_write_bench [--rows N] [--repetitions N]
//                   [--only driver-insert|raw-insert|driver-update|raw-update]
//
// Each side writes a table of its own (bench_writes_driver, bench_writes_raw:
// id INT AUTO_INCREMENT PRIMARY KEY and nine columns of the find table's
// types). Each repetition:
// - empties both tables (TRUNCATE, so ids start at 1 again) and inserts N
//   rows into each. The driver: clear, nine field puts, save. Raw: one
//   prepared `insert into db.t (c1, ..., c9) values (?, ...)` per row, the
//   nine values bound as text, the generated id read from the execute.
// - then updates each of those rows once, in a shuffled order. The driver:
//   clear, put the id, FIND EQ, read the ten fields, put c1 and c2, save.
//   Raw: the driver's prepared select of the ten columns by id (with its
//   FORCE INDEX and limit 1), the row fetched and its ten values copied out,
//   then a prepared `update db.t set c1 = ?, c2 = ? where (id = ?)`.
// The two sides take turns of kTurnRows rows, the one that goes first
// alternating, and each side's time is the sum of its turns: other work on
// the machine, and the server's clean-up after earlier statements, fall on
// both sides alike. Both connections are in autocommit mode: every row is
// its own transaction.
//
// The id is AUTO_INCREMENT and left to the server on both sides: the driver
// never writes an identity column and takes the generated number from the
// insert's own result, so the raw side binds the same nine values and reads
// mysql_stmt_insert_id likewise. Values are computed before the timed loops;
// the driver is handed the host's form (dates as MM/DD/YYYY, the host's
// default), the raw side the server's (YYYY-MM-DD).
//
// After each phase, untimed, the raw connection checks each side's table: N
// rows with ids 1 to N, none updated after the inserts and all after the
// updates, and the ten values of a sample of rows. A wrong table, or an
// error the driver raised, stops the run with status 1.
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
#include "sqlengine/myxx/client_api.h"
#include "sqlengine/sql_text.h"

namespace {

using namespace qlx::bench;
using qlx::sqlengine::quoteIdentifier;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kFile = 1;
constexpr std::uint32_t kIdIndex = 1;
constexpr std::int32_t kFindEq = 2;
constexpr const char* kDriverTable = "bench_writes_driver";
constexpr const char* kRawTable = "bench_writes_raw";
constexpr int kValueColumns = kBenchColumns - 1;  // c1 to c9; the id is the server's
constexpr std::size_t kTurnRows = 100;
constexpr int kSampleRows = 100;

struct Options {
  long rows = 10000;
  int repetitions = 5;
  std::string only;  // one side, run once; empty for the full run
};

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

std::string qualifiedName(const SandboxServer& server, const char* table) {
  return quoteIdentifier(server.database) + "." + quoteIdentifier(table);
}

std::string valueColumns() {
  std::string list;
  for (int column = 1; column < kBenchColumns; ++column) {
    if (!list.empty()) list += ", ";
    list += quoteIdentifier("c" + std::to_string(column));
  }
  return list;
}

// The ten columns of the row whose id is bound; `asTheDriver` as the
// driver's FIND EQ on the primary index selects them.
std::string selectById(const std::string& table, bool asTheDriver) {
  std::string id = quoteIdentifier("id");
  return "select " + id + ", " + valueColumns() + " from " + table +
         (asTheDriver ? " FORCE INDEX(" + quoteIdentifier("PRIMARY") + ")" : std::string()) + " where (" + id +
         " = ?)" + (asTheDriver ? " limit 1" : "");
}

// One side's writes, a row at a time, each into the side's own table.
class Side {
 public:
  virtual ~Side() = default;
  virtual const char* name() const = 0;
  virtual const std::string& table() const = 0;
  // False when the row could not be written (raw: the message is on standard error).
  virtual bool insert(const RowValues& row) = 0;
  // False when the row was not found by its id or could not be written.
  virtual bool update(const RowValues& row) = 0;
  // After a phase: false (with the reason on standard error) when the side failed in a way its rows do not show.
  virtual bool finishPhase() { return true; }
};

// The driver in process, through its function table, as the host calls it.
class DriverSide : public Side {
 public:
  DriverSide(std::unique_ptr<DriverSession> session, std::string table)
      : session_(std::move(session)), driver_(session_->entries()), table_(std::move(table)) {}

  const char* name() const override { return "driver"; }
  const std::string& table() const override { return table_; }

  // Clear, a put of each of c1 to c9, save: a new record.
  bool insert(const RowValues& row) override {
    driver_.fileClear(kFile);
    for (int column = 1; column < kBenchColumns; ++column) {
      put(column + 1, column == 4 ? row.hostDate : row.inserted[static_cast<std::size_t>(column)]);
    }
    driver_.recordSave(kFile);
    return true;  // errors are taken once, after the phase
  }

  // Clear, put the id, FIND EQ, read the ten fields, put c1 and c2, save.
  bool update(const RowValues& row) override {
    driver_.fileClear(kFile);
    put(1, row.id);
    driver_.recordFind(kFile, kIdIndex, kFindEq);
    if (readFields() != row.inserted[0]) return false;
    put(2, row.updatedC1);
    put(3, row.updatedC2);
    driver_.recordSave(kFile);
    return true;
  }

  bool finishPhase() override {
    auto errors = session_->takeErrors();
    if (errors.empty()) return true;
    std::fprintf(stderr, "driver: raised %s\n", describe(errors).c_str());
    return false;
  }

 private:
  void put(int field, const std::string& text) {
    driver_.fieldPutString(kFile, field, text.c_str(), 0, static_cast<std::int32_t>(text.size()));
  }

  // Reads all ten fields of the current record; returns its id's text.
  std::string_view readFields() {
    DfString* value = session_->fieldText();
    for (int field = kBenchColumns; field >= 1; --field) driver_.fieldGetString(kFile, field, value, 0, 0);
    return {value->data, static_cast<std::size_t>(value->length)};
  }

  std::unique_ptr<DriverSession> session_;
  const DriverEntries& driver_;
  std::string table_;
};

// The same statements through the client library alone, prepared once.
class RawSide : public Side {
 public:
  RawSide(const qlx::myxx::ClientApi& api, MYSQL* connection, std::string table)
      : table_(std::move(table)),
        insert_(api, connection, "insert into " + table_ + " (" + valueColumns() + ") values (?,?,?,?,?,?,?,?,?)"),
        find_(api, connection, selectById(table_, true)),
        update_(api, connection,
                "update " + table_ + " set " + quoteIdentifier("c1") + " = ?, " + quoteIdentifier("c2") +
                    " = ? where (" + quoteIdentifier("id") + " = ?)") {}

  const char* name() const override { return "raw"; }
  const std::string& table() const override { return table_; }

  bool insert(const RowValues& row) override {
    std::array<const std::string*, kValueColumns> values;
    for (int column = 1; column < kBenchColumns; ++column) values[column - 1] = &row.inserted[column];
    // The new row's id, as the driver takes it to address the row again.
    return insert_.execute(values) && insert_.affectedRows() == 1 && insert_.insertId() != 0;
  }

  bool update(const RowValues& row) override {
    bool found = false;
    long rows = find_.executeAndRead(row.id, [&](const std::string* values) { found = values[0] == row.id; });
    if (rows < 0 || !found) return false;
    std::array<const std::string*, 3> values{&row.updatedC1, &row.updatedC2, &row.id};
    return update_.execute(values) && update_.affectedRows() == 1;
  }

 private:
  std::string table_;
  RawWrite insert_;
  RawStatement find_;
  RawWrite update_;
};

// One phase (the inserts or the updates) of one side in one repetition.
struct SideRun {
  double seconds = 0;
  long written = 0;  // rows inserted, or found by their id and updated
  bool correct = false;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class WriteBench {
 public:
  WriteBench(const Options& options, const SandboxServer& server, const qlx::myxx::ClientApi& api, MYSQL* connection)
      : options_(options), server_(server), api_(api), connection_(connection) {
    for (long id = 1; id <= options.rows; ++id) rows_.push_back(rowValues(id));
    updateOrder_.resize(rows_.size());
    std::iota(updateOrder_.begin(), updateOrder_.end(), std::size_t{0});
    std::shuffle(updateOrder_.begin(), updateOrder_.end(), std::mt19937(42));
    for (int k = 0; k < kSampleRows; ++k) {
      long id = 1 + static_cast<long>(static_cast<double>(options.rows - 1) * k / (kSampleRows - 1));
      if (sample_.empty() || sample_.back() != id) sample_.push_back(id);
    }
  }

  bool createTables() {
    for (const char* table : {kDriverTable, kRawTable}) {
      if (!dropTable(table) ||
          !runRaw(api_, connection_,
                  "CREATE TABLE " + qualifiedName(server_, table) +
                      " (id INT AUTO_INCREMENT PRIMARY KEY, c1 VARCHAR(20), c2 INT, c3 DECIMAL(10,2), c4 DATE, "
                      "c5 VARCHAR(30), c6 INT, c7 VARCHAR(10), c8 DECIMAL(8,3), c9 CHAR(5)) ENGINE=InnoDB")) {
        return false;
      }
    }
    return true;
  }

  bool dropTable(const char* table) {
    return runRaw(api_, connection_, "DROP TABLE IF EXISTS " + qualifiedName(server_, table));
  }

  // Empties a side's table; its ids start at 1 again.
  bool emptyTable(const Side& side) { return runRaw(api_, connection_, "TRUNCATE TABLE " + side.table()); }

  // The rows the inserts write, filled by the server in one statement.
  bool fillTable(const Side& side) {
    return emptyTable(side) && runRaw(api_, connection_,
                                      "INSERT INTO " + side.table() + " (id, c1, c2, c3, c4, c5, c6, c7, c8, c9)" +
                                          kFillSelect + std::to_string(options_.rows));
  }

  // The driver logged in with its table open; null when it could not.
  std::unique_ptr<Side> driverSide() {
    std::unique_ptr<DriverSession> session = DriverSession::logIn(server_);
    if (session == nullptr || !session->openTable(kDriverTable, kFile)) return nullptr;
    return std::make_unique<DriverSide>(std::move(session), qualifiedName(server_, kDriverTable));
  }

  std::unique_ptr<Side> rawSide() {
    return std::make_unique<RawSide>(api_, connection_, qualifiedName(server_, kRawTable));
  }

  // The server's innodb_flush_log_at_trx_commit: at 1 every autocommitted
  // row waits for the log to reach the disk, which weighs on both sides alike.
  std::string logFlushSetting() {
    std::vector<std::string> value = queryRow("select @@innodb_flush_log_at_trx_commit");
    return value.empty() ? "unknown" : value[0];
  }

  // Every row inserted (or updated) by each side, the sides taking turns of
  // kTurnRows rows, then each side's table checked. One run per side.
  std::vector<SideRun> runPhase(const std::vector<Side*>& sides, bool updates, std::optional<MemoryGrowth>* memory) {
    std::vector<SideRun> runs(sides.size());
    std::optional<MemoryPhase> phase;
    if (memory != nullptr) phase.emplace();
    std::vector<bool> failed(sides.size(), false);
    for (std::size_t begin = 0, turn = 0; begin < rows_.size(); begin += kTurnRows, ++turn) {
      std::size_t end = std::min(begin + kTurnRows, rows_.size());
      for (std::size_t k = 0; k < sides.size(); ++k) {
        std::size_t at = (k + turn) % sides.size();
        if (failed[at]) continue;
        Side& side = *sides[at];
        SideRun& run = runs[at];
        auto start = Clock::now();
        for (std::size_t i = begin; i < end; ++i) {
          const RowValues& row = rows_[updates ? updateOrder_[i] : i];
          if (!(updates ? side.update(row) : side.insert(row))) {
            failed[at] = true;  // the rest would most likely fail alike
            break;
          }
          ++run.written;
        }
        run.seconds += std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    if (phase) *memory = phase->finish();
    for (std::size_t at = 0; at < sides.size(); ++at) {
      Side& side = *sides[at];
      std::string label = std::string(side.name()) + (updates ? " update" : " insert");
      bool finished = side.finishPhase();
      if (runs[at].written != options_.rows) {
        std::fprintf(stderr, "%s: %ld of %ld rows written\n", label.c_str(), runs[at].written, options_.rows);
      }
      runs[at].correct = finished && runs[at].written == options_.rows && tableIsRight(side, label, updates);
    }
    return runs;
  }

 private:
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
  bool tableIsRight(const Side& side, const std::string& label, bool updated) {
    std::string rows = std::to_string(options_.rows);
    std::vector<std::string> expected{rows, "1", rows, updated ? rows : "0"};
    std::vector<std::string> got =
        queryRow("select count(*), min(id), max(id), coalesce(sum(c1 like 'updated %'), 0) from " + side.table());
    if (got != expected) {
      std::fprintf(stderr, "%s: rows, lowest id, highest id, updated rows: expected %s %s %s %s, read %s\n",
                   label.c_str(), expected[0].c_str(), expected[1].c_str(), expected[2].c_str(), expected[3].c_str(),
                   got.size() == 4 ? (got[0] + " " + got[1] + " " + got[2] + " " + got[3]).c_str() : "nothing");
      return false;
    }
    RawStatement read(api_, connection_, selectById(side.table(), false));
    bool right = true;
    for (long id : sample_) {
      const RowValues& row = rows_[static_cast<std::size_t>(id - 1)];
      std::array<std::string, kBenchColumns> want = row.inserted;
      if (updated) {
        want[1] = row.updatedC1;
        want[2] = row.updatedC2;
      }
      long found = read.executeAndRead(want[0], [&](const std::string* values) {
        for (std::size_t column = 0; column < want.size(); ++column) {
          if (values[column] == want[column]) continue;
          std::fprintf(stderr, "%s: row %ld, column %zu: expected '%s', read '%s'\n", label.c_str(), id, column,
                       want[column].c_str(), values[column].c_str());
          right = false;
        }
      });
      if (found != 1) {
        std::fprintf(stderr, "%s: row %ld read %ld times\n", label.c_str(), id, found);
        right = false;
      }
    }
    return right;
  }

  const Options& options_;
  const SandboxServer& server_;
  const qlx::myxx::ClientApi& api_;
  MYSQL* connection_;
  std::vector<RowValues> rows_;           // row id - 1
  std::vector<std::size_t> updateOrder_;  // every row once, shuffled; the same for both sides
  std::vector<long> sample_;              // ids checked value by value
};

std::string megabytes(const std::optional<MemoryGrowth>& growth, double MemoryGrowth::*figure) {
  if (!growth) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", (*growth).*figure);
  return text;
}

// --only: one side once, one line.
int runOnce(WriteBench& bench, const Options& options) {
  const std::string& only = options.only;
  std::unique_ptr<Side> side = only.starts_with("driver") ? bench.driverSide() : bench.rawSide();
  if (side == nullptr) return 2;
  bool updates = only.ends_with("update");
  if (!(updates ? bench.fillTable(*side) : bench.emptyTable(*side))) return 2;
  SideRun run = bench.runPhase({side.get()}, updates, nullptr).front();
  if (!run.correct) return 1;
  std::printf("%s %ld\n", updates ? "updated" : "inserted", run.written);
  return 0;
}

// One line of the table: rows/s from the median times, their ratio, and the
// lowest and highest ratio of a single repetition.
void printLine(const char* label, const std::vector<SideRun>& driverRuns, const std::vector<SideRun>& rawRuns,
               double rows) {
  std::vector<double> driverSeconds, rawSeconds;
  double lowest = 1e9, highest = 0;
  for (std::size_t i = 0; i < driverRuns.size(); ++i) {
    driverSeconds.push_back(driverRuns[i].seconds);
    rawSeconds.push_back(rawRuns[i].seconds);
    double ratio = rawRuns[i].seconds / driverRuns[i].seconds;
    lowest = std::min(lowest, ratio);
    highest = std::max(highest, ratio);
  }
  double driver = median(driverSeconds), raw = median(rawSeconds);
  std::printf("%-30s %14.0f %14.0f %8.2f   %.2f-%.2f\n", label, rows / driver, rows / raw, raw / driver, lowest,
              highest);
}

std::optional<MemoryGrowth> medianMemory(const std::vector<std::optional<MemoryGrowth>>& phases) {
  std::vector<double> peaks, kept;
  for (const auto& phase : phases) {
    if (!phase) return std::nullopt;
    peaks.push_back(phase->peakMb);
    kept.push_back(phase->keptMb);
  }
  return MemoryGrowth{median(peaks), median(kept)};
}

int runAll(WriteBench& bench, const Options& options) {
  std::unique_ptr<Side> driver = bench.driverSide();
  if (driver == nullptr) return 2;
  std::unique_ptr<Side> raw = bench.rawSide();
  std::vector<SideRun> driverInserts, rawInserts, driverUpdates, rawUpdates;
  std::vector<std::optional<MemoryGrowth>> insertMemory, updateMemory;
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    if (!bench.emptyTable(*driver) || !bench.emptyTable(*raw)) return 2;
    // The side that takes the first turn alternates from one repetition to the next.
    std::vector<Side*> sides{driver.get(), raw.get()};
    if (repetition % 2 == 1) std::swap(sides[0], sides[1]);
    std::size_t driverAt = repetition % 2 == 1 ? 1 : 0;
    for (bool updates : {false, true}) {
      std::optional<MemoryGrowth> memory;
      std::vector<SideRun> runs = bench.runPhase(sides, updates, &memory);
      if (!runs[0].correct || !runs[1].correct) return 1;
      (updates ? driverUpdates : driverInserts).push_back(runs[driverAt]);
      (updates ? rawUpdates : rawInserts).push_back(runs[1 - driverAt]);
      (updates ? updateMemory : insertMemory).push_back(memory);
    }
  }

  const double rows = static_cast<double>(options.rows);
  std::printf("median of %d runs, %ld rows     %14s %14s %8s   %s\n", options.repetitions, options.rows,
              "driver rows/s", "raw rows/s", "ratio", "per run");
  printLine("insert", driverInserts, rawInserts, rows);
  printLine("update (FIND EQ, 2 fields)", driverUpdates, rawUpdates, rows);
  std::printf("ratio = driver rows/s / raw rows/s (target >= 0.95); turns of %zu rows; "
              "server innodb_flush_log_at_trx_commit = %s\n",
              kTurnRows, bench.logFlushSetting().c_str());
  std::optional<MemoryGrowth> inserts = medianMemory(insertMemory), updates = medianMemory(updateMemory);
  std::printf("RSS growth, MB (both sides; the raw side keeps nothing per row): "
              "inserts peak %s kept %s, updates peak %s kept %s\n",
              megabytes(inserts, &MemoryGrowth::peakMb).c_str(), megabytes(inserts, &MemoryGrowth::keptMb).c_str(),
              megabytes(updates, &MemoryGrowth::peakMb).c_str(), megabytes(updates, &MemoryGrowth::keptMb).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Inserts and updates through the driver against the raw client library"};
  app.add_option("--rows", options.rows, "rows inserted, then updated, per run and side")
      ->check(CLI::Range(1L, 200'000L))
      ->capture_default_str();
  app.add_option("--repetitions", options.repetitions, "runs of each side; medians are printed")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_option("--only", options.only, "run one side once and print one line")
      ->check(CLI::IsMember({"driver-insert", "raw-insert", "driver-update", "raw-update"}));
  CLI11_PARSE(app, argc, argv);

  std::optional<RawSession> session = openRawSession("qlx_write_bench");
  if (!session) return 2;
  const qlx::myxx::ClientApi& api = *session->api;
  MYSQL* connection = session->connection;
  const SandboxServer* server = &session->server;
  int status = 2;
  {
    // The driver session (inside runAll or runOnce) ends before the tables are dropped.
    WriteBench bench(options, *server, api, connection);
    if (bench.createTables()) status = options.only.empty() ? runAll(bench, options) : runOnce(bench, options);
    bench.dropTable(kDriverTable);
    bench.dropTable(kRawTable);
  }
  api.mysql_close(connection);
  return status;
}
