// Failures injected at the client library's seam: the connection must report
// the right error, retry only what may be retried, and keep its cursor cache
// consistent whatever call fails.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <functional>
#include <unistd.h>

#include "connection_fixture.h"
#include "sqlengine/dependency_library.h"
#include "sqlengine/find_execution.h"
#include "sqlengine/write_statements.h"

namespace qlx::sqlengine {
namespace {

// The statement execution to fail (1-based count from arming), and how.
struct Injection {
  int failAt = 0;
  int calls = 0;
  unsigned int code = 0;
  const char* text = "";
  bool failing = false;
  bool afterRunning = false;  // the failing execution still reaches the server
  std::function<void()> meanwhile;  // runs when the execution fails: another session's work
};
Injection g_injection;
const myxx::ClientApi* g_real = nullptr;

int injectedExecute(MYSQL_STMT* statement) {
  if (++g_injection.calls == g_injection.failAt) {
    g_injection.failing = true;
    // The answer is lost after the server ran the statement.
    if (g_injection.afterRunning) g_real->mysql_stmt_execute(statement);
    if (g_injection.meanwhile) g_injection.meanwhile();
    return 1;
  }
  g_injection.failing = false;
  return g_real->mysql_stmt_execute(statement);
}
// Prepares fail with 1461 (the server's prepared statements are all taken)
// while this many remain.
int g_refusedPrepares = 0;
int injectedPrepare(MYSQL_STMT* statement, const char* text, unsigned long length) {
  if (g_refusedPrepares > 0) {
    --g_refusedPrepares;
    g_injection.failing = true;
    g_injection.code = 1461;
    g_injection.text = "Can't create more than max_prepared_stmt_count statements";
    return 1;
  }
  g_injection.failing = false;
  return g_real->mysql_stmt_prepare(statement, text, length);
}

// A plain statement with exactly this text fails with a lost connection,
// before it reaches the server; "" fails none.
std::string g_lostQuery;
bool g_queryFailing = false;
int injectedQuery(MYSQL* handle, const char* text, unsigned long length) {
  g_queryFailing = !g_lostQuery.empty() && std::string_view(text, length) == g_lostQuery;
  if (g_queryFailing) return 1;
  return g_real->mysql_real_query(handle, text, length);
}
unsigned int injectedHandleErrno(MYSQL* handle) { return g_queryFailing ? 2013 : g_real->mysql_errno(handle); }
const char* injectedHandleError(MYSQL* handle) {
  return g_queryFailing ? "Lost connection to server during query" : g_real->mysql_error(handle);
}

unsigned int injectedErrno(MYSQL_STMT* statement) {
  return g_injection.failing ? g_injection.code : g_real->mysql_stmt_errno(statement);
}
const char* injectedError(MYSQL_STMT* statement) {
  return g_injection.failing ? g_injection.text : g_real->mysql_stmt_error(statement);
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SandboxServer server;
    QLX_SANDBOX_OR_SKIP(server);
    ASSERT_TRUE(bindClientLibrary().ok);
    g_real = myxx::boundClientApi();
    api_ = *g_real;
    api_.mysql_stmt_execute = injectedExecute;
    api_.mysql_stmt_prepare = injectedPrepare;
    g_refusedPrepares = 0;
    api_.mysql_stmt_errno = injectedErrno;
    api_.mysql_stmt_error = injectedError;
    api_.mysql_real_query = injectedQuery;
    api_.mysql_errno = injectedHandleErrno;
    api_.mysql_error = injectedHandleError;
    g_lostQuery.clear();
    g_queryFailing = false;
    g_injection = {};
    connection_ = std::make_unique<MySQLConnection>(ConnectionHooks{}, &api_);
    unsigned port = server.port;
    std::optional<std::string> socket;
    ASSERT_TRUE(connection_->connect(server.host, server.user, server.password, server.database, &port, &socket));
  }
  bool select(int value) {
    BindingList columns;
    ColumnBinding& v = columns.add("v");
    v.setValue(std::to_string(value));
    v.statementPosition = 0;
    v.valueKind = kKindKey;
    bool ok = connection_->executeStatement("SELECT ? + 0", kCursorGenericParamAlt, 1, true, &columns, nullptr, -1,
                                            -1, false);
    connection_->releaseResult(false);
    return ok;
  }
  void arm(int nth, unsigned int code, const char* text) {
    g_injection = {};
    g_injection.failAt = nth;
    g_injection.code = code;
    g_injection.text = text;
  }
  myxx::ClientApi api_;
  std::unique_ptr<MySQLConnection> connection_;
};

TEST_F(FaultInjection, ALostConnectionOnExecutionIsRetriedOnceAfterReconnecting) {
  ASSERT_TRUE(select(1));
  std::size_t cached = connection_->cachedCursorCount();
  arm(1, 2013, "Lost connection to server during query");
  EXPECT_TRUE(select(2)) << connection_->lastError().text;
  EXPECT_EQ(g_injection.calls, 2) << "one failure, one repeat";
  EXPECT_EQ(connection_->cachedCursorCount(), cached) << "the cursors of the old session were replaced, not added to";
}

TEST_F(FaultInjection, OtherFailuresAreRecordedAndLeaveTheCacheAsItWas) {
  const struct {
    unsigned int code;
    int mapped;
  } cases[] = {{1062, 28}, {1213, 4202}, {1146, 25001}, {1234, 25000}};
  for (const auto& c : cases) {
    connection_->clearCursors();
    arm(1, c.code, "injected failure");
    EXPECT_FALSE(select(3));
    EXPECT_EQ(connection_->lastError().nativeCode, static_cast<int>(c.code));
    EXPECT_EQ(connection_->lastError().errorCode, c.mapped);
    EXPECT_EQ(connection_->lastError().text, "injected failure");
    EXPECT_EQ(connection_->cachedCursorCount(), 0u) << "a cursor that never ran is not kept";
    EXPECT_EQ(g_injection.calls, 1) << "nothing but a lost connection is repeated";
    EXPECT_TRUE(select(4)) << "the connection goes on working";
  }
}

TEST_F(FaultInjection, WithoutRetryALostConnectionIsReportedNotRepeated) {
  arm(1, 2006, "MySQL server has gone away");
  BindingList columns;
  ColumnBinding& v = columns.add("v");
  v.setValue("5");
  v.statementPosition = 0;
  v.valueKind = kKindKey;
  EXPECT_FALSE(connection_->executeStatement("SELECT ? + 0", kCursorGenericParamAlt, 1, false, &columns, nullptr, -1,
                                             -1, false));
  EXPECT_EQ(connection_->lastError().errorCode, 4245);
  EXPECT_EQ(g_injection.calls, 1);
}

// An insert whose answer is lost may have been stored: it is reported as a
// lost connection and never sent again, so the row exists at most once. An
// update in the same case is sent again on a new session (it writes the same
// values), and a delete repeated that finds nothing counts as done.
TEST_F(FaultInjection, AnInsertWhoseAnswerIsLostIsNotSentAgainWhileUpdateAndDeleteAre) {
  const std::string name = "fault_write_" + std::to_string(getpid());
  test::runOrFail(*connection_, "CREATE OR REPLACE TABLE " + name + " (ID INT PRIMARY KEY, NAME VARCHAR(8) NOT NULL)");
  SqlTable* table = connection_->registerTable(9, test::sandboxServer()->database, name);
  ASSERT_NE(table, nullptr);
  auto bindRow = [&](const char* id, const char* value) {
    table->writeValues.clear();
    for (const char* column : {"ID", "NAME"}) {
      ColumnBinding& binding = table->writeValues.add(column);
      binding.statementPosition = static_cast<int>(table->writeValues.size()) - 1;
      binding.valueKind = kKindColumn;
      binding.setValue(binding.columnName == "ID" ? id : value);
    }
  };
  auto count = [&] { return test::rowsOf(*connection_, "SELECT COUNT(*), MAX(NAME) FROM " + name)[0]; };

  bindRow("1", "a");
  arm(1, 2013, "Lost connection to server during query");
  g_injection.afterRunning = true;
  std::uint64_t id = 0;
  EXPECT_FALSE(insertRow(*connection_, *table, &id));
  EXPECT_EQ(connection_->lastError().errorCode, 4245);
  EXPECT_EQ(g_injection.calls, 1) << "not sent again";
  EXPECT_EQ(count()[0], std::optional<std::string>("1"));

  RowKey key;
  key.index = 1;
  key.columns = {0};
  key.values = {std::string("1")};
  bindRow("1", "b");
  table->writeValues[0].statementPosition = -1;
  table->writeValues[1].statementPosition = 0;
  arm(1, 2013, "Lost connection to server during query");
  g_injection.afterRunning = true;
  EXPECT_EQ(updateRow(*connection_, *table, key), std::optional<std::uint64_t>(1));
  EXPECT_EQ(g_injection.calls, 2) << "sent once more on the new session";
  EXPECT_EQ(count()[1], std::optional<std::string>("b"));

  // An update that moved the row to a new key: its repeat finds nothing at
  // the old key, and the row at the new one is taken for the first attempt's.
  bindRow("2", "c");
  arm(1, 2013, "Lost connection to server during query");
  g_injection.afterRunning = true;
  EXPECT_EQ(updateRow(*connection_, *table, key), std::optional<std::uint64_t>(1));
  EXPECT_EQ(test::rowsOf(*connection_, "SELECT ID, NAME FROM " + name),
            (std::vector<std::vector<std::optional<std::string>>>{{std::string("2"), std::string("c")}}));
  key.values = {std::string("2")};

  // The first attempt never ran, and meanwhile another session put a row of
  // its own at the new key: the repeat does not take it for this update's.
  auto other = test::connectTo(*test::sandboxServer());
  bindRow("3", "mine");
  arm(1, 2013, "Lost connection to server during query");
  g_injection.meanwhile = [&] {
    test::runOrFail(*other, "DELETE FROM " + name + " WHERE ID = 2");
    test::runOrFail(*other, "INSERT INTO " + name + " VALUES (3, 'other')");
  };
  EXPECT_EQ(updateRow(*connection_, *table, key), std::optional<std::uint64_t>(0));
  EXPECT_EQ(test::rowsOf(*connection_, "SELECT ID, NAME FROM " + name),
            (std::vector<std::vector<std::optional<std::string>>>{{std::string("3"), std::string("other")}}));
  test::runOrFail(*other, "UPDATE " + name + " SET ID = 2, NAME = 'c' WHERE ID = 3");

  arm(1, 2013, "Lost connection to server during query");
  g_injection.afterRunning = true;
  EXPECT_EQ(deleteRow(*connection_, *table, key), std::optional<std::uint64_t>(1));
  EXPECT_EQ(count()[0], std::optional<std::string>("0"));
  test::runOrFail(*connection_, "DROP TABLE " + name);
}

// When the server holds no more prepared statements, a write or a find gives
// up the statement of the least recently used cursor and prepares once
// more; a second refusal is reported.
TEST_F(FaultInjection, AStatementRefusedForWantOfPreparedStatementsFreesTheOldestAndTriesOnce) {
  const std::string name = "fault_prepare_" + std::to_string(getpid());
  test::runOrFail(*connection_, "CREATE OR REPLACE TABLE " + name + " (ID INT PRIMARY KEY)");
  SqlTable* table = connection_->registerTable(9, test::sandboxServer()->database, name);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(select(1));
  ColumnBinding& id = table->writeValues.add("ID");
  id.statementPosition = 0;
  id.valueKind = kKindColumn;
  std::uint64_t generated = 0;

  id.setValue("1");
  g_refusedPrepares = 1;
  EXPECT_TRUE(insertRow(*connection_, *table, &generated)) << connection_->lastError().text;
  EXPECT_EQ(test::rowsOf(*connection_, "SELECT COUNT(*) FROM " + name)[0][0], std::optional<std::string>("1"));

  // A new shape (another column set) refused twice: reported, nothing stored.
  ColumnBinding& second = table->writeValues.add("ID");
  second.statementPosition = 1;
  second.valueKind = kKindDefault;
  id.setValue("2");
  g_refusedPrepares = 2;
  EXPECT_FALSE(insertRow(*connection_, *table, &generated));
  EXPECT_EQ(connection_->lastError().nativeCode, 1461);
  EXPECT_EQ(test::rowsOf(*connection_, "SELECT COUNT(*) FROM " + name)[0][0], std::optional<std::string>("1"));

  // A find does the same.
  FindRequest first;
  first.index = 1;
  first.mode = kModeFirst;
  first.key = {FindKey{}};
  for (const ColumnDescription& column : table->columns) table->row.add(column.name, 16);
  ASSERT_TRUE(select(5));  // a cached statement to give up
  g_refusedPrepares = 1;
  ASSERT_TRUE(findRow(*connection_, *table, first)) << connection_->lastError().text;
  EXPECT_EQ(table->row[0].value(), "1");
  test::runOrFail(*connection_, "DROP TABLE " + name);
}

// A commit whose session is lost before it reaches the server: the server
// rolls the transaction back with the session, and the connection must say
// so (4245) and hold no transaction afterwards.
TEST_F(FaultInjection, ACommitLostOnTheWayLeavesNoTransactionAndReports4245) {
  QLX_REQUIRE_SANDBOX(server);
  auto side = test::connectTo(server);
  ASSERT_TRUE(side);
  const std::string table = "fault_commit_" + std::to_string(getpid());
  test::runOrFail(*side, "CREATE OR REPLACE TABLE " + table + " (id INT PRIMARY KEY) ENGINE=InnoDB");
  ASSERT_TRUE(connection_->beginTransaction(TransactionLocks::none));
  test::runOrFail(*connection_, "INSERT INTO " + table + " VALUES (1)");
  g_lostQuery = "commit";
  EXPECT_FALSE(connection_->commitTransaction());
  g_lostQuery.clear();
  EXPECT_EQ(connection_->lastError().errorCode, 4245);
  EXPECT_TRUE(connection_->commitOutcomeUnknown()) << "the answer, not the commit, may be what was lost";
  EXPECT_NE(connection_->lastError().text.find("may or may not have committed"), std::string::npos);
  EXPECT_EQ(connection_->transactionDepth(), 0);
  EXPECT_FALSE(connection_->transactionLost());
  EXPECT_EQ(test::rowsOf(*connection_, "SELECT @@in_transaction")[0][0], "0") << "no transaction was opened again";
  EXPECT_TRUE(test::rowsOf(*side, "SELECT id FROM " + table).empty());
  // The next transaction is a fresh one and commits.
  ASSERT_TRUE(connection_->beginTransaction(TransactionLocks::none));
  test::runOrFail(*connection_, "INSERT INTO " + table + " VALUES (2)");
  EXPECT_TRUE(connection_->commitTransaction()) << connection_->lastError().text;
  EXPECT_EQ(test::rowsOf(*side, "SELECT id FROM " + table).size(), 1u);
  test::runOrFail(*side, "DROP TABLE " + table);
}

}  // namespace
}  // namespace qlx::sqlengine
