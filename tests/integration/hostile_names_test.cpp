// Names from outside (INT files, open names, the host) reach the catalogue and
// session queries. Under every SQL mode a real installation may run, a name
// built to break out of its quotes must find nothing and run nothing.
#include <gtest/gtest.h>

#include <string>

#include "connection_fixture.h"
#include "sqlengine/catalogue.h"
#include "sqlengine/write_statements.h"

namespace qlx::sqlengine {
namespace {

using test::connectTo;
using test::rowsOf;
using test::runOrFail;

// Each breaks out of a literal in one of the modes: a backslash-escaped quote
// ends the literal under NO_BACKSLASH_ESCAPES, a trailing backslash swallows
// the closing quote in the default mode.
const char* const kHostileNames[] = {
    "x'; DROP TABLE hostile_victim; -- ",
    "x\\'; DROP TABLE hostile_victim; -- ",
    "x\\",
    "x' OR '1'='1",
    "x` ; DROP TABLE hostile_victim; -- ",
    "x\" OR \"1\"=\"1",
};

// The empty entry clears every mode flag, giving the default escaping; the other three turn on the
// two flags that change how quotes and backslashes are read, alone and together.
const char* const kModes[] = {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"};

// Looks the table up in the catalogue with a fixed literal, so the check itself never goes through
// the escaping under test; true when at least one row comes back.
bool victimExists(ServerConnection& connection) {
  return !rowsOf(connection, "select 1 from information_schema.TABLES where TABLE_SCHEMA = database() and "
                             "TABLE_NAME = 'hostile_victim'")
              .empty();
}

// Every hostile name goes through all five name-bearing queries under all four modes, so 6 names ×
// 4 modes × 5 probes are checked.
TEST(HostileNames, NameBearingQueriesRunNothingUnderEverySqlMode) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = connectTo(server);
  ASSERT_TRUE(connection);
  // "create or replace" lets a run start cleanly even when an earlier failed run left the table
  // behind.
  runOrFail(*connection, "create or replace table hostile_victim (id int primary key)");
  for (const char* mode : kModes) {
    // The mode is set on the same session the queries use, so each probe is quoted under that
    // mode.
    runOrFail(*connection, std::string("set session sql_mode = '") + mode + "'");
    for (const char* name : kHostileNames) {
      SCOPED_TRACE(std::string("mode '") + mode + "', name " + name);
      // The hostile name is passed as both arguments of the function lookup, so either quoted part
      // could be the one that breaks out.
      EXPECT_FALSE(connection->tableExists(name));
      EXPECT_FALSE(connection->isStoredFunction(name, name));
      EXPECT_EQ(connection->serverVariable(name), 0);
      // The name is tried once as the table inside the real database and once as the database
      // holding a real table.
      EXPECT_FALSE(readCatalogue(*connection, server.database, name));
      EXPECT_FALSE(readCatalogue(*connection, name, "hostile_victim"));
      // ASSERT rather than EXPECT: once a probe has dropped the victim, later probes would only
      // report that same loss.
      ASSERT_TRUE(victimExists(*connection));
    }
    // The escaping still finds what is there.
    EXPECT_TRUE(connection->tableExists("hostile_victim")) << mode;
    EXPECT_TRUE(readCatalogue(*connection, server.database, "hostile_victim")) << mode;
  }
  // The default mode is restored first, so cleanup does not run under the last mode tried.
  runOrFail(*connection, "set session sql_mode = default");
  runOrFail(*connection, "drop table hostile_victim");
}

// '_' and '%' are LIKE wildcards; "wild_a_b" would match the real "wild_axb" if '_' stood for any
// character, and "wild%" would match it too, so only the exact name may be found.
TEST(HostileNames, WildcardsInANameMatchOnlyThatName) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = connectTo(server);
  ASSERT_TRUE(connection);
  runOrFail(*connection, "create or replace table wild_axb (id int)");
  for (const char* mode : kModes) {
    runOrFail(*connection, std::string("set session sql_mode = '") + mode + "'");
    EXPECT_FALSE(connection->tableExists("wild_a_b")) << mode;
    EXPECT_FALSE(connection->tableExists("wild%")) << mode;
    EXPECT_TRUE(connection->tableExists("wild_axb")) << mode;
  }
  runOrFail(*connection, "set session sql_mode = default");
  runOrFail(*connection, "drop table wild_axb");
}

// A text holding two statements must be refused whole rather than running its first statement.
TEST(HostileNames, ASessionRunsOneStatementPerText) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = connectTo(server);
  ASSERT_TRUE(connection);
  EXPECT_FALSE(connection->executeStatement("select 1; select 2", kCursorPlain, 1, true, nullptr, nullptr, -1, -1,
                                            false));
  // 1064 is the server's syntax-error code, which shows the second statement was never run on its
  // own.
  EXPECT_EQ(connection->lastError().nativeCode, 1064) << connection->lastError().text;
}

// Row writes, counts, emptying and dropping on a table and columns whose
// names hold quotes of every kind touch that table alone, in every mode.
TEST(HostileNames, WriteStatementsOnOddlyNamedTablesTouchOnlyThatTable) {
  QLX_REQUIRE_SANDBOX(server);
  auto connection = connectTo(server);
  ASSERT_TRUE(connection);
  // The raw name holds a backtick, a single quote, a space and a double quote; in the quoted form
  // the inner backtick is doubled, as backtick quoting requires.
  const std::string name = "w`' \"x";
  const std::string quoted = "`w``' \"x`";
  runOrFail(*connection, "create or replace table hostile_victim (id int primary key)");
  // Each of the 2 engines × 4 modes registers the table under a new number from 41 to 48, so no
  // registration reuses an earlier one.
  int file = 40;
  for (const char* engine : {"InnoDB", "MyISAM"}) {
    for (const char* mode : kModes) {
      SCOPED_TRACE(std::string(engine) + ", mode '" + mode + "'");
      // The table is always created under the default mode, so only the driver's own statements
      // meet the mode being tested.
      runOrFail(*connection, "set session sql_mode = default");
      runOrFail(*connection, "create or replace table " + quoted + " (`i``d` int primary key, `n'a\"me` varchar(8)) engine=" +
                                 engine);
      runOrFail(*connection, std::string("set session sql_mode = '") + mode + "'");
      // The table is registered after the mode is set, so reading its columns is also done under
      // that mode.
      SqlTable* table = connection->registerTable(++file, server.database, name);
      ASSERT_NE(table, nullptr);
      table->writeValues.clear();
      for (const ColumnDescription& column : table->columns) {
        ColumnBinding& binding = table->writeValues.add(column.name);
        // The bindings' positions follow the table's column order: the id column is 0, the name
        // column 1.
        binding.statementPosition = static_cast<int>(table->writeValues.size()) - 1;
        binding.valueKind = kKindColumn;
        // The id gets "1" and every other column a value holding a quote and ending in a
        // backslash, the text that breaks literals in one mode or the other.
        binding.setValue(table->writeValues.size() == 1 ? "1" : "a'b\\");
      }
      std::uint64_t id = 0;
      ASSERT_TRUE(insertRow(*connection, *table, &id)) << connection->lastError().text;
      EXPECT_EQ(countRows(*connection, *table), std::optional<long long>(1));
      // The key is index 1 over column 0 with value "1", the row just inserted.
      RowKey key;
      key.index = 1;
      key.columns = {0};
      key.values = {std::string("1")};
      // Position -1 takes the id out of the SET list, so the update writes only the name column,
      // now at position 0.
      table->writeValues[0].statementPosition = -1;
      table->writeValues[1].statementPosition = 0;
      table->writeValues[1].setValue("c");
      EXPECT_EQ(updateRow(*connection, *table, key), std::optional<std::uint64_t>(1));
      // Reads the value back with a hand-quoted query, so the check does not rely on the driver's
      // quoting.
      EXPECT_EQ(rowsOf(*connection, "select `n'a\"me` from " + quoted)[0][0], std::optional<std::string>("c"));
      EXPECT_EQ(deleteRow(*connection, *table, key), std::optional<std::uint64_t>(1));
      EXPECT_TRUE(removeAllRows(*connection, *table));
      EXPECT_TRUE(dropTableIfExists(*connection, *table));
      EXPECT_FALSE(connection->tableExists(name));
      // After the drop a count must fail rather than report zero rows.
      EXPECT_FALSE(countRows(*connection, *table)) << "a dropped table has no count";
      // 25001 is the driver's error code that the failed count must leave behind.
      EXPECT_EQ(connection->lastError().errorCode, 25001);
      // The victim table must still be there after every engine and mode.
      ASSERT_TRUE(victimExists(*connection));
    }
  }
  runOrFail(*connection, "set session sql_mode = default");
  runOrFail(*connection, "drop table hostile_victim");
}

}  // namespace
}  // namespace qlx::sqlengine
