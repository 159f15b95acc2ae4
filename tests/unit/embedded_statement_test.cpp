// The pieces of the embedded paths that need no server: named parameter
// markers, stepping through stored results, the embedded cursors, and the
// numbering of embedded-SQL statements.
#include <gtest/gtest.h>

#include "driver/embedded_parameters.h"
#include "esql/statement_table.h"
#include "sqlengine/embedded_cursors.h"
#include "sqlengine/stored_results.h"

namespace qlx {
namespace {

using Values = std::vector<std::optional<std::string>>;

// Each helper's second value is the binding class that bindingClassOfType gives for the type code:
// 0 text, 1 number, 2 date.
BoundParameter text(std::string name, std::string value) { return {std::move(name), 0, 256, std::move(value)}; }
BoundParameter number(std::string name, std::string value) { return {std::move(name), 1, 16384, std::move(value)}; }
BoundParameter date(std::string name, std::string value) { return {std::move(name), 2, 16384, std::move(value)}; }

TEST(NamedMarkers, EveryPlaceOfANameOutsideQuotesAndCommentsBecomesAMarker) {
  struct Case {
    const char* statement;
    std::vector<BoundParameter> bound;
    const char* text;
    Values values;
    bool backslashEscapes = true;
    bool ansiQuotes = false;
  };
  const Case cases[] = {
      {"SELECT * FROM t WHERE a = :id OR b = :id",
       {number(":id", "5")},
       "SELECT * FROM t WHERE a = ? OR b = ?",
       {"5", "5"}},
      {"SELECT ':id', \":id\", `:id` -- :id\n, :ID # :id\n/* :id */",
       {number(":id", "5")},
       "SELECT ':id', \":id\", `:id` -- :id\n, ? # :id\n/* :id */",
       {"5"}},
      {"SELECT 'it''s :id', :id", {text(":id", "x")}, "SELECT 'it''s :id', ?", {"x"}},
      {"SELECT 'a\\' :id', :id", {text(":id", "x")}, "SELECT 'a\\' :id', ?", {"x"}},
      {"SELECT 'C:\\temp\\', :id", {text(":id", "x")}, "SELECT 'C:\\temp\\', ?", {"x"}, false},
      {"SELECT \"col\\\" , 'a\"pa', pa", {text("pa", "x")}, "SELECT \"col\\\" , 'a\"pa', ?", {"x"}, true, true},
      {"SELECT /*! :id */ 1 /*M! ,:id */", {text(":id", "x")}, "SELECT /*! ? */ 1 /*M! ,? */", {"x", "x"}},
      {"SELECT :idx, :id", {text(":id", "x")}, "SELECT :idx, ?", {"x"}},
      {"SELECT b FROM t WHERE a = ? AND c = ?",
       {text("p1", "x"), number("p2", "3")},
       "SELECT b FROM t WHERE a = ? AND c = ?",
       {"x", "3"}},
      {"CALL p(@b, @a)", {text("@a", "first"), text("@b", "second")}, "CALL p(?, ?)", {"second", "first"}},
      {"SELECT :d", {date(":d", "")}, "SELECT ?", {std::nullopt}},
      {"SELECT :d", {date(":d", "02/29/2024")}, "SELECT ?", {"2024-02-29"}},
      {"SELECT :n", {number(":n", " -12.5e3 ")}, "SELECT ?", {" -12.5e3 "}},
      {"SELECT :n", {number(":n", "  ")}, "SELECT ?", {std::nullopt}},
      {"SELECT :d", {date(":d", "02/29/2024 10:20:30.123456")}, "SELECT ?", {"2024-02-29 10:20:30.123456"}},
      {"SELECT :d", {date(":d", " 02/29/2024  7:05 ")}, "SELECT ?", {"2024-02-29 7:05"}},
  };
  for (const Case& c : cases) {
    std::string error;
    // 0 and '/' read dates month first here, as 02/29/2024 shows. The last two flags choose
    // whether a backslash escapes inside quotes and whether double quotes enclose names.
    auto marked = markParameters(c.statement, c.bound, {0, '/', c.backslashEscapes, c.ansiQuotes}, &error);
    ASSERT_TRUE(marked) << c.statement << ": " << error;
    EXPECT_EQ(marked->text, c.text) << c.statement;
    EXPECT_EQ(marked->values, c.values) << c.statement;
  }
}

// The refused texts include a number with trailing SQL, nan and inf, dates that are invalid or
// have trailing text, an hour with no minutes, seven fraction digits, and hour 25, minute 60 or
// second 99. The error text must carry the parameter's name.
TEST(NamedMarkers, AValueThatDoesNotFitItsClassIsRefusedByName) {
  const std::pair<BoundParameter, const char*> refused[] = {
      {number(":n", "1 OR 1=1"), ":n"},
      {number(":n", "1;"), ":n"},
      {number(":n", "nan"), ":n"},
      {number(":n", "inf"), ":n"},
      {date(":when", "02/30/2024x"), ":when"},
      {date(":when", "tomorrow"), ":when"},
      {date(":when", "02/29/2024 10"), ":when"},
      {date(":when", "02/29/2024 10:20:30.1234567"), ":when"},
      {date(":when", "02/29/2024 xyz"), ":when"},
      {date(":when", "02/29/2024 25:00"), ":when"},
      {date(":when", "02/29/2024 10:60:00"), ":when"},
      {date(":when", "02/29/2024 10:00:99"), ":when"},
  };
  for (const auto& [parameter, name] : refused) {
    std::string error;
    // {} gives the default options for every refused case.
    EXPECT_FALSE(markParameters("SELECT " + parameter.name, {parameter}, {}, &error)) << parameter.value;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

TEST(NamedMarkers, TypeCodesGiveTheirBindingClasses) {
  // Codes 1, 3, 5, 10, 18 and 22 all bind as numbers. Code 2 is the only date, and codes with no
  // listed class, up to 255, fall to class 8.
  const std::pair<int, int> classes[] = {{0, 0}, {1, 1}, {3, 1}, {5, 1}, {10, 1}, {18, 1}, {22, 1}, {2, 2},
                                         {7, 6}, {8, 7}, {9, 7}, {6, 8}, {19, 8}, {23, 8}, {255, 8}};
  for (auto [code, expected] : classes) EXPECT_EQ(bindingClassOfType(code), expected) << code;
}

// The set has one column, with one single-value row per entry.
sqlengine::StoredResult set(std::vector<std::string> values) {
  sqlengine::StoredResult result;
  result.columns.push_back({"v", "v", "t"});
  for (auto& value : values) result.rows.push_back({value});
  return result;
}

// nextRow walks the rows of the current set and then stays false. nextSet moves to the next set,
// even an empty one. Once the sets run out, a stored later failure ends nextSet with failed and
// clears the current set, while a reader with no results reports noMoreSets.
TEST(StoredResults, RowsOfEachSetThenTheNextSetThenTheLaterFailure) {
  sqlengine::StoredResults results;
  results.sets = {set({"a", "b"}), set({})};
  results.laterFailure = sqlengine::StatementFailure{1644, "failed later"};
  sqlengine::StoredResultReader reader(std::move(results));
  EXPECT_FALSE(reader.rowFetched());
  ASSERT_TRUE(reader.nextRow());
  EXPECT_EQ((*reader.currentRow())[0], "a");
  ASSERT_TRUE(reader.nextRow());
  EXPECT_FALSE(reader.nextRow());
  EXPECT_FALSE(reader.rowFetched()) << "after the last row there is no current row";
  EXPECT_FALSE(reader.nextRow()) << "and asking again stays at the end";
  EXPECT_EQ(reader.nextSet(), sqlengine::StoredResultReader::Move::moved);
  EXPECT_FALSE(reader.nextRow()) << "an empty set";
  EXPECT_EQ(reader.nextSet(), sqlengine::StoredResultReader::Move::failed);
  EXPECT_EQ(reader.failure()->text, "failed later");
  EXPECT_EQ(reader.currentSet(), nullptr);

  sqlengine::StoredResultReader none;
  EXPECT_FALSE(none.nextRow());
  EXPECT_EQ(none.nextSet(), sqlengine::StoredResultReader::Move::noMoreSets);
}

// Merely reading opens no cursor; activeOrOpened opens handle 0. Each open takes the lowest free
// handle and returns -1 at the maximum. A maximum of 0 is refused. Closed or negative handles
// cannot be activated, and closing the active cursor makes the lowest open handle active.
TEST(EmbeddedCursors, HandlesAreTheLowestFreeSlotsUpToTheMaximum) {
  sqlengine::EmbeddedCursors cursors;
  EXPECT_EQ(cursors.activeHandle(), -1);
  EXPECT_EQ(cursors.active(), nullptr) << "reading opens none";
  ASSERT_NE(cursors.activeOrOpened(), nullptr) << "a statement about to run opens one";
  EXPECT_EQ(cursors.activeHandle(), 0);
  EXPECT_EQ(cursors.open(), 1);
  EXPECT_EQ(cursors.open(), 2);
  EXPECT_TRUE(cursors.close(1));
  EXPECT_FALSE(cursors.close(1));
  EXPECT_FALSE(cursors.activate(1));
  EXPECT_FALSE(cursors.activate(-1));
  EXPECT_EQ(cursors.open(), 1);
  EXPECT_FALSE(cursors.setMaximum(0));
  EXPECT_TRUE(cursors.setMaximum(3));
  EXPECT_EQ(cursors.open(), -1) << "three are open";
  EXPECT_TRUE(cursors.close(2));
  EXPECT_EQ(cursors.activeHandle(), 1);
  EXPECT_TRUE(cursors.activate(0));
  EXPECT_EQ(cursors.activeHandle(), 0);
}

// Numbers start at 1, and each open takes the lowest closed number. Closing twice is harmless, and
// find returns null for 0, negative or unused numbers.
TEST(StatementTable, NumbersStartAtOneAndTheLowestClosedOneIsReused) {
  esql::StatementTable table;
  EXPECT_EQ(table.find(0), nullptr);
  EXPECT_EQ(table.open("s", "d"), 1);
  EXPECT_EQ(table.open("s", "d"), 2);
  EXPECT_EQ(table.open("s", "d"), 3);
  table.close(2);
  table.close(2);
  EXPECT_EQ(table.find(2), nullptr);
  EXPECT_EQ(table.find(4), nullptr);
  EXPECT_EQ(table.find(-1), nullptr);
  EXPECT_EQ(table.open("s", "d"), 2);
  EXPECT_EQ(table.find(3)->number(), 3);
}

}  // namespace
}  // namespace qlx
