// Finds checked against an oracle: for a random sample of keys, every mode on
// every index of a table with a composite, partly descending index, the
// record the driver finds is the one the index order says it should be, and
// "not found" comes with the mode's error number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "connection_fixture.h"
#include "driver_session.h"
#include "driver/exports.h"
#include "driver/table_lookup.h"
#include "host/host_runtime.h"

namespace qlx {
namespace {

// One stored row; its members are fields 1 to 4 in the order the test puts them.
struct Row {
  int id;
  int grp;
  std::string name;
  int val;
};

struct Segment {
  int field;  // 1 id, 2 grp, 3 name, 4 val
  bool descending;
};

int compareField(const Row& a, const Row& b, int field) {
  switch (field) {
    // (x > y) - (x < y) folds each comparison to -1, 0 or 1 without subtracting.
    case 1: return (a.id > b.id) - (a.id < b.id);
    case 2: return (a.grp > b.grp) - (a.grp < b.grp);
    case 3: return a.name.compare(b.name) < 0 ? -1 : a.name.compare(b.name) > 0 ? 1 : 0;
    default: return (a.val > b.val) - (a.val < b.val);
  }
}

// <0, 0, >0 as `a` comes before, with, or after `b` in the index's order.
int compareKey(const Row& a, const Row& b, const std::vector<Segment>& index) {
  for (const Segment& s : index) {
    int c = compareField(a, b, s.field);
    // The first differing segment decides, and a descending segment negates the result. On index 2
    // (grp, val descending, id), two grp 1 rows with val 5 and 9 compare as -1, negated to 1, so
    // the val 9 row comes first.
    if (c != 0) return s.descending ? -c : c;
  }
  return 0;
}

// The id the find should give, or nothing for "not found".
std::optional<int> oracle(std::vector<Row> rows, const std::vector<Segment>& index, const Row& key, int mode) {
  // rows is a copy, so sorting leaves the caller's vector alone. Each index ends in the unique id,
  // so no two rows tie and the order is total.
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return compareKey(a, b, index) < 0; });
  switch (mode) {
    case 0: {  // LT: the last row before the key
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (compareKey(*it, key, index) < 0) return it->id;
      }
      return std::nullopt;
    }
    // LE: the last row at or before the key.
    case 1: {
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (compareKey(*it, key, index) <= 0) return it->id;
      }
      return std::nullopt;
    }
    // EQ: because each index ends in id, a key matches only a row with the same id and the same
    // value in every other segment.
    case 2:
      for (const Row& row : rows) {
        if (compareKey(row, key, index) == 0) return row.id;
      }
      return std::nullopt;
    // GE: the first row at or after the key.
    case 3:
      for (const Row& row : rows) {
        if (compareKey(row, key, index) >= 0) return row.id;
      }
      // Past the last key, a GE finds the last record of the index.
      return rows.empty() ? std::nullopt : std::optional<int>(rows.back().id);
    // GT (mode 4): the first row after the key. Unlike GE, it has no fallback to the last row.
    default:
      for (const Row& row : rows) {
        if (compareKey(row, key, index) > 0) return row.id;
      }
      return std::nullopt;
  }
}

TEST(FindOracle, EveryModeOnEveryIndexFindsWhatTheIndexOrderSays) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = test::connectTo(server);
  ASSERT_TRUE(connection);
  std::string table = "oracle_" + std::to_string(getpid());
  test::runOrFail(*connection, "DROP TABLE IF EXISTS " + table);
  test::runOrFail(*connection, "CREATE TABLE " + table +
                                   " (id INT PRIMARY KEY, grp INT NOT NULL, name VARCHAR(10) NOT NULL, val INT NOT "
                                   "NULL, KEY by_group (grp, val, id), KEY by_name (name, id))");
  // A fixed seed makes the rows and the sampled keys the same on every run.
  std::mt19937 random(20261214);
  const char* names[] = {"ash", "birch", "cedar", "elm", "fir", "oak"};
  std::vector<Row> rows;
  std::string insert = "INSERT INTO " + table + " VALUES ";
  for (int id = 1; id <= 60; ++id) {
    // Ids are 3, 6, ..., 180, so made-up ids from 0 to 199 often fall between or beyond stored
    // ones. Stored rows use grp 0 to 4 and val 0 to 20, while made-up keys go up to 5 and 22, so
    // some keys lie past every row.
    Row row{id * 3, static_cast<int>(random() % 5), names[random() % 6], static_cast<int>(random() % 21)};
    rows.push_back(row);
    insert += "(" + std::to_string(row.id) + "," + std::to_string(row.grp) + ",'" + row.name + "'," +
              std::to_string(row.val) + "),";
  }
  // Drops the comma after the last tuple.
  insert.pop_back();
  test::runOrFail(*connection, insert);

  // The INT file declares the indexes, one of them partly descending.
  auto folder = std::filesystem::temp_directory_path() / ("qlx-oracle-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "oracle.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server.database << "\nTABLE_NAME " << table
                                       << "\nPRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\n"
                                          "INDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 3\n"
                                          "INDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_FIELD 4\nINDEX_SEGMENT_DIRECTION "
                                          "DESCENDING\nINDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 3\n"
                                          "INDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 3\nINDEX_SEGMENT_FIELD 1\n";
  // This must match the INT file above segment for segment; indexes[i] is the driver's index i +
  // 1.
  const std::vector<std::vector<Segment>> indexes = {
      {{1, false}}, {{2, false}, {4, true}, {1, false}}, {{3, false}, {1, false}}};

  ASSERT_NO_FATAL_FAILURE(test::loginDriver(server, folder));
  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne("oracle"));
  auto& host = host_standin::HostRuntime::instance();

  DfString* text = host.newString();
  auto fieldOf = [&](int field) {
    DBDK_FieldGetString(1, field, text, 0, 0);
    return std::string(text->data, static_cast<std::size_t>(text->length));
  };
  auto put = [&](int field, const std::string& value) {
    DBDK_FieldPutString(1, field, value.c_str(), 0, static_cast<std::int32_t>(value.size()));
  };

  int checked = 0;
  for (int sample = 0; sample < 40; ++sample) {
    // Half the keys come from the table, half are made up (and may match nothing).
    Row key = rows[random() % rows.size()];
    if (sample % 2 == 1) key = Row{static_cast<int>(random() % 200), static_cast<int>(random() % 6),
                                   names[random() % 6], static_cast<int>(random() % 23)};
    for (std::size_t index = 0; index < indexes.size(); ++index) {
      for (int mode = 0; mode <= 4; ++mode) {
        DBDK_FileClear(1);
        // All four fields are put each time, so the key is complete whichever index the find uses.
        put(1, std::to_string(key.id));
        put(2, std::to_string(key.grp));
        put(3, key.name);
        put(4, std::to_string(key.val));
        // Discards anything the clear and the puts raised, so raised below holds only the find's
        // errors.
        host.takeErrors();
        DBDK_RecordFind(1, static_cast<std::uint32_t>(index + 1), mode);
        auto raised = host.takeErrors();
        std::optional<int> expected = oracle(rows, indexes[index], key, mode);
        SCOPED_TRACE("sample " + std::to_string(sample) + " index " + std::to_string(index + 1) + " mode " +
                     std::to_string(mode));
        if (expected) {
          ASSERT_TRUE(raised.empty()) << raised.front().number << " " << raised.front().text;
          EXPECT_EQ(std::stoi(fieldOf(1)), *expected);
        } else {
          ASSERT_EQ(raised.size(), 1u);
          // The expected not-found numbers are 25 for EQ, 41 for LT and LE, and 42 for GT. GE can
          // fail here only on an empty table, since the oracle otherwise falls back to the last
          // row.
          EXPECT_EQ(raised[0].number, mode == 2 ? 25 : mode <= 1 ? 41 : 42);
        }
        ++checked;
      }
    }
  }
  // 40 samples by 3 indexes by 5 modes gives 600 finds, so no iteration was skipped.
  EXPECT_EQ(checked, 40 * 3 * 5);

  // A table's SQL filter applies to ranges always, to EQ only when asked.
  TableFile* open = lookupTableFile(1, false);
  ASSERT_NE(open, nullptr);
  const Row& someOak = *std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.name == "oak"; });
  // The filter's fields are set directly on the open table file, and clearing sqlFilterActive at
  // the end turns the filter off again.
  open->sqlFilter = "and name <> 'oak'";
  open->sqlFilterActive = 1;
  for (int filterOnEq : {0, 1}) {
    open->sqlFilterEq = filterOnEq;
    DBDK_FileClear(1);
    put(1, std::to_string(someOak.id));
    // Index 1, mode 2: an EQ on the id of a row the filter excludes.
    DBDK_RecordFind(1, 1, 2);
    auto raised = host.takeErrors();
    if (filterOnEq) {
      ASSERT_EQ(raised.size(), 1u);
      EXPECT_EQ(raised[0].number, 25) << "the filter hides the row from EQ";
    } else {
      EXPECT_TRUE(raised.empty()) << "EQ ignores the filter";
      EXPECT_EQ(std::stoi(fieldOf(1)), someOak.id);
    }
  }
  DBDK_FileClear(1);
  put(3, "oak");
  put(1, "0");
  // A GE on index 3 (name, id) with the key oak, 0 is at or before every oak row. Oak sorts last
  // of the six names, so with those rows hidden nothing is at or after the key, and the GE lands
  // on the last record, whose name is not oak.
  DBDK_RecordFind(1, 3, 3);
  EXPECT_TRUE(host.takeErrors().empty());
  EXPECT_NE(fieldOf(3).substr(0, 3), "oak") << "a GE on the name index skips the filtered rows";
  open->sqlFilterActive = 0;

  // This cleanup runs only when no ASSERT above has returned from the test early.
  test::logoutDriver();
  std::filesystem::remove_all(folder);
  test::runOrFail(*connection, "DROP TABLE " + table);
}

}  // namespace
}  // namespace qlx
