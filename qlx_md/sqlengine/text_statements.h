// Statements sent as plain text, without parameters: catalogue queries and
// the driver's own fixed statements. Each records its failure on the
// connection.
#pragma once

#include <string>

#include "sqlengine/cursor.h"
#include "sqlengine/server_connection.h"

namespace qlx::sqlengine {

// Stores the result of the statement just run and hands every row's cursor
// to `row`; false, with the error recorded on the connection, when it fails.
template <typename RowFunction>
bool eachStoredRow(ServerConnection& connection, RowFunction row) {
  if (!connection.storeResult(kResultStored)) return false;
  Cursor* cursor = connection.currentCursor();
  while (cursor->fetchNext()) row(*cursor);
  connection.releaseResult(false);
  return true;
}

// Runs a text query and hands every row's cursor to `row`; false, with the
// error recorded on the connection, when it fails.
template <typename RowFunction>
bool eachRow(ServerConnection& connection, const std::string& sql, RowFunction row) {
  return connection.executeStatement(sql, kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false) &&
         eachStoredRow(connection, row);
}

// Runs a statement that gives no rows, traced "Execute : "; true when it
// ran. A lost session fails it (4245): it is not sent again on a new one.
bool runTextStatement(ServerConnection& connection, const std::string& sql);

}  // namespace qlx::sqlengine
