// The DDL texts, built without a server: types, defaults, keys and the one
// ALTER TABLE of a restructure.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/structure_edit.h"
#include "sqlengine/ddl_tables.h"
#include "sqlengine/foreign_keys.h"

namespace qlx::sqlengine {
namespace {

// Doubles quotes and backslashes: stands in for the session's escaping, and
// shows where a literal went through it.
DdlSettings settings(int casing = 2, bool descending = true) {
  // casing 1 gives lower-case generated index names here (`t_index02`), and 2 gives upper-case
  // ones (`T_INDEX01`). descending tells the DDL whether the server can order a segment DESC
  // itself.
  DdlSettings s;
  s.quoteLiteral = [](std::string_view v) {
    std::string out = "'";
    for (char c : v) {
      if (c == '\'' || c == '\\') out.push_back(c);
      out.push_back(c);
    }
    return out + "'";
  };
  s.letterCasing = casing;
  s.serverOrdersDescending = descending;
  return s;
}

FieldDef field(const std::string& name, int type, int length, int scale = 0) {
  FieldDef f;
  f.fieldName = name;
  f.dataType = type;
  f.fieldLength = length;
  f.dfScale = scale;
  // Every helper field starts nullable; the expected DDL shows that an index segment still comes
  // out NOT NULL with a default.
  f.nullable = 1;
  return f;
}

// A RECNUM table T with the given fields and no index.
std::unique_ptr<TableFile> table(std::initializer_list<FieldDef> fields) {
  auto t = std::make_unique<TableFile>();
  t->tableName = "T";
  t->databaseName = "db";
  t->hasRecnumColumn = 1;
  // RECNUM is field 0, so the test fields start at number 1.
  t->fields.push_back(field("RECNUM", kFieldNumeric, 0));
  for (const FieldDef& f : fields) t->fields.push_back(f);
  // Slot 0 is reserved, so the first index added becomes number 1 (T_INDEX01) and the second
  // becomes number 2.
  t->indexes.resize(1);
  return t;
}

// In these tests the last value of a SegmentDef is the field number and a middle 1 makes the
// segment descending, as the expected DDL shows.
void addIndex(TableFile& t, std::initializer_list<SegmentDef> segments) {
  IndexDef index;
  index.unique = 1;
  index.segments = segments;
  // Both lists are set so that the index reads as already declared with these segments.
  index.declaredSegments = segments;
  t.indexes.push_back(index);
}

// Gives the field a descending inverse key named `name`.
void addDescendingKey(TableFile& t, int fieldNumber, const std::string& name) {
  InverseKeyDef key;
  key.invkName = name;
  key.invFromFieldNum = fieldNumber;
  key.inverseKey = 1;
  t.inverseKeys.push_back(key);
  FieldDef& f = t.fields[static_cast<std::size_t>(fieldNumber)];
  // The field's slot points at the key just appended, so the first key added gets slot 0.
  f.inverseKeySlots[1] = t.numInvKFields() - 1;
  f.inverseKeyField = f.inverseKeySlots[1];
}

// Numeric lengths pick the integer type by width: 2 gives TINYINT, 4 SMALLINT, 6 MEDIUMINT, 0 or 9
// INT, and 10 to 18 BIGINT. From 19 on, or with any scale, the type is DECIMAL(length,scale). Text
// and binary lengths pick the tiny, plain, medium or long form by size.
TEST(DdlColumns, TypesFollowTheFieldTypeLengthAndScale) {
  struct Case {
    int type, length, scale;
    const char* expected;
  } cases[] = {
      {kFieldAscii, 30, 0, "VARCHAR(30)"},
      {kFieldNumeric, 2, 0, "TINYINT"},
      {kFieldNumeric, 4, 0, "SMALLINT"},
      {kFieldNumeric, 6, 0, "MEDIUMINT"},
      {kFieldNumeric, 0, 0, "INT"},
      {kFieldNumeric, 9, 0, "INT"},
      {kFieldNumeric, 10, 0, "BIGINT"},
      {kFieldNumeric, 18, 0, "BIGINT"},
      {kFieldNumeric, 19, 0, "DECIMAL(19,0)"},
      {kFieldNumeric, 20, 0, "DECIMAL(20,0)"},
      {kFieldNumeric, 8, 2, "DECIMAL(8,2)"},
      {kFieldDate, 6, 0, "DATE"},
      {kFieldDateTime, 23, 0, "DATETIME"},
      {kFieldText, 255, 0, "TINYTEXT"},
      {kFieldText, 300, 0, "TEXT"},
      {kFieldText, 65536, 0, "MEDIUMTEXT"},
      {kFieldText, 16777216, 0, "LONGTEXT"},
      {kFieldBinary, 100, 0, "TINYBLOB"},
      {kFieldBinary, 256, 0, "BLOB"},
      {kFieldBinary, 16777215, 0, "MEDIUMBLOB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(columnType(field("F", c.type, c.length, c.scale)), c.expected) << c.type << "/" << c.length;
  }
  // Type code 4 with length 10 gets no column type; it throws DdlRefused.
  EXPECT_THROW(columnType(field("F", 4, 10)), DdlRefused);
}

// Character defaults pass through quoteLiteral. A numeric default is written bare, but only if it
// reads as a single number; any other text is refused. A day-first date default such as 00-00-0000
// is rewritten year first. CURRENT_TIMESTAMP and now(6) stay bare, while other text for a date
// field is quoted as a literal.
TEST(DdlColumns, DefaultsAreWrittenSafely) {
  struct Case {
    int type;
    const char* value;
    const char* clause;  // null: refused
  } cases[] = {
      {kFieldAscii, "O'Brien\\", "`F` VARCHAR(10) DEFAULT 'O''Brien\\\\' NULL"},
      {kFieldNumeric, "12.5", "`F` DECIMAL(8,2) DEFAULT 12.5 NULL"},
      {kFieldNumeric, "-3", "`F` DECIMAL(8,2) DEFAULT -3 NULL"},
      {kFieldNumeric, "1; DROP TABLE victim", nullptr},
      {kFieldNumeric, "0, x INT", nullptr},
      {kFieldDate, "2000-01-01", "`F` DATE DEFAULT '2000-01-01' NULL"},
      {kFieldDate, "00-00-0000", "`F` DATE DEFAULT '0000-00-00' NULL"},
      {kFieldDateTime, "CURRENT_TIMESTAMP", "`F` DATETIME DEFAULT CURRENT_TIMESTAMP NULL"},
      {kFieldDateTime, "now(6)", "`F` DATETIME DEFAULT now(6) NULL"},
      {kFieldDate, "CURRENT_DATE, x INT", "`F` DATE DEFAULT 'CURRENT_DATE, x INT' NULL"},
      {kFieldDateTime, "NOW(); DROP TABLE victim", "`F` DATETIME DEFAULT 'NOW(); DROP TABLE victim' NULL"},
  };
  for (const Case& c : cases) {
    // Character fields get length 10 and numeric fields length 8 with scale 2, which is where
    // VARCHAR(10) and DECIMAL(8,2) come from.
    FieldDef f = field("F", c.type, c.type == kFieldAscii ? 10 : 8, c.type == kFieldNumeric ? 2 : 0);
    f.defaultValue = c.value;
    f.hasDefaultValue = true;
    if (c.clause == nullptr) {
      EXPECT_THROW(columnClause(f, settings()), DdlRefused) << c.value;
    } else {
      EXPECT_EQ(columnClause(f, settings()), c.clause);
    }
  }
}

TEST(DdlColumns, CatalogueQuotedCharacterDefaultIsNotQuotedTwice) {
  FieldDef f = field("F", kFieldAscii, 5);
  f.defaultValue = "'it''s'";  // as the catalogue reports a character default
  f.hasDefaultValue = true;
  // A default the catalogue already wrapped in quotes is written as it stands, not passed through
  // quoteLiteral again.
  EXPECT_EQ(columnClause(f, settings()), "`F` VARCHAR(5) DEFAULT 'it''s' NULL");
}

// RECNUM becomes the auto-increment primary key. NAME and AMOUNT are index segments, so they turn
// NOT NULL with defaults ' ' and 0. The date field is in no index and stays NULL. The index in
// slot 2 is named t_index02 under casing 1, and every name is backquoted, so the word order is
// too.
TEST(DdlCreate, RecnumTableWithIndexedNullableFieldAndDescendingSegment) {
  auto t = table({field("NAME", kFieldAscii, 30), field("AMOUNT", kFieldNumeric, 8, 2), field("order", kFieldDate, 6)});
  addIndex(*t, {});
  addIndex(*t, {SegmentDef{0, 0, 1}, SegmentDef{0, 1, 2}});
  completeDefinition(*t, nullptr);
  EXPECT_EQ(createTableStatement(*t, settings(1)),
            "CREATE TABLE `db`.`T` (`RECNUM` INT AUTO_INCREMENT NOT NULL, "
            "`NAME` VARCHAR(30) DEFAULT ' ' NOT NULL, `AMOUNT` DECIMAL(8,2) DEFAULT 0 NOT NULL, "
            "`order` DATE NULL, PRIMARY KEY (`RECNUM`), UNIQUE KEY `t_index02` (`NAME`, `AMOUNT` DESC))");
}

TEST(DdlCreate, NamesWithBackquotesAreQuoted) {
  auto t = table({field("a`b c", kFieldAscii, 5)});
  t->tableName = "x`y";
  addIndex(*t, {SegmentDef{0, 0, 1}});
  // When an index has a native name, the DDL uses it instead of a generated one.
  t->indexes[1].nativeName = "i`1";
  completeDefinition(*t, nullptr);
  EXPECT_EQ(createTableStatement(*t, settings()),
            "CREATE TABLE `db`.`x``y` (`RECNUM` INT AUTO_INCREMENT NOT NULL, `a``b c` VARCHAR(5) DEFAULT ' ' NOT NULL, "
            "PRIMARY KEY (`RECNUM`), UNIQUE KEY `i``1` (`a``b c`))");
}

// With descending false, the DDL adds the inverse column NAME_INVD and the index uses it instead
// of NAME DESC. The inverse column's default follows the field's default.
TEST(DdlCreate, DescendingSegmentUsesItsInverseColumnWhereTheServerCannot) {
  auto t = table({field("NAME", kFieldAscii, 4)});
  addIndex(*t, {SegmentDef{0, 1, 1}});
  addDescendingKey(*t, 1, "NAME_INVD");
  t->fields[1].defaultValue = "ab";
  t->fields[1].hasDefaultValue = true;
  completeDefinition(*t, nullptr);
  std::string sql = createTableStatement(*t, settings(2, false));
  // The inverse default is the inverted value: 255 - byte, padded with inverted spaces.
  EXPECT_NE(sql.find("`NAME_INVD` VARBINARY(16) DEFAULT X'9E9DDFDF' NOT NULL"), std::string::npos) << sql;
  EXPECT_NE(sql.find("UNIQUE KEY `T_INDEX01` (`NAME_INVD`)"), std::string::npos) << sql;
}

TEST(DdlRestructure, OneAlterCarriesEveryChangeAndDataIsAdjustedFirst) {
  auto before = table({field("A", kFieldAscii, 10), field("GONE", kFieldNumeric, 4), field("N", kFieldAscii, 5),
                       field("OLD", kFieldNumeric, 4)});
  // nativeField ties each field to an existing server column; only such fields get CHANGE or DROP.
  for (int i = 1; i <= 4; ++i) before->fields[static_cast<std::size_t>(i)].nativeField = i;
  addIndex(*before, {SegmentDef{0, 0, 1}});
  before->indexes[1].nativeName = "T_INDEX01";
  auto after = makeRestructureCopy(*before);
  after->fields[1].fieldLength = 20;
  after->fields[2].removed = true;
  after->fields[3].nullable = 0;
  after->fields[3].defaultValue = "X";
  after->fields[3].hasDefaultValue = true;
  after->fields[4].fieldName = "NEW";
  FieldDef added = field("E", kFieldAscii, 3);
  insertField(*after, 5, added);
  after->indexes[1].segments = after->indexes[1].declaredSegments = {SegmentDef{0, 1, 1}};
  completeDefinition(*after, before.get());

  // Before the ALTER runs, the adjustments set NULL to the default in each column that is turning
  // NOT NULL. A is included because its index changed, N because nullable was cleared. A single
  // ALTER then carries every change: a CHANGE with the old name renames, ADD ... AFTER follows the
  // previous field, and the changed index is dropped and added again.
  RestructurePlan plan = restructurePlan(*before, *after, settings());
  // A joins a changed index, so it must not hold NULL either.
  ASSERT_EQ(plan.adjustments.size(), 2u);
  EXPECT_EQ(plan.adjustments[0], "UPDATE `db`.`T` SET `A` = ' ' WHERE `A` IS NULL");
  EXPECT_EQ(plan.adjustments[1], "UPDATE `db`.`T` SET `N` = 'X' WHERE `N` IS NULL");
  EXPECT_EQ(plan.alter,
            "ALTER TABLE `db`.`T` CHANGE COLUMN `A` `A` VARCHAR(20) DEFAULT ' ' NOT NULL, DROP COLUMN `GONE`, "
            "CHANGE COLUMN `N` `N` VARCHAR(5) DEFAULT 'X' NOT NULL, CHANGE COLUMN `OLD` `NEW` SMALLINT NULL, "
            "ADD COLUMN `E` VARCHAR(3) NULL AFTER `NEW`, "
            "DROP INDEX `T_INDEX01`, ADD UNIQUE KEY `T_INDEX01` (`A` DESC)");
}

// OLD already exists on the server, so its inverse column comes in a separate earlier ALTER and is
// filled before the main one. NEW_INVD arrives in the same ALTER as NEW, so only field 1 is in
// fieldsToFill.
TEST(DdlRestructure, NewInverseColumnsAreFilledBeforeTheAlterUnlessTheirFieldComesWithIt) {
  auto before = table({field("OLD", kFieldAscii, 4)});
  before->fields[1].nativeField = 1;
  auto after = makeRestructureCopy(*before);
  insertField(*after, 2, field("NEW", kFieldAscii, 4));
  addIndex(*after, {SegmentDef{0, 1, 1}});
  addIndex(*after, {SegmentDef{0, 1, 2}, SegmentDef{0, 0, 0}});
  addDescendingKey(*after, 1, "OLD_INVD");
  addDescendingKey(*after, 2, "NEW_INVD");
  completeDefinition(*after, before.get());
  RestructurePlan plan = restructurePlan(*before, *after, settings(2, false));
  // A blank inverts to 0xFF, above every inverted value.
  EXPECT_EQ(plan.addInverseColumns, "ALTER TABLE `db`.`T` ADD COLUMN `OLD_INVD` VARBINARY(16) DEFAULT X'FF' NOT NULL");
  EXPECT_EQ(plan.fieldsToFill, std::vector<int>{1});
  EXPECT_NE(plan.alter.find("ADD COLUMN `NEW` VARCHAR(4) DEFAULT ' ' NOT NULL AFTER `OLD`, "
                            "ADD COLUMN `NEW_INVD` VARBINARY(16) DEFAULT X'FF' NOT NULL"),
            std::string::npos)
      << plan.alter;
  // OLD changes too (its index makes it NOT NULL): both are filled again after the ALTER.
  EXPECT_EQ(plan.fieldsToRefill, (std::vector<int>{1, 2}));
}

// The overlap field AB has no column of its own, so the new column C goes after B, the last real
// column before it.
TEST(DdlRestructure, NewColumnAfterAnOverlapGoesAfterTheNearestRealColumn) {
  auto before = table({field("A", kFieldAscii, 2), field("B", kFieldAscii, 2), field("AB", kFieldOverlap, 4)});
  before->fields[3].startOverlap = 1;
  before->fields[3].endOverlap = 2;
  auto after = makeRestructureCopy(*before);
  insertField(*after, 4, field("C", kFieldAscii, 1));
  EXPECT_EQ(restructurePlan(*before, *after, settings()).alter,
            "ALTER TABLE `db`.`T` ADD COLUMN `C` VARCHAR(1) NULL AFTER `B`");
}

// Removing RECNUM is refused, and so is removing a field that an index still uses. An unchanged
// copy gives an empty alter, meaning there is nothing to send.
TEST(DdlRestructure, RefusesWhatCannotBeDone) {
  auto before = table({field("A", kFieldAscii, 2)});
  auto noRecnum = makeRestructureCopy(*before);
  noRecnum->fields[0].removed = true;
  EXPECT_THROW(restructurePlan(*before, *noRecnum, settings()), DdlRefused);

  auto removedIndexed = makeRestructureCopy(*before);
  removedIndexed->fields[1].removed = true;
  addIndex(*removedIndexed, {SegmentDef{0, 0, 1}});
  EXPECT_THROW(restructurePlan(*before, *removedIndexed, settings()), DdlRefused);

  auto unchanged = makeRestructureCopy(*before);
  EXPECT_TRUE(restructurePlan(*before, *unchanged, settings()).alter.empty());
}

// Inserting at 1 moves every later field up by one, and its segment, overlap bounds and inverse
// key follow it; the key's slot stays 0. Dropping a field renumbers them back down. Dropping B
// then removes its segment and its inverse key entirely.
TEST(StructureEdit, InsertAndDropRenumberSegmentsOverlapsAndInverseKeys) {
  auto t = table({field("A", kFieldAscii, 2), field("B", kFieldAscii, 2), field("AB", kFieldOverlap, 4)});
  t->fields[3].startOverlap = 1;
  t->fields[3].endOverlap = 2;
  addIndex(*t, {SegmentDef{0, 1, 2}});
  addDescendingKey(*t, 2, "B_INVD");
  insertField(*t, 1, field("NEW", kFieldAscii, 1));
  EXPECT_EQ(t->fields[3].fieldName, "B");
  EXPECT_EQ(t->indexes[1].segments[0].segmentField, 3);
  EXPECT_EQ(t->fields[4].startOverlap, 2);
  EXPECT_EQ(t->fields[4].endOverlap, 3);
  EXPECT_EQ(t->fields[3].inverseKeySlots[1], 0);
  EXPECT_EQ(t->inverseKeys[0].invFromFieldNum, 3);

  t->fields[1].removed = true;
  dropRemovedFields(*t);
  ASSERT_EQ(t->numFields(), 3);
  EXPECT_EQ(t->indexes[1].segments[0].segmentField, 2);
  EXPECT_EQ(t->inverseKeys[0].invFromFieldNum, 2);
  EXPECT_EQ(t->fields[2].inverseKeySlots[1], 0);
  t->fields[2].removed = true;
  dropRemovedFields(*t);
  EXPECT_TRUE(t->indexes[1].segments.empty());
  EXPECT_TRUE(t->inverseKeys.empty());
}

}  // namespace
}  // namespace qlx::sqlengine

namespace qlx::sqlengine {
namespace {

SqlRelation relation(const std::string& name, int action, int state) {
  SqlRelation r;
  r.name = name;
  r.columns = {"PCODE"};
  r.parentSchema = "db";
  // The backquote in the parent name shows that REFERENCES quotes names by doubling it.
  r.parentTable = "par`ent";
  r.parentColumns = {"CODE"};
  r.deleteAction = action;
  r.state = state;
  return r;
}

// A removed key is dropped. A key whose delete action changed is dropped and added again under the
// next unused numbered name: action_2 becomes action_4 because action_3 is taken. A new key is
// added. Every DROP comes before the ADDs, and action 2 is written SET NULL and 4 RESTRICT.
TEST(DdlForeignKeys, RemovedDroppedNewAddedChangedActionReplacedUnderTheNextName) {
  std::vector<SqlRelation> before = {relation("keep", 0, kRelationOnServer), relation("gone", 1, kRelationOnServer),
                                     relation("action_2", 0, kRelationOnServer),
                                     relation("action_3", 0, kRelationOnServer)};
  std::vector<SqlRelation> after = before;
  after[1].state = kRelationRemoved;
  after[2].deleteAction = 2;
  after.push_back(relation("new", 4, kRelationNew));
  EXPECT_EQ(
      foreignKeyChanges(before, after),
      (std::vector<std::string>{
          "DROP FOREIGN KEY `gone`", "DROP FOREIGN KEY `action_2`",
          "ADD CONSTRAINT `action_4` FOREIGN KEY (`PCODE`) REFERENCES `db`.`par``ent` (`CODE`) ON DELETE SET NULL",
          "ADD CONSTRAINT `new` FOREIGN KEY (`PCODE`) REFERENCES `db`.`par``ent` (`CODE`) ON DELETE RESTRICT"}));
  // foreignKeyChanges writes the new name back into the after list, so the caller's definition
  // matches the server.
  EXPECT_EQ(after[2].name, "action_4") << "the definition takes the new name";
  // An action code the server writes the same way (NO ACTION) is no change.
  after = before;
  after[0].deleteAction = 3;
  EXPECT_TRUE(foreignKeyChanges(before, after).empty());
}

}  // namespace
}  // namespace qlx::sqlengine
