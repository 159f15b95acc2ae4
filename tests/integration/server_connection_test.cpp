// The server session against the sandbox: connecting, identity, databases,
// the mapping of native errors, and values that must come back unchanged.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "connection_fixture.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/dependency_library.h"

namespace qlx::sqlengine {
namespace {

using test::connectTo;
using test::rowsOf;
using test::runOrFail;

TEST(ServerConnection, ConnectsOverTcpAndSocketAndKnowsTheServer) {
  QLX_REQUIRE_SANDBOX(server);
  for (bool overSocket : {false, true}) {
    auto connection = connectTo(server, overSocket);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->isConnected());
    EXPECT_TRUE(connection->isMariaDB());
    EXPECT_GE(connection->serverMajor(), 10);
    EXPECT_NE(connection->serverName().find("MariaDB"), std::string::npos) << connection->serverName();
    EXPECT_EQ(connection->serverVersion() / 1000000, connection->serverMajor());
    EXPECT_TRUE(connection->supportsDefaultExpressions());
    EXPECT_EQ(connection->currentDatabase(), server.database);
    EXPECT_GT(connection->maxAllowedPacket(), 0);
    EXPECT_TRUE(connection->disconnect());
    EXPECT_FALSE(connection->isConnected());
  }
}

TEST(ServerConnection, PortZeroTakesTheEnvironmentOrTheDefaultAndSaysWhich) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = connectTo(server);
  ASSERT_TRUE(connection);
  // The client library takes the TCP port from MYSQL_TCP_PORT when the port passed in is 0, so
  // pointing it at the sandbox's port must make the login succeed and write that port back.
  setenv("MYSQL_TCP_PORT", std::to_string(server.port).c_str(), 1);
  unsigned port = 0;
  std::optional<std::string> socket;
  EXPECT_TRUE(connection->connect(server.host, server.user, server.password, server.database, &port, &socket));
  EXPECT_EQ(port, server.port);
  unsetenv("MYSQL_TCP_PORT");
  port = 0;
  // With the variable unset, port 0 falls back to 3306. The result of the connect is not checked,
  // because nothing may listen there; only the port written back is.
  connection->connect("127.0.0.1", server.user, server.password, "", &port, &socket);
  // Written back means the caller learns the port actually used, here the default 3306.
  EXPECT_EQ(port, 3306u) << "the port chosen is written back";
}

TEST(ServerConnection, LoginFailuresNameServerAndUserButNeverThePassword) {
  QLX_REQUIRE_SANDBOX(server);
  ASSERT_TRUE(bindClientLibrary().ok);
  // A password unlike any user or host name, so searching the error text for it cannot match by
  // chance.
  const std::string wrongPassword = "not-the-Password-42";
  MySQLConnection connection;
  unsigned port = server.port;
  std::optional<std::string> socket;
  // A wrong password gives native 1045, mapped to 25000. The text names user and host so a reader
  // can tell which login failed.
  EXPECT_FALSE(connection.connect(server.host, server.user, wrongPassword, server.database, &port, &socket));
  EXPECT_EQ(connection.lastError().errorCode, 25000);
  EXPECT_EQ(connection.lastError().nativeCode, 1045);
  EXPECT_NE(connection.lastError().text.find(server.user), std::string::npos) << connection.lastError().text;
  EXPECT_NE(connection.lastError().text.find(server.host), std::string::npos) << connection.lastError().text;
  EXPECT_EQ(connection.lastError().text.find(wrongPassword), std::string::npos);

  // An empty host or an empty user is refused with its own native code and fixed text. The
  // errorCode is still 25000.
  const struct {
    std::string host, user;
    int native;
    const char* text;
  } refused[] = {{"", server.user, 22, "Must specify hostname to login to."},
                 {server.host, "", 23, "No username for login."}};
  for (const auto& c : refused) {
    EXPECT_FALSE(connection.connect(c.host, c.user, "x", "", &port, &socket));
    EXPECT_EQ(connection.lastError().nativeCode, c.native);
    EXPECT_EQ(connection.lastError().text, c.text);
    EXPECT_EQ(connection.lastError().errorCode, 25000);
  }
}

// No sandbox is required here, since the test only needs a port with nothing behind it. The
// 20-second bound catches a connect that waits on a timeout instead of failing at once.
TEST(ServerConnection, AServerThatIsDownFailsQuicklyWithoutHanging) {
  ASSERT_TRUE(bindClientLibrary().ok);
  MySQLConnection connection;
  unsigned port = 3;  // nothing listens on a privileged port this low
  std::optional<std::string> socket;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(connection.connect("127.0.0.1", "nobody", "", "", &port, &socket));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(connection.lastError().errorCode, 25000);
  EXPECT_FALSE(connection.lastError().text.empty());
}

// An unknown database does not fail the login. The connection reports success, keeps the selection
// error (native 1044) in lastError, and still reports the requested name as currentDatabase.
TEST(ServerConnection, AnUnknownDatabaseLogsInButKeepsTheSelectionError) {
  QLX_REQUIRE_SANDBOX(server);
  ASSERT_TRUE(bindClientLibrary().ok);
  MySQLConnection connection;
  unsigned port = server.port;
  std::optional<std::string> socket;
  EXPECT_TRUE(connection.connect(server.host, server.user, server.password, "no_such_db", &port, &socket));
  EXPECT_EQ(connection.lastError().nativeCode, 1044) << connection.lastError().text;
  EXPECT_EQ(connection.currentDatabase(), "no_such_db");
  // An empty name is rejected with -1 and a fixed text.
  EXPECT_EQ(connection.selectDatabase(""), -1);
  EXPECT_EQ(connection.lastError().text, "No database name specified.");
  EXPECT_GE(connection.selectDatabase(server.database), 0);
  // The name is compared without regard to case, so switching to the same database in another case
  // succeeds without a statement.
  EXPECT_GE(connection.selectDatabase("QLX_TEST"), 0) << "the same database in another case sends nothing";
}

// Each test gets two sessions to the sandbox, so one can block, deadlock with or kill the other.
// Each also gets two rows with ids 1 and 2 in a table named after the process.
class ConnectionErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SandboxServer server;
    // The server is set up locally and copied into server_ only after the skip check, so a skipped
    // test leaves first_ empty.
    QLX_SANDBOX_OR_SKIP(server);
    server_ = server;
    first_ = connectTo(server_);
    second_ = connectTo(server_);
    ASSERT_TRUE(first_ && second_);
    runOrFail(*first_, "DROP TABLE IF EXISTS " + table_);
    runOrFail(*first_, "CREATE TABLE " + table_ + " (id INT PRIMARY KEY, v VARCHAR(20)) ENGINE=InnoDB");
    runOrFail(*first_, "INSERT INTO " + table_ + " VALUES (1, 'a'), (2, 'b')");
  }
  void TearDown() override {
    // TearDown drops the table only through a live first session, since a test may leave it
    // unconnected.
    if (first_ && first_->isConnected()) runOrFail(*first_, "DROP TABLE IF EXISTS " + table_);
  }
  test::SandboxServer server_;
  std::unique_ptr<MySQLConnection> first_, second_;
  // Tests of this suite run as parallel processes: each has a table of its own.
  std::string table_ = "conn_errors_" + std::to_string(getpid());
};

// Each failed statement must leave its native code and its mapped code in both lastError and
// retainedError.
TEST_F(ConnectionErrors, DuplicateKeyAndMissingTableMapToTheirNumbers) {
  const struct {
    std::string sql;
    int native;
    int mapped;
  } cases[] = {
      {"INSERT INTO " + table_ + " VALUES (1, 'again')", 1062, 28},
      {"SELECT * FROM conn_errors_missing", 1146, 25001},
      {"SELEKT 1", 1064, 25000},
  };
  // The last case (the syntax error) sets the retained values checked after the loop, so the order
  // of cases matters.
  for (const auto& c : cases) {
    EXPECT_FALSE(first_->executeStatement(c.sql, kCursorGenericClient, 1, true, nullptr, nullptr, -1, -1, false))
        << c.sql;
    EXPECT_EQ(first_->lastError().nativeCode, c.native) << c.sql;
    EXPECT_EQ(first_->lastError().errorCode, c.mapped) << c.sql;
    EXPECT_EQ(first_->retainedError().errorCode, c.mapped);
  }
  first_->clearError();
  // clearError empties lastError only; retainedError still holds the syntax error (25000 / 1064).
  EXPECT_EQ(first_->retainedError().errorCode, 25000) << "the retained error survives clearing";
  EXPECT_EQ(first_->retainedError().nativeCode, 1064);
}

TEST_F(ConnectionErrors, ADeadlockBetweenTwoConnectionsIsReportedAs4202) {
  // The lock wait is bounded at 20 seconds, so a deadlock the server fails to detect ends the test
  // with a timeout instead of hanging.
  runOrFail(*first_, "SET SESSION innodb_lock_wait_timeout = 20");
  runOrFail(*second_, "SET SESSION innodb_lock_wait_timeout = 20");
  ASSERT_TRUE(first_->beginTransaction(TransactionLocks::none));
  ASSERT_TRUE(second_->beginTransaction(TransactionLocks::none));
  runOrFail(*first_, "UPDATE " + table_ + " SET v = 'x' WHERE id = 1");
  runOrFail(*second_, "UPDATE " + table_ + " SET v = 'y' WHERE id = 2");
  // The first waits for the second's row; the second then asks for the first's.
  auto waiting = std::async(std::launch::async, [&] {
    return first_->executeStatement("UPDATE " + table_ + " SET v = 'x' WHERE id = 2", kCursorPlain, 1, false, nullptr,
                                    nullptr, -1, -1, false);
  });
  // The pause lets first_'s wait take hold before second_ requests row 1. The cycle is then
  // complete and the server must pick a victim.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bool secondOk = second_->executeStatement("UPDATE " + table_ + " SET v = 'y' WHERE id = 1", kCursorPlain, 1, false,
                                            nullptr, nullptr, -1, -1, false);
  bool firstOk = waiting.get();
  ASSERT_NE(firstOk, secondOk) << "exactly one of the two is chosen as the victim";
  // The session whose statement failed is the victim. Its native deadlock code 1213 must map to
  // 4202.
  MySQLConnection& victim = firstOk ? *second_ : *first_;
  EXPECT_EQ(victim.lastError().nativeCode, 1213);
  EXPECT_EQ(victim.lastError().errorCode, 4202);
  // Both transactions are rolled back, whichever one survived, so the table is left unlocked for
  // TearDown.
  first_->rollbackTransaction();
  second_->rollbackTransaction();
}

TEST_F(ConnectionErrors, AKilledConnectionInsideATransactionReports4245AndRepeatsNothing) {
  ASSERT_TRUE(first_->beginTransaction(TransactionLocks::none));
  // Killing first_ inside its transaction means the next statement meets a dead session.
  runOrFail(*second_, "KILL CONNECTION " + std::to_string(first_->threadId()));
  EXPECT_FALSE(first_->executeStatement("INSERT INTO " + table_ + " VALUES (3, 'lost')", kCursorPlain, 1, true,
                                        nullptr, nullptr, -1, -1, false));
  EXPECT_EQ(first_->lastError().errorCode, 4245);
  EXPECT_TRUE(first_->isConnected()) << "the connection itself was re-established";
  EXPECT_TRUE(first_->transactionLost());
  // After reconnecting, the driver opens a new transaction (depth 1, @@in_transaction 1) so later
  // statements of the host do not autocommit, and marks the old one as lost.
  EXPECT_EQ(first_->transactionDepth(), 1) << "a fresh transaction holds the host's later work";
  EXPECT_EQ(rowsOf(*first_, "SELECT @@in_transaction")[0][0], "1");
  EXPECT_FALSE(first_->connectionLost());
  EXPECT_TRUE(rowsOf(*second_, "SELECT id FROM " + table_ + " WHERE id = 3").empty()) << "nothing was repeated";
  // Later work of the host's transaction is not committed alone.
  runOrFail(*first_, "INSERT INTO " + table_ + " VALUES (5, 'second half')");
  // Committing a lost transaction fails with 4245 and ends it (depth 0, lost flag cleared). Row 5,
  // written after the loss, is rolled back and never seen by second_.
  EXPECT_FALSE(first_->commitTransaction());
  EXPECT_EQ(first_->lastError().errorCode, 4245);
  EXPECT_EQ(first_->transactionDepth(), 0);
  EXPECT_FALSE(first_->transactionLost());
  EXPECT_EQ(rowsOf(*first_, "SELECT @@in_transaction")[0][0], "0");
  EXPECT_TRUE(rowsOf(*second_, "SELECT id FROM " + table_ + " WHERE id = 5").empty());
}

// Without a transaction, a statement that meets a killed session reconnects and is sent once more,
// so the insert succeeds.
TEST_F(ConnectionErrors, AKilledIdleConnectionOutsideATransactionIsRetriedOnce) {
  runOrFail(*second_, "KILL CONNECTION " + std::to_string(first_->threadId()));
  EXPECT_TRUE(first_->executeStatement("INSERT INTO " + table_ + " VALUES (4, 'retried')", kCursorPlain, 1, true,
                                       nullptr, nullptr, -1, -1, false))
      << first_->lastError().text;
  // The result is released before the next query runs on this session.
  first_->releaseResult(false);
  EXPECT_EQ(rowsOf(*second_, "SELECT v FROM " + table_ + " WHERE id = 4").size(), 1u);
}

// Each value is bound as a placeholder parameter rather than spliced into the SQL. What is read
// back must match byte for byte, and the table named inside the last value must still exist.
TEST_F(ConnectionErrors, ValuesReachTheServerOnlyAsParametersAndComeBackUnchanged) {
  runOrFail(*first_, "CREATE TEMPORARY TABLE raw_values (k INT PRIMARY KEY, v VARBINARY(200))");
  const std::string values[] = {
      "it's", "back\\slash", std::string("zero\0byte", 9), "\xC3\x28 invalid UTF-8", "'); DROP TABLE " + table_ + "; --",
  };
  int key = 0;
  for (const std::string& value : values) {
    BindingList columns;
    ColumnBinding& id = columns.add("k");
    id.setValue(std::to_string(++key));
    // statementPosition is zero-based and must match the order of the placeholders, so k goes
    // first and v second.
    id.statementPosition = 0;
    id.valueKind = kKindColumn;
    ColumnBinding& v = columns.add("v");
    v.setValue(value);
    v.statementPosition = 1;
    v.valueKind = kKindColumn;
    ASSERT_TRUE(first_->executeStatement("INSERT INTO raw_values (k, v) VALUES (?, ?)", kCursorInsert, 1, true,
                                         &columns, nullptr, -1, -1, false))
        << first_->lastError().text;
  }
  auto rows = rowsOf(*first_, "SELECT v FROM raw_values ORDER BY k");
  ASSERT_EQ(rows.size(), std::size(values));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], values[i]) << i;
  EXPECT_EQ(rowsOf(*first_, "SELECT COUNT(*) FROM " + table_).size(), 1u) << "the table is still there";
}

TEST_F(ConnectionErrors, TablesAndServerQueries) {
  EXPECT_TRUE(first_->tableExists(table_));
  EXPECT_FALSE(first_->tableExists("conn_errors_missing"));
  // The name is matched literally, so % does not act as a LIKE wildcard and finds no table.
  EXPECT_FALSE(first_->tableExists("conn%errors_" + std::to_string(getpid()))) << "a wildcard in the name matches only itself";
  EXPECT_GT(first_->serverVariable("max_allowed_packet"), 0);
  // An unknown server variable reads as 0, not as an error.
  EXPECT_EQ(first_->serverVariable("no_such_variable_at_all"), 0);
  CollationRecord record;
  ASSERT_TRUE(first_->collationHighCharacter(&record));
  EXPECT_EQ(record.second, record.fourth);
  EXPECT_EQ(record.second, 0xBFBFEFu) << "utf8mb4_general_ci: U+FFFF, bytes EF BF BF";
  EXPECT_TRUE(first_->supportsFeature(0));
  EXPECT_TRUE(first_->setIsolationLevel(0));
  // Only levels 0 to 3 are accepted; 4 returns false before any statement is sent.
  EXPECT_FALSE(first_->setIsolationLevel(4)) << "no such level, nothing sent";
  EXPECT_TRUE(first_->setUniqueChecks(true));
}

}  // namespace
}  // namespace qlx::sqlengine
