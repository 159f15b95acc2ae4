// The statements that change a table's rows: insert, update and delete of
// one row, the read-back of the columns the server decided, and the
// table-wide truncate, drop and row count.
//
// Row values come bound in the table's `writeValues` list (one entry per
// column; an entry takes part when its statementPosition is 0 or more, in
// column order), and every value travels as a parameter. Prepared insert,
// update, delete and read-back statements stay cached per table and are run
// again while the same columns are bound the same way.
//
// Every operation records its failure as the connection's last error and
// answers false or nothing; a duplicate key's text names the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/server_connection.h"
#include "sqlengine/sql_table.h"

namespace qlx::sqlengine {

// The row an update, delete or read-back addresses: the values of the
// row-identity index's columns as the row was found or saved.
struct RowKey {
  int index = 0;                                   // the DataFlex index: part of the cursors' shape
  std::vector<int> columns;                        // positions in the table's columns
  std::vector<std::optional<std::string>> values;  // SQL text; nothing = NULL
  // False where rows may share the key (an index that is not unique, or a
  // NULL in it): a write then goes ahead only when one row has the key.
  bool unique = true;
};

// Inserts the row bound in `table.writeValues` (one binding no column gets
// every column's default). Never sent twice: a connection lost on the way reports 4245,
// as the row may have been stored. `insertId` receives the AUTO_INCREMENT
// value the server generated (0 when none). Where the server can hand the
// stored row back in the same statement, `returnedValues` receives the
// stored values of the columns `returning` names (a trigger's or an
// expression default's included); it stays empty where it cannot.
bool insertRow(ServerConnection& connection, SqlTable& table, std::uint64_t* insertId,
               const std::vector<int>& returning = {},
               std::vector<std::optional<std::string>>* returnedValues = nullptr);

// Updates the row `key` names with the values bound in `table.writeValues`;
// the number of rows it matched (0: the row is gone), nothing on failure
// (also when several rows share a key that is not unique).
// Outside a transaction a lost connection is re-established and the
// statement sent once more. Results other finds of the table hold are
// released, so that they read the new values.
std::optional<std::uint64_t> updateRow(ServerConnection& connection, SqlTable& table, const RowKey& key);

// Deletes the row `key` names; the number of rows deleted, nothing on
// failure. Repeated after a lost connection like an update; a repeat that
// finds no row counts the row as deleted by the first attempt.
std::optional<std::uint64_t> deleteRow(ServerConnection& connection, SqlTable& table, const RowKey& key);

// How many rows have the key's values; nothing on failure (recorded).
std::optional<long long> countRowsWithKey(ServerConnection& connection, SqlTable& table, const RowKey& key);

// The values of `columns` in the row `key` names, nothing on failure; an
// empty list when the row is not there. A value is nothing for SQL NULL.
std::optional<std::vector<std::optional<std::string>>> readColumns(ServerConnection& connection, SqlTable& table,
                                                                   const std::vector<int>& columns, const RowKey& key);

// Sets the negated record number into the column that keeps RECNUM's
// descending order, in the row whose RECNUM is `recnum`.
bool writeRecnumInverse(ServerConnection& connection, SqlTable& table, int inverseColumn, std::uint64_t recnum);

// Removes every row. Outside a transaction the table is truncated (which
// also starts its AUTO_INCREMENT again); inside one the rows are deleted, so
// that the transaction stays open and its abort brings them back.
bool removeAllRows(ServerConnection& connection, SqlTable& table);

// Whether the table has triggers that run before an insert or an update
// (and may change the values written), asked of the server once per open table.
// Where the server cannot say, both are taken to exist; nothing when the
// session was lost meanwhile (the error is recorded).
std::optional<WriteTriggers> writeTriggers(ServerConnection& connection, SqlTable& table);

bool dropTableIfExists(ServerConnection& connection, SqlTable& table);

// The number of rows: the table status's estimate for MyISAM (exact there),
// count(*) for every other engine. Nothing on failure.
std::optional<long long> countRows(ServerConnection& connection, SqlTable& table);

}  // namespace qlx::sqlengine
