// What a static table's copy adds to the finds of the server: stepping from
// its last answer to the next row of the index, values held in its arena,
// and a load streamed from the server that may be cut off half way. The
// server (the same table with static mode off) is the oracle throughout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "connection_fixture.h"
#include "driver_session.h"
#include "driver/exports.h"
#include "driver/table_lookup.h"
#include "host/host_runtime.h"
#include "sqlengine/static_copy.h"

namespace qlx {
namespace {

constexpr int kIndexes = 3;

using test::Outcome;

// One step of a run: a find from the record buffer as it stands, after
// clearing it or putting a value into a field when asked.
struct Step {
  int index = 1;
  int mode = 4;
  bool clear = false;
  int putField = 0;  // 0 = put nothing
  std::string putValue;
};

class StaticCopyFinds : public ::testing::Test {
 protected:
  void SetUp() override {
    QLX_SANDBOX_OR_SKIP(server_);
    connection_ = test::connectTo(server_);
    ASSERT_TRUE(connection_);
    table_ = "static_copy_" + std::to_string(getpid());
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table_);
    // Keys that repeat (grp, and name under a case-insensitive collation) and
    // keys that are NULL; the row identity (id) orders rows of one key.
    test::runOrFail(*connection_, "CREATE TABLE " + table_ +
                                      " (id INT PRIMARY KEY, grp INT NULL,"
                                      " name VARCHAR(8) COLLATE utf8mb4_general_ci NOT NULL, note MEDIUMTEXT NULL)"
                                      " DEFAULT CHARSET=utf8mb4");
    const char* names[] = {"a", "A", "b", "B ", "c", ""};
    std::mt19937 random(20261215);
    std::string insert = "INSERT INTO " + table_ + " VALUES ";
    for (int id = 1; id <= kRows; ++id) {
      int grp = static_cast<int>(random() % 4);
      insert += "(" + std::to_string(id * 2) + "," + (grp == 0 ? std::string("NULL") : std::to_string(grp)) + ",'" +
                names[random() % std::size(names)] + "',NULL),";
    }
    insert.pop_back();
    test::runOrFail(*connection_, insert);

    folder_ = std::filesystem::temp_directory_path() / ("qlx-static-copy-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "steps.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server_.database << "\nTABLE_NAME "
                                         << table_
                                         << "\nPRIMARY_INDEX 1\n\n"
                                            "INDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 1\n\n"
                                            "INDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 2\n\n"
                                            "INDEX_NUMBER 3\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 3\n"
                                            "INDEX_SEGMENT_DIRECTION DESCENDING\nINDEX_SEGMENT_FIELD 2\n";
    ASSERT_NO_FATAL_FAILURE(test::loginDriver(server_, folder_));
    ASSERT_NO_FATAL_FAILURE(test::openAsFileOne("steps"));
    open_ = lookupTableFile(1, false);
    ASSERT_NE(open_, nullptr);
  }

  void TearDown() override {
    if (!connection_) return;
    test::logoutDriver();
    std::filesystem::remove_all(folder_);
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table_);
  }

  static host_standin::HostRuntime& host() { return host_standin::HostRuntime::instance(); }

  static std::string field(int number) { return test::fieldOfFileOne(number); }

  Outcome run(const Step& step) {
    if (step.clear) DBDK_FileClear(1);
    if (step.putField != 0) {
      DBDK_FieldPutString(1, step.putField, step.putValue.c_str(), 0, static_cast<std::int32_t>(step.putValue.size()));
    }
    host().takeErrors();
    DBDK_RecordFind(1, static_cast<std::uint32_t>(step.index), step.mode);
    auto raised = host().takeErrors();
    if (!raised.empty()) return {0, raised.front().number};
    return {std::stoi(field(1)), 0};
  }

  std::vector<Outcome> runAll(const std::vector<Step>& steps) {
    std::vector<Outcome> outcomes;
    for (const Step& step : steps) outcomes.push_back(run(step));
    return outcomes;
  }

  // The steps against the server and against the copy give the same records.
  void expectCopyAgreesWithServer(const std::vector<Step>& steps) {
    open_->staticTable = 0;
    std::vector<Outcome> fromServer = runAll(steps);
    open_->staticTable = 1;
    expectSameOutcomes(steps, runAll(steps), fromServer);
  }

  // The steps against the copy give the records the copy's search gives,
  // which it is made to use for every step by reading a new copy (one with
  // no last answer) before it.
  void expectCopyAgreesWithItsSearch(const std::vector<Step>& steps) {
    open_->staticTable = 1;
    std::vector<Outcome> searched;
    for (const Step& step : steps) {
      open_->sqlTable->staticCopy.reset();
      searched.push_back(run(step));
    }
    open_->sqlTable->staticCopy.reset();
    expectSameOutcomes(steps, runAll(steps), searched);
  }

  void expectSameOutcomes(const std::vector<Step>& steps, const std::vector<Outcome>& fromCopy,
                          const std::vector<Outcome>& expected) {
    ASSERT_NE(open_->sqlTable->staticCopy, nullptr);
    int found = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i) + ": index " + std::to_string(steps[i].index) + " mode " +
                   std::to_string(steps[i].mode) + (steps[i].clear ? " after clearing" : "") +
                   (steps[i].putField != 0 ? " after putting '" + steps[i].putValue + "' into field " +
                                                 std::to_string(steps[i].putField)
                                           : ""));
      ASSERT_EQ(fromCopy[i], expected[i]);
      found += expected[i].error == 0;
    }
    EXPECT_GT(found, static_cast<int>(steps.size()) / 2) << "most steps find a record";
  }

  // Every column of the record last found, as fetched into the table's row.
  std::vector<std::optional<std::string>> rowValues() {
    std::vector<std::optional<std::string>> values;
    for (const sqlengine::ColumnBinding& binding : open_->sqlTable->row.entries) {
      if (binding.isNull != 0) {
        values.emplace_back();
      } else {
        std::size_t stored = std::min<std::size_t>(binding.length, binding.buffer.size());
        values.emplace_back(std::string(binding.buffer.data(), stored));
      }
    }
    return values;
  }

  static constexpr int kRows = 60;
  test::SandboxServer server_;
  std::unique_ptr<sqlengine::MySQLConnection> connection_;
  std::string table_;
  std::filesystem::path folder_;
  TableFile* open_ = nullptr;
};

TEST_F(StaticCopyFinds, WalksOverRepeatedAndNullKeysGiveTheServersRecords) {
  // GT from the first record to past the last, then LT back, on every index.
  std::vector<Step> steps;
  for (int index = 1; index <= kIndexes; ++index) {
    steps.push_back({index, 3, true, 0, ""});  // GE from a cleared buffer: the first record
    for (int n = 0; n < kRows; ++n) steps.push_back({index, 4, false, 0, ""});
    steps.push_back({index, 1, true, 0, ""});  // LE from a cleared buffer: the last record
    for (int n = 0; n < kRows; ++n) steps.push_back({index, 0, false, 0, ""});
  }
  expectCopyAgreesWithServer(steps);
}

// Against the copy's own search rather than the server: after a field of the
// record was changed, the server continues its open result where a new
// statement (or the copy) searches from the key without the row identity.
TEST_F(StaticCopyFinds, StepsAfterChangedKeysAndOtherFindsGiveWhatTheSearchGives) {
  // GT and LT walks with, between them, an EQ, a find on another index, a
  // direction change, a field changed (to another record's value, to the
  // value it had, to empty), and a cleared buffer.
  std::vector<std::string> ids, groups, names;
  for (int id = 2; id <= kRows * 2; id += 2) ids.push_back(std::to_string(id));
  ids.push_back("0");
  ids.push_back(std::to_string(kRows * 2 + 1));
  groups = {"", "0", "1", "2", "3", "4"};
  names = {"", "a", "A", "a ", "b", "B", "bb", "c", "d"};
  const std::vector<std::string>* valuesOf[] = {nullptr, &ids, &groups, &names};

  std::mt19937 random(7);
  std::vector<Step> steps;
  int index = 1;
  steps.push_back({index, 3, true, 0, ""});
  for (int n = 0; n < 600; ++n) {
    unsigned what = random() % 20;
    int direction = random() % 3 == 0 ? 0 : 4;  // mostly forward
    if (what < 12) {
      steps.push_back({index, direction, false, 0, ""});
    } else if (what < 14) {
      steps.push_back({index, 2, false, 0, ""});  // EQ on the record found
      steps.push_back({index, direction, false, 0, ""});
    } else if (what < 16) {
      int other = 1 + static_cast<int>(random() % kIndexes);
      steps.push_back({other, direction, false, 0, ""});  // from the same record, on another index
      if (random() % 2 == 0) index = other;
    } else if (what < 19) {
      int fieldNumber = 1 + static_cast<int>(random() % 3);
      const std::vector<std::string>& pool = *valuesOf[fieldNumber];
      steps.push_back({index, direction, false, fieldNumber, pool[random() % pool.size()]});
    } else {
      steps.push_back({index, random() % 2 == 0 ? 3 : 1, true, 0, ""});
    }
  }
  expectCopyAgreesWithItsSearch(steps);
}

TEST_F(StaticCopyFinds, ValuesOfEveryLengthComeFromTheCopyAsFromTheServer) {
  // Row lengths either side of the arena's offset widths (256 and 65,536
  // bytes), and one value longer than an arena chunk (and than the row's
  // first buffer, so it is fetched in two parts from the stream).
  const std::size_t lengths[] = {0, 1, 254, 255, 256, 65535, 65536, 70000, (1u << 20) + 7};
  int id = 2;
  for (std::size_t length : lengths) {
    test::runOrFail(*connection_, "UPDATE " + table_ + " SET note = LEFT(REPEAT(MD5(id), " +
                                      std::to_string(length / 32 + 1) + "), " + std::to_string(length) +
                                      ") WHERE id = " + std::to_string(id));
    id += 2;
  }
  auto readAll = [&] {
    std::vector<std::vector<std::optional<std::string>>> records;
    for (Outcome outcome = run({1, 3, true, 0, ""}); outcome.error == 0; outcome = run({1, 4, false, 0, ""})) {
      records.push_back(rowValues());
    }
    return records;
  };
  // The row list is compared whole: the server's finds must fetch every column.
  open_->settings.icfState = 0;
  open_->staticTable = 0;
  auto fromServer = readAll();
  ASSERT_EQ(fromServer.size(), static_cast<std::size_t>(kRows));
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    ASSERT_TRUE(fromServer[i][3].has_value());
    ASSERT_EQ(fromServer[i][3]->size(), lengths[i]);
  }
  ASSERT_FALSE(fromServer.back()[3].has_value()) << "the other notes are NULL";
  open_->staticTable = 1;
  auto fromCopy = readAll();
  ASSERT_NE(open_->sqlTable->staticCopy, nullptr);
  ASSERT_EQ(fromCopy.size(), fromServer.size());
  for (std::size_t i = 0; i < fromServer.size(); ++i) {
    ASSERT_EQ(fromCopy[i], fromServer[i]) << "record " << i;
  }
}

// The rows of a load pass through the table's row bindings, from which the
// host reads the fields of the record last found: a find that reads a new
// copy and finds nothing leaves that record's fields as they were.
TEST_F(StaticCopyFinds, ALoadLeavesTheRecordInTheBufferAsItWas) {
  open_->staticTable = 0;
  std::vector<std::vector<std::string>> records;
  for (Outcome outcome = run({1, 3, true, 0, ""}); outcome.error == 0; outcome = run({1, 4, false, 0, ""})) {
    records.push_back({field(1), field(2), field(3)});
  }
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kRows));
  // A record unlike the last one, which the load below leaves in the bindings.
  auto chosen = std::find_if(records.begin(), records.end(), [&](const auto& record) {
    return record[1] != records.back()[1] && record[2] != records.back()[2];
  });
  ASSERT_NE(chosen, records.end());
  ASSERT_EQ(run({1, 2, true, 1, (*chosen)[0]}), (Outcome{std::stoi((*chosen)[0]), 0}));

  open_->staticTable = 1;
  open_->sqlFilter = "and id > " + (*chosen)[0];
  open_->sqlFilterActive = 1;
  EXPECT_EQ(run({1, 0, false, 0, ""}), (Outcome{0, 41})) << "nothing comes before the record in the filtered copy";
  ASSERT_NE(open_->sqlTable->staticCopy, nullptr);
  EXPECT_EQ((std::vector<std::string>{field(1), field(2), field(3)}), *chosen);
}

// A load cut off while its rows stream in: the query killed (the session
// lives on) or the whole session killed (the next statement reconnects).
// Either way the find reports an error, no partial copy is kept, and the
// next find reads a whole copy.
TEST_F(StaticCopyFinds, ALoadCutOffMidStreamLeavesNoCopyAndTheNextFindWorks) {
  // Rows the server is slow to produce and large: it sends rows whenever its
  // network buffer fills, and a session that learnt collation weights has a
  // large one (the learning statement's text is hundreds of kilobytes), so
  // the kill must come after megabytes, not a few rows.
  constexpr int kMoreRows = 600;
  test::runOrFail(*connection_, "INSERT INTO " + table_ +
                                    " SELECT 1000 + seq, seq % 3, 'z', REPEAT('p', 16000) FROM seq_1_to_" +
                                    std::to_string(kMoreRows));
  for (const char* kill : {"KILL QUERY", "KILL CONNECTION"}) {
    SCOPED_TRACE(kill);
    open_->staticTable = 1;
    open_->sqlFilter = "and SLEEP(0.004 + id * 0) = 0";
    open_->sqlFilterActive = 1;
    auto killer = std::async(std::launch::async, [&] {
      auto watcher = test::connectTo(server_);
      if (!watcher) return false;
      for (int attempt = 0; attempt < 1000; ++attempt) {
        auto running = test::rowsOf(*watcher,
                                    "SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID()"
                                    " AND INFO LIKE '%SLEEP(0.004%'");
        if (!running.empty() && running[0][0]) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // megabytes are on their way
          test::runOrFail(*watcher, std::string(kill) + " " + *running[0][0]);
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    });
    Outcome cutOff = run({1, 3, true, 0, ""});
    ASSERT_TRUE(killer.get()) << "the load was seen running and killed";
    EXPECT_NE(cutOff.error, 0) << "a copy of part of the rows answered: " << cutOff;
    for (int notFound : {25, 41, 42}) EXPECT_NE(cutOff.error, notFound);
    EXPECT_EQ(open_->sqlTable->staticCopy, nullptr);

    open_->sqlFilterActive = 0;
    EXPECT_EQ(run({1, 2, true, 1, "1500"}), (Outcome{1500, 0}));
    ASSERT_NE(open_->sqlTable->staticCopy, nullptr);
    EXPECT_EQ(open_->sqlTable->staticCopy->rowCount(), static_cast<std::size_t>(kRows + kMoreRows));
    EXPECT_EQ(run({1, 1, true, 0, ""}), (Outcome{1000 + kMoreRows, 0}));
    open_->staticTable = 0;
    EXPECT_EQ(run({1, 2, true, 1, "2"}), (Outcome{2, 0})) << "the server answers again";
  }
}

}  // namespace
}  // namespace qlx
