#include "driver/record_find.h"

#include <algorithm>
#include <new>

#include "config/global_settings.h"
#include "diag/format_text.h"
#include "diag/perf_counters.h"
#include "diag/trace.h"
#include "icf/column_fetching.h"
#include "driver/error_numbers.h"
#include "driver/field_text.h"
#include "driver/record_refresh.h"
#include "driver/report_error.h"
#include "driver/row_identity.h"
#include "driver/server_entry.h"
#include "driver/transaction_snapshot.h"
#include "sqlengine/find_execution.h"
#include "sqlengine/inverse_keys.h"
#include "sqlengine/sql_table.h"
#include "sqlengine/static_copy.h"

namespace qlx {
namespace {

using sqlengine::kModeFirst;
using sqlengine::kModeLast;
using sqlengine::kModeNext;

const char* modeWord(int mode) {
  static const char* const kWords[] = {"LT ", "LE ", "EQ ", "GE ", "GT ", "REFRESH ", "PREV ", "NEXT ", "FIRST ",
                                       "LAST "};
  return mode >= 0 && mode <= 9 ? kWords[mode] : "?? ";
}

bool isBackward(int mode) { return mode == kFindLT || mode == kFindLE || mode == kModeLast; }
bool isForward(int mode) { return mode == kFindGE || mode == kFindGT || mode == kModeFirst; }

// The index a find really uses: index 0 stands for the record identity.
int chosenIndex(const TableFile& table, int index) {
  if (index != 0) return index;
  if (table.primaryIndex > 0 || !table.hasRecnumColumn) return table.primaryIndex;
  return 0;
}

bool segmentFieldsEmpty(TableFile& table, const IndexDef& index) {
  for (const SegmentDef& segment : index.segments) {
    if (!table.hasField(segment.segmentField)) continue;
    if (!table.fields[static_cast<std::size_t>(segment.segmentField)].value.empty()) return false;
  }
  return true;
}

bool segmentFieldsChanged(const TableFile& table, const IndexDef& index) {
  return std::any_of(index.segments.begin(), index.segments.end(), [&](const SegmentDef& segment) {
    return table.hasField(segment.segmentField) &&
           table.fields[static_cast<std::size_t>(segment.segmentField)].changed;
  });
}

// Whether the buffer's value of the field is the NULL of the row last found
// (not a value the application put there, which is never NULL).
bool holdsFoundNull(const TableFile& table, const FieldDef& field) {
  return table.recordState != kRecordInactive && !field.changed && field.loadedRow == table.rowGeneration &&
         field.holdsNull;
}

bool hasColumn(const TableFile& table, const FieldDef& field) {
  return field.nativeField >= 0 && static_cast<std::size_t>(field.nativeField) < table.sqlTable->columns.size();
}

// Whether the field's column may hold NULL (a field without a column may).
bool columnNullable(const TableFile& table, const FieldDef& field) {
  return !hasColumn(table, field) || table.sqlTable->columns[static_cast<std::size_t>(field.nativeField)].nullable;
}

bool isRangeMode(int mode) { return mode == kFindLT || mode == kFindLE || mode == kFindGE || mode == kFindGT; }

sqlengine::FindKey keyPart(TableFile& table, int fieldNumber, int mode) {
  FieldDef& field = table.fields[static_cast<std::size_t>(fieldNumber)];
  makeFieldCurrent(table, fieldNumber);
  sqlengine::FindKey part;
  part.column = field.nativeField;
  part.value = field.value;
  // A segment the application left empty in a cleared buffer stands for the
  // lowest value, which is NULL where the column may hold it: a range find
  // from a partial key then meets the rows whose later segments are NULL.
  bool unassigned = table.recordState == kRecordInactive && !field.changed && field.value.empty();
  // The server takes `IS NULL` for the zero date in a date column that
  // cannot hold NULL; there the zero date itself is the lowest value.
  bool zeroDateIsNull = (field.dataType == kFieldDate || field.dataType == kFieldDateTime) &&
                        !columnNullable(table, field);
  part.isNull = holdsFoundNull(table, field) || (unassigned && isRangeMode(mode) && !zeroDateIsNull);
  if (part.isNull) return part;
  if (part.value.empty() && field.dataType == kFieldDate) part.value = "0000-00-00";
  if (part.value.empty() && field.dataType == kFieldDateTime) part.value = "0000-00-00 00:00:00";
  if (part.value.empty() && field.dataType == kFieldNumeric) part.value = "0";
  return part;
}

// A segment served by an inverse-key column searches that column. While the
// buffer holds its row with the field as it was found or saved, that is the
// column's own value there, which the server's index is ordered by (even
// where a row written elsewhere holds none or an old one), so that a scan
// goes on from exactly that row. Otherwise it is the inverse of the
// buffer's value, as a save would write it: a blank value, NULL and a
// segment left empty in a cleared buffer all search where the saved blank
// values are.
sqlengine::FindKey inverseKeyPart(TableFile& table, const SegmentDef& segment) {
  makeFieldCurrent(table, segment.segmentField);
  const FieldDef& field = table.fields[static_cast<std::size_t>(segment.segmentField)];
  InverseKeyDef& inverse = table.inverseKeys[static_cast<std::size_t>(segment.inverseKeyField)];
  sqlengine::FindKey part;
  part.column = inverse.nativeField;
  if (table.recordState == kRecordInactive || field.changed) {
    // A column the server generates holds its own expression (an upper-cased
    // value, say), unpadded: the key is not padded either.
    int length = inverse.isComputed ? 0 : field.fieldLength;
    sqlengine::inverseValue(field.dataType, length, sqlengine::slotOf(inverse),
                            holdsFoundNull(table, field) ? std::string_view() : std::string_view(field.value),
                            inverse.value);
    inverse.valueIsNull = false;
  }
  part.isNull = inverse.valueIsNull;
  part.value = inverse.value;
  return part;
}


bool anyNullableSegment(const TableFile& table, const IndexDef& index) {
  return std::any_of(index.segments.begin(), index.segments.end(), [&](const SegmentDef& segment) {
    if (!table.hasField(segment.segmentField)) return false;
    const FieldDef& field = table.fields[static_cast<std::size_t>(segment.segmentField)];
    return hasColumn(table, field) && columnNullable(table, field);
  });
}

// The key of the index as SQL text from the record buffer. An index whose
// key may repeat (not unique, or with a nullable segment) is followed by the
// row identity's columns, so that rows of one key have an order and a find
// can continue from the exact row found. They search only in a range find
// from a found record; otherwise they only order.
void keyFromBuffer(TableFile& table, const IndexDef& index, int mode, std::vector<sqlengine::FindKey>& key) {
  key.clear();
  const IndexDef* identity = table.rowIdentityIndex();
  for (const SegmentDef& segment : index.segments) {
    if (!table.hasField(segment.segmentField)) continue;
    if (segment.inverseKeyField >= 0 && segment.inverseKeyField < table.numInvKFields()) {
      key.push_back(inverseKeyPart(table, segment));
      continue;
    }
    sqlengine::FindKey part = keyPart(table, segment.segmentField, mode);
    part.descending = segment.segmentDirection != 0;
    key.push_back(part);
  }
  if (identity == nullptr || identity == &index || (index.unique != 0 && !anyNullableSegment(table, index))) {
    return;
  }
  // The buffer still names the record found while its identity is as found,
  // whatever else the application changed in it.
  bool positioned = table.recordState != kRecordInactive && !segmentFieldsChanged(table, *identity) &&
                    mode != kFindEQ && mode != sqlengine::kModeRefresh;
  for (const SegmentDef& segment : identity->segments) {
    if (!table.hasField(segment.segmentField)) continue;
    int column = table.fields[static_cast<std::size_t>(segment.segmentField)].nativeField;
    if (column < 0 || std::any_of(key.begin(), key.end(), [&](const auto& k) { return k.column == column; })) continue;
    sqlengine::FindKey part = keyPart(table, segment.segmentField, mode);
    part.orderOnly = !positioned;
    key.push_back(part);
  }
  return;
}

// Whether at most one row can match an EQ on the key: the index is unique
// and no searching segment is NULL (a unique index holds many NULLs), or no
// row-identity columns had to follow the key at all.
bool atMostOneMatch(const IndexDef& index, const std::vector<sqlengine::FindKey>& key) {
  bool identityFollows = std::any_of(key.begin(), key.end(), [](const auto& k) { return k.orderOnly; });
  if (!identityFollows) return true;
  return index.unique != 0 &&
         std::none_of(key.begin(), key.end(), [](const auto& k) { return !k.orderOnly && k.isNull; });
}

// After a row was found: the fields of the used index (and of the row
// identity) are taken from it at once; the others when they are read. A
// field whose column the find did not select is empty and waits to be
// fetched: its entry in the row list still holds an earlier row's value.
void takeFoundRow(TableFile& table, const IndexDef& used, const ColumnSet& selection) {
  ++table.rowGeneration;
  table.foundTextSettings.reset();
  table.fetchedColumns = selection;
  bool narrowed = selection.size() != 0;
  for (FieldDef& field : table.fields) {
    field.changed = 0;
    field.assigned = 0;
    field.valueState = kValueEmpty;
    field.pendingLob.reset();
    if (narrowed && field.nativeField >= 0 && !selection.has(field.nativeField)) {
      field.value.clear();
      field.holdsNull = false;
      field.loadedRow = table.rowGeneration;
      field.valueState = kValueNotFetched;
    }
  }
  table.recordState = kRecordActive;
  table.changed = 0;
  takeFoundInverseKeys(table);
  const IndexDef* identity = table.rowIdentityIndex();
  for (const IndexDef* index : {&used, identity != &used ? identity : nullptr}) {
    if (index == nullptr) continue;
    for (const SegmentDef& segment : index->segments) {
      if (table.hasField(segment.segmentField)) {
        makeFieldCurrent(table, segment.segmentField);
      }
    }
  }
}

int notFoundError(int mode) {
  switch (mode) {
    case kFindEQ: return kErrRecordNotFound;
    case kFindLT:
    case kFindLE:
    case kModeLast: return kErrNotFoundBefore;
    default: return kErrNotFoundAfter;
  }
}

// The copy that answers a find on a static table, read on the first find and
// again when the table's filter changed; null when the server must answer
// (the table is not static, the find leaves the filter out, or the key has a
// column the driver cannot order).
sqlengine::StaticCopy* staticCopyFor(TableFile& table, sqlengine::ServerConnection& connection,
                                     const sqlengine::FindRequest& request) {
  SqlTable& sqlTable = *table.sqlTable;
  if (table.staticTable == 0) {
    sqlTable.staticCopy.reset();
    return nullptr;
  }
  std::optional<std::string> filter;
  if (table.sqlFilterActive && !table.sqlFilter.empty()) filter = table.sqlFilter;
  if (sqlTable.staticCopy == nullptr || sqlTable.staticCopy->filter() != filter) {
    sqlengine::FindRequest first = request;
    first.filter = filter;
    sqlTable.staticCopy =
        sqlengine::StaticCopy::load(connection, sqlTable, table.serverEntry->collations, first);
    if (sqlTable.staticCopy == nullptr) return nullptr;
  }
  if (request.filter != filter || !sqlTable.staticCopy->canAnswer(request)) return nullptr;
  return sqlTable.staticCopy.get();
}

// The counter of finds on the table by `index` in `mode`, kept by the table
// so that a find joins no key and takes no lock; null when counting is off.
diag::CounterEntry* findCounter(TableFile& table, int index, int mode) {
  if (!diag::countingOn()) return nullptr;
  constexpr int kModes = sqlengine::kModeRefresh + 1;
  if (index < 0 || index > table.numIndexes() || mode < 0 || mode >= kModes) {
    return diag::counterEntry("FIND", table.tableName, std::to_string(index), sqlengine::findModeName(mode));
  }
  auto slot = static_cast<std::size_t>(index * kModes + mode);
  if (table.findCounters.size() <= slot) {
    table.findCounters.resize(static_cast<std::size_t>(table.numIndexes() + 1) * kModes);
  }
  diag::CounterEntry*& entry = table.findCounters[slot];
  if (entry == nullptr) {
    entry = diag::counterEntry("FIND", table.tableName, std::to_string(index), sqlengine::findModeName(mode));
  }
  return entry;
}

}  // namespace

void takeFoundInverseKeys(TableFile& table) {
  const sqlengine::BindingList& row = table.sqlTable->row;
  for (InverseKeyDef& key : table.inverseKeys) {
    if (key.nativeField < 0 || static_cast<std::size_t>(key.nativeField) >= row.size()) continue;
    if (table.fetchedColumns.size() != 0 && !table.fetchedColumns.has(key.nativeField)) continue;
    const sqlengine::ColumnBinding& binding = row[static_cast<std::size_t>(key.nativeField)];
    key.valueIsNull = binding.isNull;
    key.value.assign(binding.buffer.data(), binding.isNull ? 0 : std::min<std::size_t>(binding.length, binding.buffer.size()));
  }
}

int rowIdentityIndexNumber(const TableFile& table) { return chosenIndex(table, 0); }

void traceFoundRow(TableFile& table) {
  if (!diag::traceEnabled(diag::kTraceOperation)) return;
  // A table identified by its RECNUM column names the number; any other its row identity.
  bool byRecnum = table.hasRecnumColumn && table.primaryIndex <= 0;
  diag::traceLine(diag::kTraceOperation, "FetchNextRecord: ", table.tableName + " [FOUND]",
                  byRecnum ? " " + table.fields[0].fieldName + "=" + fieldText(table, 0)
                           : " RowID='" + buildRowIdentity(table) + "'");
}

void reportFindFailure(TableFile& table, const sqlengine::ServerConnection& connection, int mode) {
  diag::traceLine(diag::kTraceOperation, "FetchNextRecord: ", table.tableName, " [NOT FOUND]");
  const sqlengine::ConnectionError& error = connection.lastError();
  if (error.nativeCode != 0) {
    // A deadlock, a lost session and a table that is gone (dropped under another handle) keep their numbers.
    bool kept = error.errorCode == 4202 || error.errorCode == 4245 || error.errorCode == kErrNoSuchTable;
    int number = kept ? error.errorCode : kErrGeneral;
    reportError(number, error.text);
    return;
  }
  reportErrorNumber(notFoundError(mode));
}

int scanBatchMax(const TableFile& table) {
  return table.settings.scanBatchMax >= 0 ? table.settings.scanBatchMax : config::driverSettings().scanBatchMax;
}

void findRecord(TableFile& table, int requestedIndex, int mode) {
  diag::TimingScope counted(findCounter(table, requestedIndex, mode));
  if (mode < kFindLT || mode > sqlengine::kModeRefresh) {
    // Nothing is sent for a mode the host does not have.
    reportError(kErrGeneral, formatText("Invalid find mode %d", mode));
    return;
  }
  int indexNumber = chosenIndex(table, requestedIndex);
  if (indexNumber < 0 || indexNumber > table.numIndexes() ||
      table.indexes[static_cast<std::size_t>(indexNumber)].segments.empty()) {
    reportErrorNumber(kErrIndexUndefined);
    return;
  }
  const IndexDef& index = table.indexes[static_cast<std::size_t>(indexNumber)];
  SqlTable* sqlTable = table.sqlTable;
  sqlengine::ServerConnection* session = connectionOf(table);
  if (sqlTable == nullptr || session == nullptr) {
    reportError(kErrGeneral, "Record buffer is inactive");
    return;
  }
  sqlengine::ServerConnection& connection = *session;
  beforeBufferChange(table);
  // Rows were deleted in the last transaction: an open result may still hold them.
  if (table.rereadRequired) {
    table.rereadRequired = false;
    table.lastFind = {};
  }

  if (diag::traceEnabled(diag::kTraceOperation)) {
    std::string line = std::string("FIND ") + modeWord(mode) + table.tableName + " BY INDEX." +
                       std::to_string(indexNumber);
    line += index.nativeName.empty()
                ? std::string(" FOR_SET")
                : (table.maxRows < 2 ? " FOR_ONE_ROW IndexName: " : " MAX_ROWS=" + std::to_string(table.maxRows) +
                                                                          " IndexName: ") +
                      index.nativeName;
    diag::traceLine(diag::kTraceOperation, line, " FileHandle: ",
                    std::to_string(table.fileHandle) + (table.staticTable != 0 ? " FROM_STATIC_TABLE" : ""));
  }
  // A static table reads the server once, for its copy.
  if (table.staticTable == 0 || sqlTable->staticCopy == nullptr) connection.selectDatabaseByIndex(table.databaseId);
  if (!reconnectIfLost(connection)) return;

  // One find runs at a time, on the host's thread: its request is kept, so
  // that a scan builds each record's key in storage it already has.
  static sqlengine::FindRequest kept;
  sqlengine::FindRequest& request = kept;
  request.filter.reset();
  request.hintIndex.clear();
  request.limitRows = true;
  request.index = indexNumber;
  request.mode = mode;
  // The server index named by the DataFlex index is forced unless the INT file switched hints off.
  if (table.intBlock.hintState != 0) request.hintIndex = index.nativeName;
  // Inside a transaction a find locks what it reads: one row, the one the
  // application gets, never a batch of rows further along the key.
  const bool locking = connection.rowsNeedLocking(*sqlTable);
  request.rowLimit = locking ? 1 : std::max(table.maxRows, 1);
  // Where the batches of a scan grow, the limit is bound at execution, so
  // that a larger batch runs on the statement prepared already.
  const int batchMax = scanBatchMax(table);
  request.rowLimitParameter = !locking && batchMax > request.rowLimit;
  if (table.sqlFilterActive && !table.sqlFilter.empty() && (mode != kFindEQ || table.sqlFilterEq)) {
    request.filter = table.sqlFilter;
  }

  int previousState = table.recordState;
  int sentMode = mode;
  std::optional<bool> continued;
  bool lastWasSameIndex = table.lastFind.index == indexNumber;
  bool continuing = lastWasSameIndex && !segmentFieldsChanged(table, index) &&
                    ((mode == kFindGT && isForward(table.lastFind.mode)) ||
                     (mode == kFindLT && isBackward(table.lastFind.mode)));
  if (!continuing) table.scanBatchRows = 0;
  // The key comes from the buffer: the current row's key columns must be there.
  bool narrowing = columnFetchingActs(table);
  if (!fetchKeyColumns(table, indexNumber)) return;
  // FIRST and LAST use only the key's columns, for their order.
  keyFromBuffer(table, index, mode, request.key);
  if (mode == kFindEQ && atMostOneMatch(index, request.key)) request.rowLimit = 1;
  bool fromEnd =
      table.recordState == kRecordInactive && !table.changed && mode != kFindEQ && segmentFieldsEmpty(table, index);
  if (fromEnd) sentMode = (mode == kFindGE || mode == kFindGT) ? kModeFirst : kModeLast;
  // The columns this find fetches; a cursor selecting others cannot continue.
  static const ColumnSet kEveryColumn;
  const ColumnSet* selection = &kEveryColumn;
  request.columnSelection.clear();
  if (narrowing) {
    sqlengine::ColumnFetchState& fetchState = sqlTable->columnFetch;
    icf::addReference(fetchState, indexNumber, sentMode);
    if (!fetchState.selection.full()) {
      selection = &fetchState.selection;
      request.columnSelection = selection->bytes();
    }
  }
  if (fromEnd) {
    if (mode == kFindLE || mode == kFindGE) request.rowLimit = 1;
  } else if (continuing) {
    // The open result of the last find answers without a new statement.
    // The cursor of the last find continues: its rows after the current one are in index order.
    request.mode = table.lastFind.mode;
    continued = sqlengine::continueFind(connection, *sqlTable, request);
    request.mode = mode;
    // The scan has read its batch: the next one is twice as large, up to the setting.
    if (!continued && request.rowLimitParameter) {
      table.scanBatchRows = std::min(std::max(table.scanBatchRows, request.rowLimit) * 2, batchMax);
      request.rowLimit = table.scanBatchRows;
    }
  }
  request.mode = sentMode;

  auto run = [&](const sqlengine::FindRequest& find) {
    if (sqlengine::StaticCopy* copy = staticCopyFor(table, connection, find)) {
      std::optional<std::size_t> row = copy->find(find);
      if (row) copy->copyRowInto(*row, sqlTable->row);
      return row.has_value();
    }
    if (table.staticTable != 0) {
      if (sqlTable->staticCopy == nullptr) return false;  // the copy could not be read
      connection.selectDatabaseByIndex(table.databaseId);  // a find the copy cannot answer
    }
    return sqlengine::findRow(connection, *sqlTable, find);
  };
  bool found = continued.value_or(false);
  if (!continued) {
    try {
      found = run(request);
      if (!found && mode == kFindGE && indexNumber != 0 && connection.lastError().nativeCode == 0) {
        request.mode = kModeLast;
        request.rowLimit = 1;
        found = run(request);
        if (found) sentMode = kModeLast;
      }
    } catch (const std::bad_alloc&) {
      // Only a static copy holds enough in the driver to run out.
      sqlTable->staticCopy.reset();
      table.recordState = previousState;
      reportErrorNumber(kErrOutOfMemory);
      return;
    }
  }

  table.lastFind.index = indexNumber;
  table.lastFind.mode = continued ? table.lastFind.mode : sentMode;
  table.lastOperation = 2;
  if (found) {
    takeFoundRow(table, index, *selection);
    traceFoundRow(table);
    return;
  }
  table.recordState = previousState;
  reportFindFailure(table, connection, mode);
}

}  // namespace qlx
