// Reading a table's description from the server's catalogue.
#pragma once

#include <optional>
#include <string>

#include "sqlengine/cursor.h"
#include "sqlengine/server_connection.h"
#include "sqlengine/sql_table.h"

namespace qlx::sqlengine {

// Runs a text query and hands every row's cursor to `row`; false, with the
// error recorded on the connection, when it fails.
template <typename RowFunction>
bool eachRow(ServerConnection& connection, const std::string& sql, RowFunction row) {
  if (!connection.executeStatement(sql, kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false) ||
      !connection.storeResult(kResultStored)) {
    return false;
  }
  Cursor* cursor = connection.currentCursor();
  while (cursor->fetchNext()) row(*cursor);
  connection.releaseResult(false);
  return true;
}

// Reads the table's engine, columns, defaults and indexes from the server.
// Nothing, with the error recorded on the connection, when a query fails
// (a table the server does not know gives native 1146).
std::optional<SqlTable> readCatalogue(ServerConnection& connection, const std::string& database,
                                      const std::string& table);

}  // namespace qlx::sqlengine
