// A table in static mode answers finds from the driver's copy of its rows.
// The server is the oracle: every sampled find is run first against the
// server and then against the copy, and both must give the same record or
// the same error. The fixture's text is chosen to catch a copy ordered
// differently from the server: case and accents that compare equal under a
// general collation, trailing blanks, characters beyond the first plane, a
// latin1 column, NULLs in a descending composite index, negative decimals,
// an ENUM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "connection_fixture.h"
#include "driver_session.h"
#include "driver/exports.h"
#include "driver/table_lookup.h"
#include "host/host_runtime.h"

namespace qlx {
namespace {

constexpr int kFields = 8;  // id, name, code, amount, day, tag, label, size
constexpr int kIndexes = 7;

using test::Outcome;

class StaticTable : public ::testing::Test {
 protected:
  void SetUp() override {
    QLX_SANDBOX_OR_SKIP(server_);
    connection_ = test::connectTo(server_);
    ASSERT_TRUE(connection_);
    table_ = "static_" + std::to_string(getpid());
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table_);
    test::runOrFail(*connection_,
                    "CREATE TABLE " + table_ +
                        " (id INT PRIMARY KEY, name VARCHAR(12) COLLATE utf8mb4_general_ci NOT NULL,"
                        " code VARCHAR(6) CHARACTER SET latin1 COLLATE latin1_swedish_ci NULL,"
                        " amount DECIMAL(8,2) NULL, day DATE NOT NULL,"
                        " tag VARCHAR(8) COLLATE utf8mb4_bin NOT NULL,"
                        " label VARCHAR(8) COLLATE utf8mb4_unicode_ci NOT NULL,"
                        " size ENUM('small','medium','large') NOT NULL)"
                        " DEFAULT CHARSET=utf8mb4");
    const char* names[] = {"abc", "ABC", "\xC3\x84" "bc", "abd", "ss", "\xC3\x9F", "Stra\xC3\x9F" "e", "strasse",
                           "a ", "a", "\xC3\x89mile", "emile", "\xF0\x9F\x98\x80x", "", "zebra", "Zoe"};
    const char* codes[] = {"\xC3\xA5", "a", "z", "\xC3\x96", "o", "AA", nullptr, nullptr};
    const char* amounts[] = {"-12.50", "-3", "0", "0.5", "7.25", "100", nullptr};
    const char* tags[] = {"Abc", "abc", "ab", "\xC3\xA9", "e", "\xF0\x9F\x98\x80", "b "};
    const char* labels[] = {"co-op", "coop", "\xC3\xA6", "ae", "x"};
    const char* sizes[] = {"small", "medium", "large"};
    std::mt19937 random(14122026);
    auto pick = [&](const auto& pool) { return pool[random() % std::size(pool)]; };
    auto literal = [](const char* value) { return value == nullptr ? std::string("NULL") : "'" + std::string(value) + "'"; };
    std::string insert = "INSERT INTO " + table_ + " VALUES ";
    for (int id = 1; id <= 48; ++id) {
      insert += "(" + std::to_string(id * 2) + "," + literal(pick(names)) + "," + literal(pick(codes)) + "," +
                literal(pick(amounts)) + ",'2026-0" + std::to_string(1 + random() % 9) + "-1" +
                std::to_string(random() % 10) + "'," + literal(pick(tags)) + "," + literal(pick(labels)) + "," + literal(pick(sizes)) + "),";
    }
    insert.pop_back();
    test::runOrFail(*connection_, insert);

    folder_ = std::filesystem::temp_directory_path() / ("qlx-static-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "codes.int")
        << "DRIVER_NAME QLX_MD\nDB_NAME " << server_.database << "\nTABLE_NAME " << table_
        << "\nPRIMARY_INDEX 1\n\n"
           "INDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 1\n\n"
           "INDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_FIELD 1\n\n"
           "INDEX_NUMBER 3\nINDEX_NUMBER_SEGMENTS 3\nINDEX_SEGMENT_FIELD 3\nINDEX_SEGMENT_FIELD 4\n"
           "INDEX_SEGMENT_DIRECTION DESCENDING\nINDEX_SEGMENT_FIELD 1\n\n"
           "INDEX_NUMBER 4\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 5\nINDEX_SEGMENT_DIRECTION DESCENDING\n"
           "INDEX_SEGMENT_FIELD 1\n\n"
           "INDEX_NUMBER 5\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 6\nINDEX_SEGMENT_FIELD 1\n\n"
           "INDEX_NUMBER 6\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 7\nINDEX_SEGMENT_FIELD 1\n\n"
           "INDEX_NUMBER 7\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 8\nINDEX_SEGMENT_FIELD 1\n";

    ASSERT_NO_FATAL_FAILURE(test::loginDriver(server_, folder_));
    ASSERT_NO_FATAL_FAILURE(test::openAsFileOne("codes"));
  }

  void TearDown() override {
    if (!connection_) return;
    test::logoutDriver();
    std::filesystem::remove_all(folder_);
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table_);
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table_ + "_away");
  }

  static host_standin::HostRuntime& host() { return host_standin::HostRuntime::instance(); }

  static std::string field(int number) { return test::fieldOfFileOne(number); }
  void put(int number, const std::string& value) {
    DBDK_FieldPutString(1, number, value.c_str(), 0, static_cast<std::int32_t>(value.size()));
  }

  Outcome find(const std::vector<std::string>& key, int index, int mode) {
    DBDK_FileClear(1);
    for (std::size_t number = 1; number <= key.size(); ++number) put(static_cast<int>(number), key[number - 1]);
    host().takeErrors();
    DBDK_RecordFind(1, static_cast<std::uint32_t>(index), mode);
    auto raised = host().takeErrors();
    if (!raised.empty()) return {0, raised.front().number};
    return {std::stoi(field(1)), 0};
  }

  // Every record's fields as the host reads them, in id order.
  std::vector<std::vector<std::string>> recordsAsRead() {
    std::vector<std::vector<std::string>> records;
    DBDK_FileClear(1);
    for (DBDK_RecordFind(1, 1, 3); host().takeErrors().empty(); DBDK_RecordFind(1, 1, 4)) {
      std::vector<std::string>& record = records.emplace_back();
      for (int number = 1; number <= kFields; ++number) record.push_back(field(number));
    }
    return records;
  }

  test::SandboxServer server_;
  std::unique_ptr<sqlengine::MySQLConnection> connection_;
  std::string table_;
  std::filesystem::path folder_;
};

TEST_F(StaticTable, CopyAnswersEveryFindAsTheServerDoesAndSendsNoStatement) {
  std::vector<std::vector<std::string>> records = recordsAsRead();
  ASSERT_EQ(records.size(), 48u);

  // Keys: whole records, and fields of different records mixed (most match nothing).
  std::mt19937 random(2026);
  std::vector<std::vector<std::string>> keys;
  for (int sample = 0; sample < 40; ++sample) {
    std::vector<std::string> key = records[random() % records.size()];
    if (sample % 2 == 1) {
      for (std::size_t number = 0; number < key.size(); ++number) key[number] = records[random() % records.size()][number];
      key[0] = std::to_string(random() % 100);
    }
    keys.push_back(key);
  }
  keys.push_back({});  // a cleared buffer: GE and GT run FIRST, LT and LE run LAST

  std::map<std::tuple<std::size_t, int, int>, Outcome> fromServer;
  int found = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    for (int index = 1; index <= kIndexes; ++index) {
      for (int mode = 0; mode <= 4; ++mode) {
        Outcome outcome = find(keys[k], index, mode);
        ASSERT_TRUE(outcome.error == 0 || outcome.error == 25 || outcome.error == 41 || outcome.error == 42)
            << outcome;
        found += outcome.error == 0;
        fromServer[{k, index, mode}] = outcome;
      }
    }
  }
  ASSERT_GT(found, 200);
  // A non-ASCII key finds its record in a latin1 column.
  bool foundByLatin1Key = false;
  for (const std::vector<std::string>& record : records) {
    if (record[2].rfind("\xC3\xA5", 0) == 0 && find(record, 3, 2) == Outcome{std::stoi(record[0]), 0}) {
      foundByLatin1Key = true;
    }
  }
  EXPECT_TRUE(foundByLatin1Key);
  ASSERT_LT(found, static_cast<int>(fromServer.size())) << "the sample has no not-found case";

  TableFile* open = lookupTableFile(1, false);
  ASSERT_NE(open, nullptr);
  open->staticTable = 1;
  for (const auto& [which, expected] : fromServer) {
    auto [k, index, mode] = which;
    SCOPED_TRACE("key " + std::to_string(k) + " index " + std::to_string(index) + " mode " + std::to_string(mode));
    EXPECT_EQ(find(keys[k], index, mode), expected);
  }
  // The copy gives the fields the server gave.
  open->staticTable = 0;
  std::vector<std::vector<std::string>> served = recordsAsRead();
  open->staticTable = 1;
  EXPECT_EQ(recordsAsRead(), served);

  // With the table gone from the server, the copy still answers every index
  // whose order the driver knows. Text under a UCA collation (index 6) and
  // an ENUM (index 7), which sorts by member position, were always left to
  // the server, which now reports the table missing.
  test::runOrFail(*connection_, "RENAME TABLE " + table_ + " TO " + table_ + "_away");
  for (const auto& [which, expected] : fromServer) {
    auto [k, index, mode] = which;
    if (index >= 6 || k % 4 != 0) continue;
    SCOPED_TRACE("key " + std::to_string(k) + " index " + std::to_string(index) + " mode " + std::to_string(mode));
    EXPECT_EQ(find(keys[k], index, mode), expected);
  }
  EXPECT_EQ(find(keys[0], 6, 3).error, 25001);
  EXPECT_EQ(find(keys[0], 7, 3).error, 25001);
  test::runOrFail(*connection_, "RENAME TABLE " + table_ + "_away TO " + table_);
}

TEST_F(StaticTable, CopyIsReadAgainWhenTheFilterChanges) {
  TableFile* open = lookupTableFile(1, false);
  ASSERT_NE(open, nullptr);
  open->staticTable = 1;
  Outcome first = find({}, 1, 3);
  ASSERT_EQ(first.error, 0);

  open->sqlFilter = "and id > 50";
  open->sqlFilterActive = 1;
  open->sqlFilterEq = 1;
  EXPECT_EQ(find({}, 1, 3), (Outcome{52, 0}));
  EXPECT_EQ(find({"4"}, 1, 2).error, 25) << "EQ sees only the filtered rows";

  // An EQ that leaves the filter out is not answered by the filtered copy.
  open->sqlFilterEq = 0;
  EXPECT_EQ(find({"4"}, 1, 2), (Outcome{4, 0}));

  open->sqlFilterActive = 0;
  EXPECT_EQ(find({}, 1, 3), first);
}

}  // namespace
}  // namespace qlx
