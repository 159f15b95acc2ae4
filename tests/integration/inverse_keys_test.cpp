// Inverse keys against the server: what the driver writes on a save equals
// what the server functions compute for the fill, both orders are the
// reverse of the fields' own, finds through inverse columns find what the
// order of the real columns says, and the functions are made once per
// database, replacing foreign ones and failing cleanly without the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "diag/trace.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "record_fixture.h"
#include "sqlengine/inverse_keys.h"

namespace qlx::test {
namespace {

// Field numbers as the INT body numbers them; field 1 is the primary index's only field.
constexpr int kId = 1, kName = 2, kAmt = 3, kDay = 4, kStamp = 5;

// Fields ID, NAME, AMT, D, DT; the inverse columns the INT file declares.
const char* const kColumns =
    "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL DEFAULT '', AMT DECIMAL(8,2) NOT NULL DEFAULT 0, "
    "D DATE NULL, DT DATETIME NULL, NAME_INVD VARBINARY(80), NAME_INVC VARBINARY(80), AMT_INVD DECIMAL(8,2), "
    "D_INVD DECIMAL(8,0), DT_INVD DECIMAL(14,6), KEY by_name (NAME_INVD, ID), KEY by_day (D, NAME_INVD, ID), "
    "KEY by_case (NAME_INVC)";

// Index 2: NAME descending; 3: D, NAME descending; 4: NAME ignoring case.
const char* const kIntBody =
    "PRIMARY_INDEX 1\n\n"
    "FIELD_NUMBER 2\nINVERSE_KEYD NAME_INVD\nINVERSE_KEYC NAME_INVC\n\n"
    "FIELD_NUMBER 3\nINVERSE_KEYD AMT_INVD\n\n"
    "FIELD_NUMBER 4\nINVERSE_KEYD D_INVD\n\n"
    "FIELD_NUMBER 5\nCOLUMN_TYPE 7\nINVERSE_KEYD DT_INVD\n\n"
    "INDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 1\n\n"
    "INDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_DIRECTION DESCENDING\n"
    "INDEX_SEGMENT_FIELD 1\n\n"
    "INDEX_NUMBER 3\nINDEX_NUMBER_SEGMENTS 3\nINDEX_SEGMENT_FIELD 4\nINDEX_SEGMENT_FIELD 2\n"
    "INDEX_SEGMENT_DIRECTION DESCENDING\nINDEX_SEGMENT_FIELD 1\n\n"
    "INDEX_NUMBER 4\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_CASE IGNORED\n";

// Rows whose inverse columns differ from what the fill would write.
std::string mismatches(const std::string& table, const std::string& database = "") {
  // With a database given, each function call is prefixed by that database in backticks, so the
  // functions compared are that database's own.
  std::string f = database.empty() ? "" : "`" + database + "`.";
  // `<=>` is NULL-safe equality, so a NULL on one side only counts as a mismatch and NULL on both
  // sides as a match; NAME goes through the ASCII function with 1 for NAME_INVD and 0 for
  // NAME_INVC, each with 20, NAME's declared length.
  return "SELECT COUNT(*) FROM " + table + " WHERE NOT (NAME_INVD <=> " + f +
         "FINVERSE_KEY_ASCII(NAME, 1, 20)) OR NOT (NAME_INVC <=> " + f +
         "FINVERSE_KEY_ASCII(NAME, 0, 20)) OR NOT (AMT_INVD <=> " + f + "FINVERSE_KEY_NUM(AMT)) OR NOT (D_INVD <=> " +
         f + "FINVERSE_KEY_DATE(D)) OR NOT (DT_INVD <=> " + f + "FINVERSE_KEY_DATE(DT))";
}

// The binary columns are read as hex, so two row sets can be compared as printable text.
const char* const kInverseColumns = "HEX(NAME_INVD), HEX(NAME_INVC), AMT_INVD, D_INVD, DT_INVD";

// The host's text of a server date ("2000-02-29" -> "2000/02/29" in the year-first format the tests set).
std::string hostDate(std::string text) {
  // Only the first ten characters, the date part, are changed: "2000-01-01 00:00:05" becomes
  // "2000/01/01 00:00:05" and the colons of the time stay.
  for (std::size_t i = 0; i < text.size() && i < 10; ++i) {
    if (text[i] == '-') text[i] = '/';
  }
  return text;
}

class InverseKeys : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    // The date format is set before every test, so hostDate's text is read the way it is written.
    host().setAttribute(0, 0, 0, DF_DATE_FORMAT, 2);
  }
  void TearDown() override {
    RecordFixture::TearDown();
    // The fixture's teardown runs first; each database made by freshDatabase is then dropped
    // through the administrator's session.
    for (const std::string& database : databases_) runOrFail(*admin(), "DROP DATABASE IF EXISTS " + database);
  }

  // A session of the server's administrator.
  sqlengine::MySQLConnection* admin() {
    // The administrator session is opened on first use and reused for the rest of the test.
    if (!admin_) {
      SandboxServer root = server_;
      root.user = "root";
      root.password = "";
      admin_ = connectTo(root, true);
    }
    return admin_.get();
  }

  // A database of this test alone, where the test user may do everything.
  std::string freshDatabase(const std::string& base) {
    // The process id in the name keeps concurrent runs out of each other's databases.
    std::string database = base + "_" + std::to_string(getpid());
    databases_.push_back(database);
    runOrFail(*admin(), "CREATE OR REPLACE DATABASE " + database);
    // The grant is given for both host names, since the test user may reach the server as either.
    for (const char* host : {"localhost", "127.0.0.1"}) {
      runOrFail(*admin(), "GRANT ALL ON " + database + ".* TO '" + server_.user + "'@'" + host + "'");
    }
    return database;
  }

  std::string makeTable(const std::string& base = "inv") { return createTable(base, kColumns, kIntBody); }

  // Opens the table (a failed open fails the test by an exception).
  TableFile& openTable(const std::string& base, int file) {
    open(base, file);
    TableFile* table = lookupTableFile(file, false);
    if (table == nullptr) throw std::runtime_error("the table " + base + " did not open");
    return *table;
  }

  // Saves a new record of `values` (field, text); the errors it raised.
  Errors saveNew(int file, int id, std::initializer_list<std::pair<int, std::string>> values) {
    // Clearing the record first leaves every field not in `values` empty, so each saved row
    // differs only where the test wants it to.
    DBDK_FileClear(file);
    put(file, kId, std::to_string(id));
    for (const auto& [field, text] : values) put(file, field, text);
    return save(file);
  }

  // Finds record `id` by index 1, puts `value` into `field` and saves it; the errors raised.
  Errors saveChange(int file, int id, int field, const std::string& value) {
    DBDK_FileClear(file);
    put(file, kId, std::to_string(id));
    // The change is saved only after the find by the primary index succeeds; a failed find returns
    // its errors and saves nothing.
    if (Errors raised = find(file, 1); !raised.empty()) return raised;
    put(file, field, value);
    return save(file);
  }

  // The fill of every inverse column of the open table `table`.
  bool fill(TableFile& table) {
    // Every field with an inverse key is filled in one call on the table's own session.
    return sqlengine::fillInverseColumns(*connectionOf(table), table, sqlengine::fieldsWithInverseKeys(table));
  }

  std::unique_ptr<sqlengine::MySQLConnection> admin_;
  std::vector<std::string> databases_;
};

TEST_F(InverseKeys, SavedValuesEqualTheFunctionsAndTheFillRestoresThemByteForByte) {
  std::string table = makeTable();
  TableFile& open = openTable("inv", 1);
  setAttribute(1, kFileAllowNull, 1);  // an empty date is stored as NULL
  // Names run from empty and a single space up to the full 20 characters, with three that hold
  // non-ASCII bytes.
  const std::vector<std::string> names = {"", " ", "A", "AB", "SMITH", "SMITHS", "SMITHSON",
                                          "Zo\xC3\xAB", "\xC3\x9F", "\xC3\xA9", "ABCDEFGHIJKLMNOPQRST"};
  // The amounts include both limits of DECIMAL(8,2) and a negative value.
  const std::vector<std::string> amounts = {"0", "12.5", "-3", "999999.99", "-999999.99"};
  // The days straddle 29 February in leap years and in the non-leap years 1900 and 2100, plus one
  // empty day.
  const std::vector<std::string> days = {"",           "1899-12-31", "1900-02-28", "1900-03-01", "1999-12-31",
                                         "2000-02-29", "2000-03-01", "2100-02-28", "2100-03-01"};
  // The times differ only in seconds, minutes or hours, and the last crosses back into the
  // previous day.
  const std::vector<std::string> stamps = {"2000-01-01 00:00:05", "2000-01-01 00:10:00", "2000-01-01 10:00:00",
                                           "2000-01-01 23:59:59", "1999-12-31 23:59:59"};
  // Ids follow the lists: names 1–11, amounts 12–16, days 17–25, times 26–30.
  int id = 0;
  for (const auto& name : names) ASSERT_EQ(saveNew(1, ++id, {{kName, name}}), Errors{}) << name;
  for (const auto& amount : amounts) ASSERT_EQ(saveNew(1, ++id, {{kAmt, amount}}), Errors{}) << amount;
  for (const auto& day : days) ASSERT_EQ(saveNew(1, ++id, {{kDay, hostDate(day)}}), Errors{}) << day;
  for (const auto& stamp : stamps) ASSERT_EQ(saveNew(1, ++id, {{kStamp, hostDate(stamp)}}), Errors{}) << stamp;
  // Rows above 16 are the nine day rows and five time rows; the empty day (id 17) and the five
  // time rows give 6.
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE D IS NULL AND ID > 16"), "6")
      << "the empty date went as NULL (and so did the five rows without a date)";

  // An update that changes the value recomputes it.
  ASSERT_EQ(saveChange(1, 3, kName, "ABC"), Errors{});

  // The fill runs before any check, because `mismatches` calls the functions this first fill
  // creates.
  ASSERT_TRUE(fill(open)) << connectionOf(open)->lastError().text;  // makes the functions
  Rows saved = rows(std::string("SELECT ID, ") + kInverseColumns + " FROM " + table + " ORDER BY ID");
  EXPECT_EQ(single(mismatches(table)), "0");

  // The second session overwrites every inverse column with wrong values or NULL, so the next fill
  // must rebuild each of them.
  runOrFail(*side_, "UPDATE " + table + " SET NAME_INVD = NULL, NAME_INVC = 'x', AMT_INVD = 1, D_INVD = NULL, "
                                        "DT_INVD = 7");
  ASSERT_TRUE(fill(open)) << connectionOf(open)->lastError().text;
  // The fill must rebuild exactly the values saved before the overwrite.
  EXPECT_EQ(rows(std::string("SELECT ID, ") + kInverseColumns + " FROM " + table + " ORDER BY ID"), saved);

  // Inverse keys order bytes: names that sort alike in binary and in the collation.
  auto column = [&](const std::string& sql) {
    std::vector<std::string> values;
    // NULL becomes "<NULL>", so rows with no value still take their place in the list.
    for (const auto& row : rows(sql)) values.push_back(row[0].value_or("<NULL>"));
    return values;
  };
  // Each order is limited to the rows of one group; `ID < 12` keeps out later rows whose NAME is
  // the default empty value.
  const struct {
    const char* column;
    const char* rows;
  } orders[] = {{"NAME", "NAME IN ('A', 'AB', 'SMITH', 'SMITHS', 'SMITHSON', '') AND ID < 12"},
                {"AMT", "ID BETWEEN 12 AND 16"},
                {"D", "ID BETWEEN 17 AND 25"},
                {"DT", "ID > 25"}};
  for (const auto& order : orders) {
    std::string select = std::string("SELECT ") + order.column + " FROM " + table + " WHERE " + order.rows;
    // Ascending by the inverse column must list the values as descending by the real column; only
    // values are compared, so the order among equal values does not matter.
    EXPECT_EQ(column(select + " ORDER BY " + order.column + "_INVD"), column(select + " ORDER BY " + order.column + " DESC"))
        << order.column;
  }
}

TEST_F(InverseKeys, FillIsOneUpdateAndQuotesEveryNameAlsoAColumnNamedOrder) {
  // `ORDER` is a reserved word, so the fill fails unless every column name is quoted; the two
  // timestamps change on any update that changes the row.
  std::string table = createTable(
      "invorder", "ID INT NOT NULL PRIMARY KEY, `ORDER` VARCHAR(10) NOT NULL DEFAULT '', `ORDER_INVD` VARBINARY(40), "
                  "`ORDER_INVC` VARBINARY(40), TOUCHED TIMESTAMP NOT NULL DEFAULT '2001-02-03 04:05:06' ON UPDATE "
                  "CURRENT_TIMESTAMP, HIDDEN_TOUCH TIMESTAMP(3) NOT NULL DEFAULT '2001-02-03 04:05:06' ON UPDATE "
                  "CURRENT_TIMESTAMP(3) INVISIBLE, KEY k (`ORDER_INVD`)",
      "PRIMARY_INDEX 1\n\nFIELD_NUMBER 2\nINVERSE_KEYD ORDER_INVD\nINVERSE_KEYC ORDER_INVC\n");
  // Rows are inserted through the other session, so the inverse columns start out NULL.
  runOrFail(*side_, "INSERT INTO " + table + " (ID, `ORDER`) VALUES (1, 'b'), (2, 'Ab'), (3, ''), (4, 'zz top')");
  TableFile& open = openTable("invorder", 1);
  startTrace();
  ASSERT_TRUE(fill(open)) << connectionOf(open)->lastError().text;
  std::string trace = stopTrace();
  // The lambda ignores its character and moves `at` one past each match, so each "Execute :
  // UPDATE" in the trace is counted once; once no match is left, every later call returns false.
  auto updates = std::count_if(trace.begin(), trace.end(), [&, at = std::size_t(0)](char) mutable {
    at = trace.find("Execute : UPDATE", at);
    if (at == std::string::npos) return false;
    ++at;
    return true;
  });
  EXPECT_EQ(updates, 1) << trace;
  // The statement must quote the column, the database and the function, and pass 10, the length of
  // `ORDER`.
  EXPECT_NE(trace.find("`ORDER_INVD` = `" + server_.database + "`.`FINVERSE_KEY_ASCII`(`ORDER`, 1, 10)"),
            std::string::npos)
      << trace;
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE ORDER_INVD IS NULL OR ORDER_INVC IS NULL"), "0");
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table +
                   " WHERE TOUCHED = '2001-02-03 04:05:06' AND HIDDEN_TOUCH = '2001-02-03 04:05:06'"),
            "4")
      << "the fill changes no row's data, not even a column the server sets on every update";
  // Descending order of the values: 'zz top' (4), 'b' (1), 'Ab' (2), '' (3).
  EXPECT_EQ(single("SELECT GROUP_CONCAT(ID ORDER BY ORDER_INVD) FROM " + table), "4,1,2,3");

  // The driver's own values for the same names are the fill's.
  ASSERT_EQ(saveChange(1, 2, 2, "aB"), Errors{});
  // The case-ignoring column holds the value upper-cased and space-padded to the field's ten
  // characters.
  EXPECT_EQ(single("SELECT HEX(ORDER_INVC) FROM " + table + " WHERE ID = 2"), "41422020202020202020");
  // The driver's descending value must equal what the server function gives for the same text.
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE NOT (ORDER_INVD <=> FINVERSE_KEY_ASCII(`ORDER`, 1, 10))"),
            "0");
}

// The record the find should give, by the order of the real columns; nothing for "not found".
struct Row {
  int id;
  std::string name;  // upper-case ASCII or empty: one order in binary and in the collation
  std::string day;   // "0000-00-00" for an empty date
};

// Orders two rows the way index `index` does: index 3 compares the day first, indexes other than 1
// then compare the name descending, and every index ends on the id.
int compareRows(const Row& a, const Row& b, int index) {
  // Gives -1, 0 or 1 for less, equal or greater.
  auto cmp = [](const auto& x, const auto& y) { return (x > y) - (x < y); };
  int c = 0;
  if (index == 3) c = cmp(a.day, b.day);
  if (c == 0 && index != 1) c = -cmp(a.name, b.name);  // NAME descending
  if (c == 0) c = cmp(a.id, b.id);
  return c;
}

// Rows are taken by value, so sorting them leaves the caller's list alone; the key's id takes part
// in the comparison, so mode 2 finds only a row with that same id.
std::optional<int> expectedFind(std::vector<Row> rows, int index, const Row& key, int mode) {
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return compareRows(a, b, index) < 0; });
  auto c = [&](const Row& row) { return compareRows(row, key, index); };
  switch (mode) {
    case 0:
      // Mode 0 gives the last row below the key, mode 1 the last one at or below it.
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) if (c(*it) < 0) return it->id;
      return std::nullopt;
    case 1:
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) if (c(*it) <= 0) return it->id;
      return std::nullopt;
    case 2:
      for (const Row& row : rows) if (c(row) == 0) return row.id;
      return std::nullopt;
    case 3:
      for (const Row& row : rows) if (c(row) >= 0) return row.id;
      // Mode 3 gives the first row at or above the key; when every row is below it, the last row
      // is expected instead of "not found".
      return rows.empty() ? std::nullopt : std::optional<int>(rows.back().id);
    default:
      // Any other mode gives the first row above the key.
      for (const Row& row : rows) if (c(row) > 0) return row.id;
      return std::nullopt;
  }
}

TEST_F(InverseKeys, FindsThroughInverseColumnsFindWhatTheRealColumnsOrderSays) {
  // D is NOT NULL with a zero default, so a day saved empty is stored as '0000-00-00'.
  std::string table = createTable("invfind",
                                  "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(12) NOT NULL DEFAULT '', AMT DECIMAL(8,2) "
                                  "NOT NULL DEFAULT 0, D DATE NOT NULL DEFAULT '0000-00-00', DT DATETIME NULL, "
                                  "NAME_INVD VARBINARY(48), NAME_INVC VARBINARY(48), AMT_INVD DECIMAL(8,2), "
                                  "D_INVD DECIMAL(8,0), DT_INVD DECIMAL(14,6), KEY by_name (NAME_INVD, ID), "
                                  "KEY by_day (D, NAME_INVD, ID), KEY by_case (NAME_INVC)",
                                  kIntBody);
  open("invfind", 1);
  const char* names[] = {"", "A", "AB", "SMITH", "SMITHS", "SMITHSON", "Z"};
  const char* days[] = {"0000-00-00", "1999-12-31", "2000-02-29", "2100-03-01"};
  // The fixed seed makes the rows and the sampled keys the same on every run.
  std::mt19937 random(1812);
  std::vector<Row> rows;
  for (int id = 1; id <= 40; ++id) {
    // Ids are the even numbers 2 to 80, so an odd id in a made-up key matches no row.
    Row row{id * 2, names[random() % 7], days[random() % 4]};
    rows.push_back(row);
    // The zero date is sent as empty text, the form in which the driver stores it.
    std::string day = row.day == "0000-00-00" ? "" : hostDate(row.day);
    ASSERT_EQ(saveNew(1, row.id, {{kName, row.name}, {kDay, day}}), Errors{}) << row.id;
  }
  // Every day saved empty must have landed as the zero date.
  ASSERT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE D = '0000-00-00'"),
            std::to_string(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.day == "0000-00-00"; })));

  int checked = 0;
  for (int sample = 0; sample < 30; ++sample) {
    Row key = rows[random() % rows.size()];
    // Odd samples use a made-up key with an id from 0 to 89 that may match no row.
    if (sample % 2 == 1) key = Row{static_cast<int>(random() % 90), names[random() % 7], days[random() % 4]};
    if (sample % 5 == 0) key.name.clear();  // an empty value in the key
    // Indexes 2 and 3 both order by NAME through its descending inverse column.
    for (int index : {2, 3}) {
      for (int mode = 0; mode <= 4; ++mode) {
        DBDK_FileClear(1);
        put(1, kId, std::to_string(key.id));
        put(1, kName, key.name);
        put(1, kDay, key.day == "0000-00-00" ? "" : hostDate(key.day));
        Errors raised = find(1, index, mode);
        // An empty name searches where the saved empty names are.
        std::optional<int> expected = expectedFind(rows, index, key, mode);
        SCOPED_TRACE("key " + std::to_string(key.id) + " '" + key.name + "' " + key.day + " index " +
                     std::to_string(index) + " mode " + std::to_string(mode));
        if (expected) {
          ASSERT_EQ(raised, Errors{});
          EXPECT_EQ(std::stoi(get(1, kId)), *expected);
        } else {
          // With nothing to find, the find must raise exactly one error.
          ASSERT_EQ(raised.size(), 1u);
        }
        ++checked;
      }
    }
  }
  // 30 samples × 2 indexes × 5 modes = 300 finds.
  EXPECT_EQ(checked, 30 * 2 * 5);

  // A whole scan of the descending index, both ways, in the columns' order.
  std::vector<Row> ordered = rows;
  std::sort(ordered.begin(), ordered.end(), [](const Row& a, const Row& b) { return compareRows(a, b, 2) < 0; });
  std::vector<int> expectedIds;
  for (const Row& row : ordered) expectedIds.push_back(row.id);
  // The forward scan starts with mode 3 and steps with mode 4; the backward one starts with 1 and
  // steps with 0; 100 is above the 40 rows, so a scan that repeated rows would show extra ids.
  std::vector<int> forward = scanFileOne(2, 3, 4, 100);
  std::vector<int> backward = scanFileOne(2, 1, 0, 100);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, expectedIds);
  EXPECT_EQ(backward, expectedIds);

  // Ignoring case through the upper-case column.
  DBDK_FileClear(1);
  put(1, kName, "smiths");
  ASSERT_EQ(find(1, 4, kFindEQ), Errors{});
  // The name comes back in its field length of twelve characters, padded with spaces.
  EXPECT_EQ(get(1, kName), "SMITHS      ") << "padded to the field length";
}

// Rows another program wrote hold no inverse values until a fill: a scan
// still walks the server's index once over, going on from each row by the
// values the row really holds.
TEST_F(InverseKeys, AScanOverRowsWithoutInverseValuesVisitsEachRowOnceInTheIndexOrder) {
  std::string table = makeTable("invscan");
  std::string insert = "INSERT INTO " + table + " (ID, NAME) VALUES ";
  // 25 rows go in through the other session with names N0–N3, so their inverse columns stay NULL.
  for (int id = 1; id <= 25; ++id) insert += (id > 1 ? ", (" : "(") + std::to_string(id) + ", 'N" + std::to_string(id % 4) + "')";
  runOrFail(*side_, insert);
  open("invscan", 1);
  // Ten more rows saved through the driver hold inverse values, so the scan meets rows with and
  // without them.
  for (int id = 26; id <= 35; ++id) ASSERT_EQ(saveNew(1, id, {{kName, "N" + std::to_string(id % 3)}}), Errors{});
  std::vector<int> expected;
  // The expected order is the server's own by the indexed columns, where the rows with NULL
  // inverse values come first.
  for (const auto& row : rows("SELECT ID FROM " + table + " ORDER BY NAME_INVD, ID")) expected.push_back(std::stoi(*row[0]));
  // Each pair is the first mode and the stepping mode; the limit of 80 is over the 35 rows, so
  // repeated rows would show.
  for (auto [first, next] : {std::pair{3, 4}, std::pair{1, 0}}) {
    std::vector<int> visited = scanFileOne(2, first, next, 80);
    if (first == 1) std::reverse(visited.begin(), visited.end());
    EXPECT_EQ(visited, expected) << (first == 3 ? "forward" : "backward");
  }
}

TEST_F(InverseKeys, SavesBindTheInverseColumnsOfTheFieldsTheyWriteAndNeverAGeneratedOne) {
  // NAME_INVC is computed by the server from NAME, so a save must never list it.
  std::string table = createTable(
      "invsave", "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL DEFAULT '', AMT DECIMAL(8,2) NOT NULL DEFAULT 0, "
                 "NAME_INVD VARBINARY(80), NAME_INVC VARBINARY(80) AS (UPPER(NAME)) PERSISTENT, AMT_INVD DECIMAL(8,2)",
      "PRIMARY_INDEX 1\n\nFIELD_NUMBER 2\nINVERSE_KEYD NAME_INVD\nINVERSE_KEYC NAME_INVC\n\n"
      "FIELD_NUMBER 3\nINVERSE_KEYD AMT_INVD\n\n"
      "INDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 1\n\n"
      "INDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_CASE IGNORED\n");
  open("invsave", 1);
  startTrace();
  // The insert and the update of the name fall in one trace; it is checked for both statements.
  ASSERT_EQ(saveNew(1, 1, {{kName, "SMITH"}, {kAmt, "2"}}), Errors{});
  put(1, kName, "JONES");
  ASSERT_EQ(save(1), Errors{});
  std::string nameUpdate = stopTrace();
  EXPECT_NE(nameUpdate.find("update `" + server_.database + "`.`" + table +
                            "` set `NAME` = ?,`NAME_INVD` = ? where"),
            std::string::npos)
      << nameUpdate;
  EXPECT_EQ(nameUpdate.find("NAME_INVC` ="), std::string::npos) << "a generated column is never written";
  // The insert lists both inverse columns the driver writes and leaves out the generated one.
  EXPECT_NE(nameUpdate.find("(`ID`, `NAME`, `AMT`, `NAME_INVD`, `AMT_INVD`)"), std::string::npos) << nameUpdate;

  startTrace();
  put(1, kAmt, "7.5");
  ASSERT_EQ(save(1), Errors{});
  std::string amountUpdate = stopTrace();
  // Changing only the amount writes AMT and its inverse; the name's inverse is not written again.
  EXPECT_NE(amountUpdate.find("set `AMT` = ?,`AMT_INVD` = ? where"), std::string::npos) << amountUpdate;
  EXPECT_EQ(amountUpdate.find("NAME_INVD"), std::string::npos) << amountUpdate;
  // The amount's inverse is its negation at the column's scale: 7.5 gives -7.50.
  EXPECT_EQ(rows("SELECT NAME, NAME_INVC, AMT_INVD FROM " + table),
            (Rows{{"JONES", "JONES", "-7.50"}}));
  EXPECT_EQ(single("SELECT NAME_INVD = FINVERSE_KEY_ASCII('JONES', 1, 20) FROM " + table), "1");
  // The generated upper-case column holds the value as its expression makes it.
  DBDK_FileClear(1);
  put(1, kName, "jones");
  // A lower-case name finds the row through the case-ignoring index on the generated column.
  EXPECT_EQ(find(1, 2, kFindEQ), Errors{});
  EXPECT_EQ(get(1, kId), "1");
}

TEST_F(InverseKeys, APreservedRecordNumberWritesItsInverseInTheInsert) {
  std::string table = createTable("invrecnum",
                                  "RECNUM INT NOT NULL AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL DEFAULT '', "
                                  "RECNUM_INVD DECIMAL(12,0)",
                                  "FIELD_NUMBER 0\nINVERSE_KEYD RECNUM_INVD\n");
  open("invrecnum", 1);
  // With the record number preserved, the number put in field 0 is the one inserted.
  setAttribute(1, kFilePreserveRecnum, 1);
  startTrace();
  DBDK_FileClear(1);
  put(1, 0, "41");
  put(1, 1, "x");
  ASSERT_EQ(save(1), Errors{});
  std::string preserved = stopTrace();
  // The inverse of the given number goes in the same insert.
  EXPECT_NE(preserved.find("(`RECNUM`, `NAME`, `RECNUM_INVD`)"), std::string::npos) << preserved;
  EXPECT_EQ(preserved.find("LAST_INSERT_ID"), std::string::npos) << "no follow-up statement";
  // Without it the server assigns 42 after 41, and its inverse -42 must still be there.
  setAttribute(1, kFilePreserveRecnum, 0);
  DBDK_FileClear(1);
  put(1, 1, "y");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT RECNUM, RECNUM_INVD FROM " + table + " ORDER BY RECNUM"),
            (Rows{{"41", "-41"}, {"42", "-42"}}));
}

TEST_F(InverseKeys, FunctionsAreMadeOncePerDatabaseAndForeignOnesAreReplaced) {
  ASSERT_NE(admin(), nullptr);
  const std::string first = freshDatabase("qlx_inv_a");
  const std::string second = freshDatabase("qlx_inv_b");
  // Someone else's functions of the same names, with another meaning: one
  // with no comment, one whose comment is ours but for its letter case.
  runOrFail(*side_, "CREATE FUNCTION " + first +
                        ".FINVERSE_KEY_NUM(n DECIMAL(65,30)) RETURNS DECIMAL(65,30) DETERMINISTIC RETURN 42");
  runOrFail(*side_, "CREATE FUNCTION " + first +
                        ".FINVERSE_KEY_DATE(d VARCHAR(64)) RETURNS DECIMAL(20,5) DETERMINISTIC "
                        "COMMENT 'QLX_MD INVERSE KEY 3' RETURN 7");
  // Creates table t with one row in the given database and writes an INT file that points the
  // driver at it.
  auto tableIn = [&](const std::string& database, const std::string& base, int file) -> TableFile& {
    runOrFail(*side_, "CREATE TABLE " + database + ".t (" + std::string(kColumns) + ")");
    runOrFail(*side_, "INSERT INTO " + database + ".t (ID, NAME, AMT, D) VALUES (1, 'B', 4, '2001-01-01')");
    std::ofstream(folder_ / (base + ".int")) << "DRIVER_NAME QLX_MD\nDB_NAME " << database << "\nTABLE_NAME t\n"
                                             << kIntBody;
    return openTable(base, file);
  };
  auto routines = [&](const std::string& database) {
    return rows("SELECT ROUTINE_NAME, IS_DETERMINISTIC FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" +
                database + "' AND ROUTINE_NAME LIKE 'FINVERSE%' ORDER BY ROUTINE_NAME");
  };
  // All three functions the driver makes, each marked deterministic.
  const Rows ours = {{"FINVERSE_KEY_ASCII", "YES"}, {"FINVERSE_KEY_DATE", "YES"}, {"FINVERSE_KEY_NUM", "YES"}};
  TableFile& open = tableIn(first, "inva", 1);

  // The session's SQL mode would change what the functions' bodies mean.
  sqlengine::ServerConnection& session = *connectionOf(open);
  // These flags change how `||`, double quotes, backslashes and empty strings are read in a
  // function body.
  const std::string oddMode = "PIPES_AS_CONCAT,ANSI_QUOTES,NO_BACKSLASH_ESCAPES,EMPTY_STRING_IS_NULL";
  runOrFail(session, "SET SESSION sql_mode = '" + oddMode + "'");
  startTrace();
  ASSERT_TRUE(fill(open)) << connectionOf(open)->lastError().text;
  std::string made = stopTrace();
  // The fill must hand the session back in the mode it found it in.
  EXPECT_EQ(rowsOf(session, "SELECT @@SESSION.sql_mode"), (Rows{{oddMode}})) << "the session's mode is put back";
  runOrFail(session, "SET SESSION sql_mode = DEFAULT");
  // The trace names each foreign function the fill replaced.
  EXPECT_NE(made.find("Replacing function " + first + ".FINVERSE_KEY_NUM"), std::string::npos) << made;
  EXPECT_NE(made.find("Replacing function " + first + ".FINVERSE_KEY_DATE"), std::string::npos) << made;
  EXPECT_EQ(routines(first), ours);
  EXPECT_EQ(single(mismatches(first + ".t", first)), "0");
  EXPECT_EQ(single("SELECT AMT_INVD FROM " + first + ".t"), "-4.00");
  // 20 bytes in all: the one letter of "B" and 19 spaces pad NAME's length of 20.
  std::string padded = "BD";  // "B" inverted, then 19 inverted spaces
  for (int i = 0; i < 19; ++i) padded += "DF";
  EXPECT_EQ(single("SELECT HEX(NAME_INVD) FROM " + first + ".t"), padded) << "made under the session's odd mode";

  startTrace();
  ASSERT_TRUE(fill(open));
  std::string again = stopTrace();
  // The second fill in the same database does not look the functions up again.
  EXPECT_EQ(again.find("information_schema.ROUTINES"), std::string::npos) << again;

  // The same login working in a second database makes them there.
  TableFile& secondOpen = tableIn(second, "invb", 2);
  ASSERT_TRUE(fill(secondOpen)) << connectionOf(secondOpen)->lastError().text;
  EXPECT_EQ(routines(second), ours);
  EXPECT_EQ(single(mismatches(second + ".t", second)), "0");
}

TEST_F(InverseKeys, WithoutTheRightToMakeFunctionsTheFillFailsAndFillsNothing) {
  ASSERT_NE(admin(), nullptr);
  std::string database = freshDatabase("qlx_inv_refused");
  sqlengine::MySQLConnection* admin = this->admin();
  std::string user = "qlx_noroutine";
  runOrFail(*admin, "CREATE USER IF NOT EXISTS '" + user + "'@'127.0.0.1' IDENTIFIED BY '" + server_.password + "'");
  // The grant gives table rights but not the right to create routines.
  runOrFail(*admin, "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, INDEX, ALTER ON " + database + ".* TO '" +
                        user + "'@'127.0.0.1'");
  runOrFail(*admin, "CREATE TABLE " + database + ".t (" + std::string(kColumns) + ")");
  runOrFail(*admin, "INSERT INTO " + database + ".t (ID, NAME) VALUES (1, 'A')");
  std::ofstream(folder_ / "noroutine.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << database << "\nTABLE_NAME t\n"
                                           << kIntBody;
  // The driver logs out and back in as the restricted user, so the fill runs on that user's
  // session.
  logoutDriver();
  SandboxServer restricted = server_;
  restricted.user = user;
  ASSERT_NO_FATAL_FAILURE(loginDriver(restricted, folder_));
  TableFile& open = openTable("noroutine", 1);
  sqlengine::ServerConnection& connection = *connectionOf(open);
  // Every result is gathered before the user is dropped, so the cleanup runs before any check.
  bool filled = fill(open);
  sqlengine::ConnectionError error = connection.lastError();
  // A failed fill must not mark the database as having the functions, so a later fill tries to
  // create them again.
  bool remembered = connection.databasesWithInverseFunctions().count(database) != 0;
  Rows inverse = rowsOf(*admin, "SELECT NAME_INVD FROM " + database + ".t");
  runOrFail(*admin, "DROP USER '" + user + "'@'127.0.0.1'");
  EXPECT_FALSE(filled);
  // 1044 is the server's access-denied-to-database code and 1227 its missing-privilege code.
  EXPECT_TRUE(error.nativeCode == 1044 || error.nativeCode == 1227) << error.nativeCode << " " << error.text;
  EXPECT_FALSE(remembered);
  EXPECT_EQ(inverse, (Rows{{std::nullopt}})) << "nothing was filled";
}

// The driver neither reads nor writes invisible columns: finds order by the
// field itself, and a save that would leave an invisible inverse column
// stale is refused (one the server generates is its own business).
TEST_F(InverseKeys, AnInvisibleInverseColumnIsNeverLeftStale) {
  const std::string body =
      "PRIMARY_INDEX 1\n\nFIELD_NUMBER 2\nINVERSE_KEYD NAME_INVD\n\n"
      "INDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 1\n\n"
      "INDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_DIRECTION DESCENDING\n"
      "INDEX_SEGMENT_FIELD 1\n";
  // The first table's inverse column is invisible and plain, the second's invisible and computed
  // by the server from NAME.
  std::string table = createTable("invhidden",
                                  "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(10) NOT NULL DEFAULT '', NAME_INVD "
                                  "VARBINARY(40) INVISIBLE, NOTE VARCHAR(10) NOT NULL DEFAULT ''",
                                  body);
  std::string generated = createTable("invhiddengen",
                                      "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(10) NOT NULL DEFAULT '', NAME_INVD "
                                      "VARBINARY(40) AS (REVERSE(NAME)) VIRTUAL INVISIBLE",
                                      body);
  for (const std::string& name : {table, generated}) {
    runOrFail(*side_, "INSERT INTO " + name + " (ID, NAME) VALUES (1, 'B'), (2, 'C'), (3, 'A')");
  }
  open("invhidden", 1);
  open("invhiddengen", 2);
  for (int file : {1, 2}) {
    std::vector<int> order;
    DBDK_FileClear(file);
    // Scans index 2 starting with mode 3 and stepping with mode 4, stopping after five rows so a
    // scan that never ends still stops.
    for (Errors raised = find(file, 2, 3); raised.empty() && order.size() < 5; raised = find(file, 2, 4)) {
      order.push_back(std::stoi(get(file, kId)));
    }
    // 2, 1, 3 are the names C, B, A: the order of NAME descending itself.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3})) << "file " << file;
  }
  std::string text;
  // A new record with a name would leave the invisible inverse column stale, so the save is
  // refused with 25000 and its text names that column.
  EXPECT_EQ(numbersOf([&] { DBDK_FileClear(1); put(1, kId, "4"); put(1, kName, "D"); DBDK_RecordSave(1); }, &text),
            Errors{25000});
  EXPECT_NE(text.find("NAME_INVD"), std::string::npos) << text;
  // The refused save wrote no row.
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "3");
  // A save that leaves the field alone goes ahead.
  EXPECT_EQ(saveChange(1, 2, 3, "noted"), Errors{});
  EXPECT_EQ(single("SELECT NOTE FROM " + table + " WHERE ID = 2"), "noted");
  EXPECT_EQ(saveNew(2, 4, {{kName, "D"}}), Errors{});
  // Table 2's column is computed by the server; the reverse of "D" is "D".
  EXPECT_EQ(single("SELECT NAME_INVD FROM " + generated + " WHERE ID = 4"), "D");
}

TEST_F(InverseKeys, AFieldWhoseTypeHasNoInverseIsRefusedBeforeAnythingIsSent) {
  // A TEXT field has no inverse function, yet the INT file gives it an inverse column.
  std::string table = createTable("invtext",
                                  "ID INT NOT NULL PRIMARY KEY, NOTE TEXT, NOTE_INVD VARBINARY(80)",
                                  "PRIMARY_INDEX 1\n\nFIELD_NUMBER 2\nINVERSE_KEYD NOTE_INVD\n");
  TableFile& open = openTable("invtext", 1);
  startTrace();
  std::string text;
  DBDK_FileClear(1);
  put(1, kId, "1");
  put(1, 2, "words");
  // The save, the fill and the trace all run before any check, so the trace shows everything
  // either of them sent.
  Errors raised = save(1, &text);
  bool filled = fill(open);
  std::string trace = stopTrace();
  EXPECT_EQ(raised, Errors{25000});
  EXPECT_NE(text.find("NOTE"), std::string::npos) << text;
  EXPECT_FALSE(filled);
  // Neither an insert nor an update reached the server.
  EXPECT_EQ(trace.find("insert into"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("UPDATE"), std::string::npos) << trace;
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "0");
}

}  // namespace
}  // namespace qlx::test
