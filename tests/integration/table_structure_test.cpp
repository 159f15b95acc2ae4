// Creating, restructuring and dropping tables through the structure entries,
// with the server's catalogue as the oracle: what the application defined is
// what the server holds, a failure leaves server, INT file and handle as they
// were, and no application text runs as SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/driver_globals.h"
#include "driver/server_entry.h"
#include "driver/structure_bracket.h"
#include "driver/structure_end.h"
#include "driver/table_lookup.h"
#include "record_fixture.h"
#include "sqlengine/text_statements.h"

namespace qlx::test {
namespace {

// Attribute numbers the bracket uses.
constexpr int kFieldType = 202, kFieldLength = 203, kFieldPrecision = 204, kRelatedFile = 205, kRelatedField = 206,
              kFieldName = 207;
constexpr int kRelationCount = 1420, kRelationName = 1511, kRelationDeleteAction = 1517, kRelationStatus = 1518;
constexpr int kDefault = 1501, kAllowNull = 1502, kIdentity = 1504;
constexpr int kSegments = 301, kSegmentDirection = 401, kSegmentField = 403;
constexpr int kWarningState = 1222, kSchemaName = 1223, kTableLetterCasing = 1424;

// A DDL failure reports the driver's number for the server's error (28 for
// a duplicate key, else 25000) with the server's text, like every statement.
struct ServerRefusal {
  int number;
  const char* text;  // part of the server's message
};
constexpr ServerRefusal kInvalidDefault{25000, "Invalid default value"};
constexpr ServerRefusal kNameTooLong{25000, "is too long"};
constexpr ServerRefusal kDuplicate{28, "Duplicate entry"};

struct FieldSpec {
  FieldSpec(std::string n, int t = kFieldAscii, int l = 10, int p = 0, std::string d = {})
      : name(std::move(n)), type(t), length(l), precision(p), defaultValue(std::move(d)) {}
  std::string name;
  int type;
  int length;
  int precision;
  std::string defaultValue;
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void expectRefused(const Errors& raised, const std::string& text, ServerRefusal refusal) {
  EXPECT_EQ(raised, Errors{refusal.number}) << text;
  EXPECT_NE(text.find(refusal.text), std::string::npos) << text;
}

class TableStructure : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    if (!side_) return;
    DBDK_AttributeSetNumeric(0, 0, 0, kWarningState, 1, 0);
    DBDK_AttributeSetString(0, 0, 0, kSchemaName, server_.database.c_str(), 0);
    host().setAttribute(0, 0, 0, DF_DATE_FORMAT, 2);
    ASSERT_TRUE(host().takeErrors().empty());
  }

  // A name of this process, dropped after the test.
  std::string tableName(const std::string& base) {
    std::string name = base + "_" + std::to_string(getpid());
    tables_.push_back("`" + name + "`");
    return name;
  }

  static void setNumber(int file, int item, int segment, int attribute, long long value) {
    DBDK_AttributeSetNumeric(file, item, segment, attribute, value, 1);
  }
  static void setText(int file, int item, int attribute, const std::string& value) {
    DBDK_AttributeSetString(file, item, 0, attribute, value.c_str(), 1);
  }

  // Appends a field to the bracket of `file`; its number.
  int addField(int file, const FieldSpec& spec) {
    int number = DBDK_FieldCreate(file, 0);
    setText(file, number, kFieldName, spec.name);
    setNumber(file, number, 0, kFieldType, spec.type);
    setNumber(file, number, 0, kFieldLength, spec.length);
    if (spec.precision > 0) setNumber(file, number, 0, kFieldPrecision, spec.precision);
    if (!spec.defaultValue.empty()) setText(file, number, kDefault, spec.defaultValue);
    return number;
  }

  // Appends a field related to field `parentField` of the table open as `parentFile`.
  int addRelatedField(int file, const FieldSpec& spec, int parentFile, int parentField) {
    int number = addField(file, spec);
    setNumber(file, number, 0, kRelatedFile, parentFile);
    setNumber(file, number, 0, kRelatedField, parentField);
    return number;
  }

  // Relates `field` of the open table `file` to `parentField` of `parentFile`
  // (0 takes the relation away) in a bracket of its own; the errors of its end.
  Errors relate(int file, int field, int parentFile, int parentField, const std::string& name,
                std::string* text = nullptr) {
    DBDK_StructureStart(file);
    setNumber(file, field, 0, kRelatedFile, parentFile);
    setNumber(file, field, 0, kRelatedField, parentField);
    return end(file, name, text);
  }

  // Creates index `index` of the bracket over (field, descending) segments.
  void addIndex(int file, int index, std::initializer_list<std::pair<int, int>> segments) {
    EXPECT_EQ(DBDK_IndexCreate(file, index), index);
    setNumber(file, index, 0, kSegments, static_cast<long long>(segments.size()));
    int position = 0;
    for (const auto& [field, descending] : segments) {
      setNumber(file, index, ++position, kSegmentField, field);
      setNumber(file, index, position, kSegmentDirection, descending);
    }
  }

  Errors end(int file, const std::string& name, std::string* text = nullptr) {
    return numbersOf([&] { DBDK_StructureEnd(file, 0, name.c_str(), nullptr); }, text);
  }

  // A new table `name` with the fields, as the application creates it.
  Errors createThroughBracket(int file, const std::string& name, const std::vector<FieldSpec>& fields,
                              std::string* text = nullptr) {
    DBDK_StructureStart(file);
    for (const FieldSpec& spec : fields) addField(file, spec);
    if (auto raised = host().takeErrors(); !raised.empty()) return {raised.front().number};
    return end(file, name, text);
  }

  // The table's definition, without the next AUTO_INCREMENT value.
  std::string showCreate(const std::string& table) {
    if (single("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" +
               table + "'") == "0") {
      return "<no table>";
    }
    Rows result = rows("SHOW CREATE TABLE `" + table + "`");
    std::string text = result.empty() ? "" : result[0][1].value_or("");
    if (std::size_t at = text.find(" AUTO_INCREMENT="); at != std::string::npos) {
      text.erase(at, text.find(' ', at + 1) - at);
    }
    return text;
  }

  // Name, type, nullability and default of every column, in order.
  Rows columns(const std::string& table) {
    return rows(
        "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" +
        table + "' ORDER BY ORDINAL_POSITION");
  }

  // A table made by the side connection, with 50 rows and an INT file naming it.
  std::string tableWithRows(const std::string& base) {
    std::string table = createTable(base,
                                    "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(20) NOT NULL DEFAULT ' ', "
                                    "GONE INT, NOTE VARCHAR(10) NULL, OTHER INT NOT NULL DEFAULT 0, "
                                    "UNIQUE KEY NAMES (NAME)");
    runOrFail(*side_, "INSERT INTO " + table +
                          " (NAME, GONE, NOTE, OTHER) SELECT CONCAT('n', seq), seq, IF(seq % 2, NULL, 'v'), seq % 3 "
                          "FROM seq_1_to_50");
    return table;
  }

  std::vector<std::string> namesInIndexOrder(int file, int index) {
    std::vector<std::string> names;
    DBDK_FileClear(file);
    for (Errors raised = find(file, index, 3); raised.empty() && names.size() < 100; raised = find(file, index, 4)) {
      names.push_back(get(file, 1));
    }
    return names;
  }
};

TEST_F(TableStructure, CreatesMappedTypesKeysAndIntFileAndTheHandleWorks) {
  std::string name = tableName("T");
  DBDK_StructureStart(9);
  setNumber(9, 0, 0, kTableLetterCasing, 1);
  struct Case {
    FieldSpec spec;
    const char* columnType;
  } cases[] = {
      {{"NAME", kFieldAscii, 30}, "varchar(30)"},
      {{"N4", kFieldNumeric, 4}, "smallint(6)"},
      {{"N82", kFieldNumeric, 8, 2}, "decimal(8,2)"},
      {{"N9", kFieldNumeric, 9}, "int(11)"},
      {{"N10", kFieldNumeric, 10}, "bigint(20)"},
      {{"N20", kFieldNumeric, 20}, "decimal(20,0)"},
      {{"D", kFieldDate, 6}, "date"},
      {{"DT", kFieldDateTime, 23}, "datetime"},
      {{"TXT", kFieldText, 300}, "text"},
      {{"BIN", kFieldBinary, 100}, "tinyblob"},
  };
  for (const Case& c : cases) addField(9, c.spec);
  addIndex(9, 2, {{1, 0}, {2, 1}});
  ASSERT_TRUE(host().takeErrors().empty());
  ASSERT_EQ(end(9, name), Errors{});

  std::string lower = name;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Rows got = columns(lower);
  ASSERT_EQ(got.size(), std::size(cases) + 1) << showCreate(lower);
  EXPECT_EQ(got[0], (std::vector<std::optional<std::string>>{"recnum", "int(11)", "NO", std::nullopt}));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i + 1][1], cases[i].columnType) << *got[i + 1][0];
  // The indexed fields are NOT NULL with a default, the others stay nullable.
  EXPECT_EQ(got[1], (std::vector<std::optional<std::string>>{"name", "varchar(30)", "NO", "' '"}));
  EXPECT_EQ(got[3][2], "YES");
  std::string create = showCreate(lower);
  EXPECT_NE(create.find("`recnum` int(11) NOT NULL AUTO_INCREMENT"), std::string::npos) << create;
  EXPECT_NE(create.find("PRIMARY KEY (`recnum`)"), std::string::npos) << create;
  EXPECT_NE(create.find("UNIQUE KEY `" + lower + "_index02` (`name`,`n4` DESC)"), std::string::npos) << create;

  std::string intText = readFile(folder_ / (name + ".int"));
  EXPECT_NE(intText.find("TABLE_NAME " + lower), std::string::npos) << intText;
  EXPECT_NE(intText.find("INDEX_SEGMENT_DIRECTION DESCENDING"), std::string::npos) << intText;

  // The handle is the new table: it saves and finds in index order.
  for (auto [text, number] : {std::pair{"b", "1"}, {"a", "1"}, {"a", "2"}}) {
    DBDK_FileClear(9);
    put(9, 1, text);
    put(9, 2, number);
    ASSERT_EQ(save(9), Errors{});
  }
  DBDK_FileClear(9);
  std::vector<std::string> order;
  for (Errors raised = find(9, 2, 3); raised.empty() && order.size() < 5; raised = find(9, 2, 4)) {
    order.push_back(get(9, 1).substr(0, 1) + get(9, 2));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a2", "a1", "b1"}));
}

TEST_F(TableStructure, DefaultsReachTheServerExactly) {
  std::string name = tableName("defaults");
  ASSERT_EQ(createThroughBracket(9, name,
                                 {{"QUOTED", kFieldAscii, 20, 0, "O'Brien\\"},
                                  {"AMOUNT", kFieldNumeric, 8, 2, "12.5"},
                                  {"DAY", kFieldDate, 6, 0, "2000-01-01"},
                                  {"STAMP", kFieldDateTime, 23, 0, "CURRENT_TIMESTAMP"}}),
            Errors{});
  Rows got = columns(name);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1][3], "'O''Brien\\\\'");
  EXPECT_EQ(got[2][3], "12.50");
  EXPECT_EQ(got[3][3], "'2000-01-01'");
  EXPECT_EQ(got[4][3], "current_timestamp()");
  runOrFail(*side_, "INSERT INTO `" + name + "` () VALUES ()");
  EXPECT_EQ(single("SELECT QUOTED FROM `" + name + "`"), "O'Brien\\");

  // Host date format 0: the empty date of an indexed date field is the server's zero date.
  host().setAttribute(0, 0, 0, DF_DATE_FORMAT, 0);
  std::string zero = tableName("zerodate");
  DBDK_StructureStart(10);
  addField(10, {"DAY", kFieldDate, 6});
  addIndex(10, 1, {{1, 0}});
  ASSERT_EQ(end(10, zero), Errors{});
  EXPECT_EQ(columns(zero)[1][3], "'0000-00-00'");
}

TEST_F(TableStructure, ApplicationTextNeverRunsAsSql) {
  std::string victim = createTable("victim", "ID INT");
  enum Outcome { kRefusedUnsent, kRefusedByServer, kCreated };
  struct Case {
    FieldSpec spec;
    Outcome outcome;
  } cases[] = {
      {{"N", kFieldNumeric, 4, 0, "0, x INT"}, kRefusedUnsent},
      {{"N", kFieldNumeric, 4, 0, "1; DROP TABLE " + victim}, kRefusedUnsent},
      {{"D", kFieldDate, 6, 0, "CURRENT_DATE, x INT"}, kRefusedByServer},
      {{"D", kFieldDateTime, 23, 0, "NOW(); DROP TABLE " + victim}, kRefusedByServer},
      {{"we`ird", kFieldAscii, 5}, kCreated},
      {{"with space", kFieldAscii, 5}, kCreated},
      {{"order", kFieldAscii, 5}, kCreated},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = tableName("inj" + std::to_string(++n));
    startTrace();
    std::string text;
    Errors raised = createThroughBracket(9, name, {c.spec}, &text);
    std::string trace = stopTrace();
    SCOPED_TRACE(c.spec.name + " default " + c.spec.defaultValue);
    if (c.outcome == kRefusedUnsent) {
      EXPECT_EQ(raised, Errors{25000});
      EXPECT_EQ(trace.find("CREATE TABLE"), std::string::npos) << "nothing is sent: " << trace;
    } else if (c.outcome == kRefusedByServer) {
      expectRefused(raised, text, kInvalidDefault);
      EXPECT_EQ(showCreate(name), "<no table>");
    } else {
      ASSERT_EQ(raised, Errors{});
      EXPECT_EQ(columns(name)[1][0], c.spec.name);
      put(9, 1, "v");
      EXPECT_EQ(save(9), Errors{});
      EXPECT_EQ(single("SELECT COUNT(*) FROM `" + name + "`"), "1");
    }
    EXPECT_EQ(single("SELECT COUNT(*) FROM " + victim), "0") << "the victim table is still there";
    DBDK_FileClose(9, 1);
    host().takeErrors();
  }
}

TEST_F(TableStructure, RestructureKeepsRowsInOneAlter) {
  std::string table = tableWithRows("rows");
  open("rows", 8);
  startTrace();
  DBDK_StructureStart(8);
  int extra = addField(8, {"EXTRA", kFieldAscii, 5, 0, "dflt"});
  EXPECT_EQ(extra, 5);
  DBDK_FieldDelete(8, 2);                // GONE
  setNumber(8, 3, 0, kAllowNull, 0);     // NOTE becomes NOT NULL ...
  setText(8, 3, kDefault, "X");          // ... with default X
  setNumber(8, 1, 0, kFieldLength, 40);  // NAME lengthened
  setText(8, 4, kFieldName, "RENAMED");  // OTHER renamed
  ASSERT_TRUE(host().takeErrors().empty());
  ASSERT_EQ(end(8, "rows"), Errors{});
  std::string trace = stopTrace();

  std::size_t alters = 0;
  for (std::size_t at = trace.find("ALTER TABLE"); at != std::string::npos; at = trace.find("ALTER TABLE", at + 1))
    ++alters;
  EXPECT_EQ(alters, 1u) << trace;
  EXPECT_EQ(rows("SELECT COUNT(*), SUM(NOTE = 'X'), SUM(NOTE = 'v'), SUM(EXTRA = 'dflt'), SUM(RENAMED), "
                 "COUNT(DISTINCT NAME) FROM " +
                 table),
            (Rows{{"50", "25", "25", "50", "51", "50"}}));
  Rows got = columns(table);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1][1], "varchar(40)");
  EXPECT_EQ(got[2], (std::vector<std::optional<std::string>>{"NOTE", "varchar(10)", "NO", "'X'"}));
  EXPECT_EQ(got[3][0], "RENAMED");
  EXPECT_EQ(got[3][1], "int(11)") << "a rename keeps the column's type";
  EXPECT_EQ(got[4][0], "EXTRA");

  // The INT file and the reopened handle describe what the server holds.
  std::string intText = readFile(folder_ / "rows.int");
  EXPECT_NE(intText.find("NUMBER_DF_FIELDS 4"), std::string::npos) << intText;
  EXPECT_NE(intText.find("COLUMN_NAME RENAMED"), std::string::npos) << intText;
  EXPECT_EQ(intText.find("GONE"), std::string::npos) << intText;
  DBDK_FileClear(8);
  put(8, 1, "n7");
  ASSERT_EQ(find(8, 1), Errors{});
  EXPECT_EQ(get(8, 3), "1");                // RENAMED: 7 % 3
  EXPECT_EQ(get(8, 2).substr(0, 2), "X ");  // NOTE of an odd row
}

TEST_F(TableStructure, OtherHandlesOnTheTableFollowTheNewDefinition) {
  std::string table = tableWithRows("twohandles");
  open("twohandles", 8);
  open("twohandles", 11);
  DBDK_StructureStart(8);
  DBDK_FieldDelete(8, 2);                // GONE: NOTE becomes field 2
  setText(8, 4, kFieldName, "RENAMED");  // OTHER
  ASSERT_EQ(end(8, "twohandles"), Errors{});
  DBDK_FileClear(11);
  put(11, 1, "n8");
  ASSERT_EQ(find(11, 1), Errors{});
  EXPECT_EQ(get(11, 2).substr(0, 2), "v ") << "field 2 of the other handle is NOTE now";
  put(11, 3, "7");
  ASSERT_EQ(save(11), Errors{});
  EXPECT_EQ(single("SELECT RENAMED FROM " + table + " WHERE NAME = 'n8'"), "7");
}

TEST_F(TableStructure, AStatementIsNotSentAgainOnANewSessionWithAnotherSqlMode) {
  std::string table = tableWithRows("mode");
  open("mode", 8);
  SandboxServer root = server_;
  root.user = "root";
  root.password = "";
  auto admin = connectTo(root, true);
  ASSERT_TRUE(admin);
  std::string intBefore = readFile(folder_ / "mode.int");
  std::string mode = single("SELECT @@GLOBAL.sql_mode");
  runOrFail(*admin, "SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')");
  DBDK_StructureStart(8);
  setText(8, 3, kDefault, "\\', DROP COLUMN NAME #");
  // The driver's session still escapes backslashes; a new one would not.
  runOrFail(*admin, "KILL " + std::to_string(connectionOf(*lookupTableFile(8, false))->threadId()));
  std::string text;
  Errors raised = end(8, "mode", &text);
  runOrFail(*admin, "SET GLOBAL sql_mode = '" + mode + "'");
  EXPECT_EQ(raised, Errors{4245}) << text;
  EXPECT_EQ(columns(table).size(), 5u) << showCreate(table);
  EXPECT_EQ(readFile(folder_ / "mode.int"), intBefore) << "no INT file for a definition the server did not reach";
  EXPECT_FALSE(std::filesystem::exists(folder_ / "mode.qlx-new.int"));
  EXPECT_EQ(single("SELECT COUNT(DISTINCT NAME) FROM " + table), "50");
}

TEST_F(TableStructure, RelationsAddedInTheBracketBecomeForeignKeys) {
  // The child first: tables are dropped in the order they were made.
  std::string child = createTable("child", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, PCODE VARCHAR(5) NOT NULL, X INT");
  std::string parent = createTable("parent",
                                   "RECNUM INT AUTO_INCREMENT PRIMARY KEY, CODE VARCHAR(5) NOT NULL, "
                                   "NOTE VARCHAR(5), UNIQUE KEY (CODE)");
  open("parent", 12);
  open("child", 13);
  auto deleteRule = [&] {
    return single(
        "SELECT DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
        "DATABASE() AND TABLE_NAME = '" +
        child + "'");
  };
  ASSERT_EQ(relate(13, 1, 12, 1, "child"), Errors{});
  EXPECT_EQ(deleteRule(), "NO ACTION");
  EXPECT_FALSE(sqlengine::runTextStatement(*side_, "INSERT INTO " + child + " (PCODE) VALUES ('none')"))
      << "the server keeps the key";

  // Read back in the next bracket, after finds ran on the connection; its delete action changed.
  runOrFail(*side_, "INSERT INTO " + parent + " (CODE) VALUES ('p1')");
  DBDK_FileClear(12);
  EXPECT_EQ(find(12, 1, 3), Errors{});
  DBDK_FileClear(13);
  find(13, 0, 3);  // the child is empty: a find that finds nothing
  DBDK_StructureStart(13);
  ASSERT_TRUE(host().takeErrors().empty());
  EXPECT_EQ(DBDK_AttributeGetNumeric(13, 0, 0, kRelationCount, 1), 1);
  std::vector<char> name(64);
  DBDK_AttributeGetString(13, 1, 0, kRelationName, name.data(), static_cast<std::int32_t>(name.size()), 1);
  EXPECT_EQ(std::string(name.data()), child + "_FK01");
  setNumber(13, 1, 0, kRelationDeleteAction, 1);
  ASSERT_EQ(end(13, "child"), Errors{});
  EXPECT_EQ(deleteRule(), "CASCADE");

  // A relation the server refuses (a parent column without index; a parent
  // table dropped meanwhile) leaves the table and its INT file as they were.
  std::string before = showCreate(child);
  std::string intBefore = readFile(folder_ / "child.int");
  std::string text;
  Errors raised = relate(13, 2, 12, 2, "child", &text);
  EXPECT_EQ(raised, Errors{25000});
  EXPECT_NE(text.find("errno: 150"), std::string::npos) << text;
  std::string other = createTable("other", "ID INT PRIMARY KEY");
  open("other", 14);
  runOrFail(*side_, "DROP TABLE " + other);
  raised = relate(13, 2, 14, 1, "child", &text);
  EXPECT_EQ(raised, Errors{25000});
  EXPECT_NE(text.find("errno: 150"), std::string::npos) << text;
  EXPECT_EQ(showCreate(child), before);
  EXPECT_EQ(readFile(folder_ / "child.int"), intBefore);

  // A delete action changed together with a column change the key does not
  // allow: one statement, so neither happens.
  DBDK_StructureStart(13);
  setNumber(13, 1, 0, kRelationDeleteAction, 2);
  setNumber(13, 1, 0, kFieldType, kFieldNumeric);
  raised = end(13, "child", &text);
  EXPECT_EQ(raised, Errors{25000}) << text;
  EXPECT_EQ(showCreate(child), before);
  EXPECT_EQ(deleteRule(), "CASCADE");

  // The parent cannot be replaced while the key refers to it.
  std::string parentBefore = showCreate(parent);
  raised = createThroughBracket(15, parent, {{"CODE", kFieldAscii, 5}}, &text);
  EXPECT_EQ(raised, Errors{25000});
  EXPECT_NE(text.find("foreign keys of other tables refer to it"), std::string::npos) << text;
  EXPECT_EQ(showCreate(parent), parentBefore);
  EXPECT_EQ(single("SELECT CODE FROM " + parent), "p1");

  // Dropped by taking the relation away.
  ASSERT_EQ(relate(13, 1, 0, 0, "child"), Errors{});
  EXPECT_EQ(deleteRule(), "<no row>");

  // A relation to the parent's RECNUM (related field 0) is a key too.
  ASSERT_EQ(relate(13, 2, 12, 0, "child"), Errors{});
  EXPECT_EQ(single("SELECT REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = "
                   "DATABASE() AND TABLE_NAME = '" + child + "' AND COLUMN_NAME = 'X'"),
            "RECNUM");
  ASSERT_EQ(relate(13, 2, 0, 0, "child"), Errors{});

  // Made again, and dropped through its status.
  ASSERT_EQ(relate(13, 1, 12, 1, "child"), Errors{});
  ASSERT_EQ(deleteRule(), "NO ACTION");
  DBDK_StructureStart(13);
  setNumber(13, 1, 0, kRelationStatus, 2);
  ASSERT_EQ(end(13, "child"), Errors{});
  EXPECT_EQ(deleteRule(), "<no row>");
}

TEST_F(TableStructure, ATableWithItsOwnForeignKeyIsReplacedWithIt) {
  std::string name = tableName("selfkey");
  std::string parent = createTable("selfparent",
                                   "RECNUM INT AUTO_INCREMENT PRIMARY KEY, CODE VARCHAR(5) NOT NULL, "
                                   "UNIQUE KEY (CODE)");
  open("selfparent", 12);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "created" : "replaced");
    DBDK_StructureStart(9);
    addRelatedField(9, {"PCODE", kFieldAscii, 5}, 12, 1);
    std::string text;
    Errors raised = end(9, name, &text);
    ASSERT_EQ(raised, Errors{}) << text;
    EXPECT_EQ(single("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                     "DATABASE() AND TABLE_NAME = '" +
                     name + "' AND REFERENCED_TABLE_NAME = '" + parent + "'"),
              "1");
    DBDK_FileClose(9, 1);
  }
  // A key the server refuses (a number referring to text) leaves the old table, its rows and its key.
  runOrFail(*side_, "INSERT INTO " + parent + " (CODE) VALUES ('p1')");
  runOrFail(*side_, "INSERT INTO `" + name + "` (PCODE) VALUES ('p1')");
  DBDK_StructureStart(9);
  addRelatedField(9, {"PCODE", kFieldNumeric, 4}, 12, 1);
  std::string text;
  Errors raised = end(9, name, &text);
  EXPECT_EQ(raised, Errors{25000});
  EXPECT_NE(text.find("errno: 150"), std::string::npos) << text;
  EXPECT_EQ(single("SELECT PCODE FROM `" + name + "`"), "p1");
  EXPECT_EQ(single("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                   "DATABASE() AND TABLE_NAME = '" + name + "'"),
            "1");
  // The child goes first: tables are dropped in the order they were made.
  runOrFail(*side_, "DROP TABLE `" + name + "`");
}

TEST_F(TableStructure, RefusedWhileAnotherHandleHoldsChangesOrAnIndexNeedsARemovedField) {
  std::string table = tableWithRows("guarded");
  open("guarded", 8);
  open("guarded", 11);
  std::string before = showCreate(table);
  DBDK_FileClear(11);
  put(11, 1, "n3");
  ASSERT_EQ(find(11, 1), Errors{});
  put(11, 4, "9");  // changed, not saved
  DBDK_StructureStart(8);
  addField(8, {"MORE", kFieldAscii, 3});
  std::string text;
  EXPECT_EQ(end(8, "guarded", &text), Errors{25000});
  EXPECT_NE(text.find("changes not saved under file 11"), std::string::npos) << text;
  EXPECT_EQ(showCreate(table), before);
  ASSERT_EQ(save(11), Errors{});
  EXPECT_EQ(single("SELECT OTHER FROM " + table + " WHERE NAME = 'n3'"), "9");

  // NAME carries index 1: removing it alone is refused, with the index it goes.
  DBDK_StructureStart(8);
  DBDK_FieldDelete(8, 1);
  EXPECT_EQ(end(8, "guarded", &text), Errors{25000});
  EXPECT_EQ(showCreate(table), before);
  DBDK_StructureStart(8);
  DBDK_FieldDelete(8, 1);
  DBDK_IndexDelete(8, 1);
  ASSERT_EQ(end(8, "guarded", &text), Errors{}) << text;
  EXPECT_EQ(columns(table).size(), 4u);
  EXPECT_EQ(readFile(folder_ / "guarded.int").find("INDEX_NUMBER 1"), std::string::npos);
}

TEST_F(TableStructure, AFailedRestructureLeavesServerIntFileAndHandleAsTheyWere) {
  struct Case {
    const char* what;
    std::function<void()> edit;
    ServerRefusal refusal;
  } cases[] = {
      {"a unique index over duplicates, with a deleted field",
       [&] {
         DBDK_FieldDelete(8, 2);
         addIndex(8, 2, {{4, 0}});  // OTHER holds 0, 1, 2 only
       },
       kDuplicate},
      {"a field inserted in the middle",
       [&] {
         EXPECT_EQ(DBDK_FieldCreate(8, 3), 0);
         std::string text;
         auto raised = host().takeErrors();
         ASSERT_EQ(raised.size(), 1u);
         EXPECT_EQ(raised[0].text, "Not allowed to insert field");
       },
       {25000, "Can't restructure File"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string table = tableWithRows("fail");
    open("fail", 8);
    std::string before = showCreate(table);
    std::string intBefore = readFile(folder_ / "fail.int");
    DBDK_StructureStart(8);
    c.edit();
    std::string text;
    Errors raised = end(8, "fail", &text);
    expectRefused(raised, text, c.refusal);
    EXPECT_EQ(showCreate(table), before);
    EXPECT_EQ(readFile(folder_ / "fail.int"), intBefore);
    EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "50");
    DBDK_FileClear(8);
    put(8, 1, "n9");
    EXPECT_EQ(find(8, 1), Errors{}) << "the handle still finds with its old definition";
    EXPECT_EQ(get(8, 2), "9") << "field 2 is still GONE";
    DBDK_FileClose(8, 1);
  }
}

TEST_F(TableStructure, NoStructureChangeInsideATransaction) {
  std::string table = tableWithRows("intx");
  open("intx", 8);
  std::string before = showCreate(table);
  DBDK_TransactionStart();
  DBDK_FileClear(8);
  put(8, 1, "new");
  ASSERT_EQ(save(8), Errors{});
  DBDK_StructureStart(8);
  addField(8, {"MORE", kFieldAscii, 3});
  std::string text;
  EXPECT_EQ(end(8, "intx", &text), Errors{25000});
  EXPECT_EQ(text, "Table structure cannot be changed inside a transaction");
  EXPECT_EQ(numbersOf([] { DBDK_FileDelete(8); }), Errors{25000});
  EXPECT_EQ(showCreate(table), before);
  DBDK_TransactionAbort();
  EXPECT_TRUE(host().takeErrors().empty());
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "50") << "the abort still took the saved row back";
}

TEST_F(TableStructure, WithoutABracketNothingChanges) {
  std::string table = tableWithRows("nobracket");
  open("nobracket", 8);
  std::string before = showCreate(table);
  // Edits thrown away.
  DBDK_StructureStart(8);
  addField(8, {"MORE", kFieldAscii, 3});
  DBDK_FieldDelete(8, 1);
  DBDK_StructureAbort(8);
  EXPECT_TRUE(host().takeErrors().empty());
  EXPECT_EQ(showCreate(table), before);
  // No bracket: 4110 for every edit and the end.
  EXPECT_EQ(numbersOf([] { DBDK_FieldCreate(8, 0); }), Errors{4110});
  EXPECT_EQ(numbersOf([] { DBDK_FieldDelete(8, 1); }), Errors{4110});
  EXPECT_EQ(end(8, "nobracket"), Errors{4110});
  // The user cancels the warning: no bracket either.
  DBDK_AttributeSetNumeric(0, 0, 0, kWarningState, 0, 0);
  ProcessFindings saved = processFindings();
  processFindings().serviceMode = processFindings().noUserInterface = false;
  int asked = 0;
  g_restructureWarningPrompt = [&] { return ++asked, false; };
  EXPECT_EQ(numbersOf([] { DBDK_StructureStart(8); }), Errors{4110});
  EXPECT_EQ(workingCopy(8), nullptr);
  EXPECT_EQ(numbersOf([] { DBDK_FieldCreate(8, 0); }), Errors{4110});
  // Accepted once, not asked again.
  g_restructureWarningPrompt = [&] { return ++asked, true; };
  DBDK_StructureStart(8);
  DBDK_StructureAbort(8);
  DBDK_StructureStart(8);
  DBDK_StructureAbort(8);
  g_restructureWarningPrompt = nullptr;
  processFindings() = saved;
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(host().takeErrors().empty());
  EXPECT_EQ(showCreate(table), before);
}

TEST_F(TableStructure, CreateOverAnExistingTableReplacesItAndSaysSo) {
  std::string name = tableName("again");
  runOrFail(*side_, "CREATE TABLE `" + name + "` (ID INT)");
  runOrFail(*side_, "INSERT INTO `" + name + "` VALUES (1), (2)");
  startTrace();
  ASSERT_EQ(createThroughBracket(9, name, {{"NAME", kFieldAscii, 4}}), Errors{});
  EXPECT_NE(stopTrace().find("Replacing existing table " + name), std::string::npos);
  EXPECT_EQ(single("SELECT COUNT(*) FROM `" + name + "`"), "0");
  EXPECT_EQ(columns(name).size(), 2u);

  // A definition the server refuses leaves the table it would have replaced.
  runOrFail(*side_, "INSERT INTO `" + name + "` (NAME) VALUES ('keep')");
  std::string text;
  Errors raised = createThroughBracket(10, name, {{"D", kFieldDate, 6, 0, "not a date"}}, &text);
  expectRefused(raised, text, kInvalidDefault);
  EXPECT_EQ(single("SELECT NAME FROM `" + name + "`"), "keep");
}

TEST_F(TableStructure, DeleteDropsTableAndIntFileAndClosesEveryUse) {
  std::string table = tableWithRows("gone");
  open("gone", 8);
  open("gone", 11);
  DBDK_FileClear(11);
  ASSERT_EQ(find(11, 1, 3), Errors{});  // a cursor with rows left on the second handle
  ASSERT_EQ(numbersOf([] { DBDK_FileDelete(8); }), Errors{});
  EXPECT_EQ(showCreate(table), "<no table>");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "gone.int"));
  EXPECT_EQ(find(8, 1, 3), Errors{72});
  std::string text;
  Errors next = numbersOf([] { DBDK_RecordFind(11, 1, 4); }, &text);
  ASSERT_FALSE(next.empty()) << "no row from a dropped table";
  EXPECT_EQ(next.front(), 25001) << text;
}

TEST_F(TableStructure, RefusesWhatTheServerCannotHold) {
  // A database that may not hold tables.
  DBDK_AttributeSetString(0, 0, 0, kSchemaName, "information_schema", 0);
  std::string text;
  EXPECT_EQ(createThroughBracket(9, tableName("sys"), {{"A", kFieldAscii, 2}}, &text), Errors{25000});
  EXPECT_EQ(text, "Database information_schema cannot be used to create a table");
  DBDK_AttributeSetString(0, 0, 0, kSchemaName, server_.database.c_str(), 0);
  // Names over 64 characters, the generated index name included. (A unique
  // key too long for the engine is no error here: the server keeps it as a hash.)
  // A table name of 60 characters, whatever the length of the process id:
  // with "_INDEX01" the index name is over 64; the table name itself is not.
  std::string suffix = "_" + std::to_string(getpid());
  std::string longName = std::string(60 - suffix.size(), 'x') + suffix;
  tables_.push_back(longName);
  DBDK_StructureStart(9);
  addField(9, {"A", kFieldAscii, 2});
  addIndex(9, 1, {{1, 0}});
  Errors raised = end(9, longName, &text);
  expectRefused(raised, text, kNameTooLong);
  raised = createThroughBracket(9, tableName("fieldname"), {{std::string(65, 'f'), kFieldAscii, 2}}, &text);
  expectRefused(raised, text, kNameTooLong);
  // Names an INT file could not find again, and a second identity column.
  raised = createThroughBracket(9, " " + tableName("blank"), {{"A", kFieldAscii, 2}}, &text);
  EXPECT_EQ(raised, Errors{25000}) << text;
  DBDK_StructureStart(9);
  addField(9, {"A", kFieldNumeric, 4});
  setNumber(9, 1, 0, kIdentity, 1);
  EXPECT_EQ(end(9, tableName("twoids"), &text), Errors{25000});
  EXPECT_EQ(text, "A table with a RECNUM column cannot have another identity column: A");
  // A folder where the INT file goes: refused before the server is touched.
  std::string folderName = tableName("folder");
  std::filesystem::create_directory(folder_ / (folderName + ".int"));
  EXPECT_EQ(createThroughBracket(9, folderName, {{"A", kFieldAscii, 2}}, &text), Errors{25000});
  EXPECT_EQ(showCreate(folderName), "<no table>") << text;
  // Removing RECNUM.
  tableWithRows("norecnum");
  open("norecnum", 8);
  DBDK_StructureStart(8);
  DBDK_FieldDelete(8, 0);
  EXPECT_EQ(end(8, "norecnum", &text), Errors{25000});
  EXPECT_EQ(text, "Recnum column cannot be removed. Primary Index has not been defined properly");
}

TEST_F(TableStructure, ProgressCancelStopsBeforeTheServerChanges) {
  std::string name = tableName("cancel");
  DBDK_StructureStart(9);
  addField(9, {"A", kFieldAscii, 2});
  static std::vector<std::string> messages;
  messages.clear();
  DfProgressCallback cancel = [](const char* text, std::int32_t) -> std::int32_t {
    messages.emplace_back(text);
    return 1;
  };
  std::string text;
  EXPECT_EQ(numbersOf([&] { DBDK_StructureEnd(9, 0, name.c_str(), cancel); }, &text), Errors{25000});
  EXPECT_EQ(text, "Execution has been canceled");
  EXPECT_EQ(messages, std::vector<std::string>{"Creating new Table " + name});
  EXPECT_EQ(showCreate(name), "<no table>");
  EXPECT_FALSE(std::filesystem::exists(folder_ / (name + ".int")));

  // A restructure says what it will do before it does any of it.
  std::string table = tableWithRows("progress");
  open("progress", 8);
  std::string before = showCreate(table);
  DBDK_StructureStart(8);
  DBDK_FieldDelete(8, 2);
  addField(8, {"EXTRA", kFieldAscii, 3});
  messages.clear();
  DfProgressCallback cancelAtTheLast = [](const char* text, std::int32_t) -> std::int32_t {
    messages.emplace_back(text);
    return messages.back() == "Adding new Column EXTRA" ? 1 : 0;
  };
  EXPECT_EQ(numbersOf([&] { DBDK_StructureEnd(8, 0, "progress", cancelAtTheLast); }, &text), Errors{25000});
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Restructuring Table " + table, "Checking Indexes for restructuring needs",
                                      "Dropping Column GONE", "Adding new Column EXTRA"}));
  EXPECT_EQ(showCreate(table), before);
}

TEST_F(TableStructure, InverseKeysServeDescendingSegmentsWhereTheServerCannot) {
  g_descendingSupportOverride = false;
  std::string name = tableName("inverse");
  DBDK_StructureStart(9);
  addField(9, {"NAME", kFieldAscii, 6});
  addIndex(9, 1, {{1, 1}});
  Errors created = end(9, name);
  g_descendingSupportOverride.reset();
  ASSERT_EQ(created, Errors{});
  std::string create = showCreate(name);
  EXPECT_NE(create.find("`NAME_INVD` varbinary(24) NOT NULL"), std::string::npos) << create;
  EXPECT_NE(create.find("(`NAME_INVD`)"), std::string::npos) << create;
  for (const char* text : {"b", "c", "a"}) {
    DBDK_FileClear(9);
    put(9, 1, text);
    ASSERT_EQ(save(9), Errors{});
  }
  std::vector<std::string> order;
  for (const std::string& value : namesInIndexOrder(9, 1)) order.push_back(value.substr(0, 1));
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));

  // A descending index added to a table with rows: the new inverse column is filled.
  std::string table = tableWithRows("invrows");
  open("invrows", 8);
  g_descendingSupportOverride = false;
  DBDK_StructureStart(8);
  addIndex(8, 2, {{1, 1}});
  startTrace();
  Errors restructured = end(8, "invrows");
  std::string trace = stopTrace();
  g_descendingSupportOverride.reset();
  ASSERT_EQ(restructured, Errors{});
  // The column is filled before the unique index over it is built; the old index stays.
  std::size_t added = trace.find("ADD COLUMN `NAME_INVD`"), filled = trace.find("UPDATE"),
              indexed = trace.find("ADD UNIQUE KEY");
  EXPECT_TRUE(added < filled && filled < indexed && indexed != std::string::npos) << trace;
  EXPECT_EQ(trace.find("DROP INDEX"), std::string::npos) << trace;
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE NAME_INVD <=> FINVERSE_KEY_ASCII(NAME, 1, 20)"), "50");
  std::vector<std::string> names = namesInIndexOrder(8, 2);
  ASSERT_EQ(names.size(), 50u);
  EXPECT_EQ(names.front().substr(0, 3), "n9 ");
  EXPECT_EQ(names.back().substr(0, 3), "n1 ");

  // A new field with a descending index: its inverse column comes with it and is filled after.
  g_descendingSupportOverride = false;
  DBDK_StructureStart(8);
  int extra = addField(8, {"EXTRA", kFieldAscii, 4, 0, "x"});
  addIndex(8, 3, {{extra, 1}, {0, 0}});
  restructured = end(8, "invrows");
  g_descendingSupportOverride.reset();
  ASSERT_EQ(restructured, Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE EXTRA_INVD <=> FINVERSE_KEY_ASCII(EXTRA, 1, 4)"), "50");
}

}  // namespace
}  // namespace qlx::test
