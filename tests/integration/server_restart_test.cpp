// A private sandbox server that the test stops and starts again: the driver
// must reconnect after an idle restart and must not repeat work inside a
// transaction. Uses its own folder and port so other tests are not disturbed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <filesystem>

#include "config/global_settings.h"
#include "connection_fixture.h"
#include "driver/exports.h"
#include "driver_session.h"
#include "private_sandbox.h"
#include "host/host_runtime.h"
#include "model/host_attributes.h"
#include "sqlengine/dependency_library.h"

namespace qlx::sqlengine {
namespace {

using test::rowsOf;
using test::runOrFail;

// The suite starts its own server once, and each test may stop and start it. started_ records
// whether the first start worked; without it tests skip locally but fail under CI.
class PrivateServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = sandbox("start"); }
  // The server is stopped once after the last test, whatever state the tests left it in.
  static void TearDownTestSuite() { sandbox("stop"); }

  static bool sandbox(const char* command) { return kServer.run(command); }

  void SetUp() override {
    if (!started_) {
      // Under CI a missing server is a failure rather than a skip, so the suite cannot pass
      // without running.
      if (std::getenv("CI") != nullptr) FAIL() << "the private sandbox server did not start";
      GTEST_SKIP() << "no MariaDB server to start (run scripts/setup)";
    }
    server_ = kServer.server();
    connection_ = test::connectTo(server_);
    ASSERT_TRUE(connection_);
    // Each test starts from an existing, empty restart_rows table, since the server and its data
    // survive from test to test.
    runOrFail(*connection_, "CREATE TABLE IF NOT EXISTS restart_rows (id INT PRIMARY KEY) ENGINE=InnoDB");
    runOrFail(*connection_, "DELETE FROM restart_rows");
  }

  // A session the server drops after one idle second (its wait_timeout is
  // taken at connect); nothing when the set-up failed.
  std::unique_ptr<MySQLConnection> sessionWithOneSecondWaitTimeout() {
    // Root over the socket sets the global wait_timeout to 1 second just long enough for one new
    // session to take it at connect. The value is then restored to 28800 so later sessions are not
    // dropped.
    test::SandboxServer root = server_;
    root.user = "root";
    root.password = "";
    auto admin = test::connectTo(root, true);
    if (!admin) return nullptr;
    runOrFail(*admin, "SET GLOBAL wait_timeout = 1");
    auto idle = test::connectTo(server_);
    runOrFail(*admin, "SET GLOBAL wait_timeout = 28800");
    return idle;
  }

  // The sandbox has its own name and port (3437), so stopping it does not disturb the shared
  // sandbox of the other tests.
  static inline const test::PrivateSandbox kServer{"restart", 3437};
  static bool started_;
  test::SandboxServer server_;
  std::unique_ptr<MySQLConnection> connection_;
};

bool PrivateServer::started_ = false;

TEST_F(PrivateServer, AnIdleSessionReconnectsAfterARestartAndTheStatementSucceeds) {
  ASSERT_TRUE(sandbox("stop"));
  ASSERT_TRUE(sandbox("start"));
  // Outside a transaction, the first statement after the restart reconnects and succeeds without
  // the test reconnecting by hand.
  EXPECT_TRUE(connection_->executeStatement("INSERT INTO restart_rows VALUES (1)", kCursorPlain, 1, true, nullptr,
                                            nullptr, -1, -1, false))
      << connection_->lastError().text;
  connection_->releaseResult(false);
  EXPECT_FALSE(connection_->connectionLost());
  EXPECT_EQ(rowsOf(*connection_, "SELECT id FROM restart_rows").size(), 1u);
}

TEST_F(PrivateServer, InsideATransactionTheCallerGets4245AndNothingIsRepeated) {
  ASSERT_TRUE(connection_->beginTransaction(TransactionLocks::none));
  // Row 2 is uncommitted when the server stops, so the restart discards it.
  runOrFail(*connection_, "INSERT INTO restart_rows VALUES (2)");
  ASSERT_TRUE(sandbox("stop"));
  ASSERT_TRUE(sandbox("start"));
  EXPECT_FALSE(connection_->executeStatement("INSERT INTO restart_rows VALUES (3)", kCursorPlain, 1, true, nullptr,
                                             nullptr, -1, -1, false));
  EXPECT_EQ(connection_->lastError().errorCode, 4245);
  EXPECT_TRUE(connection_->transactionLost());
  // The rest of the transaction runs, but its commit must not store it alone.
  runOrFail(*connection_, "INSERT INTO restart_rows VALUES (4)");
  EXPECT_FALSE(connection_->commitTransaction());
  EXPECT_EQ(connection_->lastError().errorCode, 4245);
  EXPECT_EQ(connection_->transactionDepth(), 0);
  EXPECT_EQ(rowsOf(*connection_, "SELECT @@in_transaction")[0][0], "0");
  EXPECT_TRUE(rowsOf(*connection_, "SELECT id FROM restart_rows").empty())
      << "the lost transaction's row is gone and the failed insert was not repeated";
}

TEST_F(PrivateServer, WithTheServerDownTheSessionIsMarkedLostUntilItComesBack) {
  ASSERT_TRUE(sandbox("stop"));
  // With the server down, the reconnect attempt fails too, so the session reports 4245 and stays
  // marked lost.
  EXPECT_FALSE(connection_->executeStatement("SELECT 1", kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false));
  EXPECT_EQ(connection_->lastError().errorCode, 4245) << connection_->lastError().text;
  EXPECT_TRUE(connection_->connectionLost());
  ASSERT_TRUE(sandbox("start"));
  // reconnectAfterFailover clears the lost mark once the server answers again.
  EXPECT_TRUE(connection_->reconnectAfterFailover());
  EXPECT_FALSE(connection_->connectionLost());
  EXPECT_EQ(rowsOf(*connection_, "SELECT 1").size(), 1u);
}

TEST_F(PrivateServer, AReconnectedSessionKeepsItsIsolationLevel) {
  // Level 1 is expected to read back as READ-UNCOMMITTED.
  ASSERT_TRUE(connection_->setIsolationLevel(1));
  ASSERT_TRUE(sandbox("stop"));
  ASSERT_TRUE(sandbox("start"));
  // This query meets the restarted server, so it runs on a reconnected session that must carry the
  // level chosen before.
  auto level = rowsOf(*connection_, "SELECT @@session.tx_isolation");
  ASSERT_EQ(level.size(), 1u);
  EXPECT_EQ(level[0][0].value_or(""), "READ-UNCOMMITTED") << "the new session is set to the level chosen";
}

TEST_F(PrivateServer, ASessionIdleLongerThanTheServerAllowsReconnectsBeforeItsNextStatement) {
  auto idle = sessionWithOneSecondWaitTimeout();
  ASSERT_TRUE(idle);
  // 3.5 seconds is well past the 1-second wait_timeout, so the server has closed the session.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // the server drops the idle session
  // Retry is off here, so success shows that the idle check reconnected before the statement was
  // sent; nativeCode 0 confirms no error was met.
  EXPECT_TRUE(idle->executeStatement("SELECT 1", kCursorPlain, 1, false, nullptr, nullptr, -1, -1, false))
      << "no retry was allowed: the idle check must have reconnected first: " << idle->lastError().text;
  idle->releaseResult(false);
  EXPECT_EQ(idle->lastError().nativeCode, 0);
}

TEST_F(PrivateServer, AnIdleSessionThatCannotReconnectIsLostAndRecoversWhenTheServerIsBack) {
  auto idle = sessionWithOneSecondWaitTimeout();
  ASSERT_TRUE(idle);
  ASSERT_TRUE(sandbox("stop"));
  // The session is idle past its timeout while the server is down, so the idle check cannot
  // reconnect.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(idle->executeStatement("SELECT 1", kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false));
  EXPECT_EQ(idle->lastError().errorCode, 4245) << idle->lastError().text;
  EXPECT_TRUE(idle->connectionLost());
  ASSERT_TRUE(sandbox("start"));
  // Once the server is back, the next statement reconnects on its own, with no call to
  // reconnectAfterFailover.
  EXPECT_TRUE(idle->executeStatement("SELECT 1", kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false))
      << "the next call reconnects: " << idle->lastError().text;
  idle->releaseResult(false);
  EXPECT_FALSE(idle->connectionLost());
}

// Through the driver's entries: after the server was away, a login to it
// again keeps one entry with its open tables, and a lazily opened table
// reconnects when its structure is first needed.
TEST_F(PrivateServer, TheDriverComesBackToWorkingTablesOnceTheServerIsBack) {
  // Row 7 gives the later finds a record to return.
  runOrFail(*connection_, "INSERT INTO restart_rows VALUES (7)");
  auto folder = std::filesystem::temp_directory_path() / ("qlx-restart-driver-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  ASSERT_NO_FATAL_FAILURE(test::loginDriver(server_, folder));
  auto& host = host_standin::HostRuntime::instance();
  // Both opens use the same table name. File 1 opens normally; file 3 opens in lazy mode with its
  // driver attribute set, so its structure is not read until first needed.
  std::string name = "//" + server_.host + "/" + server_.database + "**restart_rows";
  std::int32_t file = 1;
  DBDK_FileOpen(name.c_str(), 0, &file);
  config::driverSettings().lazyOpenMode = true;
  host.setTextAttribute(3, 0, 0, DF_FILE_DRIVER, "QLX_MD");
  file = 3;
  DBDK_FileOpen(name.c_str(), 0, &file);
  // Lazy mode is switched back off at once, so only file 3 is opened lazily.
  config::driverSettings().lazyOpenMode = false;
  ASSERT_TRUE(host.takeErrors().empty());

  ASSERT_TRUE(sandbox("stop"));
  DBDK_FileClear(1);
  // A find in mode 3 from a cleared buffer, with the server down, must raise 4245 to the host.
  DBDK_RecordFind(1, 1, 3);
  auto raised = host.takeErrors();
  ASSERT_FALSE(raised.empty());
  EXPECT_EQ(raised.back().number, 4245) << raised.back().text;
  // A login while the server is away fails; its errors are discarded so they do not count against
  // the checks after the restart.
  DBDK_Login(server_.host.c_str(), server_.user.c_str(), server_.password.c_str());
  host.takeErrors();  // the server is still away: the login fails
  ASSERT_TRUE(sandbox("start"));

  // Logging in again after the restart must reuse the existing entry for this server, so one
  // server name is reported.
  EXPECT_EQ(DBDK_Login(server_.host.c_str(), server_.user.c_str(), server_.password.c_str()), 0);
  EXPECT_EQ(DBDK_GetServerName(0, nullptr, 0), 1) << "one entry per server name";
  DBDK_FileClear(3);
  // This is file 3's first find, so it reads the table structure and must reconnect on the way.
  DBDK_RecordFind(3, 1, 3);
  raised = host.takeErrors();
  EXPECT_TRUE(raised.empty()) << raised.front().number << " " << raised.front().text;
  DBDK_FileClear(1);
  DBDK_RecordFind(1, 1, 3);
  raised = host.takeErrors();
  EXPECT_TRUE(raised.empty()) << raised.front().number << " " << raised.front().text;

  // The driver is logged out before the folder is removed.
  test::logoutDriver();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qlx::sqlengine
