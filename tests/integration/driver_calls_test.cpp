// Numbered driver calls and the embedded-SQL exports against the server:
// the application's own statements run where the application said, come
// back whole, leave the connection ready for the next find, and never run
// a value as SQL.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "driver/host_interface.h"
#include "driver/table_lookup.h"
#include "esql/esql_exports.h"
#include "model/table_file.h"
#include "record_fixture.h"

namespace qlx::test {
namespace {

constexpr std::size_t kTextRoom = 16385;  // what the host guarantees a call's texts
// Sixteen bytes after each text room are filled with a fixed guard value. If a call writes past
// the room, the guard no longer matches.
constexpr std::size_t kGuard = 16;
constexpr char kGuardByte = '\x5A';

// A caller's text buffer with guard bytes after it, checked by the test.
class GuardedText {
 public:
  // Zero-fills the whole room, fills the tail with the guard byte, then copies the initial text to
  // the front. The remaining zeros terminate the text.
  explicit GuardedText(std::string_view initial = {}) : bytes_(kTextRoom + kGuard, kGuardByte) {
    std::fill_n(bytes_.begin(), kTextRoom, '\0');
    std::copy(initial.begin(), initial.end(), bytes_.begin());
  }
  char* data() { return bytes_.data(); }
  // Stops at the first zero or at kTextRoom, whichever comes first, so an unterminated room yields
  // at most kTextRoom characters and never reads into the guard.
  std::string text() const { return std::string(bytes_.data(), strnlen(bytes_.data(), kTextRoom)); }
  bool guardIntact() const {
    return std::all_of(bytes_.begin() + kTextRoom, bytes_.end(), [](char c) { return c == kGuardByte; });
  }

 private:
  std::vector<char> bytes_;
};

// Holds the driver's return value, both text buffers as left by the call, the error numbers
// collected while it ran, and the first error's message.
struct CallResult {
  std::int64_t result = 0;
  std::string text1, text2;
  Errors errors;
  std::string firstError;
};

// Global because the driver receives the callback as a plain function with no context. Tests clear
// it before checking what one call reported.
std::vector<std::pair<int, std::string>> g_callbacks;
void recordCallback(const char* text, std::int32_t kind) {
  g_callbacks.emplace_back(kind, text != nullptr ? text : "");
}

class DriverCalls : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    // Returns early when the base fixture skipped or failed, so no driver call is made without a
    // session.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(call(18, server_.database, "").result, 0) << "the test database is selected";
    procedures_.clear();
  }
  void TearDown() override {
    // Procedures are dropped through the side connection, and only when that connection exists.
    if (side_) {
      for (const std::string& name : procedures_) runOrFail(*side_, "DROP PROCEDURE IF EXISTS " + name);
    }
    RecordFixture::TearDown();
  }

  // Each call gets fresh guarded copies of both texts. The driver runs inside numbersOf, which
  // collects the error numbers and the first message. The guards are checked before the texts are
  // read back.
  CallResult call(int function, std::string_view s1, std::string_view s2, std::int64_t number = 0,
                  const char* driver = "QLX_MD", int file = 0) {
    GuardedText text1(s1), text2(s2);
    CallResult out;
    out.errors = numbersOf(
        [&] { out.result = DBDK_Driver(file, driver, text1.data(), text2.data(), number, recordCallback, function); },
        &out.firstError);
    EXPECT_TRUE(text1.guardIntact() && text2.guardIntact()) << "function " << function << " wrote past a buffer";
    out.text1 = text1.text();
    out.text2 = text2.text();
    return out;
  }

  // Function 3 on `sql`, expecting success.
  void run(const std::string& sql) {
    // Function 1 takes the statement from the second text, and function 3 runs it. A failure
    // reports the statement and the first error message.
    ASSERT_EQ(call(1, "", sql).result, 0);
    CallResult done = call(3, "", "");
    ASSERT_EQ(done.result, 0) << sql << ": " << done.firstError;
  }

  std::string procedure(const std::string& base, const std::string& body) {
    std::string name = base + "_" + std::to_string(getpid());
    // The name is recorded before creation, so TearDown drops it even if a later step of the test
    // fails.
    procedures_.push_back(name);
    runOrFail(*side_, "DROP PROCEDURE IF EXISTS " + name);
    runOrFail(*side_, "CREATE PROCEDURE " + name + "() BEGIN " + body + " END");
    return name;
  }

  // Rows of the active embedded result through 22/6 and 22/7, column 1.
  std::vector<std::string> firstColumnOfRows(int limit = 100) {
    std::vector<std::string> values;
    while (limit-- > 0 && call(22, "", "", 6).result == 0) values.push_back(call(22, "1", "", 7).text2);
    return values;
  }

  std::vector<std::string> procedures_;
};

TEST_F(DriverCalls, AProcedureGivesItsResultSetsInTurnAndALaterFailureAsItself) {
  std::string two = procedure("calls_two", "SELECT 1 AS one UNION SELECT 11; SELECT 2 AS two;");
  std::string failing =
      procedure("calls_fail", "SELECT 1 AS one; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'second one failed';");
  // Call 22 with number 0 takes the statement text, and 22/5 runs it. Between result sets, 22/8
  // returns 0 while another set follows.
  ASSERT_EQ(call(22, "", "CALL " + two + "()", 0).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  EXPECT_EQ(firstColumnOfRows(), (std::vector<std::string>{"1", "11"}));
  EXPECT_EQ(call(22, "", "", 8).result, 0);
  EXPECT_EQ(firstColumnOfRows(), std::vector<std::string>{"2"});
  EXPECT_EQ(call(22, "", "", 8).result, -1) << "the procedure's status is no result set";

  ASSERT_EQ(call(22, "", "CALL " + failing + "()", 0).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  EXPECT_EQ(firstColumnOfRows(), std::vector<std::string>{"1"});
  // Moving past the first result set of the failing procedure must surface the SIGNAL's message as
  // its own error, not as a missing result set.
  CallResult next = call(22, "", "", 8);
  EXPECT_EQ(next.result, -1);
  EXPECT_EQ(next.errors, Errors{25000});
  EXPECT_NE(next.firstError.find("second one failed"), std::string::npos) << next.firstError;
  CallResult last = call(14, "", "");
  EXPECT_NE(last.text2.find("second one failed"), std::string::npos) << "the server's last embedded error";
}

TEST_F(DriverCalls, AFailingStatementOfATextUndoesTheTextAndTheNextFindWorks) {
  std::string table = createTable("calls_rows", "id INT PRIMARY KEY, name VARCHAR(10)", indexesOn({1}));
  runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'one')");
  ASSERT_NO_FATAL_FAILURE(open("calls_rows", 1));
  // The text holds two statements. The second names a table that does not exist, so the whole text
  // must fail and take the first insert back with it.
  ASSERT_EQ(call(1, "", "INSERT INTO " + table + " VALUES (10, 'x'); INSERT INTO nosuch_table VALUES (1)").result, 0);
  CallResult failed = call(3, "", "");
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.errors, Errors{25000});
  EXPECT_NE(failed.firstError.find("doesn't exist"), std::string::npos) << failed.firstError;
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE id = 10"), "0") << "the first statement was undone";
  // Putting the key and finding it through the opened table shows the connection is usable after
  // the failed text.
  put(1, 1, "1");
  EXPECT_EQ(find(1, 1), Errors{});
  EXPECT_EQ(trimmed(get(1, 2)), "one");
  // The text stays, so it can run again once the missing table exists.
  EXPECT_NE(call(100, "", "").text1.find("nosuch_table"), std::string::npos);
}

TEST_F(DriverCalls, AFailingTextInsideAnOpenTransactionUndoesOnlyItself) {
  std::string table = createTable("calls_tx", "id INT PRIMARY KEY");
  // Returns the ids in ascending order joined by commas, or an empty string when the table is
  // empty.
  auto ids = [&] { return single("SELECT COALESCE(GROUP_CONCAT(id ORDER BY id), '') FROM " + table); };
  // The host's transaction.
  DBDK_TransactionStart();
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + table + " VALUES (1)"));
  ASSERT_EQ(call(1, "", "INSERT INTO " + table + " VALUES (2); INSERT INTO nosuch_table VALUES (1)").result, 0);
  EXPECT_EQ(call(3, "", "").errors, Errors{25000});
  DBDK_TransactionCommit();
  // Taking the errors after the commit both checks and empties them, so later checks see only new
  // reports.
  EXPECT_EQ(host().takeErrors().size(), 0u);
  EXPECT_EQ(ids(), "1") << "the failed text is undone, the transaction's other work kept";
  // A transaction the application's own SQL began: function 3 neither commits nor ends it.
  ASSERT_EQ(call(22, "", "START TRANSACTION", 0).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + table + " VALUES (3)"));
  ASSERT_EQ(call(22, "", "ROLLBACK", 0).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  EXPECT_EQ(ids(), "1") << "the application's rollback took back what function 3 wrote in its transaction";

  // A text that ends the host's transaction itself leaves it lost: its end is no success.
  DBDK_TransactionStart();
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + table + " VALUES (4)"));
  // The text's own COMMIT ends the host's transaction in the middle of the text, and function 3
  // reports that as an error.
  ASSERT_EQ(call(1, "", "INSERT INTO " + table + " VALUES (5); COMMIT").result, 0);
  CallResult ended = call(3, "", "");
  EXPECT_EQ(ended.errors, Errors{25000});
  EXPECT_NE(ended.firstError.find("ended the open transaction"), std::string::npos) << ended.firstError;
  ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + table + " VALUES (6)"));
  DBDK_TransactionCommit();
  EXPECT_FALSE(host().takeErrors().empty()) << "the commit reports that the transaction was not whole";
  EXPECT_EQ(ids(), "1,4,5") << "what came after the text's COMMIT was rolled back with the lost transaction";

  // Ending the transaction and beginning another, or failing afterwards, or
  // through function 22: the host's end reports it, an abort included.
  struct Ending {
    const char* text;
    bool through22;
    bool commitAtEnd;
  };
  // Each case either runs the ending text through 1 and 3 or through 22, and then ends the host's
  // transaction with a commit or an abort.
  const Ending endings[] = {{"ROLLBACK AND CHAIN", false, true},
                            {"COMMIT; INSERT INTO nosuch_table VALUES (1)", false, false},
                            {"COMMIT", true, true},
                            {"ROLLBACK", true, false}};
  // The ids inserted by the loop are 11 to 14, clear of the earlier ones. The loop checks only the
  // errors, not the rows.
  int id = 10;
  for (const Ending& ending : endings) {
    DBDK_TransactionStart();
    ASSERT_NO_FATAL_FAILURE(run("INSERT INTO " + table + " VALUES (" + std::to_string(++id) + ")"));
    if (ending.through22) {
      ASSERT_EQ(call(22, "", ending.text, 0).result, 0);
      call(22, "", "", 5);
    } else {
      ASSERT_EQ(call(1, "", ending.text).result, 0);
      EXPECT_EQ(call(3, "", "").result, -1) << ending.text;
    }
    // The errors from the text itself are discarded here, so the check below sees only what the
    // host's end reported.
    host().takeErrors();
    if (ending.commitAtEnd) {
      DBDK_TransactionCommit();
    } else {
      DBDK_TransactionAbort();
    }
    EXPECT_FALSE(host().takeErrors().empty()) << ending.text << ": the end reports a transaction that was not whole";
  }
}

TEST_F(DriverCalls, AFetchedRowBecomesTheRecordASaveWritesBack) {
  std::string table = createTable("calls_fill", "id INT PRIMARY KEY, name VARCHAR(10)", indexesOn({1}));
  runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'one'), (3, 'three')");
  ASSERT_NO_FATAL_FAILURE(open("calls_fill", 1));
  put(1, 1, "1");
  ASSERT_EQ(find(1, 1), Errors{});
  // Statement, mapping, execution and first row all go through file 1, so the fetched columns land
  // in that file's record.
  ASSERT_EQ(call(22, "", "SELECT id, name FROM " + table + " WHERE id = 3", 0, "QLX_MD", 1).result, 0);
  ASSERT_EQ(call(22, "1", "", 3, "QLX_MD", 1).result, 0);
  ASSERT_EQ(call(22, "", "", 5, "QLX_MD", 1).result, 0);
  ASSERT_EQ(call(22, "", "", 6, "QLX_MD", 1).result, 0);
  EXPECT_EQ(trimmed(get(1, 2)), "three");
  put(1, 2, "edited");
  EXPECT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT GROUP_CONCAT(name ORDER BY id) FROM " + table), "one,edited") << "the fetched row was saved";

  // Without the row identity among the mapped columns the record names no row.
  ASSERT_EQ(call(22, "", "SELECT name FROM " + table + " WHERE id = 1", 0, "QLX_MD", 1).result, 0);
  // The statement selects only the name, and the mapping argument here differs from the first run.
  // The save must then fail without touching either row.
  ASSERT_EQ(call(22, "2", "", 3, "QLX_MD", 1).result, 0);
  ASSERT_EQ(call(22, "", "", 5, "QLX_MD", 1).result, 0);
  ASSERT_EQ(call(22, "", "", 6, "QLX_MD", 1).result, 0);
  put(1, 2, "lost");
  EXPECT_EQ(save(1), Errors{25000});
  EXPECT_EQ(single("SELECT GROUP_CONCAT(name ORDER BY id) FROM " + table), "one,edited") << "nothing was overwritten";
}

TEST_F(DriverCalls, ResultsReadInTurnWithFindsBetweenNeverMeetAnUnreadResult) {
  std::string table = createTable("calls_mix", "id INT PRIMARY KEY, name VARCHAR(10)", indexesOn({1}));
  runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  std::string sets = procedure("calls_sets", "SELECT 'p1' AS v UNION SELECT 'p2'; SELECT 'q1' AS v;");
  ASSERT_NO_FATAL_FAILURE(open("calls_mix", 1));

  // Two embedded statements and a function-22 result are left open with rows still unread. Finds
  // on the opened table then run between reads, and each reader must still get its own next row.
  std::int32_t select = 0, callStatement = 0;
  ASSERT_EQ(ESqlOpenCommand(&select), 0);
  ASSERT_EQ(ESqlSetStatement(select, ("SELECT name FROM " + table + " ORDER BY id").c_str()), 0);
  ASSERT_EQ(ESqlPrepareStatement(select, 0), 0);
  ASSERT_EQ(ESqlExecuteStatement(select, 0), 0);
  ASSERT_EQ(ESqlGetNextRow(select), 0);
  ASSERT_EQ(ESqlOpenCommand(&callStatement), 0);
  ASSERT_EQ(ESqlSetStatement(callStatement, ("CALL " + sets + "()").c_str()), 0);
  ASSERT_EQ(ESqlPrepareStatement(callStatement, 0), 0);
  ASSERT_EQ(ESqlExecuteStatement(callStatement, 0), 0);
  ASSERT_EQ(ESqlGetNextRow(callStatement), 0);
  ASSERT_EQ(call(22, "", "CALL " + sets + "()", 0).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  ASSERT_EQ(call(22, "", "", 6).result, 0);

  put(1, 1, "2");
  EXPECT_EQ(find(1, 1), Errors{});
  EXPECT_EQ(trimmed(get(1, 2)), "b");

  const char* value = nullptr;
  ASSERT_EQ(ESqlGetColumnData(select, 1, &value), 0);
  EXPECT_STREQ(value, "a");
  ASSERT_EQ(ESqlGetNextRow(select), 0);
  ASSERT_EQ(ESqlGetColumnData(select, 1, &value), 0);
  EXPECT_STREQ(value, "b");
  ASSERT_EQ(ESqlGetNextRow(select), 0);
  // After the third row, the expected return is 5 rather than 0.
  EXPECT_EQ(ESqlGetNextRow(select), 5);

  // Reads the first row without another 22/6, because the 22/6 above already advanced to it.
  EXPECT_EQ(call(22, "1", "", 7).text2, "p1");
  EXPECT_EQ(firstColumnOfRows(), std::vector<std::string>{"p2"});
  EXPECT_EQ(call(22, "", "", 8).result, 0);
  EXPECT_EQ(firstColumnOfRows(), std::vector<std::string>{"q1"});

  ASSERT_EQ(ESqlGetNextRow(callStatement), 0);
  ASSERT_EQ(ESqlGetColumnData(callStatement, 1, &value), 0);
  EXPECT_STREQ(value, "p2");
  ASSERT_EQ(ESqlGetNextResultSet(callStatement), 0);
  ASSERT_EQ(ESqlGetNextRow(callStatement), 0);
  ASSERT_EQ(ESqlGetColumnData(callStatement, 1, &value), 0);
  EXPECT_STREQ(value, "q1");
  // After the second and last result set, the expected return is 15.
  EXPECT_EQ(ESqlGetNextResultSet(callStatement), 15);

  put(1, 1, "3");
  EXPECT_EQ(find(1, 1), Errors{});
  EXPECT_EQ(trimmed(get(1, 2)), "c");
  EXPECT_EQ(ESqlCloseStatement(select), 0);
  EXPECT_EQ(ESqlCloseStatement(callStatement), 0);
}

TEST_F(DriverCalls, AStatementOfAClosedSessionIsNotRunAndAKilledSessionComesBack) {
  std::int32_t statement = 0;
  ASSERT_EQ(ESqlOpenCommand(&statement), 0);
  ASSERT_EQ(ESqlSetStatement(statement, "SELECT 1"), 0);
  ASSERT_EQ(ESqlPrepareStatement(statement, 0), 0);
  // Logging out discards the session the statement was prepared in. The host's errors from the
  // logout are cleared, so they do not mix with the checks below.
  DBDK_Logout("");
  host().takeErrors();
  EXPECT_EQ(ESqlExecuteStatement(statement, 0), 10);
  const char* message = nullptr;
  EXPECT_EQ(ESqlGetLastError(statement, &message), 10);
  EXPECT_STREQ(message, "Not logged in");
  ASSERT_NO_FATAL_FAILURE(loginDriver(server_, folder_));
  EXPECT_EQ(ESqlExecuteStatement(statement, 0), 10) << "a new login is a new session: prepare again";
  EXPECT_EQ(ESqlCloseStatement(statement), 0);

  ASSERT_EQ(call(18, server_.database, "").result, 0);
  ASSERT_EQ(call(22, "", "SELECT CONNECTION_ID()", 0).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  ASSERT_EQ(call(22, "", "", 6).result, 0);
  // Column 1 holds this session's connection id, which the side connection then kills.
  std::string session = call(22, "1", "", 7).text2;
  runOrFail(*side_, "KILL CONNECTION " + session);
  CallResult again = call(22, "", "", 5);
  // Either outcome is accepted: the first call after the kill may already answer from a new
  // session, or it may fail once with the lost-connection message before the next call succeeds.
  if (again.result == 0) {
    ASSERT_EQ(call(22, "", "", 6).result, 0);
    EXPECT_NE(call(22, "1", "", 7).text2, session) << "a new session answered";
  } else {
    EXPECT_EQ(again.errors, Errors{25000});
    EXPECT_EQ(again.firstError, "Connection with the server was lost");
    ASSERT_EQ(call(22, "", "", 5).result, 0) << "the next call finds the session re-established";
  }
}

TEST_F(DriverCalls, EachWayOfNamingAServerDecidesWhereAStatementRuns) {
  ASSERT_FALSE(server_.socket.empty());
  // The MySQL client library reads MYSQL_UNIX_PORT for the socket path, so the second login with
  // "localhost" goes through the server's socket.
  setenv("MYSQL_UNIX_PORT", server_.socket.c_str(), 1);
  ASSERT_EQ(DBDK_Login("localhost", server_.user.c_str(), server_.password.c_str()), 0) << "a second login, by socket";
  // Runs SELECT USER() on a fresh embedded statement aimed at the given server name. It returns
  // "<failed>" if any step fails, and it closes the statement in every case.
  auto userOf = [&](const std::string& server) {
    std::int32_t statement = 0;
    EXPECT_EQ(ESqlOpenCommand(&statement), 0);
    ESqlSetServer(statement, server.c_str());
    ESqlSetDatabase(statement, server_.database.c_str());
    ESqlSetStatement(statement, "SELECT USER()");
    std::string user = "<failed>";
    const char* value = nullptr;
    if (ESqlPrepareStatement(statement, 0) == 0 && ESqlExecuteStatement(statement, 0) == 0 &&
        ESqlGetNextRow(statement) == 0 && ESqlGetColumnData(statement, 1, &value) == 0) {
      user = value;
    }
    ESqlCloseStatement(statement);
    return user;
  };
  std::string overTcp = userOf(server_.host);
  std::string overSocket = userOf("LOCALHOST");
  EXPECT_NE(overTcp, overSocket) << "the two logins are told apart by the host they came from";
  EXPECT_NE(overTcp, "<failed>");

  auto embeddedUser = [&] {
    EXPECT_EQ(call(22, "", "SELECT USER()", 0).result, 0);
    EXPECT_EQ(call(22, "", "", 5).result, 0);
    EXPECT_EQ(call(22, "", "", 6).result, 0);
    return call(22, "1", "", 7).text2;
  };
  // Function 99 with number 0 sets the server name for function 22's statements, and number 1
  // reads it back in the first text. The test ends by setting an empty name, logging out the
  // second login and clearing the variable.
  ASSERT_EQ(call(99, server_.host, "", 0).result, 0);
  EXPECT_EQ(embeddedUser(), overTcp);
  ASSERT_EQ(call(99, "localhost", "", 0).result, 0);
  EXPECT_EQ(embeddedUser(), overSocket);
  EXPECT_EQ(call(99, "", "", 1).text1, "localhost");
  ASSERT_EQ(call(99, "", "", 0).result, 0);
  DBDK_Logout("localhost");
  unsetenv("MYSQL_UNIX_PORT");
}

TEST_F(DriverCalls, BoundValuesAreDataOfTheirClassNeverSql) {
  std::string table = createTable("calls_bound", "id INT PRIMARY KEY, d DATE, b VARCHAR(20)");
  runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, '2024-02-29', 'x'), (2, '2024-03-01', '1 OR 1=1')");
  // Shifted left by 24, the value selects the class of the bound value. Text uses no shifted bits
  // at all.
  constexpr std::int64_t kDateCode = std::int64_t{2} << 24, kNumberCode = std::int64_t{1} << 24, kTextCode = 0;
  // Runs the condition with the value bound to ":v" and returns the ids found. If execution fails,
  // it returns "<failed>" and stores the execution's result in place of the binding's, so the
  // caller sees the error that stopped it.
  auto idsWhere = [&](const std::string& condition, const std::string& value, std::int64_t code, CallResult* bound) {
    EXPECT_EQ(call(22, "", "SELECT id FROM " + table + " WHERE " + condition + " ORDER BY id", 0).result, 0);
    *bound = call(23, value, ":v", code);
    CallResult executed = call(22, "", "", 5);
    if (executed.result != 0) {
      *bound = executed;
      return std::vector<std::string>{"<failed>"};
    }
    return firstColumnOfRows();
  };
  CallResult bound;
  // Row 1's date is matched by a month/day/year value bound as a date.
  EXPECT_EQ(idsWhere("d = :v", "02/29/2024", kDateCode, &bound), std::vector<std::string>{"1"});
  // As a number, the text "1 OR 1=1" is refused outright. As text it only matches row 2, whose
  // column holds that exact string.
  EXPECT_EQ(idsWhere("id = :v", "1 OR 1=1", kNumberCode, &bound), std::vector<std::string>{"<failed>"});
  EXPECT_EQ(bound.errors, Errors{25000});
  EXPECT_NE(bound.firstError.find(":v"), std::string::npos) << "the refusal names the parameter";
  EXPECT_EQ(idsWhere("b = :v", "1 OR 1=1", kTextCode, &bound), std::vector<std::string>{"2"});
  EXPECT_EQ(idsWhere("b = ':v' OR id = :v", "1", kNumberCode, &bound), std::vector<std::string>{"1"})
      << "a name inside quotes is text, not a marker";
  ASSERT_NO_FATAL_FAILURE(run("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
  // In C++ this is 'C:\' in SQL. With backslash escapes off, the backslash does not escape the
  // quote, so the literal ends there and ":v" after it is still a marker.
  EXPECT_EQ(idsWhere("b <> 'C:\\' AND id = :v", "2", kNumberCode, &bound), std::vector<std::string>{"2"})
      << "without backslash escapes a quoted text may end in a backslash";
  ASSERT_NO_FATAL_FAILURE(run("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')"));
  EXPECT_EQ(idsWhere("\"b\" = 'a\"b' OR id = :v", "1", kNumberCode, &bound), std::vector<std::string>{"1"})
      << "a double-quoted name ends at its quote";

  // Values bound by position must match the text's markers, no more and no fewer.
  for (const char* text : {"SELECT ?, ?", "SELECT 1"}) {
    ASSERT_EQ(call(22, "", text, 0).result, 0);
    ASSERT_EQ(call(23, "1", "first", kNumberCode).result, 0);
    CallResult executed = call(22, "", "", 5);
    EXPECT_EQ(executed.result, -1) << text;
    EXPECT_EQ(executed.errors, Errors{25000}) << text;
  }
}

TEST_F(DriverCalls, TextsWrittenForTheCallerStayInsideItsBuffers) {
  std::string statement = "SELECT 'a statement of some length'";
  ASSERT_EQ(call(1, "", statement).result, 0);
  std::array<char, 64> buffer{};
  DfTextRecord record{buffer.data(), 0};
  // The record's address travels through the 64-bit number argument.
  auto number = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&record));
  EXPECT_EQ(call(63, "", "", number).result, 0);
  EXPECT_EQ(record.length, static_cast<std::int32_t>(statement.size()));
  // Filling with '#' makes any byte written past the allowed length visible.
  std::fill(buffer.begin(), buffer.end(), '#');
  // With a length of 5, the statement does not fit. The call fails but still writes the first five
  // characters and a terminating zero.
  record.length = 5;
  CallResult cut = call(63, "", "", number);
  EXPECT_EQ(cut.result, -1);
  EXPECT_EQ(cut.errors, Errors{25000});
  EXPECT_EQ(std::string(buffer.data()), statement.substr(0, 5));
  EXPECT_EQ(buffer[6], '#') << "five characters and the zero, nothing after";
  record.length = static_cast<std::int32_t>(statement.size());
  EXPECT_EQ(call(63, "", "", number).result, 0);
  EXPECT_EQ(std::string(buffer.data()), statement);

  CallResult escaped = call(60, "", "a'b");
  // The result is the length of the escaped text: a, backslash, quote, b is 4 characters. The mode
  // change below makes the quote doubled instead, with the same length.
  EXPECT_EQ(escaped.result, 4);
  EXPECT_EQ(escaped.text1, "a\\'b");
  ASSERT_NO_FATAL_FAILURE(run("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
  escaped = call(60, "", "a'b");
  EXPECT_EQ(escaped.text1, "a''b");
  EXPECT_EQ(escaped.result, 4);
  // 16384 quotes escape to 32768 characters, more than kTextRoom. The call fails and leaves the
  // first text empty even though it started as "garbage".
  CallResult tooLong = call(60, "garbage", std::string(16384, '\''));
  EXPECT_EQ(tooLong.result, -1);
  EXPECT_EQ(tooLong.text1, "");

  std::string table = createTable("calls_long", "id INT PRIMARY KEY, v TEXT");
  runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, REPEAT('v', 20000))");
  ASSERT_EQ(call(22, "", "SELECT v FROM " + table, 0).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  ASSERT_EQ(call(22, "", "", 6).result, 0);
  // A 20000-character value is refused by both the 22/7 and 24/1 reads, and the message names the
  // length.
  for (int function : {22, 24}) {
    CallResult value = function == 22 ? call(22, "1", "", 7) : call(24, "", "", 1);
    EXPECT_EQ(value.result, -1) << function;
    EXPECT_EQ(value.errors, Errors{25000}) << function;
    EXPECT_NE(value.firstError.find("20000"), std::string::npos) << value.firstError;
  }
  // Function 61 limits the values of the next result, and only of that one.
  ASSERT_EQ(call(61, " ", "", 100).result, 0);
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  ASSERT_EQ(call(22, "", "", 6).result, 0);
  CallResult limited = call(22, "1", "", 7);
  EXPECT_EQ(limited.result, 0);
  EXPECT_EQ(limited.text2, std::string(100, 'v'));
  ASSERT_EQ(call(22, "", "", 5).result, 0);
  ASSERT_EQ(call(22, "", "", 6).result, 0);
  // The second execution reads without the limit set by 61 and is refused again.
  EXPECT_EQ(call(22, "1", "", 7).errors, Errors{25000});
}

TEST_F(DriverCalls, AnApplicationInOemTextUsesTheTranslationTableItChanged) {
  std::string table = createTable("calls_oem", "id INT PRIMARY KEY, name VARCHAR(10)", indexesOn({1}));
  ASSERT_NO_FATAL_FAILURE(open("calls_oem", 1));
  // Function 0 with number 22 reads translation entry 130 into the first text. Number 21 sets an
  // entry from an "index,value" pair, and number 12 chooses the application's text form.
  CallResult entry = call(0, "130", "", 22);
  EXPECT_EQ(entry.result, 0) << entry.firstError;
  EXPECT_EQ(entry.text1, "233") << "OEM 0x82 is the ANSI e-acute";
  ASSERT_EQ(call(0, "0", "", 12).result, 0) << "the application works in OEM";
  ASSERT_EQ(call(0, "130", "69,130", 21).result, 0);
  EXPECT_EQ(call(0, "130", "", 22).text1, "69");
  put(1, 1, "1");
  put(1, 2, "caf\x82");
  EXPECT_EQ(save(1), Errors{});
  // The byte 0x82 in the saved name was translated through the changed entry 130.
  EXPECT_EQ(single("SELECT name FROM " + table), "cafE") << "the changed entry translated the byte";
  // Entry 130 is restored and the ANSI form chosen again, so later tests see the original table.
  EXPECT_EQ(call(0, "130", "233,130", 21).result, 0);
  EXPECT_EQ(call(0, "1", "", 12).result, 0);
  // A text form of 2, an index of 256 and a pair written with ';' are all refused with the same
  // error.
  EXPECT_EQ(call(0, "2", "", 12).errors, Errors{4099});
  EXPECT_EQ(call(0, "256", "", 22).errors, Errors{4099});
  EXPECT_EQ(call(0, "1", "1;2", 21).errors, Errors{4099});
}

TEST_F(DriverCalls, OnlyTableRowsCompleteALazilyOpenedTable) {
  createTable("calls_lazy", "id INT PRIMARY KEY, name VARCHAR(10)", indexesOn({1}));
  ASSERT_EQ(call(0, "1", "", 20).result, 0) << "lazy opens";
  ASSERT_NO_FATAL_FAILURE(open("calls_lazy", 1));
  // Lazy opens are switched off only after the table was opened, so that table stays pending.
  ASSERT_EQ(call(0, "0", "", 20).result, 0);
  // True only while file 1 is open and its structure has not yet been loaded.
  auto pending = [] {
    TableFile* table = lookupTableFile(1, false);
    return table != nullptr && table->metadataPending;
  };
  ASSERT_TRUE(pending());
  EXPECT_EQ(call(0, "", "", 0, "QLX_MD", 1).result, 0);
  EXPECT_EQ(call(17, "a line", "", 0, "QLX_MD", 1).result, 0);
  EXPECT_EQ(call(99, "", "", 1, "QLX_MD", 1).result, 0);
  EXPECT_TRUE(pending()) << "asking the driver's version or server loads no structure";
  // Function 13 with number 5 is a table call: it loads the structure and sets attribute 602 to 5.
  EXPECT_EQ(call(13, "", "", 5, "QLX_MD", 1).result, 0);
  EXPECT_FALSE(pending()) << "a table row completes it";
  EXPECT_EQ(attribute(1, 602), 5) << "and changed its rows per find";
}

TEST_F(DriverCalls, TheDispatcherAnswersEachKindOfNumber) {
  struct Case {
    int function;
    std::int64_t number;
    std::string s1;
    std::int64_t result;
    Errors errors;
    const char* driver = "QLX_MD";
  };
  // Each case gives the function, number, first text, expected result and expected error numbers.
  // The driver name defaults to the fixture's own, and one case uses another name.
  const Case cases[] = {
      {1000, 0, "", 0, {}},
      {1001, 0, "", -1, {}},
      {10, 0, "", -1, {}},
      {121, 0, "", -1, {}},
      {999, 0, "", -1, {}},
      {-5, 0, "", -1, {}},
      {38, 0, "", 0, {}},
      {72, 0, "", 0, {}},
      {109, 0, "", 0, {}},
      {8, 0, "", -1, {4099}},
      {0, 11, "", -1, {4099}},
      {5, 2, "", 0, {77}},
      {5, 0, "", 1, {}},
      {0, 0, "", -1, {54}, "OTHER"},
      {14, 0, "nosuch", -1, {4206}},
      {92, 0, "nosuch", -1, {4206}},
      {52, 77, "", -1, {25000}},
      {53, 77, "", -1, {25000}},
      {65, 1, "", -1, {25000}},
      {120, 1, "", -1, {25000}},
      {95, 0, "", -1, {25000}},
  };
  for (const Case& c : cases) {
    CallResult out = call(c.function, c.s1, "", c.number, c.driver);
    EXPECT_EQ(out.result, c.result) << "function " << c.function << "/" << c.number;
    EXPECT_EQ(out.errors, c.errors) << "function " << c.function << "/" << c.number << ": " << out.firstError;
  }
  EXPECT_EQ(call(0, "", "", 0).text2, "QLX_MD 17.2.10434.0");
  // The trace path points into a folder that does not exist, so opening it fails with an error.
  EXPECT_EQ(call(15, (folder_ / "no-such-folder" / "t.log").string(), "1", 0).errors, Errors{4271})
      << "a trace that cannot be opened is no success";
  std::string trace = (folder_ / "calls.log").string();
  // The spaces around the path are trimmed: the file appears at the path without them.
  EXPECT_EQ(call(15, "  " + trace + "  ", "3", 0).errors, Errors{});
  EXPECT_EQ(call(15, "", "", 1).result, 0);
  EXPECT_TRUE(std::filesystem::exists(trace));
  EXPECT_EQ(call(52, "", "", 77).firstError, "Invalid Cursor Handle");

  g_callbacks.clear();
  // A successful selection reports two callbacks, kinds 0 and 6. A refused one reports kind 9 as
  // the second.
  EXPECT_EQ(call(18, server_.database, "").result, 0);
  EXPECT_EQ(g_callbacks, (std::vector<std::pair<int, std::string>>{
                             {0, "Set Current Database"}, {6, "Current Database now is : " + server_.database}}));
  g_callbacks.clear();
  EXPECT_EQ(call(18, "nosuchdb", "").result, -1);
  ASSERT_EQ(g_callbacks.size(), 2u);
  EXPECT_EQ(g_callbacks[1].first, 9);

  EXPECT_EQ(call(18, "nosuchdb", "").result, -1);
  EXPECT_EQ(call(9, "", "", 1).text1, server_.database) << "a refused selection leaves the session where it was";

  // Function 51 opens a cursor and returns its handle, and function 54 returns the active one.
  int opened = static_cast<int>(call(51, "", "").result);
  EXPECT_GE(opened, 0);
  EXPECT_EQ(call(54, "", "").result, opened);
  EXPECT_EQ(call(22, "", "SELECT 7 AS seven, 'x' AS letter FROM DUAL", 0).result, 0);
  EXPECT_EQ(call(22, "", "", 5).result, 0);
  // Function 41 asks about the active result's columns. The second text selects the question and
  // the number selects the column.
  CallResult name = call(41, "", "0", 1);
  EXPECT_EQ(name.text1, "seven");
  EXPECT_EQ(call(41, "", "7", 1).text1, "0") << "a constant is not nullable";
  EXPECT_EQ(call(41, "", "9", 2).result, 0) << "the letter is an ASCII field";
  EXPECT_EQ(call(41, "", "9", 1).result, 1) << "the number is a numeric field";
  EXPECT_EQ(call(41, "", "5", 1).text1, "");
  // After 52 closes the cursor, 53 on the same handle is refused and no cursor is active.
  EXPECT_EQ(call(52, "", "", opened).result, 0);
  EXPECT_EQ(call(53, "", "", opened).errors, Errors{25000});
  EXPECT_EQ(call(54, "", "").result, -1) << "closing the active cursor leaves none active";
  // Function 40 returns -1 here without reporting an error and without making a cursor active.
  CallResult read = call(40, "", "");
  EXPECT_EQ(read.result, -1);
  EXPECT_EQ(read.errors, Errors{}) << "reading opens no cursor";
  EXPECT_EQ(call(54, "", "").result, -1);

  // After logout, function 4 is refused with its own error, but 0/10 still answers in the first
  // text without a session.
  DBDK_Logout("");
  host().takeErrors();
  EXPECT_EQ(call(4, "anything", "").errors, Errors{4121});
  EXPECT_EQ(call(0, "", "", 10).text1, "/tmp/mysql.sock");
}

}  // namespace
}  // namespace qlx::test
