// Scans: FIRST then GT to the end, LAST then LT to the start, over indexes
// whose keys repeat or hold NULL. Every row must come exactly once, in the
// order the server sorts the index (NULL lowest, ties by record identity),
// whether the open result continues or is lost to a find on another table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "connection_fixture.h"
#include "driver/exports.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "driver_session.h"
#include "host/host_runtime.h"
#include "sqlengine/cursor.h"

namespace qlx {
namespace {

struct ScanRow {
  int id;
  int g;
  std::optional<std::string> p;  // a nullable DATE
  std::string name;              // repeats: a non-unique index
};

const std::vector<ScanRow> kRows = {
    {1, 1, std::nullopt, "b"}, {2, 1, std::nullopt, "a"}, {3, 1, "2020-01-01", "b"}, {4, 2, std::nullopt, "a"},
    {5, 2, std::nullopt, "b"}, {6, 1, "2019-05-05", "a"}, {7, 0, std::nullopt, "c"}, {8, 2, "2021-01-01", "a"},
};

// The ids in the server's order of (g, p) or (name), ties by id.
std::vector<int> serverOrder(int index) {
  std::vector<ScanRow> rows = kRows;
  std::sort(rows.begin(), rows.end(), [&](const ScanRow& a, const ScanRow& b) {
    if (index == 2) {
      if (a.g != b.g) return a.g < b.g;
      if (a.p != b.p) return !a.p || (b.p && *a.p < *b.p);  // NULL lowest
    } else if (a.name != b.name) {
      return a.name < b.name;
    }
    return a.id < b.id;
  });
  std::vector<int> ids;
  for (const ScanRow& row : rows) ids.push_back(row.id);
  return ids;
}

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    QLX_SANDBOX_OR_SKIP(server_);
    connection_ = test::connectTo(server_);
    ASSERT_TRUE(connection_);
    table_ = "scan_" + std::to_string(getpid());
    test::runOrFail(*connection_, "CREATE OR REPLACE TABLE " + table_ +
                                      " (ID INT PRIMARY KEY, G INT NOT NULL, P DATE NULL, NAME VARCHAR(5) NOT NULL,"
                                      " KEY by_gp (G, P), KEY by_name (NAME))");
    test::runOrFail(*connection_, "CREATE OR REPLACE TABLE " + table_ + "_other (ID INT PRIMARY KEY)");
    test::runOrFail(*connection_, "INSERT INTO " + table_ + "_other VALUES (1), (2)");
    std::string insert = "INSERT INTO " + table_ + " VALUES ";
    for (const ScanRow& row : kRows) {
      insert += "(" + std::to_string(row.id) + "," + std::to_string(row.g) + "," +
                (row.p ? "'" + *row.p + "'" : std::string("NULL")) + ",'" + row.name + "'),";
    }
    insert.pop_back();
    test::runOrFail(*connection_, insert);

    folder_ = std::filesystem::temp_directory_path() / ("qlx-scan-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "scan.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server_.database << "\nTABLE_NAME "
                                        << table_
                                        << "\nPRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\n"
                                           "INDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 2\n"
                                           "INDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_FIELD 3\n\nINDEX_NUMBER 3\n"
                                           "INDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 4\n";
    ASSERT_NO_FATAL_FAILURE(test::loginDriver(server_, folder_));
    ASSERT_NO_FATAL_FAILURE(test::openAsFileOne("scan"));
    std::int32_t other = 2;
    std::string otherName = "//" + server_.host + "/" + server_.database + "**" + table_ + "_other";
    DBDK_FileOpen(otherName.c_str(), 0, &other);
    ASSERT_TRUE(host_standin::HostRuntime::instance().takeErrors().empty());
  }

  void TearDown() override {
    if (!connection_) return;
    test::logoutDriver();
    std::filesystem::remove_all(folder_);
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table_ + ", " + table_ + "_other");
  }

  // Every id a scan visits, until "not found"; with `interleave`, a find on
  // the other table between any two steps ends the open result.
  std::vector<int> scan(int index, bool forward, bool interleave) {
    return test::scanFileOne(index, forward ? 3 : 1, forward ? 4 : 0, kRows.size() + 1, [&](std::size_t) {
      if (!interleave) return;
      DBDK_FileClear(2);
      DBDK_RecordFind(2, 1, 3);
      host_standin::HostRuntime::instance().takeErrors();
    });
  }

  test::SandboxServer server_;
  std::unique_ptr<sqlengine::MySQLConnection> connection_;
  std::string table_;
  std::filesystem::path folder_;
};

TEST_F(Scan, EveryRowOnceInIndexOrderForwardAndBackward) {
  for (int index : {2, 3}) {
    std::vector<int> order = serverOrder(index);
    std::vector<int> reversed(order.rbegin(), order.rend());
    for (bool interleave : {false, true}) {
      SCOPED_TRACE("index " + std::to_string(index) + (interleave ? ", open result lost at every step" : ""));
      EXPECT_EQ(scan(index, true, interleave), order);
      EXPECT_EQ(scan(index, false, interleave), reversed);
    }
  }
}

TEST_F(Scan, AFieldChangedOutsideTheKeyDoesNotMoveTheScan) {
  // One row a statement, so that every step searches from the buffer; a
  // change to P (outside index 3) leaves the record where it was found.
  DBDK_AttributeSetNumeric(1, 0, 0, 152, 1, 0);  // DF_FILE_MAX_ROWS
  ASSERT_TRUE(host_standin::HostRuntime::instance().takeErrors().empty());
  std::vector<int> visited = test::scanFileOne(3, 3, 4, kRows.size() + 1, [](std::size_t) {
    DBDK_FieldPutString(1, 3, "01/02/2003", 0, 10);
    host_standin::HostRuntime::instance().takeErrors();
  });
  EXPECT_EQ(visited, serverOrder(3));
}

TEST_F(Scan, ARangeFromAPartialKeyStartsBelowTheNullsOfTheSegmentsLeftEmpty) {
  // Only G is given: P, left empty, is the lowest value, and NULL is lower than any date.
  auto& host = host_standin::HostRuntime::instance();
  DBDK_FileClear(1);
  DBDK_FieldPutString(1, 2, "2", 0, 1);
  DBDK_RecordFind(1, 2, 3);
  ASSERT_TRUE(host.takeErrors().empty());
  EXPECT_EQ(test::idOfFileOne(), 4) << "the first row of G = 2 in (G, P, ID) order has P NULL";
}

TEST_F(Scan, AFindFromAKeyWithNullMatchesTheNullRows) {
  // A found row whose segment is NULL: EQ from it (the buffer as found) finds it.
  auto& host = host_standin::HostRuntime::instance();
  DBDK_FileClear(1);
  DBDK_FieldPutString(1, 1, "4", 0, 1);
  DBDK_RecordFind(1, 1, 2);
  ASSERT_TRUE(host.takeErrors().empty());
  DBDK_RecordFind(1, 2, 2);
  EXPECT_TRUE(host.takeErrors().empty()) << "EQ on (G, P) with P NULL";
  int found = test::idOfFileOne();
  EXPECT_TRUE(found == 4 || found == 5) << found;
}

TEST_F(Scan, ModesTheHostDoesNotHaveAreRefusedBeforeAnyStatement) {
  auto& host = host_standin::HostRuntime::instance();
  sqlengine::ServerConnection* session = connectionOf(*lookupTableFile(1, false));
  ASSERT_NE(session, nullptr);
  for (int mode : {6, 7, 99, -1}) {
    DBDK_FileClear(1);
    std::size_t cursors = session->cachedCursorCount();
    DBDK_RecordFind(1, 1, mode);
    auto raised = host.takeErrors();
    ASSERT_EQ(raised.size(), 1u) << mode;
    EXPECT_EQ(raised[0].number, 25000);
    EXPECT_EQ(raised[0].text, "Invalid find mode " + std::to_string(mode));
    EXPECT_EQ(session->cachedCursorCount(), cursors) << "no statement for mode " << mode;
  }
}

// Columns whose text does not compare as the column sorts: a FLOAT read as
// "0.1" is not the stored float, BIT comes as BIN() text, ENUM and SET sort
// by member position. Scans over each, with the open result lost at every
// step, must still give the server's order.
TEST(ScanTypes, EveryRowOnceOverColumnsWhoseTextSortsOtherwise) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = test::connectTo(server);
  ASSERT_TRUE(connection);
  std::string table = "scan_types_" + std::to_string(getpid());
  test::runOrFail(*connection, "CREATE OR REPLACE TABLE " + table +
                                   " (ID INT PRIMARY KEY, F FLOAT NULL, B BIT(3) NULL,"
                                   " E ENUM('zeta','alpha','mid') NULL, S SET('z','a','m') NULL,"
                                   " KEY kf (F), KEY kb (B), KEY ke (E), KEY ks (S))");
  test::runOrFail(*connection, "INSERT INTO " + table + " VALUES (1, 0.1, b'101', 'zeta', 'z'),"
                               " (2, 0.1, b'101', 'alpha', 'a'), (3, 0.2, b'001', 'mid', 'm'),"
                               " (4, 0.1, b'101', 'zeta', 'a,m'), (5, NULL, NULL, NULL, NULL),"
                               " (6, 0.3, b'010', 'alpha', 'z,a'), (7, 0.7, b'000', 'mid', ''),"
                               " (8, 0.1, b'111', 'zeta', 'z,a,m')");
  auto folder = std::filesystem::temp_directory_path() / ("qlx-scan-types-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream intFile(folder / "types.int");
  intFile << "DRIVER_NAME QLX_MD\nDB_NAME " << server.database << "\nTABLE_NAME " << table
          << "\nPRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 1\n";
  for (int index = 2; index <= 5; ++index) {
    intFile << "\nINDEX_NUMBER " << index << "\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD " << index << "\n";
  }
  intFile.close();
  ASSERT_NO_FATAL_FAILURE(test::loginDriver(server, folder));
  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne("types"));
  const char* const columns[] = {"F", "B", "E", "S"};
  for (int index = 2; index <= 5; ++index) {
    for (bool forward : {true, false}) {
      std::vector<int> expected;
      for (const auto& row : test::rowsOf(*connection, std::string("SELECT ID FROM ") + table + " ORDER BY " +
                                                           columns[index - 2] + (forward ? ", ID" : " DESC, ID DESC"))) {
        expected.push_back(std::stoi(*row[0]));
      }
      std::vector<int> visited =
          test::scanFileOne(index, forward ? 3 : 1, forward ? 4 : 0, expected.size() + 1, [](std::size_t) {
            // The open result is lost: the next find starts from the buffer.
            std::string id = std::to_string(test::idOfFileOne());
            DBDK_FileClear(1);
            DBDK_FieldPutString(1, 1, id.c_str(), 0, static_cast<std::int32_t>(id.size()));
            DBDK_RecordFind(1, 1, 2);
          });
      EXPECT_EQ(visited, expected) << "index on " << columns[index - 2] << (forward ? " forward" : " backward");
    }
  }
  test::logoutDriver();
  std::filesystem::remove_all(folder);
  test::runOrFail(*connection, "DROP TABLE " + table);
}

long long handlerReadNext(sqlengine::ServerConnection& connection) {
  if (!connection.executeStatement("show session status like 'Handler_read_next'", sqlengine::kCursorPlain, 1, true,
                                   nullptr, nullptr, -1, -1, false) ||
      !connection.storeResult(sqlengine::kResultStored) || !connection.fetchNext()) {
    ADD_FAILURE() << connection.lastError().text;
    return -1;
  }
  long long value = std::stoll(std::string(connection.currentCursor()->columnValue(1).value_or("-1")));
  connection.releaseResult(false);
  return value;
}

TEST(ScanLimit, AFindOnANonUniqueIndexReadsNoMoreRowsThanItsLimit) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = test::connectTo(server);
  ASSERT_TRUE(connection);
  std::string table = "scan_limit_" + std::to_string(getpid());
  test::runOrFail(*connection, "CREATE OR REPLACE TABLE " + table +
                                   " (ID INT PRIMARY KEY, NAME VARCHAR(8) NOT NULL, KEY by_name (NAME)) ENGINE=InnoDB");
  test::runOrFail(*connection, "INSERT INTO " + table + " SELECT seq, CONCAT('n', seq % 100 + 100) FROM seq_1_to_100000");
  auto folder = std::filesystem::temp_directory_path() / ("qlx-scan-limit-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "limit.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server.database << "\nTABLE_NAME " << table
                                      << "\nPRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\n"
                                         "INDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 1\n"
                                         "INDEX_SEGMENT_FIELD 2\n";
  ASSERT_NO_FATAL_FAILURE(test::loginDriver(server, folder));
  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne("limit"));
  sqlengine::ServerConnection* session = connectionOf(*lookupTableFile(1, false));
  ASSERT_NE(session, nullptr);

  DBDK_FileClear(1);
  DBDK_FieldPutString(1, 2, "n150", 0, 4);
  long long before = handlerReadNext(*session);
  DBDK_RecordFind(1, 2, 3);  // GE in the middle of 1,000 rows with the same name
  long long after = handlerReadNext(*session);
  EXPECT_TRUE(host_standin::HostRuntime::instance().takeErrors().empty());
  int rowLimit = std::max(lookupTableFile(1, false)->maxRows, 1);
  EXPECT_LE(after - before, rowLimit + 1) << "rows the server read for one find";

  test::logoutDriver();
  std::filesystem::remove_all(folder);
  test::runOrFail(*connection, "DROP TABLE " + table);
}

}  // namespace
}  // namespace qlx
