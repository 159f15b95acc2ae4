// Growing scan batches: a scan whose batches grow from the table's limit to
// qlx_table_scan_batch_max visits exactly the records, in exactly the order,
// of the same scan in batches of the table's limit, also over an index
// whose keys repeat and while another session inserts behind and ahead of
// it; and it runs far fewer statements.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "connection_fixture.h"
#include "driver/exports.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "driver_session.h"
#include "host/host_runtime.h"

namespace qlx {
namespace {

constexpr int kRows = 3000;
constexpr int kBatchMaxAttribute = 1440;  // qlx_table_scan_batch_max

class ScanBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    QLX_SANDBOX_OR_SKIP(server_);
    connection_ = test::connectTo(server_);
    ASSERT_TRUE(connection_);
    table_ = "scan_batch_" + std::to_string(getpid());
    // Odd ids only, so that rows can be put between them; G repeats.
    test::runOrFail(*connection_, "CREATE OR REPLACE TABLE " + table_ +
                                      " (ID INT PRIMARY KEY, G INT NOT NULL, NAME VARCHAR(12) NOT NULL, KEY by_g (G))");
    test::runOrFail(*connection_, "INSERT INTO " + table_ + " SELECT 2 * seq - 1, seq % 7, CONCAT('n', seq) FROM seq_1_to_" +
                                      std::to_string(kRows));
    folder_ = std::filesystem::temp_directory_path() / ("qlx-scan-batch-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "batch.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server_.database << "\nTABLE_NAME "
                                         << table_
                                         << "\nPRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\n"
                                            "INDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 1\n"
                                            "INDEX_SEGMENT_FIELD 2\n";
    ASSERT_NO_FATAL_FAILURE(test::loginDriver(server_, folder_));
    ASSERT_NO_FATAL_FAILURE(test::openAsFileOne("batch"));
  }

  void TearDown() override {
    if (!connection_) return;
    test::logoutDriver();
    std::filesystem::remove_all(folder_);
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table_);
  }

  void setBatchMax(int largest) {
    DBDK_AttributeSetNumeric(1, 0, 0, kBatchMaxAttribute, largest, 0);
    ASSERT_TRUE(host_standin::HostRuntime::instance().takeErrors().empty());
    ASSERT_EQ(DBDK_AttributeGetNumeric(1, 0, 0, kBatchMaxAttribute, 0), largest);
  }

  // Statements the driver's session has executed so far.
  long long executions() {
    sqlengine::ServerConnection* session = connectionOf(*lookupTableFile(1, false));
    auto rows = test::rowsOf(*session, "show session status like 'Com_stmt_execute'");
    return rows.empty() || !rows[0][1] ? -1 : std::stoll(*rows[0][1]);
  }

  // Every id a scan from the first (last) record visits until "not found".
  std::vector<int> scan(int index, bool forward, const std::function<void(std::size_t)>& atStep = {}) {
    // GT and LT from the cleared buffer start at the first and last record with the table's limit.
    return test::scanFileOne(index, forward ? 4 : 0, forward ? 4 : 0, 2 * kRows, atStep);
  }

  test::SandboxServer server_;
  std::unique_ptr<sqlengine::MySQLConnection> connection_;
  std::string table_;
  std::filesystem::path folder_;
};

TEST_F(ScanBatches, GrowingBatchesVisitTheSameRecordsInTheSameOrderWithFewerStatements) {
  for (int index : {1, 2}) {
    for (bool forward : {true, false}) {
      SCOPED_TRACE("index " + std::to_string(index) + (forward ? " forward" : " backward"));
      setBatchMax(0);
      long long before = executions();
      std::vector<int> tenAtATime = scan(index, forward);
      long long plainStatements = executions() - before;
      ASSERT_EQ(tenAtATime.size(), static_cast<std::size_t>(kRows));
      EXPECT_EQ(std::set<int>(tenAtATime.begin(), tenAtATime.end()).size(), tenAtATime.size()) << "no record twice";

      setBatchMax(1000);
      before = executions();
      EXPECT_EQ(scan(index, forward), tenAtATime);
      long long batchedStatements = executions() - before;
      // 10, 20, ..., 640, then 1000 a batch: about a dozen statements where the plain scan needs 300.
      EXPECT_GE(plainStatements, kRows / 10);
      EXPECT_LE(batchedStatements, 16) << plainStatements << " statements without growing batches";
    }
  }
}

TEST_F(ScanBatches, RowsInsertedBehindAndAheadOfTheScanMeetTheSameFateAsInTenRowBatches) {
  // After 500 records the batched scan has read at most 630 rows (ids up to
  // 1259): a row put behind the scan is never met, rows put far ahead are.
  struct Round {
    int behind, ahead, beyond;
  };
  const Round rounds[] = {{20, 2 * kRows - 20, 2 * kRows + 100}, {22, 2 * kRows - 22, 2 * kRows + 102}};
  // The scan of one round, and what it must have visited: every row the
  // server holds once it ends, less the one put behind it.
  auto scanWithInserts = [&](const Round& round, std::vector<int>* expected) {
    std::vector<int> visited = scan(1, true, [&](std::size_t step) {
      if (step != 500) return;
      test::runOrFail(*connection_, "INSERT INTO " + table_ + " VALUES (" + std::to_string(round.behind) +
                                        ", 1, 'b'), (" + std::to_string(round.ahead) + ", 1, 'a'), (" +
                                        std::to_string(round.beyond) + ", 1, 'z')");
    });
    for (const auto& row : test::rowsOf(*connection_, "SELECT ID FROM " + table_ + " ORDER BY ID")) {
      if (std::stoi(*row[0]) != round.behind) expected->push_back(std::stoi(*row[0]));
    }
    return visited;
  };
  setBatchMax(0);
  std::vector<int> expectedPlain;
  EXPECT_EQ(scanWithInserts(rounds[0], &expectedPlain), expectedPlain);
  setBatchMax(1000);
  std::vector<int> expectedBatched;
  EXPECT_EQ(scanWithInserts(rounds[1], &expectedBatched), expectedBatched);
  EXPECT_EQ(expectedBatched.size(), kRows + 5u) << "the first round's three rows and two of the second's";
}

TEST_F(ScanBatches, TheAttributeRefusesValuesOutOfRangeAndKeepsItsValue) {
  setBatchMax(300);
  auto& host = host_standin::HostRuntime::instance();
  for (long long bad : {-1LL, 100001LL}) {
    DBDK_AttributeSetNumeric(1, 0, 0, kBatchMaxAttribute, bad, 0);
    auto raised = host.takeErrors();
    ASSERT_EQ(raised.size(), 1u) << bad;
    EXPECT_EQ(raised[0].number, 4097) << bad;
    EXPECT_EQ(DBDK_AttributeGetNumeric(1, 0, 0, kBatchMaxAttribute, 0), 300) << bad;
  }
}

}  // namespace
}  // namespace qlx
