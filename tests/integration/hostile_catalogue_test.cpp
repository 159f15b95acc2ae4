// Tables whose catalogue or INT file would mislead the driver: each opens
// with bounded memory and finds on every index, or fails at open with the
// error that names the fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "connection_fixture.h"
#include "driver/exports.h"
#include "driver/table_lookup.h"
#include "driver_session.h"
#include "host/host_runtime.h"
#include "host/packed_decimal.h"
#include "sqlengine/sql_table.h"
#include "tabledef/int_file.h"

namespace qlx {
namespace {

using host_standin::HostRuntime;

constexpr int kFindGE = 3;
constexpr int kFindGT = 4;

// Peak resident memory of this process so far, in KiB (VmHWM).
long peakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string fieldText(int file, int field) {
  DfString* text = HostRuntime::instance().newString();
  DBDK_FieldGetString(file, field, text, 0, 0);
  return text->data != nullptr ? std::string(text->data, static_cast<std::size_t>(text->length)) : "";
}

int fieldNumber(int file, const char* name) { return DBDK_FieldMap(file, name, 0); }

// The first error the driver raised since the last call, 0 with no text when none.
std::pair<int, std::string> takeError() {
  auto errors = HostRuntime::instance().takeErrors();
  if (errors.empty()) return {0, ""};
  return {errors.front().number, errors.front().text};
}

class HostileCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SandboxServer found;
    QLX_SANDBOX_OR_SKIP(found);
    server_ = found;
    connection_ = test::connectTo(*server_);
    ASSERT_TRUE(connection_);
    folder_ = std::filesystem::temp_directory_path() / ("qlx-hostile-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_NO_FATAL_FAILURE(test::loginDriver(*server_, folder_));
  }
  void TearDown() override {
    if (!server_) return;
    test::logoutDriver();
    for (const std::string& table : tables_) test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table);
    std::filesystem::remove_all(folder_);
  }

  // A fresh table `name` made by `create` ("%T" stands for its name) and filled by `rows`.
  std::string makeTable(const std::string& name, const std::string& create, const std::string& rows = "") {
    std::string table = name + "_" + std::to_string(getpid());
    tables_.push_back(table);
    auto named = [&](std::string sql) {
      for (std::size_t at; (at = sql.find("%T")) != std::string::npos;) sql.replace(at, 2, table);
      return sql;
    };
    test::runOrFail(*connection_, "DROP TABLE IF EXISTS " + table);
    test::runOrFail(*connection_, named(create));
    if (!rows.empty()) test::runOrFail(*connection_, named(rows));
    return table;
  }
  std::string directName(const std::string& table, const std::string& suffix = "") const {
    return "//" + server_->host + "/" + server_->database + "**" + table + suffix;
  }
  // Writes NAME.int for `table` with `body` after the header; returns the name to open.
  std::string intFile(const std::string& table, const std::string& body) const {
    std::ofstream(folder_ / (table + ".int")) << "DRIVER_NAME QLX_MD\nDB_NAME " << server_->database
                                              << "\nTABLE_NAME " << table << "\n" << body;
    return table;
  }

  std::optional<test::SandboxServer> server_;
  std::unique_ptr<sqlengine::MySQLConnection> connection_;
  std::filesystem::path folder_;
  std::vector<std::string> tables_;
};

TEST_F(HostileCatalogue, EachShapeOpensWithBoundedMemoryAndFindsOrFailsAtOpen) {
  const std::string expressionMessage =
      "Expressions are not supported in default values for columns with inverse keys and/or partial overlaps";
  const struct Shape {
    const char* label;
    const char* create;
    const char* rows;
    const char* intBody;  // null: opened by direct name with `suffix`
    const char* suffix;
    int error;
    std::string errorText;
    const char* field;  // read after the first find of index 1
    std::string value;
    std::size_t valueLength;  // checked instead of `value` when not 0
  } shapes[] = {
      {"spatial columns report a length of 4 GB", "CREATE TABLE %T (ID INT PRIMARY KEY, P POINT, G GEOMETRY)",
       "INSERT INTO %T VALUES (1, POINT(1, 2), ST_GeomFromText('LINESTRING(0 0, 1 1, 2 2)'))", nullptr, "", 0, "",
       "P", "", 25},
      {"an invisible column with an index of its own and one shared", 
       "CREATE TABLE %T (ID INT PRIMARY KEY, H INT INVISIBLE, NAME VARCHAR(10) DEFAULT 'n', "
       "C CHAR(3) COLLATE latin1_bin DEFAULT 'abc', KEY hk (H), KEY hn (NAME, H), KEY nk (NAME))",
       "INSERT INTO %T (ID, H, NAME) VALUES (1, 5, 'x'), (2, 4, 'y')", nullptr, "", 0, "", "NAME", "x         ", 0},
      {"an expression default on a table with inverse keys",
       "CREATE TABLE %T (ID INT PRIMARY KEY, NAME VARCHAR(10) DEFAULT concat('a', 'b'), NAME_INVD VARBINARY(40))",
       "", nullptr, "", 25000, expressionMessage, nullptr, "", 0},
      {"JSON and a _bin text are text", "CREATE TABLE %T (ID INT PRIMARY KEY, J JSON, T TEXT COLLATE utf8mb4_bin)",
       "INSERT INTO %T VALUES (1, '{\"a\": \"\xC3\xA9\"}', 'b')", nullptr, "", 0, "", "J", "{\"a\": \"\xC3\xA9\"}", 0},
      {"a value far longer than a large object's buffer",
       "CREATE TABLE %T (ID INT PRIMARY KEY, L LONGTEXT)", "INSERT INTO %T VALUES (1, REPEAT('x', 100000))", nullptr,
       "", 0, "", "L", "", 100000},
      {"an INT length of 2,000,000,000", "CREATE TABLE %T (ID INT PRIMARY KEY, NAME VARCHAR(10))",
       "INSERT INTO %T VALUES (1, 'x')", "FIELD_NUMBER 2\nFIELD_LENGTH 2000000000\n", "", 25000,
       "Invalid INT File Value : 2000000000", nullptr, "", 0},
      {"a direct name declaring 5,000,000 fields", "CREATE TABLE %T (ID INT PRIMARY KEY, NAME VARCHAR(10))", "",
       nullptr, "=5000000", 25000, "Invalid INT File Value : 5000000", nullptr, "", 0},
      {"a direct name declaring more fields than the table has",
       "CREATE TABLE %T (ID INT PRIMARY KEY, NAME VARCHAR(10))", "INSERT INTO %T VALUES (1, 'x')", nullptr, "=6", 0,
       "", "NAME", "x         ", 0},
  };
  int n = 0;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.label);
    std::string table = makeTable("hostile" + std::to_string(++n), shape.create, shape.rows);
    std::string name = shape.intBody != nullptr ? intFile(table, shape.intBody) : directName(table, shape.suffix);
    std::int32_t file = 1;
    DBDK_FileOpen(name.c_str(), 0, &file);
    auto [error, text] = takeError();
    EXPECT_EQ(error, shape.error) << text;
    EXPECT_EQ(text, shape.errorText);
    if (shape.error == 0 && error == 0) {
      const TableFile* opened = lookupTableFile(1, true);
      ASSERT_NE(opened, nullptr);
      for (int index = 0; index <= opened->numIndexes(); ++index) {
        DBDK_FileClear(1);
        DBDK_RecordFind(1, static_cast<std::uint32_t>(index), kFindGE);
        auto [findError, findText] = takeError();
        EXPECT_TRUE(findError == 0 || findError == 42) << "index " << index << ": " << findError << " " << findText;
      }
      DBDK_FileClear(1);
      DBDK_RecordFind(1, 1, kFindGE);
      std::string value = fieldText(1, fieldNumber(1, shape.field));
      if (shape.valueLength != 0) {
        EXPECT_EQ(value.size(), shape.valueLength);
      } else {
        EXPECT_EQ(value, shape.value);
      }
      EXPECT_EQ(takeError().first, 0);
      DBDK_FileClose(1, 1);
    }
    // Nothing above needs more than a few megabytes; a buffer sized by the
    // catalogue's 4 GB or the INT file's 2 GB would show here.
    EXPECT_LT(peakResidentKib(), 256 * 1024);
  }
}

// What the catalogue says of each column lands on that column, wherever
// invisible columns stand, and defaults keep literals apart from expressions.
TEST_F(HostileCatalogue, ColumnFactsFollowTheColumnNamesAndIndexesOverHiddenColumnsAreLeftOut) {
  std::string table = makeTable("facts",
                                "CREATE TABLE %T (ID INT PRIMARY KEY, H1 INT INVISIBLE DEFAULT 7, "
                                "CODE VARCHAR(10) DEFAULT concat('a', 'b'), H2 VARCHAR(5) INVISIBLE, "
                                "S VARCHAR(30) COLLATE utf8mb4_bin DEFAULT 'current_timestamp()', "
                                "Q VARCHAR(10) DEFAULT 'it''s', N INT DEFAULT 5, J JSON, T TEXT COLLATE utf8mb4_bin, "
                                "B BLOB, KEY h1 (H1), KEY sk (S))");
  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne(directName(table)));
  const TableFile* opened = lookupTableFile(1, true);
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(opened->numFields(), 8);
  // The binary flag marks JSON and _bin text too: only the binary character set is binary.
  EXPECT_EQ(opened->fields[static_cast<std::size_t>(fieldNumber(1, "J"))].dataType, kFieldText);
  EXPECT_EQ(opened->fields[static_cast<std::size_t>(fieldNumber(1, "T"))].dataType, kFieldText);
  EXPECT_EQ(opened->fields[static_cast<std::size_t>(fieldNumber(1, "B"))].dataType, kFieldBinary);
  const struct {
    const char* name;
    std::string defaultValue;
    int expression;
  } fields[] = {{"CODE", "concat('a','b')", 1},
                {"S", "'current_timestamp()'", 0},
                {"Q", "'it's'", 0},
                {"N", "5", 0}};
  for (const auto& f : fields) {
    const FieldDef& field = opened->fields[static_cast<std::size_t>(fieldNumber(1, f.name))];
    EXPECT_EQ(field.defaultValue, f.defaultValue) << f.name;
    EXPECT_EQ(field.defaultIsExpression, f.expression) << f.name;
  }
  const SqlTable* sqlTable = opened->sqlTable;
  ASSERT_NE(sqlTable, nullptr);
  EXPECT_EQ(sqlTable->columns[static_cast<std::size_t>(sqlTable->columnNamed("S"))].collation, "utf8mb4_bin");
  EXPECT_EQ(sqlTable->columns[static_cast<std::size_t>(sqlTable->columnNamed("CODE"))].collation,
            "utf8mb4_general_ci");
  ASSERT_EQ(opened->numIndexes(), 2) << "PRIMARY and sk; h1 is over a column the rows do not show";
  EXPECT_EQ(opened->indexes[2].nativeName, "sk");
  DBDK_FileClose(1, 1);
}

// A descending segment the server reports is read as descending: finds
// through the index give the rows in the server's order.
TEST_F(HostileCatalogue, DescendingServerSegmentsOrderFindsAsTheServerDoes) {
  std::string table = makeTable("descending", "CREATE TABLE %T (ID INT PRIMARY KEY, A INT, KEY da (A DESC, ID))",
                                "INSERT INTO %T VALUES (1, 10), (2, 30), (3, 20), (4, 30), (5, NULL)");
  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne(directName(table)));
  const TableFile* opened = lookupTableFile(1, true);
  ASSERT_EQ(opened->numIndexes(), 2);
  ASSERT_EQ(opened->indexes[2].segments.size(), 2u);
  EXPECT_EQ(opened->indexes[2].segments[0].segmentDirection, 1);
  EXPECT_EQ(opened->indexes[2].segments[1].segmentDirection, 0);

  std::vector<std::string> found;
  test::walkFileOne(2, kFindGE, kFindGT, 10, [&](std::size_t) { found.push_back(fieldText(1, 1)); });
  EXPECT_EQ(found, (std::vector<std::string>{"2", "4", "3", "1", "5"}));  // ORDER BY A DESC, ID: NULL last
  DBDK_FileClose(1, 1);
}

// A RECNUM table whose INT file (written by the driver) declares its
// indexes opens again and finds through them; field 0 is the record number.
TEST_F(HostileCatalogue, ARecnumTableReopensFromTheIntFileTheDriverWrote) {
  std::string table = makeTable("recnum",
                                "CREATE TABLE %T (RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(20), KEY nk (NAME))",
                                "INSERT INTO %T (NAME) VALUES ('c'), ('a'), ('b')");
  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne(directName(table)));
  const std::string path = (folder_ / (table + ".int")).string();
  ASSERT_EQ(tabledef::writeIntFile(*lookupTableFile(1, true), path, tabledef::IntFileHost{}), 0);
  DBDK_FileClose(1, 1);
  std::ifstream written(path);
  std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  ASSERT_NE(text.find("INDEX_NUMBER 1"), std::string::npos) << text;

  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne(table));
  std::vector<std::string> names, numbers;
  test::walkFileOne(1, kFindGE, kFindGT, 5, [&](std::size_t) {
    names.push_back(fieldText(1, 1));
    numbers.push_back(fieldText(1, 0));
  });
  EXPECT_EQ(names, (std::vector<std::string>{"a                   ", "b                   ", "c                   "}));
  EXPECT_EQ(numbers, (std::vector<std::string>{"2", "3", "1"}));
  DBDK_FileClose(1, 1);
}

// Without a RECNUM column, field 0 stands for the record identity: here the ID.
TEST_F(HostileCatalogue, FieldZeroOfATableWithoutRecnumReadsItsIdentity) {
  std::string table = makeTable("identity", "CREATE TABLE %T (ID INT PRIMARY KEY, NAME VARCHAR(10))",
                                "INSERT INTO %T VALUES (7, 'x'), (9, 'y')");
  ASSERT_NO_FATAL_FAILURE(test::openAsFileOne(directName(table)));
  DBDK_RecordFind(1, 1, kFindGE);
  ASSERT_EQ(takeError().first, 0);
  EXPECT_EQ(fieldText(1, 0), "7");
  DfBcd number{};
  DBDK_FieldGetBCD(1, 0, &number);
  EXPECT_EQ(host_standin::bcdToText(number), "7");
  DBDK_FileClose(1, 1);
}

// A system file's one record is there as soon as the table is open; an
// empty one opens without error.
TEST_F(HostileCatalogue, ASystemFileHasItsRecordAtOpen) {
  std::string filled = makeTable("system", "CREATE TABLE %T (ID INT PRIMARY KEY, NEXT_NUMBER INT)",
                                 "INSERT INTO %T VALUES (1, 41)");
  std::string empty = makeTable("system_empty", "CREATE TABLE %T (ID INT PRIMARY KEY, NEXT_NUMBER INT)");
  std::int32_t file = 1;
  DBDK_FileOpen(intFile(filled, "SYSTEM_FILE YES\n").c_str(), 0, &file);
  ASSERT_EQ(takeError().first, 0);
  EXPECT_EQ(fieldText(1, 2), "41") << "read without a find";
  DBDK_FileClose(1, 1);
  DBDK_FileOpen(intFile(empty, "SYSTEM_FILE YES\n").c_str(), 0, &file);
  EXPECT_EQ(HostRuntime::instance().serviceRecord()->currentErrorNumber(), 0) << "the read's \"not found\" is cleared";
  int raised = takeError().first;
  EXPECT_TRUE(raised == 0 || raised == 42) << raised << ": nothing but that \"not found\" was raised";
  EXPECT_EQ(fieldText(1, 2), "");
  EXPECT_EQ(takeError().first, 0) << "the table is open";
  DBDK_FileClose(1, 1);
}

// Names from an INT file: one with a zero byte is refused before any SQL;
// a database named in other letter case is the one the server has.
TEST_F(HostileCatalogue, IntFileNamesWithAZeroByteOrAnotherLetterCase) {
  std::string table = makeTable("names", "CREATE TABLE %T (ID INT PRIMARY KEY)", "INSERT INTO %T VALUES (7)");
  auto& host = host_standin::HostRuntime::instance();
  std::ofstream(folder_ / "zero.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server_->database << "\nTABLE_NAME "
                                      << table << std::string("\0junk", 5) << "\n";
  std::int32_t file = 1;
  DBDK_FileOpen("zero", 0, &file);
  auto raised = host.takeErrors();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].number, 25000);
  EXPECT_EQ(raised[0].text, "Invalid table name: it holds a zero byte");

  std::string upper = server_->database;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ofstream(folder_ / "upper.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << upper << "\nTABLE_NAME " << table << "\n";
  DBDK_FileOpen("upper", 0, &file);
  raised = host.takeErrors();
  ASSERT_TRUE(raised.empty()) << raised.front().number << " " << raised.front().text;
  DBDK_FileClear(1);
  DBDK_RecordFind(1, 1, 3);
  EXPECT_TRUE(host.takeErrors().empty());
}

}  // namespace
}  // namespace qlx
