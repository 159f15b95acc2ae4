// The host's transactions, over every login at once, and its table locks.
//
// A transaction begins a server transaction on each logged-in connection
// and ends them all. The abort also gives back the record buffers of the
// tables open at the start as they were then (transaction_snapshot.h).
#pragma once

#include "model/table_file.h"

namespace qlx {

// Errors are reported to the host: 4143 for a login already in a
// transaction, the connection's error for a begin the server refused (the
// logins begun in the same call are rolled back).
void startTransaction();
// Errors: 16493 for a dead connection, 4232 without a transaction, the
// connection's error for a failed commit (its transaction rolled back, and
// 4245 when the session and the transaction's first part were lost).
// Every login is ended whatever another one met.
void commitTransaction();
void abortTransaction();

// Whether the host's transaction is open on any login.
bool hostTransactionOpen();

// Registers the table for the table locks of the next transaction.
void lockTable(TableFile& table);

// Bit value 2 of the host's DF_FILE_MODE: the table's records are read
// without locks, and a table lock holds it for reading only.
bool readsWithoutLocks(const TableFile& table);

}  // namespace qlx
