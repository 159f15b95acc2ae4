// Reading the current row again when the find fetched fewer columns than the
// application now needs (column fetching, icf/column_fetching.h).
//
// A find that selects some columns leaves every other field empty and
// marked not fetched (kValueNotFetched), never holding an older row's value.
// The first read of such a field reads the row again by its identity, with
// the columns read so far and the one wanted, and takes every field the
// application has not changed from that newer read.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Whether the field waits for a value the current row was read without.
inline bool awaitsFetch(const TableFile& table, const FieldDef& field) {
  return field.valueState == kValueNotFetched && field.changed == 0 && table.recordState != kRecordInactive;
}

// Sets up, or switches, the table's column fetching before a find; true
// when this find may narrow its columns.
bool columnFetchingActs(TableFile& table);

// Before the application reads field `number` (or puts part of it): notes
// the read, and fetches what the current row was read without. A value that
// cannot be fetched is reported and reads as empty.
void beforeFieldRead(TableFile& table, int number);

// Before a save, a delete or a transaction's snapshot: every column the
// current row was read without, in one read of all columns. False when the
// row could not be read (reported).
bool fetchMissingColumns(TableFile& table);

// Before a find on `index` builds its key from the buffer: the key's columns
// of the current row. False when they could not be read (reported).
bool fetchKeyColumns(TableFile& table, int index);

}  // namespace qlx
