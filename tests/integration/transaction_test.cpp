// Transactions, row and table locks and reread through the driver's
// entries. The server is the oracle: a side connection shows what was
// committed and which rows are locked.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <future>
#include <thread>

#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "record_fixture.h"
#include "sqlengine/dbms_exception.h"

namespace qlx {
namespace {

using test::Errors;
using test::indexesOn;

constexpr int kFindGE = 3;
constexpr int kScriptingMode = 1228;

class Transactions : public test::RecordFixture {
 protected:
  Errors start() { return numbersOf([] { DBDK_TransactionStart(); }); }
  Errors commit() { return numbersOf([] { DBDK_TransactionCommit(); }); }
  Errors abort(std::string* text = nullptr) { return numbersOf([] { DBDK_TransactionAbort(); }, text); }
  Errors reread(int file) { return numbersOf([&] { DBDK_FileReread(file); }); }
  void lock(int file) { DBDK_FileLock(file); }

  // The session of the login the table of `file` is open on.
  static sqlengine::ServerConnection& driverConnection(int file = 1) {
    return *connectionOf(*lookupTableFile(file, false));
  }

  // PEOPLE: ID 1..rows, NAME "n<ID>", GRP the same for all (a non-unique index).
  std::string people(const std::string& base, int count = 2, const std::string& engine = "InnoDB") {
    std::string table = createTable(base, "ID INT PRIMARY KEY, NAME VARCHAR(10) NOT NULL, GRP INT NOT NULL,"
                                          " KEY (GRP), KEY (NAME)",
                                    indexesOn({1, 3}));
    test::runOrFail(*side_, "ALTER TABLE " + table + " ENGINE=" + engine);
    for (int id = 1; id <= count; ++id) {
      test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", 'n" +
                                  std::to_string(id) + "', 1)");
    }
    return table;
  }

  // Puts a new record (ID `id`, NAME `name`) in the cleared buffer and saves it; the save's errors.
  Errors saveNew(int file, int id, const std::string& name) {
    DBDK_FileClear(file);
    put(file, 1, std::to_string(id));
    put(file, 2, name);
    return save(file);
  }

  // Logs in a second time to the sandbox, as "localhost" over its socket,
  // and opens `table` (made with people()) as `file` through that login.
  void openOnSecondLogin(const std::string& base, const std::string& table, int file) {
    setenv("MYSQL_UNIX_PORT", server_.socket.c_str(), 1);
    ASSERT_EQ(DBDK_Login("localhost", server_.user.c_str(), server_.password.c_str()), 0);
    unsetenv("MYSQL_UNIX_PORT");
    std::ofstream(folder_ / (base + ".int")) << "DRIVER_NAME QLX_MD\nSERVER_NAME localhost\nDB_NAME "
                                             << server_.database << "\nTABLE_NAME " << table << "\n"
                                             << indexesOn({1, 3});
    ASSERT_NO_FATAL_FAILURE(open(base, file));
    ASSERT_NE(connectionOf(*lookupTableFile(file, false)), &driverConnection());
  }

  void findId(int file, int id) {
    DBDK_FileClear(file);
    put(file, 1, std::to_string(id));
    ASSERT_EQ(find(file, 1), Errors{});
  }

  // A side session that waits at most a second for a row lock.
  std::unique_ptr<sqlengine::MySQLConnection> impatientSide() {
    auto side = test::connectTo(server_);
    if (side) test::runOrFail(*side, "SET SESSION innodb_lock_wait_timeout = 1");
    return side;
  }
  // The server's error for the statement, 0 when it ran.
  static int nativeErrorOf(sqlengine::MySQLConnection& connection, const std::string& sql) {
    bool ok = connection.executeStatement(sql, sqlengine::kCursorPlain, 1, false, nullptr, nullptr, -1, -1, false);
    if (ok) connection.releaseResult(false);
    return ok ? 0 : connection.lastError().nativeCode;
  }
};

TEST_F(Transactions, AnAbortLeavesNoTraceOnTheServerAndACommitShowsEverything) {
  const std::string table = people("visible");
  ASSERT_NO_FATAL_FAILURE(open("visible", 1));
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(attribute(1, DF_FILE_COMMITTED), 0);
  ASSERT_EQ(saveNew(1, 3, "new"), Errors{});
  ASSERT_NO_FATAL_FAILURE(findId(1, 1));
  put(1, 2, "changed");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE ID = 3"), "0") << "not committed yet";
  ASSERT_EQ(abort(), Errors{});
  EXPECT_EQ(rows("SELECT ID, NAME FROM " + table + " ORDER BY ID"), (test::Rows{{"1", "n1"}, {"2", "n2"}}));

  ASSERT_EQ(start(), Errors{});
  ASSERT_EQ(saveNew(1, 3, "new"), Errors{});
  ASSERT_EQ(remove(1), Errors{});
  ASSERT_EQ(saveNew(1, 4, "kept"), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "2");
  ASSERT_EQ(commit(), Errors{});
  EXPECT_EQ(attribute(1, DF_FILE_COMMITTED), 1);
  EXPECT_EQ(rows("SELECT ID, NAME FROM " + table + " ORDER BY ID"),
            (test::Rows{{"1", "n1"}, {"2", "n2"}, {"4", "kept"}}));
  EXPECT_TRUE(lookupTableFile(1, false)->rereadRequired) << "a row was deleted in the transaction";
  EXPECT_EQ(driverConnection().transactionDepth(), 0);
}

// Whatever first touches the buffer inside the transaction, the abort gives
// it back as it was at the start, also where a field was never read before
// the start; and a save after the abort updates the row the buffer shows.
TEST_F(Transactions, AnAbortGivesBackTheBufferAsItWasAtTheStart) {
  const std::string table = people("restore");
  ASSERT_NO_FATAL_FAILURE(open("restore", 1));
  const struct {
    const char* name;
    std::function<void()> touch;
  } cases[] = {
      {"field put", [&] { put(1, 2, "changed"); }},
      {"fill", [] { DBDK_FieldFill(1, 2, 1); }},
      {"clear", [] { DBDK_FileClear(1); }},
      {"find of another record", [&] { findId(1, 2); }},
      {"save", [&] {
         put(1, 2, "saved");
         EXPECT_EQ(save(1), Errors{});
       }},
      {"delete", [&] { EXPECT_EQ(remove(1), Errors{}); }},
      {"reread", [&] {
         EXPECT_EQ(reread(1), Errors{});
         put(1, 2, "reread");
       }},
      {"find and save of another record", [&] {
         findId(1, 2);
         put(1, 2, "other");
         EXPECT_EQ(save(1), Errors{});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(findId(1, 1));  // NAME is not read before the start
    ASSERT_EQ(start(), Errors{});
    c.touch();
    ASSERT_EQ(abort(), Errors{});
    EXPECT_EQ(attribute(1, DF_FILE_STATUS), 1);
    EXPECT_EQ(attribute(1, DF_FILE_CHANGED), 0);
    EXPECT_EQ(get(1, 1), "1");
    EXPECT_EQ(get(1, 2), "n1        ");
    EXPECT_EQ(get(1, 2), "n1        ") << "read again";
    EXPECT_EQ(rows("SELECT ID, NAME FROM " + table + " ORDER BY ID"), (test::Rows{{"1", "n1"}, {"2", "n2"}}));
    put(1, 2, "after");
    ASSERT_EQ(save(1), Errors{});
    EXPECT_EQ(rows("SELECT ID, NAME FROM " + table + " ORDER BY ID"), (test::Rows{{"1", "after"}, {"2", "n2"}}));
    test::runOrFail(*side_, "UPDATE " + table + " SET NAME = 'n1' WHERE ID = 1");
  }

  // A table opened after the start keeps its buffer; one the transaction never touched sends nothing back.
  ASSERT_NO_FATAL_FAILURE(findId(1, 1));
  ASSERT_EQ(start(), Errors{});
  ASSERT_NO_FATAL_FAILURE(open("restore", 2));
  ASSERT_NO_FATAL_FAILURE(findId(2, 2));
  put(2, 2, "late");
  ASSERT_EQ(abort(), Errors{});
  EXPECT_EQ(get(2, 2), "late      ");
  EXPECT_EQ(attribute(2, DF_FILE_STATUS), 2);
  EXPECT_EQ(get(1, 2), "n1        ");
  EXPECT_EQ(lookupTableFile(1, false)->transactionSnapshot, nullptr);
}

// Fifty open tables cost nothing at the start: only the table the
// transaction changes has its buffer copied.
TEST_F(Transactions, OnlyTheTablesATransactionChangesAreCopied) {
  people("many");
  for (int file = 1; file <= 50; ++file) {
    ASSERT_NO_FATAL_FAILURE(open("many", file));
    ASSERT_NO_FATAL_FAILURE(findId(file, 1));
  }
  ASSERT_EQ(start(), Errors{});
  put(7, 2, "seven");
  ASSERT_EQ(save(7), Errors{});
  for (int file = 1; file <= 50; ++file) {
    EXPECT_EQ(lookupTableFile(file, false)->transactionSnapshot != nullptr, file == 7) << "file " << file;
  }
  ASSERT_EQ(commit(), Errors{});
  EXPECT_EQ(lookupTableFile(7, false)->transactionSnapshot, nullptr);
}

// Inside a transaction a find locks the row it returns, and no further
// along its key: it reads one row at a time, whatever the table's row limit.
TEST_F(Transactions, AFindLocksTheRowItReturnsAndNoOthers) {
  const std::string table = people("rowlocks", 12);
  ASSERT_NO_FATAL_FAILURE(open("rowlocks", 1));
  test::runOrFail(*side_, "UPDATE " + table + " SET GRP = ID");
  auto side = impatientSide();
  ASSERT_TRUE(side);
  ASSERT_EQ(start(), Errors{});
  // GE on the non-unique GRP index from 2, then the next record.
  DBDK_FileClear(1);
  put(1, 3, "2");
  ASSERT_EQ(find(1, 2, kFindGE), Errors{});
  EXPECT_EQ(get(1, 1), "2");
  EXPECT_EQ(nativeErrorOf(*side, "UPDATE " + table + " SET NAME = 'x' WHERE ID = 2"), 1205);
  for (int free : {3, 9}) {
    EXPECT_EQ(nativeErrorOf(*side, "UPDATE " + table + " SET NAME = 'x' WHERE ID = " + std::to_string(free)), 0)
        << "row " << free << " further along the key is not locked";
  }
  ASSERT_EQ(find(1, 2, 4), Errors{});  // GT
  EXPECT_EQ(get(1, 1), "3");
  EXPECT_EQ(nativeErrorOf(*side, "UPDATE " + table + " SET NAME = 'y' WHERE ID = 3"), 1205);
  ASSERT_EQ(commit(), Errors{});
  EXPECT_EQ(nativeErrorOf(*side, "UPDATE " + table + " SET NAME = 'y' WHERE ID = 2"), 0);

  // Reread locks the row it reads again.
  ASSERT_NO_FATAL_FAILURE(findId(1, 5));
  ASSERT_EQ(start(), Errors{});
  ASSERT_EQ(reread(1), Errors{});
  EXPECT_EQ(nativeErrorOf(*side, "UPDATE " + table + " SET NAME = 'z' WHERE ID = 5"), 1205);
  ASSERT_EQ(abort(), Errors{});

  // A table read without locks (bit value 2 of the file mode) locks nothing.
  host().setAttribute(1, 0, 0, DF_FILE_MODE, 2);
  ASSERT_EQ(start(), Errors{});
  ASSERT_NO_FATAL_FAILURE(findId(1, 5));
  EXPECT_EQ(nativeErrorOf(*side, "UPDATE " + table + " SET NAME = 'w' WHERE ID = 5"), 0);
  ASSERT_EQ(commit(), Errors{});
  host().setAttribute(1, 0, 0, DF_FILE_MODE, 0);
}

// The deadlock's victim is the driver (it changed less): 4202, and its
// transaction is over on the server. Nothing the application does before
// its abort may commit alone, and the abort gives the buffer back.
TEST_F(Transactions, ADeadlockVictimCommitsNothingAndItsAbortRestoresTheBuffer) {
  const std::string table = people("deadlock", 8);
  ASSERT_NO_FATAL_FAILURE(open("deadlock", 1));
  auto side = test::connectTo(server_);
  ASSERT_TRUE(side);
  test::runOrFail(*side, "SET SESSION innodb_lock_wait_timeout = 20");
  ASSERT_NO_FATAL_FAILURE(findId(1, 1));
  ASSERT_EQ(start(), Errors{});
  put(1, 2, "driver");
  ASSERT_EQ(save(1), Errors{});
  ASSERT_TRUE(side->beginTransaction(sqlengine::TransactionLocks::none));
  test::runOrFail(*side, "UPDATE " + table + " SET NAME = 'side' WHERE ID >= 2");
  auto waiting = std::async(std::launch::async, [&] {
    return nativeErrorOf(*side, "UPDATE " + table + " SET NAME = 'side' WHERE ID = 1");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(find(1, 1), Errors{}) << "the buffer still names row 1 here";
  DBDK_FileClear(1);
  put(1, 1, "2");
  EXPECT_EQ(find(1, 1), Errors{4202});
  EXPECT_EQ(waiting.get(), 0) << "the other session goes on";
  EXPECT_TRUE(side->commitTransaction());
  // The application carries on instead of aborting: that save must not commit.
  EXPECT_EQ(saveNew(1, 9, "orphan"), Errors{});
  EXPECT_EQ(commit(), Errors{4202});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE ID = 9"), "0");
  EXPECT_EQ(single("SELECT NAME FROM " + table + " WHERE ID = 1"), "side");

  ASSERT_NO_FATAL_FAILURE(findId(1, 3));
  ASSERT_EQ(start(), Errors{});
  put(1, 2, "again");
  ASSERT_EQ(save(1), Errors{});
  ASSERT_EQ(abort(), Errors{});
  EXPECT_EQ(get(1, 2), "side      ");
  EXPECT_EQ(single("SELECT NAME FROM " + table + " WHERE ID = 3"), "side");
}

// A session killed inside a transaction: the save that meets it reports
// 4245 and is not repeated, the commit reports 4245, none of the
// transaction's rows are committed, no transaction of the driver stays open,
// and the next save outside a transaction is visible at once.
TEST_F(Transactions, AKilledSessionCommitsNothingOfItsTransaction) {
  const std::string table = people("killed");
  const std::string fresh = people("killed_f");
  ASSERT_NO_FATAL_FAILURE(open("killed", 1));
  ASSERT_NO_FATAL_FAILURE(open("killed_f", 2));
  ASSERT_NO_FATAL_FAILURE(findId(2, 1));
  ASSERT_EQ(start(), Errors{});
  ASSERT_EQ(saveNew(1, 3, "before"), Errors{});
  test::runOrFail(*side_, "KILL CONNECTION " + std::to_string(driverConnection().threadId()));
  // The first save to a table asks the server about its triggers first: that question meets the loss.
  put(2, 2, "during");
  EXPECT_EQ(save(2), Errors{4245});
  EXPECT_EQ(saveNew(1, 4, "during"), Errors{}) << "the session is back; the loss was reported once";
  EXPECT_EQ(saveNew(1, 5, "after"), Errors{}) << "the application carries on; the commit will tell";
  EXPECT_EQ(commit(), Errors{4245});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE ID > 2"), "0");
  EXPECT_EQ(single("SELECT NAME FROM " + fresh + " WHERE ID = 1"), "n1");
  // Rolled back, the buffers read as at the start.
  EXPECT_EQ(get(2, 2), "n1        ");
  EXPECT_EQ(attribute(2, DF_FILE_STATUS), 1);
  EXPECT_EQ(driverConnection().transactionDepth(), 0);
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@in_transaction")[0][0], "0");
  ASSERT_EQ(saveNew(1, 6, "outside"), Errors{});
  EXPECT_EQ(single("SELECT NAME FROM " + table + " WHERE ID = 6"), "outside");
  EXPECT_EQ(start(), Errors{}) << "the lost transaction was ended: no 4143";
  EXPECT_EQ(abort(), Errors{});
}

// A session idle longer than the server keeps one has lost its transaction:
// the next save says so instead of carrying on in a new session.
TEST_F(Transactions, AnIdleSessionInsideATransactionReportsTheLoss) {
  const std::string table = people("idle");
  ASSERT_NO_FATAL_FAILURE(open("idle", 1));
  sqlengine::ServerConnection& connection = driverConnection();
  test::runOrFail(connection, "SET SESSION wait_timeout = 2");
  connection.enableIdleCheck(false);
  connection.enableIdleCheck(true);  // reads the session's timeout again
  ASSERT_EQ(start(), Errors{});
  ASSERT_EQ(saveNew(1, 3, "first"), Errors{});
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  EXPECT_EQ(saveNew(1, 4, "second"), Errors{4245});
  EXPECT_EQ(abort(), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE ID > 2"), "0");
}

TEST_F(Transactions, MisplacedCallsAreRefusedAndScriptingModeSendsNothing) {
  people("errors");
  ASSERT_NO_FATAL_FAILURE(open("errors", 1));
  EXPECT_EQ(commit(), Errors{4232});
  EXPECT_EQ(abort(), Errors{4232});
  DBDK_FileClear(1);
  EXPECT_EQ(reread(1), Errors{25});
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(start(), Errors{4143});
  EXPECT_EQ(driverConnection().transactionDepth(), 1);
  ASSERT_EQ(commit(), Errors{});
  EXPECT_EQ(commit(), Errors{4232});

  DBDK_AttributeSetNumeric(0, 0, 0, kScriptingMode, 1, 0);
  ASSERT_TRUE(host().takeErrors().empty());
  EXPECT_EQ(start(), Errors{});
  EXPECT_EQ(driverConnection().transactionDepth(), 0);
  EXPECT_EQ(commit(), Errors{});
  EXPECT_EQ(abort(), Errors{});
  DBDK_AttributeSetNumeric(0, 0, 0, kScriptingMode, 0, 0);
  host().takeErrors();
}

// Tables without row locks: the transaction runs under autocommit 0 inside
// one LOCK TABLES; an InnoDB row is undone by the abort, a MyISAM one stays.
TEST_F(Transactions, TableLocksHoldTheTransactionAndTheirFailuresLeaveNone) {
  const std::string myisam = people("tl_m", 1, "MyISAM");
  const std::string innodb = people("tl_i", 1);
  const std::string outside = people("tl_o", 1);
  ASSERT_NO_FATAL_FAILURE(open("tl_m", 1));
  ASSERT_NO_FATAL_FAILURE(open("tl_i", 2));
  ASSERT_NO_FATAL_FAILURE(open("tl_o", 3));
  lock(1);
  lock(2);
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@autocommit")[0][0], "0");
  for (int file : {1, 2}) {
    ASSERT_EQ(saveNew(file, 7, "locked"), Errors{});
  }
  // A table outside the list cannot be read while the others are locked.
  std::string text;
  EXPECT_EQ(numbersOf([] { DBDK_RecordFind(3, 1, 3); }, &text), Errors{25000});
  EXPECT_NE(text.find("was not locked with LOCK TABLES"), std::string::npos) << text;
  ASSERT_EQ(abort(), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + myisam + " WHERE ID = 7"), "1") << "MyISAM cannot roll back";
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + innodb + " WHERE ID = 7"), "0");
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@autocommit")[0][0], "1");
  EXPECT_EQ(attribute(1, DF_FILE_COMMITTED), 1) << "no transaction runs";

  // Registrations are for one transaction; one made while a transaction runs is for the next.
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@autocommit")[0][0], "1") << "nothing registered: a begin";
  lock(1);
  ASSERT_EQ(commit(), Errors{});
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@autocommit")[0][0], "0");
  ASSERT_EQ(commit(), Errors{});

  // Inside the locked transaction the server's table status is stale: rows are counted.
  lock(1);
  lock(2);
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(numbersOf([] { DBDK_FileDeleteAllRecords(1); }), Errors{});
  ASSERT_EQ(saveNew(1, 8, "counted"), Errors{});
  EXPECT_EQ(attribute(1, DF_FILE_RECORDS_USED), 1);
  // A session lost inside it takes the table locks again on the new session.
  test::runOrFail(*side_, "KILL CONNECTION " + std::to_string(driverConnection().threadId()));
  DBDK_FileClear(1);
  put(1, 1, "9");
  EXPECT_EQ(save(1), Errors{4245});
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@autocommit")[0][0], "0");
  auto side = impatientSide();
  ASSERT_TRUE(side);
  test::runOrFail(*side, "SET SESSION lock_wait_timeout = 1");
  EXPECT_EQ(nativeErrorOf(*side, "INSERT INTO " + myisam + " VALUES (10, 'side', 1)"), 1205) << "still locked";
  EXPECT_EQ(commit(), Errors{4245});
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@autocommit")[0][0], "1");
  EXPECT_EQ(nativeErrorOf(*side, "INSERT INTO " + myisam + " VALUES (10, 'side', 1)"), 0);

  // A registered table dropped meanwhile: the start fails and leaves no transaction behind.
  lock(1);
  lock(2);
  test::runOrFail(*side_, "DROP TABLE " + myisam);
  EXPECT_EQ(start(), Errors{25001});
  EXPECT_EQ(driverConnection().transactionDepth(), 0);
  EXPECT_EQ(test::rowsOf(driverConnection(), "SELECT @@autocommit")[0][0], "1");
  ASSERT_EQ(saveNew(2, 8, "at once"), Errors{});
  EXPECT_EQ(single("SELECT NAME FROM " + innodb + " WHERE ID = 8"), "at once");
  // The failed start used the registrations up: the application registers again.
  EXPECT_EQ(start(), Errors{}) << "no 4143 after the failed start";
  EXPECT_EQ(commit(), Errors{});
  // A closed table leaves the list.
  lock(1);
  lock(2);
  DBDK_FileClose(1, 0);
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(test::rowsOf(driverConnection(2), "SELECT @@autocommit")[0][0], "1") << "only InnoDB is left: a begin";
  EXPECT_EQ(commit(), Errors{});
}

// A start that fails on the second login rolls the first back, so that the
// host, which ends nothing after the failure, can start again.
TEST_F(Transactions, AFailedBeginRollsBackTheLoginsAlreadyBegun) {
  const std::string first = people("two_a", 1);
  const std::string second = people("two_b", 1, "MyISAM");
  ASSERT_NO_FATAL_FAILURE(open("two_a", 1));
  ASSERT_NO_FATAL_FAILURE(openOnSecondLogin("two_b", second, 2));
  lock(2);
  test::runOrFail(*side_, "DROP TABLE " + second);
  EXPECT_EQ(start(), Errors{25001});
  EXPECT_EQ(driverConnection().transactionDepth(), 0) << "the first login was rolled back";
  ASSERT_EQ(saveNew(1, 5, "direct"), Errors{});
  EXPECT_EQ(single("SELECT NAME FROM " + first + " WHERE ID = 5"), "direct");
  EXPECT_EQ(start(), Errors{}) << "no 4143 on the first login";
  EXPECT_EQ(abort(), Errors{});
}

TEST_F(Transactions, EmptyingATableInsideATransactionIsUndoneByTheAbort) {
  const std::string table = people("zero", 3);
  ASSERT_NO_FATAL_FAILURE(open("zero", 1));
  ASSERT_EQ(start(), Errors{});
  EXPECT_EQ(numbersOf([] { DBDK_FileDeleteAllRecords(1); }), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "3") << "the side connection sees nothing yet";
  ASSERT_EQ(abort(), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "3");
}

// Reread finds the buffer's own row again, whatever the application changed
// in it; where rows share the row identity it refuses instead of reading another.
TEST_F(Transactions, RereadReadsTheBuffersOwnRowOrRefuses) {
  const std::string table = createTable("again", "CODE INT NOT NULL, NAME VARCHAR(10) NOT NULL, KEY (CODE)",
                                        indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'one'), (2, 'first'), (2, 'second')");
  ASSERT_NO_FATAL_FAILURE(open("again", 1));
  DBDK_FileClear(1);
  put(1, 1, "1");
  ASSERT_EQ(find(1, 1), Errors{});
  put(1, 1, "2");
  put(1, 2, "edited");
  test::runOrFail(*side_, "UPDATE " + table + " SET NAME = 'server' WHERE CODE = 1");
  ASSERT_EQ(reread(1), Errors{});
  EXPECT_EQ(get(1, 1), "1");
  EXPECT_EQ(get(1, 2), "server    ");
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 1);

  DBDK_FileClear(1);
  put(1, 1, "2");
  ASSERT_EQ(find(1, 1), Errors{});
  std::string name = get(1, 2);
  std::string text;
  EXPECT_EQ(numbersOf([] { DBDK_FileReread(1); }, &text), Errors{25000});
  EXPECT_EQ(text, "The record's key does not identify one row (2 rows share it): it cannot be read again");
  EXPECT_EQ(get(1, 2), name);
}

// Inside a transaction the rows that share a key are counted as they are
// now: a row another session has since given the same key is not missed,
// and the save is refused instead of writing that session's row.
TEST_F(Transactions, ASharedKeyIsCountedAsTheRowsAreNow) {
  const std::string table = createTable("shared", "CODE INT NOT NULL, NAME VARCHAR(10) NOT NULL, KEY (CODE)",
                                        indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  ASSERT_NO_FATAL_FAILURE(open("shared", 1));
  ASSERT_NO_FATAL_FAILURE(open("shared", 2));
  DBDK_FileClear(1);
  put(1, 1, "1");
  ASSERT_EQ(find(1, 1), Errors{});
  DBDK_FileClear(2);
  put(2, 1, "3");
  ASSERT_EQ(find(2, 1), Errors{});
  ASSERT_EQ(start(), Errors{});
  put(2, 2, "c2");
  ASSERT_EQ(save(2), Errors{});  // the transaction's snapshot is taken here
  auto side = impatientSide();
  ASSERT_TRUE(side);
  ASSERT_EQ(nativeErrorOf(*side, "INSERT INTO " + table + " VALUES (1, 'd')"), 0);
  put(1, 2, "changed");
  std::string text;
  EXPECT_EQ(save(1, &text), Errors{25000});
  EXPECT_EQ(text, "The record's key does not identify one row (2 rows share it): nothing was written");
  ASSERT_EQ(abort(), Errors{});
  EXPECT_EQ(rows("SELECT CODE, NAME FROM " + table + " ORDER BY NAME"),
            (test::Rows{{"1", "a"}, {"2", "b"}, {"3", "c"}, {"1", "d"}}));
}

// One transaction over two logins: when one login has lost its part, the
// commit commits the other login's part neither.
TEST_F(Transactions, ATransactionOverTwoLoginsCommitsNothingWhenOnePartIsLost) {
  const std::string first = people("part_a", 1);
  const std::string second = people("part_b", 1);
  ASSERT_NO_FATAL_FAILURE(open("part_a", 1));
  ASSERT_NO_FATAL_FAILURE(openOnSecondLogin("part_b", second, 2));
  ASSERT_NO_FATAL_FAILURE(findId(1, 1));
  ASSERT_EQ(start(), Errors{});
  put(1, 2, "first");
  ASSERT_EQ(save(1), Errors{});
  ASSERT_EQ(saveNew(2, 5, "second"), Errors{});
  auto sideOverSocket = test::connectTo(server_, true);  // the account the second login uses
  ASSERT_TRUE(sideOverSocket);
  test::runOrFail(*sideOverSocket, "KILL CONNECTION " + std::to_string(driverConnection(2).threadId()));
  DBDK_FileClear(2);
  put(2, 1, "6");
  EXPECT_EQ(save(2), Errors{4245});
  EXPECT_EQ(commit(), Errors{4245});
  EXPECT_EQ(single("SELECT NAME FROM " + first + " WHERE ID = 1"), "n1");
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + second), "1");
  EXPECT_EQ(get(1, 2), "n1        ") << "the first login's part was rolled back, and its buffer with it";
  EXPECT_EQ(driverConnection(1).transactionDepth(), 0);
  EXPECT_EQ(start(), Errors{});
  EXPECT_EQ(commit(), Errors{});
}

// A commit that fails on the first login (its session was killed unnoticed,
// so the commit met the loss) rolls the later logins back instead of
// committing them.
TEST_F(Transactions, AFailedCommitOnOneLoginRollsBackTheLoginsAfterIt) {
  const std::string first = people("order_a", 1);
  const std::string second = people("order_b", 1);
  ASSERT_NO_FATAL_FAILURE(open("order_a", 1));
  ASSERT_NO_FATAL_FAILURE(openOnSecondLogin("order_b", second, 2));
  ASSERT_NO_FATAL_FAILURE(findId(2, 1));
  ASSERT_EQ(start(), Errors{});
  ASSERT_EQ(saveNew(1, 5, "first"), Errors{});
  put(2, 2, "second");
  ASSERT_EQ(save(2), Errors{});
  test::runOrFail(*side_, "KILL CONNECTION " + std::to_string(driverConnection(1).threadId()));
  std::string text;
  EXPECT_EQ(numbersOf([] { DBDK_TransactionCommit(); }, &text), Errors{4245});
  EXPECT_NE(text.find("may or may not have committed"), std::string::npos) << text;
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + first + " WHERE ID = 5"), "0");
  EXPECT_EQ(single("SELECT NAME FROM " + second + " WHERE ID = 1"), "n1") << "the later login rolled back";
  EXPECT_EQ(get(2, 2), "n1        ");
  EXPECT_EQ(driverConnection(2).transactionDepth(), 0);
}

}  // namespace
}  // namespace qlx
