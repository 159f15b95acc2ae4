#include "driver/record_refresh.h"

#include <string>
#include <vector>

#include "config/global_settings.h"
#include "driver/error_numbers.h"
#include "driver/record_find.h"
#include "driver/report_error.h"
#include "driver/row_key.h"
#include "driver/server_entry.h"
#include "driver/transaction_snapshot.h"
#include "icf/column_fetching.h"
#include "sqlengine/cursor.h"
#include "sqlengine/find_execution.h"
#include "sqlengine/sql_table.h"

namespace qlx {
namespace {

int columnOf(const TableFile& table, int field) {
  return table.hasField(field) ? table.fields[static_cast<std::size_t>(field)].nativeField : -1;
}

// What every find on `index` needs of a row: its segments' columns (and
// their inverse-key columns), and the row identity's, by which a row is read again.
ColumnSet keyColumnsOf(const TableFile& table, const IndexDef& index, std::size_t columns) {
  ColumnSet key(columns);
  auto addSegments = [&](const IndexDef& of) {
    for (const SegmentDef& segment : of.segments) {
      key.add(columnOf(table, segment.segmentField));
      if (segment.inverseKeyField >= 0 && segment.inverseKeyField < table.numInvKFields()) {
        key.add(table.inverseKeys[static_cast<std::size_t>(segment.inverseKeyField)].nativeField);
      }
    }
  };
  addSegments(index);
  if (const IndexDef* identity = table.rowIdentityIndex()) addSegments(*identity);
  return key;
}

// A row can be read again only when its identity names it alone: a unique
// index (or the RECNUM column) whose columns never hold NULL.
bool identityNamesOneRow(const TableFile& table) {
  const IndexDef* identity = table.rowIdentityIndex();
  if (identity == nullptr || identity->segments.empty()) return false;
  if (identity->unique == 0 && !(table.hasRecnumColumn && table.primaryIndex == 0)) return false;
  for (const SegmentDef& segment : identity->segments) {
    int column = columnOf(table, segment.segmentField);
    if (column < 0 || static_cast<std::size_t>(column) >= table.sqlTable->columns.size() ||
        table.sqlTable->columns[static_cast<std::size_t>(column)].nullable) {
      return false;
    }
  }
  return true;
}

void prepareState(TableFile& table) {
  SqlTable& sqlTable = *table.sqlTable;
  std::size_t columns = sqlTable.columns.size();
  std::vector<ColumnSet> keys;
  for (const IndexDef& index : table.indexes) keys.push_back(keyColumnsOf(table, index, columns));
  icf::prepare(sqlTable.columnFetch, columns, std::move(keys), table.fileHandle, identityNamesOneRow(table));
}

bool columnWanted(const ColumnSet& selection, int column) { return selection.size() == 0 || selection.has(column); }

// Reads the current row again by its identity with `selection` (empty: every
// column) and lets every field of a column read, that the application has
// not changed, take its value from this newer read.
bool readRowAgain(TableFile& table, const ColumnSet& selection) {
  sqlengine::ServerConnection* connection = connectionForStatements(table);
  if (connection == nullptr) return false;
  // Values read inside a transaction may be rolled back with it: the buffer
  // as it stood comes back at an abort, these fields waiting to be read again.
  beforeBufferChange(table);
  std::optional<sqlengine::RowKey> key = currentRowKey(table);
  if (!key) {
    reportErrorNumber(kErrRecordNotFound);
    return false;
  }
  sqlengine::FindRequest request;
  request.index = rowIdentityIndexNumber(table);
  request.mode = sqlengine::kModeRefresh;
  request.rowLimit = 1;
  for (std::size_t i = 0; i < key->columns.size(); ++i) {
    sqlengine::FindKey part;
    part.column = key->columns[i];
    part.isNull = !key->values[i].has_value();
    part.value = key->values[i].value_or(std::string());
    request.key.push_back(std::move(part));
  }
  // No filter: the record is the application's whatever filter it set since its find.
  if (selection.size() != 0) request.columnSelection = selection.bytes();
  // The scan the row came from goes on after this read: its cursor stays current.
  sqlengine::Cursor* scan = connection->currentCursor();
  std::optional<std::uint32_t> scanId;
  if (scan != nullptr) scanId = scan->id();
  bool found = sqlengine::findRow(*connection, *table.sqlTable, request);
  if (scanId) connection->resumeCursor(*scanId);
  if (!found) {
    // Gone since it was found (deleted, or its key changed), or the statement failed.
    reportFindFailure(table, *connection, kFindEQ);
    return false;
  }
  for (FieldDef& field : table.fields) {
    if (field.nativeField < 0 || field.changed != 0 || !columnWanted(selection, field.nativeField)) continue;
    field.valueState = kValueEmpty;
    field.loadedRow = -1;  // taken from the row list at its next read
  }
  table.fetchedColumns = selection;
  takeFoundInverseKeys(table);
  traceFoundRow(table);
  return true;
}

// The columns the current row holds now: what its find fetched and what was read since.
ColumnSet heldColumns(const TableFile& table) {
  ColumnSet held(table.sqlTable->columns.size());
  if (table.fetchedColumns.size() == 0) {
    held.fill();
    return held;
  }
  held.addAll(table.fetchedColumns);
  return held;
}

// A field's columns a read needs: its own, or those of the fields it overlaps.
void addAwaitedColumns(TableFile& table, int number, ColumnSet& wanted, bool* any) {
  const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  if (field.dataType == kFieldOverlap && field.nativeField < 0) {
    for (int covered = field.startOverlap; covered <= field.endOverlap && covered <= table.numFields(); ++covered) {
      if (covered > 0 && covered != number) addAwaitedColumns(table, covered, wanted, any);
    }
    return;
  }
  if (!awaitsFetch(table, field) || field.nativeField < 0) return;
  wanted.add(field.nativeField);
  *any = true;
}

bool isLargeValue(const FieldDef& field) { return field.dataType == kFieldText || field.dataType == kFieldBinary; }

// The refresh a read of field `number` needs, narrowed to `wanted` or forced to every column.
bool refreshForRead(TableFile& table, int number, const ColumnSet& wanted, bool force) {
  SqlTable& sqlTable = *table.sqlTable;
  sqlengine::ColumnFetchState& state = sqlTable.columnFetch;
  const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  force = force || isLargeValue(field);
  icf::trace("RefreshRecordBuffer \t- " + table.tableName + " - due Column - " + field.fieldName +
             (force ? " - and Force all Columns!" : ""));
  if (icf::acts(state)) {
    icf::selectAllColumns(state, force);
    icf::resetColumnsCount(state, rowIdentityIndexNumber(table));
  }
  ColumnSet selection = heldColumns(table);
  if (force) {
    selection.fill();
  } else {
    selection.addAll(wanted);
    selection.addAll(state.allReferenced);
    if (rowIdentityIndexNumber(table) < static_cast<int>(state.indexes.size())) {
      selection.addAll(state.indexes[static_cast<std::size_t>(rowIdentityIndexNumber(table))].keyColumns);
    }
  }
  state.selection = selection;
  return readRowAgain(table, selection.full() ? ColumnSet() : selection);
}

}  // namespace

bool columnFetchingActs(TableFile& table) {
  if (table.sqlTable == nullptr) return false;
  sqlengine::ColumnFetchState& state = table.sqlTable->columnFetch;
  if (!state.prepared || state.columnCount != table.sqlTable->columns.size() ||
      state.indexes.size() != table.indexes.size()) {
    prepareState(table);
  }
  icf::applySwitches(state, table.settings.icfState != 0, table.staticTable != 0);
  return icf::acts(state);
}

void fetchBeforeRead(TableFile& table, int number) {
  const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  const sqlengine::ColumnFetchState& state = table.sqlTable->columnFetch;
  ColumnSet wanted(table.sqlTable->columns.size());
  bool any = false;
  addAwaitedColumns(table, number, wanted, &any);
  if (!any) return;
  if (field.nativeField >= 0 && state.neverFetched.has(field.nativeField) &&
      !config::driverSettings().icfReadsUnfetched) {
    reportError(kErrGeneral,
                table.tableName + "." + field.fieldName + " was defined to do not receive a value during a FIND");
    return;
  }
  refreshForRead(table, number, wanted, false);
}

bool fetchMissingColumns(TableFile& table) {
  if (table.sqlTable == nullptr || table.fetchedColumns.size() == 0 || table.recordState == kRecordInactive) {
    return true;
  }
  bool any = false;
  for (const FieldDef& field : table.fields) any = any || (field.nativeField >= 0 && awaitsFetch(table, field));
  if (!any) return true;
  icf::trace("RefreshRecordBuffer \t- " + table.tableName + " - due Column - " + " - and Force all Columns!");
  return readRowAgain(table, ColumnSet());
}

bool fetchKeyColumns(TableFile& table, int index) {
  if (table.sqlTable == nullptr || table.fetchedColumns.size() == 0 || table.recordState == kRecordInactive) {
    return true;
  }
  const sqlengine::ColumnFetchState& state = table.sqlTable->columnFetch;
  if (index < 0 || static_cast<std::size_t>(index) >= state.indexes.size()) return true;
  const ColumnSet& key = state.indexes[static_cast<std::size_t>(index)].keyColumns;
  if (table.fetchedColumns.covers(key)) return true;
  ColumnSet selection = heldColumns(table);
  selection.addAll(key);
  return readRowAgain(table, selection.full() ? ColumnSet() : selection);
}

}  // namespace qlx
