#include "tabledef/table_metadata.h"

#include <strings.h>

#include <algorithm>

#include "diag/format_text.h"
#include "diag/trace.h"
#include "model/structure_dump.h"
#include "sqlengine/inverse_keys.h"
#include "sqlengine/sql_table.h"
#include "tabledef/type_mapping.h"

namespace qlx::tabledef {
namespace {

constexpr int kErrGeneral = 25000;
constexpr int kErrInvalidLine = 4278;
constexpr int kErrSegmentField = 4281;

void warnTooManyColumns(const TableFile& table, int columns, int declared) {
  diag::traceLine(diag::kTraceOperation,
                  "WARNING: Table: " + table.tableName + " has too many fields in the SQL database " +
                      std::to_string(columns) + " versus " + std::to_string(declared) + " defined in DF/INT");
}

// The field that holds column `column`, -1 when none does.
int fieldOfColumn(const TableFile& table, int column) {
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    if (table.fields[i].nativeField == column && table.fields[i].dataType != kFieldOverlap) return static_cast<int>(i);
  }
  return -1;
}

// One binding per column, sized for the field that shows it.
void bindColumns(TableFile& table, SqlTable& sqlTable) {
  sqlTable.row.clear();
  for (std::size_t column = 0; column < sqlTable.columns.size(); ++column) {
    const ColumnDescription& description = sqlTable.columns[column];
    int field = fieldOfColumn(table, static_cast<int>(column));
    int type = field >= 0 ? table.fields[static_cast<std::size_t>(field)].dataType : dataFlexType(description.type);
    sqlengine::ColumnBinding& binding = sqlTable.row.add(
        description.name, static_cast<std::size_t>(valueBufferSize(description.type, description.length, type)));
    binding.nullable = description.nullable;
    if (description.type == MYSQL_TYPE_DATE || description.type == MYSQL_TYPE_NEWDATE ||
        description.type == MYSQL_TYPE_DATETIME || description.type == MYSQL_TYPE_TIMESTAMP) {
      binding.temporalType = description.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE
                                                                     : static_cast<enum_field_types>(description.type);
      binding.fractionDigits = static_cast<unsigned>(std::clamp(description.decimals, 0, 6));
    }
  }
}

IndexDef indexFrom(const TableFile& table, const IndexDescription& described, int nativeIndex) {
  IndexDef index;
  index.nativeIndex = nativeIndex;
  index.nativeName = described.name;
  index.unique = described.unique ? 1 : 0;
  index.nativeCreated = 1;
  for (std::size_t i = 0; i < described.columns.size(); ++i) {
    SegmentDef segment;
    segment.segmentField = fieldOfColumn(table, described.columns[i]);
    segment.segmentDirection = i < described.descending.size() && described.descending[i] ? 1 : 0;
    // A server index over an inverse-key column orders its field as the key does.
    for (const InverseKeyDef& key : table.inverseKeys) {
      if (segment.segmentField >= 0 || key.nativeField != described.columns[i]) continue;
      segment.segmentField = key.invFromFieldNum;
      segment.segmentDirection = key.inverseKey != 0 ? 1 : 0;
      segment.segmentCase = key.caseSegment != 0 ? 1 : 0;
    }
    index.segments.push_back(segment);
  }
  index.declaredSegments = index.segments;
  return index;
}

void completeIndexesFromServer(TableFile& table, const SqlTable& sqlTable) {
  table.indexes.resize(1);
  for (std::size_t i = 0; i < sqlTable.indexes.size(); ++i) {
    if (static_cast<int>(i) == sqlTable.recnumIndex) continue;
    table.indexes.push_back(indexFrom(table, sqlTable.indexes[i], static_cast<int>(i)));
  }
  if (sqlTable.recnumIndex >= 0) {
    table.indexes[0] = indexFrom(table, sqlTable.indexes[static_cast<std::size_t>(sqlTable.recnumIndex)],
                                 sqlTable.recnumIndex);
  }
}

// The DataFlex number of the server's primary key, or of its first unique index; -1 when none.
int primaryIndexNumber(const TableFile& table) {
  int firstUnique = -1;
  for (int i = 1; i <= table.numIndexes(); ++i) {
    const IndexDef& index = table.indexes[static_cast<std::size_t>(i)];
    if (index.nativeName == "PRIMARY") return i;
    if (index.unique && firstUnique < 0) firstUnique = i;
  }
  return firstUnique;
}

// The inverse key a segment searches through: the field's key in the slot
// its case and direction ask for; -1 when none.
int inverseKeyOfSegment(const TableFile& table, const SegmentDef& segment) {
  if (segment.segmentField < 0 || segment.segmentField > table.numFields()) return -1;
  const FieldDef& field = table.fields[static_cast<std::size_t>(segment.segmentField)];
  // Any key the field has serves, whether or not one would be made (forced).
  std::optional<int> slot = sqlengine::inverseSlotFor(segment, true);
  return slot ? field.inverseKeySlots[*slot] : -1;
}

// Indexes the INT file declared take the server's name and uniqueness from
// the server index over the same columns.
void matchDeclaredIndexes(TableFile& table, const SqlTable& sqlTable) {
  for (int i = 1; i <= table.numIndexes(); ++i) {
    IndexDef& index = table.indexes[static_cast<std::size_t>(i)];
    if (!index.nativeName.empty()) continue;
    std::vector<int> columns;
    for (const SegmentDef& segment : index.segments) {
      if (segment.segmentField < 0 || segment.segmentField > table.numFields()) break;
      int inverse = inverseKeyOfSegment(table, segment);
      columns.push_back(inverse >= 0 ? table.inverseKeys[static_cast<std::size_t>(inverse)].nativeField
                                     : table.fields[static_cast<std::size_t>(segment.segmentField)].nativeField);
    }
    for (std::size_t n = 0; n < sqlTable.indexes.size(); ++n) {
      if (sqlTable.indexes[n].columns != columns) continue;
      index.nativeName = sqlTable.indexes[n].name;
      index.nativeIndex = static_cast<int>(n);
      index.unique = sqlTable.indexes[n].unique ? 1 : 0;
      break;
    }
  }
}

// A date-time field is sized as one only once the INT file has declared it.
void sizeDateTimeFields(TableFile& table, const SqlTable& sqlTable) {
  for (FieldDef& field : table.fields) {
    if (field.dataType != kFieldDateTime || field.nativeField < 0 ||
        field.nativeField >= static_cast<int>(sqlTable.columns.size())) {
      continue;
    }
    field.fieldLength = field.dfPrecision = 23;
    field.dfScale = sqlTable.columns[static_cast<std::size_t>(field.nativeField)].decimals;
  }
}

// Ties inverse keys (found by column name, declared by the INT file, or
// both for one column) to their fields: one entry per column, the field's
// slots pointing at it, and its field's type and size to compute values with.
void linkInverseKeys(TableFile& table, const SqlTable& sqlTable) {
  std::vector<InverseKeyDef> keys;
  for (InverseKeyDef& key : table.inverseKeys) {
    auto same = std::find_if(keys.begin(), keys.end(), [&](const InverseKeyDef& k) {
      return strcasecmp(k.invkName.c_str(), key.invkName.c_str()) == 0;
    });
    if (same == keys.end()) {
      keys.push_back(std::move(key));
      continue;
    }
    // The INT file's word on a column found by its name.
    same->invFromFieldNum = key.invFromFieldNum;
    same->inverseKey = key.inverseKey;
    same->caseSegment = key.caseSegment;
  }
  table.inverseKeys = std::move(keys);
  for (FieldDef& field : table.fields) {
    field.inverseKeyField = -1;
    std::fill(std::begin(field.inverseKeySlots), std::end(field.inverseKeySlots), -1);
  }
  for (std::size_t k = 0; k < table.inverseKeys.size(); ++k) {
    InverseKeyDef& key = table.inverseKeys[k];
    if (key.nativeField < 0) key.nativeField = sqlTable.columnNamed(key.invkName);
    if (key.nativeField >= 0) key.isComputed = sqlTable.columns[static_cast<std::size_t>(key.nativeField)].computed;
    bool recnum = key.invFromFieldNum == 0 && table.hasRecnumColumn;
    if (!recnum && (key.invFromFieldNum <= 0 || key.invFromFieldNum > table.numFields())) continue;
    FieldDef& field = table.fields[static_cast<std::size_t>(key.invFromFieldNum)];
    sqlengine::takeFieldShape(key, field);
    field.inverseKeySlots[sqlengine::slotOf(key)] = static_cast<int>(k);
    if (field.inverseKeyField < 0) field.inverseKeyField = static_cast<int>(k);
  }
}

// Segments that ignore case or run descending go through the matching
// inverse-key column; where that column is not there (not yet made, or
// invisible), through the field's own.
void linkSegmentsToInverseKeys(TableFile& table) {
  for (IndexDef& index : table.indexes) {
    for (SegmentDef& segment : index.segments) {
      int key = inverseKeyOfSegment(table, segment);
      bool hasColumn = key >= 0 && table.inverseKeys[static_cast<std::size_t>(key)].nativeField >= 0;
      segment.inverseKeyField = hasColumn ? key : -1;
    }
  }
}

std::string epochDateText(int format, char separator, int epochYear) {
  long year = epochYear % 100;
  switch (format) {
    case 0: return formatText("12%c31%c19%02ld", separator, separator, year);
    case 1: return formatText("31%c12%c19%02ld", separator, separator, year);
    default: return formatText("19%02ld%c12%c31", year, separator, separator);
  }
}

// An expression default cannot be given to inverse-key columns or partial
// overlaps, which the driver fills itself from the field's value.
bool expressionDefaultConflicts(const TableFile& table) {
  bool derivedValues = !table.inverseKeys.empty() ||
                       std::any_of(table.fields.begin(), table.fields.end(),
                                   [](const FieldDef& field) { return field.partialOverlap != 0; });
  return derivedValues && std::any_of(table.fields.begin(), table.fields.end(),
                                      [](const FieldDef& field) { return field.defaultIsExpression != 0; });
}

}  // namespace

int getFileInformations(TableFile& table, SqlTable& sqlTable, const MetadataHost& host) {
  diag::traceLine(diag::kTraceOperation, "GetFileInformations: ", table.tableName, " OK");
  if (table.openedThroughInt && table.numFieldsActual > 0) {
    // Overlap fields have no column: both counts are of the fields that do.
    int overlaps = static_cast<int>(std::count_if(table.fields.begin() + 1, table.fields.end(), [](const FieldDef& f) {
      return f.dataType == kFieldOverlap;
    }));
    int columnFields = table.numFields() - overlaps;
    int declaredColumns = table.numFieldsActual - overlaps;
    if (columnFields < declaredColumns) {
      host.reportError(kErrGeneral, formatText("Incorrect number of fields : %d != %d", columnFields, declaredColumns));
      return -1;
    }
    if (columnFields > declaredColumns) warnTooManyColumns(table, columnFields, declaredColumns);
  }
  if (table.systemFile) table.maxRows = 1;
  bindColumns(table, sqlTable);

  sizeDateTimeFields(table, sqlTable);
  linkInverseKeys(table, sqlTable);
  bool declaredIndexes = table.numIndexes() > 0;
  if (declaredIndexes) {
    matchDeclaredIndexes(table, sqlTable);
  } else {
    completeIndexesFromServer(table, sqlTable);
  }
  if (table.hasRecnumColumn) {
    table.primaryIndex = 0;
    // Index 0 is the RECNUM column's, whether or not the INT file declared indexes.
    if (table.indexes[0].segments.empty()) {
      if (sqlTable.recnumIndex >= 0) {
        table.indexes[0] = indexFrom(table, sqlTable.indexes[static_cast<std::size_t>(sqlTable.recnumIndex)],
                                     sqlTable.recnumIndex);
      } else {
        table.indexes[0].segments.push_back(SegmentDef{0, 0, 0, -1});
        table.indexes[0].declaredSegments = table.indexes[0].segments;
      }
    }
  } else if (declaredIndexes && table.primaryIndex > 0 && table.primaryIndex <= table.numIndexes()) {
    // The INT file named its primary index.
  } else if (table.numIndexes() == 0) {
    if (table.numFields() < 1) {
      host.reportError(kErrInvalidLine, "1");
      return -1;
    }
    IndexDef fallback;
    fallback.segments.push_back(SegmentDef{0, 0, 1, -1});
    fallback.declaredSegments = fallback.segments;
    table.indexes.push_back(fallback);
    table.primaryIndex = table.numIndexes();
  } else {
    int primary = primaryIndexNumber(table);
    table.primaryIndex = primary > 0 ? primary : 1;
  }
  if (!table.hasRecnumColumn && table.primaryIndex > 0) {
    table.indexes[0] = table.indexes[static_cast<std::size_t>(table.primaryIndex)];
  }
  for (int i = 0; i <= table.numIndexes(); ++i) {
    if (table.indexes[static_cast<std::size_t>(i)].segments.empty() && (i == table.primaryIndex)) {
      host.reportError(kErrSegmentField, std::to_string(i));
      return -1;
    }
  }
  if (expressionDefaultConflicts(table)) {
    host.reportError(kErrGeneral,
                     "Expressions are not supported in default values for columns with inverse keys and/or partial "
                     "overlaps");
    return -1;
  }
  const IndexDef* identity = table.rowIdentityIndex();
  table.retrieveRecByIndex = identity != nullptr && !identity->unique ? table.primaryIndex : 0;
  linkSegmentsToInverseKeys(table);
  return 0;
}

bool getTableMetadata(TableFile& table, sqlengine::ServerConnection& connection, const MetadataHost& host) {
  diag::traceLine(diag::kTraceOperation, "GetTableMetadata: ", table.databaseName + "." + table.tableName);
  std::string previousDatabase;
  if (host.lazyOpen) {
    previousDatabase = connection.currentDatabase();
    connection.selectDatabase(table.databaseName);
  }
  SqlTable* sqlTable = connection.registerTable(table.fileHandle, table.databaseName, table.tableName);
  // Selecting the previous database again clears the connection's error: the load's is kept first.
  sqlengine::ConnectionError loadError = connection.lastError();
  if (host.lazyOpen && !previousDatabase.empty()) connection.selectDatabase(previousDatabase);
  if (sqlTable == nullptr) {
    host.reportError(loadError.errorCode, loadError.text);
    return false;
  }
  table.sqlTable = sqlTable;
  int declaredFields = table.numFields();
  if (!table.definitionFromCache) buildFields(table, *sqlTable);

  if (table.definitionFromCache) {
    // The structure came from the definition cache: nothing to read.
  } else if (table.openedThroughInt) {
    if (host.readIntBody && !host.readIntBody(table)) {
      connection.forgetTable(table.fileHandle);
      table.sqlTable = nullptr;
      return false;
    }
    if (table.epochYear > 0 && host.dayNumberOf) {
      table.epochValue = host.dayNumberOf(epochDateText(host.hostDateFormat, host.hostDateSeparator, table.epochYear));
    }
    if (host.notifyLoaded) host.notifyLoaded();
  } else {
    int columns = table.numFields();
    if (declaredFields > 0 && columns < declaredFields) {
      host.reportError(kErrGeneral, formatText("Incorrect number of fields : %d != %d", columns, declaredFields));
      connection.forgetTable(table.fileHandle);
      table.sqlTable = nullptr;
      return false;
    }
    if (declaredFields > 0 && columns > declaredFields) warnTooManyColumns(table, columns, declaredFields);
    table.numFieldsActual = static_cast<int>(sqlTable->columns.size());
  }

  if (getFileInformations(table, *sqlTable, host) != 0) {
    connection.forgetTable(table.fileHandle);
    table.sqlTable = nullptr;
    return false;
  }
  table.metadataPending = false;
  traceStructureDump(table);
  return true;
}

}  // namespace qlx::tabledef
