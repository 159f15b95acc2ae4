// Reading the current row again when the find fetched fewer columns than the
// application now needs (column fetching, icf/column_fetching.h).
//
// A find that selects some columns leaves every other field empty and
// marked not fetched (kValueNotFetched), never holding an older row's value.
// The first read of such a field reads the row again by its identity, with
// the columns read so far and the one wanted, and takes every field the
// application has not changed from that newer read.
#pragma once

#include "icf/column_fetching.h"
#include "model/table_file.h"
#include "sqlengine/sql_table.h"

namespace qlx {

// Marks `column` read by the application, for the selections of later finds.
inline void noteColumnRead(SqlTable& table, int column) {
  sqlengine::ColumnFetchState& state = table.columnFetch;
  if (state.prepared && !state.referenced.has(column)) icf::noteRead(state, column);
}

// Whether the field waits for a value the current row was read without.
inline bool awaitsFetch(const TableFile& table, const FieldDef& field) {
  return field.valueState == kValueNotFetched && field.changed == 0 && table.recordState != kRecordInactive;
}

// Sets up, or switches, the table's column fetching before a find; true
// when this find may narrow its columns.
bool columnFetchingActs(TableFile& table);

// fetchBeforeRead's work, out of line.
void fetchBeforeRead(TableFile& table, int number);

// Before the application reads field `number` (or puts part of it): notes
// the read, and fetches what the current row was read without. A value that
// cannot be fetched is reported and reads as empty. Inline: every field read
// comes here, and nearly always has nothing to fetch.
inline void beforeFieldRead(TableFile& table, int number) {
  if (table.sqlTable == nullptr) return;
  const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  if (field.nativeField >= 0) noteColumnRead(*table.sqlTable, field.nativeField);
  if (table.fetchedColumns.size() == 0 || table.recordState == kRecordInactive) return;
  if (field.nativeField >= 0 && !awaitsFetch(table, field)) return;
  fetchBeforeRead(table, number);
}

// Before a save, a delete or a transaction's snapshot: every column the
// current row was read without, in one read of all columns. False when the
// row could not be read (reported).
bool fetchMissingColumns(TableFile& table);

// Before a find on `index` builds its key from the buffer: the key's columns
// of the current row. False when they could not be read (reported).
bool fetchKeyColumns(TableFile& table, int index);

}  // namespace qlx
