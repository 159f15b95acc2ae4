// How a parameter stands in a statement so that the server reads its text as
// the column's own value: the driver exchanges every value as text, and a
// few column types need the text converted first.
#pragma once

#include "sqlengine/server_connection.h"
#include "sqlengine/sql_table.h"

namespace qlx::sqlengine {

// A value compared with the column: FLOAT text ("0.1") read back as the
// column's own float, BIT text (as BIN() gives it) as its number.
const char* comparisonMarker(const ServerConnection& connection, const ColumnDescription& column);

// A value stored into the column: BIT text as its number.
const char* storedValueMarker(const ColumnDescription& column);

}  // namespace qlx::sqlengine
