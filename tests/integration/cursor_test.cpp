// Cursors against the sandbox: reuse of prepared statements, the cache's
// recycling, long data, parameter passes, truncation and fetching back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "connection_fixture.h"
#include "diag/trace.h"
#include "sqlengine/sql_table.h"

namespace qlx::sqlengine {
namespace {

using test::runOrFail;

// Counts every match, overlapping ones included, because each search restarts one character past
// the previous hit: "aa" occurs 3 times in "aaaa". An empty `what` matches at every position up to
// the end, so it counts text.size() + 1.
int occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class Cursors : public ::testing::Test {
 protected:
  // Skips the test when no sandbox server is available. Otherwise it creates a temporary three-row
  // table on this connection and opens a fresh trace file whose contents the tests search for
  // prepare, recycle and bind messages.
  void SetUp() override {
    test::SandboxServer server;
    QLX_SANDBOX_OR_SKIP(server);
    connection_ = test::connectTo(server);
    ASSERT_TRUE(connection_);
    runOrFail(*connection_, "CREATE TEMPORARY TABLE items (id INT PRIMARY KEY, name VARCHAR(300), blob_value LONGBLOB)");
    runOrFail(*connection_, "INSERT INTO items (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    // The process id in the name keeps test processes that run at the same time from sharing or
    // deleting each other's trace file.
    tracePath_ = std::filesystem::temp_directory_path() / ("qlx-cursor-trace-" + std::to_string(getpid()) + ".log");
    diag::openTrace({tracePath_.string(), 0, true, false, false});
  }
  // The trace is stopped before its file is removed, so nothing writes to the path after the
  // removal.
  void TearDown() override {
    diag::stopTrace();
    std::filesystem::remove(tracePath_);
  }
  // Re-reads the whole file on each call, so a count taken later includes everything traced since
  // SetUp.
  std::string trace() {
    std::ifstream in(tracePath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A parameter list with one key column.
  static BindingList keyColumn(const std::string& value) {
    BindingList columns;
    ColumnBinding& id = columns.add("id");
    id.setValue(value);
    // Ties this value to the first '?' of the statement text.
    id.statementPosition = 0;
    id.valueKind = kKindKey;
    return columns;
  }
  std::string nameOf(const std::string& id, BindingList& columns) {
    // Later calls find the table already adopted, so the row layout is created once per
    // connection.
    if (connection_->table(5) == nullptr) {
      auto table = std::make_unique<SqlTable>();
      table->fileNumber = 5;
      table->row.add("name", 64);
      connection_->adoptTable(std::move(table));
    }
    // The value is changed in place rather than in a new list, so each call presents the identical
    // statement shape to the cursor cache.
    columns.entries[0].setValue(id);
    EXPECT_TRUE(connection_->executeStatement("SELECT name FROM items WHERE id = ?", kCursorGetSequence, 1, true,
                                              &columns, nullptr, 5, 1, true))
        << connection_->lastError().text;
    EXPECT_TRUE(connection_->storeResult(kResultStored));
    Cursor* cursor = connection_->currentCursor();
    std::string name = cursor->fetchNext() ? std::string(cursor->columnValue(0).value_or("<null>")) : "<none>";
    // Frees the result before returning, so the next execution on this connection does not meet an
    // unread result.
    connection_->releaseResult(false);
    return name;
  }

  std::unique_ptr<MySQLConnection> connection_;
  std::filesystem::path tracePath_;
};

TEST_F(Cursors, TheSecondRunOfAShapeReExecutesWithoutPreparingAgain) {
  BindingList columns = keyColumn("1");
  EXPECT_EQ(nameOf("1", columns), "one");
  // Takes the number of prepares after the first run as the baseline. The next two runs must not
  // add to it, and the trace must show the latest value bound.
  int preparedOnce = occurrences(trace(), "Prepare Cursor ID: ");
  EXPECT_EQ(nameOf("2", columns), "two");
  EXPECT_EQ(nameOf("3", columns), "three");
  EXPECT_EQ(occurrences(trace(), "Prepare Cursor ID: "), preparedOnce);
  EXPECT_NE(trace().find("BindParameter: id= '3'"), std::string::npos);
}

TEST_F(Cursors, AtTheMaximumTheLeastRecentlyUsedCursorIsRecycled) {
  // Starts from an empty cache with room for two, so the three distinct statements below force
  // exactly one recycle.
  connection_->clearCursors();
  connection_->setMaxCursors(2);
  BindingList a = keyColumn("1"), b = keyColumn("2"), c = keyColumn("3");
  ASSERT_TRUE(connection_->executeStatement("SELECT name FROM items WHERE id = ?", kCursorFindEQ, 1, true, &a,
                                            nullptr, 7, 1, true));
  std::uint32_t first = connection_->currentCursor()->id();
  connection_->releaseResult(false);
  ASSERT_TRUE(connection_->executeStatement("SELECT name FROM items WHERE id > ?", kCursorFindGT, 1, true, &b,
                                            nullptr, 7, 1, true));
  connection_->releaseResult(false);
  ASSERT_TRUE(connection_->executeStatement("SELECT name FROM items WHERE id < ?", kCursorFindLT, 1, true, &c,
                                            nullptr, 7, 1, true));
  EXPECT_EQ(connection_->cachedCursorCount(), 2u);
  // Once the cache is full, the least recently used cursor, the first one, is reassigned to the
  // third statement rather than a new one being created.
  EXPECT_EQ(connection_->currentCursor()->id(), first) << "the first cursor serves the third statement";
  EXPECT_NE(trace().find("CursorRecycled ID = " + std::to_string(first)), std::string::npos);

  // Both of these values are below 1 and are expected to leave the count at 2. Lowering the
  // maximum to 1 then has to drop a cursor immediately.
  connection_->setMaxCursors(0);
  connection_->setMaxCursors(-3);
  EXPECT_EQ(connection_->cachedCursorCount(), 2u) << "a maximum below 1 is ignored";
  connection_->setMaxCursors(1);
  EXPECT_EQ(connection_->cachedCursorCount(), 1u) << "a lower maximum destroys the oldest at once";
}

TEST_F(Cursors, FindingACachedCursorNeedsTheSameIdentityText) {
  BindingList columns = keyColumn("1");
  ASSERT_TRUE(connection_->executeStatement("SELECT name FROM items WHERE id = ?", kCursorFindEQ, 1, true, &columns,
                                            nullptr, 9, 1, true));
  connection_->releaseResult(false);
  // The same arguments as the execution above find the cursor. Adding a condition text, or
  // changing the third argument from 1 to 2, makes the lookup miss.
  EXPECT_TRUE(connection_->findCachedCursor(kCursorFindEQ, 9, 1, 1, 1, false, std::nullopt));
  EXPECT_FALSE(connection_->findCachedCursor(kCursorFindEQ, 9, 1, 1, 1, false, std::string("name <> ''")));
  EXPECT_FALSE(connection_->findCachedCursor(kCursorFindEQ, 9, 2, 1, 1, false, std::nullopt));
}

TEST_F(Cursors, ATwoMebibyteValueTravelsAsLongDataAndComesBackByteForByte) {
  std::string big(2 * 1024 * 1024, '\0');
  // The pattern varies from byte to byte and does not settle into a short cycle, so a dropped,
  // repeated or reordered chunk changes the result. For example, i = 7 gives (917 + 1) & 0xFF =
  // 150.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  BindingList columns;
  ColumnBinding& value = columns.add("blob_value");
  value.setValue(big);
  value.statementPosition = 0;
  // Marks the value to be sent as long data. The key follows at position 1, matching the second
  // '?'.
  value.valueKind = kKindLongData;
  ColumnBinding& id = columns.add("id");
  id.setValue("2");
  id.statementPosition = 1;
  id.valueKind = kKindKey;
  ASSERT_TRUE(connection_->executeStatement("UPDATE items SET blob_value = ? WHERE id = ?", kCursorUpdate, 1, true,
                                            &columns, nullptr, 5, -1, false))
      << connection_->lastError().text;
  // Reads the value back through a plain text query, so the check does not depend on the cursor
  // that wrote it.
  auto rows = test::rowsOf(*connection_, "SELECT blob_value FROM items WHERE id = 2");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0][0]);
  EXPECT_EQ(rows[0][0]->size(), big.size());
  EXPECT_TRUE(*rows[0][0] == big) << "the value came back changed";
}

// Binds two key values into a statement with three markers. The expected row shows the third
// marker taking the first value again.
TEST_F(Cursors, ARangeKeyIsBoundInPasses) {
  BindingList keys;
  keys.add("a").setValue("first");
  keys.add("b").setValue("second");
  CursorDescriptor descriptor;
  descriptor.kind = kCursorFindGT;
  descriptor.prepared = true;
  descriptor.parameterCount = 3;
  descriptor.keyParameters = &keys;
  BindingList row;
  for (const char* name : {"x", "y", "z"}) row.add(name, 32);
  // The statement text is supplied by a callback rather than passed directly.
  ASSERT_TRUE(connection_->executeFind(descriptor, [] { return std::string("SELECT ?, ?, ?"); }, &row))
      << connection_->lastError().text;
  ASSERT_TRUE(connection_->storeResult(kResultStored));
  Cursor& cursor = *connection_->currentCursor();
  ASSERT_TRUE(cursor.fetchNext());
  EXPECT_EQ(cursor.columnValue(0), "first");
  EXPECT_EQ(cursor.columnValue(1), "second");
  EXPECT_EQ(cursor.columnValue(2), "first") << "segment 1, segment 2, segment 1";
}

// Both parameters carry an empty string. Only the one marked nullable is expected to reach the
// server as NULL, so the first column is 1 and the second is 0.
TEST_F(Cursors, AnEmptyValueIsNullOnlyForANullableColumn) {
  BindingList values;
  ColumnBinding& nullable = values.add("n");
  nullable.setValue("");
  nullable.nullable = true;
  nullable.statementPosition = 0;
  nullable.valueKind = kKindColumn;
  ColumnBinding& notNull = values.add("e");
  notNull.setValue("");
  notNull.statementPosition = 1;
  notNull.valueKind = kKindColumn;
  ASSERT_TRUE(connection_->executeStatement("SELECT ? IS NULL, ? IS NULL", kCursorGenericParamAlt, 1, true, &values,
                                            nullptr, -1, -1, false))
      << connection_->lastError().text;
  ASSERT_TRUE(connection_->storeResult(kResultStored));
  Cursor* cursor = connection_->currentCursor();
  ASSERT_TRUE(cursor->fetchNext());
  EXPECT_EQ(cursor->columnValue(0), "1");
  EXPECT_EQ(cursor->columnValue(1), "0");
}

TEST_F(Cursors, LongValuesGrowTheirBufferAndRowsCanBeFetchedBack) {
  runOrFail(*connection_, "UPDATE items SET name = REPEAT('x', 300) WHERE id = 1");
  BindingList row;
  // The row buffer is 255 wide, but row 1's name is 300 characters long after the UPDATE above.
  row.add("name", 255);
  BindingList key = keyColumn("1");
  ASSERT_TRUE(connection_->executeStatement("SELECT name FROM items WHERE id >= ? ORDER BY id", kCursorFindGE, 10,
                                            true, &key, nullptr, 11, 1, false));
  Cursor* cursor = connection_->currentCursor();
  cursor->setRowColumns(&row);
  // Results bind at preparation: prepare again now that the row list is set.
  CursorDescriptor descriptor = cursor->descriptor();
  cursor->prepareAndExecute("SELECT name FROM items WHERE id >= ? ORDER BY id", descriptor, true);
  ASSERT_TRUE(connection_->storeResult(kResultStored));
  // Before any row is fetched, stepping backwards fails.
  EXPECT_FALSE(cursor->fetchPrevious()) << "nothing before the first row";
  ASSERT_TRUE(cursor->fetchNext());
  EXPECT_EQ(cursor->columnValue(0), std::string(300, 'x')) << "the rest is fetched into a grown buffer";
  ASSERT_TRUE(cursor->fetchNext());
  ASSERT_TRUE(cursor->fetchNext());
  EXPECT_EQ(cursor->columnValue(0), "three");
  // After the third and last row there is nothing further. One step back shows "two" and reports
  // that more rows follow again.
  EXPECT_FALSE(cursor->hasMoreRows());
  ASSERT_TRUE(cursor->fetchPrevious());
  EXPECT_EQ(cursor->columnValue(0), "two");
  EXPECT_TRUE(cursor->hasMoreRows());
  ASSERT_TRUE(cursor->fetchPrevious());
  EXPECT_EQ(cursor->columnValue(0), std::string(300, 'x')) << "fetched back whole";
  EXPECT_FALSE(cursor->fetchPrevious());
  // After stepping back past the first row, the fetched-row count returns to 0. An out-of-range
  // column index throws instead of returning an empty value.
  EXPECT_EQ(cursor->rowsFetched(), 0u);
  EXPECT_THROW(cursor->columnValue(5), CDBMSException);
}

// A text statement after a prepared one reads its own result: reading the
// last statement's further results at that point used to take the new
// statement's result away and leave the connection waiting for it.
TEST_F(Cursors, ATextStatementAfterAPreparedFindGetsItsOwnRows) {
  BindingList key = keyColumn("1");
  ASSERT_TRUE(connection_->executeStatement("SELECT name FROM items WHERE id >= ? ORDER BY id", kCursorFindGE, 10,
                                            true, &key, nullptr, 11, 1, false));
  // The streaming mode leaves the remaining rows of the prepared find unread on the server while
  // the text statements below run.
  ASSERT_TRUE(connection_->storeResult(kResultStreaming));
  ASSERT_TRUE(connection_->fetchNext());
  for (const char* value : {"first", "second"}) {
    // Each text statement must return its own single value, not rows of the pending find.
    auto rows = test::rowsOf(*connection_, std::string("SELECT '") + value + "'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], value);
  }
}

}  // namespace
}  // namespace qlx::sqlengine
