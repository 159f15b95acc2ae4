// Running a find on a table: the statement of find_statement.h on a cached
// cursor, its result stored, and the first answer row fetched into the
// table's row list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sqlengine/find_statement.h"
#include "sqlengine/server_connection.h"
#include "sqlengine/sql_table.h"

namespace qlx::sqlengine {

struct FindKey {
  int column = 0;  // position in the table's columns
  bool descending = false;
  std::string value;       // SQL text
  bool isNull = false;     // the value is NULL (the found row's), not `value`
  bool orderOnly = false;  // a row-identity column that orders but does not search
};

struct FindRequest {
  int index = 0;                  // the DataFlex index, also the cursor's index number
  int mode = kModeGE;
  std::vector<FindKey> key;       // the index's segments in key order, then row-identity columns
  std::string hintIndex;          // empty = no hint
  bool limitRows = true;          // false streams every row (a static table's copy)
  int rowLimit = 1;
  bool rowLimitParameter = false;  // the limit is bound at execution ("limit ?"), so it may change without a prepare
  std::optional<std::string> filter;
  // The columns to fetch (bit c % 8 of byte c / 8); empty = every column.
  // The others keep their values in the row list and must not be read.
  std::vector<std::uint8_t> columnSelection;
};

// Runs the find and positions on its first row. True when a row was found;
// the connection's last error tells a failure from "not found".
bool findRow(ServerConnection& connection, SqlTable& table, const FindRequest& request);

// Continues the open result of the table's last find by one row, without a
// statement, when the current cursor is that find's cursor, executed, and
// standing on the row whose key (row-identity columns included) is `key`. Nothing when it cannot continue;
// otherwise whether a row came.
std::optional<bool> continueFind(ServerConnection& connection, SqlTable& table, const FindRequest& request);

}  // namespace qlx::sqlengine
