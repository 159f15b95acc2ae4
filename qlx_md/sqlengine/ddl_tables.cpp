/*
 * Turns table definitions into server DDL: CREATE TABLE for a new table, and a RestructurePlan of
 * statements that takes an existing table from one definition to another. completeDefinition
 * prepares a definition before either builder runs, fixing RECNUM, NOT NULL and implicit defaults.
 * Both builders resolve index segments the same way: segmentFields expands an overlap into the
 * fields it covers, and inverseName maps a field's inverse-key slot to an inverse column.
 * restructurePlan walks fields by number, then inverse-key columns, then indexes by number, then
 * foreign keys, and gathers everything but the new inverse columns and the NULL fixes into one
 * ALTER TABLE.
 */
#include "sqlengine/ddl_tables.h"

#include <strings.h>

#include <set>

#include "diag/format_text.h"
#include "sqlengine/foreign_keys.h"
#include "sqlengine/sql_table.h"
#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {
namespace {

// Case-insensitive, so a stored index name of "primary" or "Primary" also counts as the primary
// key's name.
bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Null for a number the table does not have, so a field number past a shorter `before` reads as a
// new field.
const FieldDef* fieldAt(const TableFile& table, int number) {
  return table.hasField(number) ? &table.fields[static_cast<std::size_t>(number)] : nullptr;
}

// The column of a segment's field, or of each field an overlap covers.
std::vector<int> segmentFields(const TableFile& table, int number) {
  const FieldDef* field = fieldAt(table, number);
  if (field == nullptr) return {};
  if (field->dataType != kFieldOverlap) return {number};
  std::vector<int> covered;
  for (int n = field->startOverlap; n >= 1 && n <= field->endOverlap && n <= table.numFields(); ++n) {
    if (hasColumn(table.fields[static_cast<std::size_t>(n)])) covered.push_back(n);
  }
  return covered;
}

// Callers pick the slot: 0 for a case-insensitive ascending segment, 1 for descending, 2 for
// descending and case-insensitive. An empty result means the field has no inverse key in that
// slot.
std::string inverseName(const TableFile& table, const FieldDef& field, int slot) {
  int position = field.inverseKeySlots[slot];
  if (position < 0 || position >= table.numInvKFields()) return {};
  return table.inverseKeys[static_cast<std::size_t>(position)].invkName;
}

// Order matters: the same segments in another order count as a different index.
bool segmentsEqual(const std::vector<SegmentDef>& a, const std::vector<SegmentDef>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].segmentField != b[i].segmentField || a[i].segmentDirection != b[i].segmentDirection ||
        a[i].segmentCase != b[i].segmentCase) {
      return false;
    }
  }
  return true;
}

// Any difference here turns an existing column into a CHANGE COLUMN; `removed` is left out because
// callers decide add and drop through hasColumn.
bool fieldChanged(const FieldDef& before, const FieldDef& after) {
  return before.fieldName != after.fieldName || before.dataType != after.dataType ||
         before.fieldLength != after.fieldLength || before.dfScale != after.dfScale ||
         before.nullable != after.nullable || before.hasDefaultValue != after.hasDefaultValue ||
         before.defaultValue != after.defaultValue || before.defaultIsExpression != after.defaultIsExpression ||
         before.nativeDataType != after.nativeDataType || before.isIdentity != after.isIdentity;
}

// A default counts when it is flagged or its text is non-empty, so an unflagged non-empty value
// still blocks an implicit default.
bool hasDefault(const FieldDef& field) { return field.hasDefaultValue || !field.defaultValue.empty(); }

// Where a new column goes: after the nearest preceding field that has a
// column (an overlap has none), else after RECNUM, else first.
std::string placement(const TableFile& table, int number) {
  // Looks in `after`, so the preceding field may itself be new; its ADD COLUMN comes earlier in
  // the same ALTER because parts follow field order.
  for (int previous = number - 1; previous >= 1; --previous) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(previous)];
    if (hasColumn(field)) return " AFTER " + quoteIdentifier(field.fieldName);
  }
  // fields[0] is the RECNUM column, used only when the table has one.
  if (table.hasRecnumColumn != 0) return " AFTER " + quoteIdentifier(table.fields[0].fieldName);
  return " FIRST";
}

// The inverse keys that are columns of their own (a generated one belongs to the server).
std::set<std::string> inverseColumnNames(const TableFile& table, bool onServerOnly) {
  std::set<std::string> names;
  for (const InverseKeyDef& key : table.inverseKeys) {
    const FieldDef* field = fieldAt(table, key.invFromFieldNum);
    if (key.isComputed != 0 || field == nullptr || field->removed) continue;
    // nativeField < 0 means the server table has no such column, so with onServerOnly the set
    // holds only columns that actually exist.
    if (onServerOnly && key.nativeField < 0) continue;
    names.insert(key.invkName);
  }
  return names;
}

// Every field with a column in an index of `after` that is new or changed
// against `before` (every index for a new table).
std::vector<bool> fieldsInChangedIndexes(const TableFile& after, const TableFile* before) {
  std::vector<bool> indexed(after.fields.size(), false);
  int first = after.hasRecnumColumn != 0 ? 1 : 0;
  for (int i = first; i <= after.numIndexes(); ++i) {
    const IndexDef& index = after.indexes[static_cast<std::size_t>(i)];
    if (before != nullptr && i <= before->numIndexes() &&
        segmentsEqual(before->indexes[static_cast<std::size_t>(i)].segments, index.segments)) {
      continue;
    }
    for (const SegmentDef& segment : index.segments) {
      for (int number : segmentFields(after, segment.segmentField)) indexed[static_cast<std::size_t>(number)] = true;
    }
  }
  return indexed;
}

const ColumnDescription* serverColumn(const TableFile& table, const FieldDef& field) {
  // nativeField is the field's position in the server table's column list; no description or an
  // out-of-range position gives null, and the caller then uses the plain definition.
  if (table.sqlTable == nullptr || field.nativeField < 0) return nullptr;
  const auto& columns = table.sqlTable->columns;
  return field.nativeField < static_cast<int>(columns.size()) ? &columns[static_cast<std::size_t>(field.nativeField)]
                                                              : nullptr;
}

// A changed column keeps what the definition does not say: its exact type
// while the field's type and size stay, its collation, and ON UPDATE.
std::string changedColumnClause(const TableFile& before, const FieldDef& old, const FieldDef& now,
                                const DdlSettings& settings) {
  const ColumnDescription* column = serverColumn(before, old);
  // Refused before any clause is built.
  if (old.isComputed != 0)
    throw DdlRefused("Field " + old.fieldName + " is computed by the server and cannot be changed");
  std::string clause = columnClause(now, settings);
  if (column == nullptr) return clause;
  std::string type = columnType(now);
  bool sameShape = old.dataType == now.dataType && old.fieldLength == now.fieldLength && old.dfScale == now.dfScale &&
                   old.nativeDataType == now.nativeDataType;
  // The type follows the quoted name and one space, e.g. "`A` INT NOT NULL": typeAt is 4 and
  // `after` is 7, where COLLATE is inserted.
  std::size_t typeAt = quoteIdentifier(now.fieldName).size() + 1;
  // The server's exact type text replaces the generic one only when nothing about the type
  // changed; otherwise the new type from columnType stands.
  if (sameShape && !column->typeText.empty()) {
    clause.replace(typeAt, type.size(), column->typeText);
    type = column->typeText;
  }
  std::size_t after = typeAt + type.size();
  if (!column->collation.empty() && (now.dataType == kFieldAscii || now.dataType == kFieldText)) {
    clause.insert(after, " COLLATE " + quoteIdentifier(column->collation));
  }
  // Appended after NULL/NOT NULL, and only while the field is still a date-time.
  if (column->changedByServerOnUpdate && now.dataType == kFieldDateTime) clause += " ON UPDATE CURRENT_TIMESTAMP";
  return clause;
}

}  // namespace

std::string qualifiedTableName(const std::string& database, const std::string& table) {
  // An empty database gives the bare quoted table name.
  return database.empty() ? quoteIdentifier(table) : quoteIdentifier(database) + "." + quoteIdentifier(table);
}

bool hasColumn(const FieldDef& field) { return field.dataType != kFieldOverlap && !field.removed; }

std::string indexName(const TableFile& table, int index, int letterCasing) {
  std::string name = table.indexes[static_cast<std::size_t>(index)].nativeName;
  // A non-primary index stored as "PRIMARY" loses that name and gets a generated one.
  if (sameName(name, "PRIMARY") && index != table.primaryIndex) name.clear();
  // E.g. table ORDERS, index 3 gives "ORDERS_INDEX03"; index 12 gives "ORDERS_INDEX12".
  if (name.empty()) name = formatText("%s_INDEX%02d", table.tableName.c_str(), index);
  return applyLetterCasing(name, letterCasing);
}

std::string segmentList(const TableFile& table, int index, const DdlSettings& settings) {
  std::vector<std::string> columns;
  for (const SegmentDef& segment : table.indexes[static_cast<std::size_t>(index)].segments) {
    std::vector<int> fields = segmentFields(table, segment.segmentField);
    // Field 0 is RECNUM; a segment on it is refused when the table has no RECNUM column.
    if (segment.segmentField == 0 && table.hasRecnumColumn == 0) {
      throw DdlRefused("An index segment names RECNUM, which the table does not have");
    }
    for (int number : fields) {
      const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
      if (field.removed)
        throw DdlRefused("Index " + std::to_string(index) + " uses the removed field " + field.fieldName);
      std::string column = quoteIdentifier(field.fieldName);
      if (segment.segmentDirection != 0) {
        // A descending case-insensitive segment prefers slot 2 and falls back to the plain
        // descending slot 1.
        std::string inverse = inverseName(table, field, segment.segmentCase != 0 ? 2 : 1);
        if (inverse.empty()) inverse = inverseName(table, field, 1);
        // When the server orders descending, every descending segment becomes "col DESC" on the
        // plain column, whether or not an inverse key exists.
        if (!settings.serverOrdersDescending && !inverse.empty()) {
          column = quoteIdentifier(inverse);
        } else {
          column += " DESC";
        }
      } else if (segment.segmentCase != 0) {
        // With no upper-case inverse key, a case-insensitive segment stays on the plain column.
        std::string inverse = inverseName(table, field, 0);
        if (!inverse.empty()) column = quoteIdentifier(inverse);
      }
      columns.push_back(std::move(column));
    }
  }
  return join(columns, ", ");
}

void completeDefinition(TableFile& table, const TableFile* before) {
  // RECNUM is forced to a numeric identity column, NOT NULL, with scale 0 and no default, whatever
  // the definition said.
  if (table.hasRecnumColumn != 0) {
    FieldDef& recnum = table.fields[0];
    recnum.dataType = kFieldNumeric;
    recnum.isIdentity = 1;
    recnum.nullable = 0;
    recnum.dfScale = 0;
    recnum.defaultValue.clear();
    recnum.hasDefaultValue = false;
  }
  // Computed after the RECNUM fix; only fields in new or changed indexes are forced NOT NULL, so a
  // field in an unchanged index keeps its nullability.
  std::vector<bool> indexed = fieldsInChangedIndexes(table, before);
  for (int number = 1; number <= table.numFields(); ++number) {
    FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    // Identity fields get no implicit default, and neither do overlaps or removed fields.
    if (!hasColumn(field) || field.isIdentity != 0) continue;
    if (indexed[static_cast<std::size_t>(number)]) field.nullable = 0;
    const FieldDef* old = before != nullptr ? fieldAt(*before, number) : nullptr;
    bool wasNotNull = old != nullptr && hasColumn(*old) && old->nullable == 0;
    // A field already NOT NULL in `before` keeps its state; implicitDefault returns nothing for a
    // large object, which then stays without a default.
    if (field.nullable == 0 && !hasDefault(field) && !wasNotNull) {
      if (auto value = implicitDefault(field)) {
        field.defaultValue = *value;
        field.hasDefaultValue = true;
        field.defaultIsExpression = 0;
      }
    }
  }
}

std::string createTableStatement(const TableFile& table, const DdlSettings& settings, bool foreignKeys) {
  std::vector<std::string> parts;
  int identity = -1;
  // Starts at field 0 only for a RECNUM table, so RECNUM becomes the first column.
  for (int number = table.hasRecnumColumn != 0 ? 0 : 1; number <= table.numFields(); ++number) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    if (!hasColumn(field)) continue;
    // Only the first identity field is remembered; it must lead some key.
    if (field.isIdentity != 0 && identity < 0) identity = number;
    parts.push_back(columnClause(field, settings));
    // Each inverse column follows its field's column; computed inverse keys are left to the
    // server.
    for (int slot : field.inverseKeySlots) {
      if (slot >= 0 && slot < table.numInvKFields() &&
          table.inverseKeys[static_cast<std::size_t>(slot)].isComputed == 0) {
        parts.push_back(inverseColumnClause(table, table.inverseKeys[static_cast<std::size_t>(slot)]));
      }
    }
  }
  // E.g. a table whose fields are all overlaps or removed.
  if (parts.empty()) throw DdlRefused("Table " + table.tableName + " has no column");

  // RECNUM is the primary key of a RECNUM table; otherwise the primary
  // index (or the first with segments) is.
  int primary = -1;
  if (table.hasRecnumColumn != 0) {
    parts.push_back("PRIMARY KEY (" + quoteIdentifier(table.fields[0].fieldName) + ")");
  } else {
    // The primary index counts only when it is in range and has segments; otherwise the first
    // index with segments becomes the primary key.
    if (table.primaryIndex > 0 && table.primaryIndex <= table.numIndexes() &&
        !table.indexes[static_cast<std::size_t>(table.primaryIndex)].segments.empty()) {
      primary = table.primaryIndex;
    }
    for (int i = 1; primary < 0 && i <= table.numIndexes(); ++i) {
      if (!table.indexes[static_cast<std::size_t>(i)].segments.empty()) primary = i;
    }
  }
  bool identityKeyed = table.hasRecnumColumn != 0;
  for (int i = 1; i <= table.numIndexes(); ++i) {
    const IndexDef& index = table.indexes[static_cast<std::size_t>(i)];
    if (index.segments.empty()) continue;
    // Each index's segments are resolved even when it is the primary, so a bad segment refuses the
    // whole statement.
    std::string list = segmentList(table, i, settings);
    // Only the first segment counts: an identity field later in a key does not satisfy the server.
    if (identity >= 0 && index.segments.front().segmentField == identity) identityKeyed = true;
    if (i == primary) {
      parts.push_back("PRIMARY KEY (" + list + ")");
    } else {
      parts.push_back("UNIQUE KEY " + quoteIdentifier(indexName(table, i, settings.letterCasing)) + " (" + list + ")");
    }
  }
  if (identity >= 0 && !identityKeyed) {
    // The server keeps an AUTO_INCREMENT column only as the first column of a key.
    std::string name = applyLetterCasing(formatText("%s_INDEX%02d", table.tableName.c_str(), table.numIndexes() + 1),
                                         settings.letterCasing);
    parts.push_back("UNIQUE KEY " + quoteIdentifier(name) + " (" +
                    quoteIdentifier(table.fields[static_cast<std::size_t>(identity)].fieldName) + ")");
  }
  for (const SqlRelation& relation : table.sqlRelations) {
    // Only relations in the new state are written, and none when foreignKeys is false.
    if (foreignKeys && relation.state == kRelationNew) parts.push_back(foreignKeyClause(relation));
  }
  return "CREATE TABLE " + qualifiedTableName(table.databaseName, table.tableName) + " (" + join(parts, ", ") + ")";
}

RestructurePlan restructurePlan(const TableFile& before, TableFile& after, const DdlSettings& settings) {
  // Checked before anything else, so no part of the plan is built.
  if (before.hasRecnumColumn != 0 && after.fields[0].removed) {
    throw DdlRefused("Recnum column cannot be removed. Primary Index has not been defined properly");
  }
  RestructurePlan plan;
  const std::string table = qualifiedTableName(before.databaseName, before.tableName);
  std::vector<std::string> parts;
  std::set<int> changedFields;

  for (int number = 1; number <= after.numFields(); ++number) {
    const FieldDef& now = after.fields[static_cast<std::size_t>(number)];
    const FieldDef* old = fieldAt(before, number);
    bool had = old != nullptr && hasColumn(*old);
    bool has = hasColumn(now);
    if (had && !has) {
      parts.push_back("DROP COLUMN " + quoteIdentifier(old->fieldName));
      plan.progress.push_back("Dropping Column " + old->fieldName);
    } else if (had && has && fieldChanged(*old, now)) {
      // The UPDATE uses the old column name because the adjustments run before the ALTER that
      // renames it; it is skipped when the field has no default text.
      if (old->nullable != 0 && now.nullable == 0) {
        if (auto value = defaultText(now, settings)) {
          std::string column = quoteIdentifier(old->fieldName);
          plan.adjustments.push_back("UPDATE " + table + " SET " + column + " = " + *value + " WHERE " + column +
                                     " IS NULL");
        }
      }
      // CHANGE COLUMN takes the old name, then the full new clause with the new name.
      parts.push_back("CHANGE COLUMN " + quoteIdentifier(old->fieldName) + " " +
                      changedColumnClause(before, *old, now, settings));
      changedFields.insert(number);
      plan.progress.push_back("Restructuring Column " + now.fieldName);
    } else if (!had && has) {
      parts.push_back("ADD COLUMN " + columnClause(now, settings) + placement(after, number));
      plan.progress.push_back("Adding new Column " + now.fieldName);
    }
  }

  std::set<std::string> onServer = inverseColumnNames(before, true);
  std::set<std::string> wanted = inverseColumnNames(after, false);
  for (const std::string& name : onServer) {
    // Drops server inverse columns that the new definition no longer wants, including those of
    // removed fields.
    if (!wanted.contains(name)) parts.push_back("DROP COLUMN " + quoteIdentifier(name));
  }
  // Fields whose inverse columns are new, and fields the ALTER changes that have inverse columns.
  std::set<int> fillAfterAdding, fillAfterAlter;
  std::vector<std::string> added, dropAdded;
  for (const InverseKeyDef& key : after.inverseKeys) {
    if (!wanted.contains(key.invkName)) continue;
    bool changed = changedFields.contains(key.invFromFieldNum);
    const FieldDef* old = fieldAt(before, key.invFromFieldNum);
    if (old == nullptr || !hasColumn(*old)) {
      // The field's column comes with the ALTER: so does its inverse column, filled after it.
      if (!onServer.contains(key.invkName)) parts.push_back("ADD COLUMN " + inverseColumnClause(after, key));
      fillAfterAlter.insert(key.invFromFieldNum);
      continue;
    }
    // An inverse column new on an existing field goes into the separate add statement with its
    // matching drop, so it can be filled before a unique index over it is built.
    if (!onServer.contains(key.invkName)) {
      added.push_back("ADD COLUMN " + inverseColumnClause(after, key));
      dropAdded.push_back("DROP COLUMN " + quoteIdentifier(key.invkName));
      fillAfterAdding.insert(key.invFromFieldNum);
    } else if (changed) {
      parts.push_back("CHANGE COLUMN " + quoteIdentifier(key.invkName) + " " + inverseColumnClause(after, key));
    }
    // A field both gaining an inverse column and changed lands in both lists: filled before the
    // ALTER and refilled after it.
    if (changed) fillAfterAlter.insert(key.invFromFieldNum);
  }
  if (!added.empty()) {
    plan.addInverseColumns = "ALTER TABLE " + table + " " + join(added, ", ");
    plan.dropInverseColumns = "ALTER TABLE " + table + " " + join(dropAdded, ", ");
  }
  // Sets, so both lists come out ascending and without duplicates.
  plan.fieldsToFill.assign(fillAfterAdding.begin(), fillAfterAdding.end());
  plan.fieldsToRefill.assign(fillAfterAlter.begin(), fillAfterAlter.end());
  // Fields whose inverse values are new or recomputed; an index over them through an inverse
  // column must be rebuilt.
  std::set<int> gainedInverse = fillAfterAdding;
  gainedInverse.insert(fillAfterAlter.begin(), fillAfterAlter.end());

  // Walks every position either side has; a missing index reads as having no segments, so it is
  // added or dropped.
  int indexes = std::max(before.numIndexes(), after.numIndexes());
  for (int i = 1; i <= indexes; ++i) {
    const IndexDef* old = i <= before.numIndexes() ? &before.indexes[static_cast<std::size_t>(i)] : nullptr;
    const IndexDef* now = i <= after.numIndexes() ? &after.indexes[static_cast<std::size_t>(i)] : nullptr;
    static const std::vector<SegmentDef> kNone;
    const auto& oldSegments = old != nullptr ? old->segments : kNone;
    const auto& newSegments = now != nullptr ? now->segments : kNone;
    // The server would take the column out of the index (or the index with it).
    if (!newSegments.empty()) segmentList(after, i, settings);
    // Names are compared only when both sides exist.
    bool same = segmentsEqual(oldSegments, newSegments) &&
                (old == nullptr || now == nullptr || old->nativeName == now->nativeName);
    // A segment that now goes through a new inverse column needs the index rebuilt.
    for (const SegmentDef& segment : newSegments) {
      if (segment.segmentDirection == 0 && segment.segmentCase == 0) continue;
      for (int number : segmentFields(after, segment.segmentField)) same = same && !gainedInverse.contains(number);
    }
    if (same) continue;
    // Whether the result is a primary key depends only on the old name, so an index at a new
    // position is always added as a unique key.
    bool primary = old != nullptr && sameName(old->nativeName, "PRIMARY");
    // An old index without segments or without a stored name gets no DROP.
    if (old != nullptr && !oldSegments.empty() && !old->nativeName.empty()) {
      parts.push_back(primary ? std::string("DROP PRIMARY KEY") : "DROP INDEX " + quoteIdentifier(old->nativeName));
    }
    if (!newSegments.empty()) {
      plan.progress.push_back("Creating Index " + indexName(after, i, settings.letterCasing));
      std::string list = segmentList(after, i, settings);
      if (primary) {
        parts.push_back("ADD PRIMARY KEY (" + list + ")");
      } else {
        parts.push_back("ADD UNIQUE KEY " + quoteIdentifier(indexName(after, i, settings.letterCasing)) + " (" + list +
                        ")");
      }
    }
  }
  // Foreign key changes come last in the same ALTER.
  for (std::string& part : foreignKeyChanges(before.sqlRelations, after.sqlRelations)) parts.push_back(std::move(part));
  // No parts leaves `alter` empty, meaning the server table stays as it is.
  if (!parts.empty()) plan.alter = "ALTER TABLE " + table + " " + join(parts, ", ");
  return plan;
}

}  // namespace qlx::sqlengine
