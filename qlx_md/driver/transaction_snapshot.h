// The record buffers an aborted transaction gives back.
//
// A transaction's start only marks the tables then open; each one's buffer
// is copied when the transaction first changes it (a field put, fill, clear,
// find, save, delete or reread), so a transaction that touches one table of
// fifty copies one. Until then the buffer is as it was at the start, so the
// abort gives back exactly what a copy taken at the start would.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Marks the table's buffer for a snapshot at its first change, dropping
// any left from an earlier transaction.
void expectBufferChange(TableFile& table);

// Copies the buffer, with every value taken from the found row. A copy that
// cannot be allocated reports 10, and the table is not given back at the abort.
void takeTransactionSnapshot(TableFile& table);

// Before any change of the table's buffer or record state.
inline void beforeBufferChange(TableFile& table) {
  if (table.snapshotDue) takeTransactionSnapshot(table);
}

// The abort: puts the buffer back as it was at the transaction's start when
// the transaction changed it, and forgets the snapshot.
void restoreTransactionSnapshot(TableFile& table);

// The commit: forgets the snapshot.
void dropTransactionSnapshot(TableFile& table);

}  // namespace qlx
