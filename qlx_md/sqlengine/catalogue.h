// Reading a table's description from the server's catalogue.
#pragma once

#include <optional>
#include <string>

#include "sqlengine/server_connection.h"
#include "sqlengine/sql_table.h"

namespace qlx::sqlengine {

// Reads the table's engine, columns, defaults and indexes from the server.
// Nothing, with the error recorded on the connection, when a query fails
// (a table the server does not know gives native 1146).
std::optional<SqlTable> readCatalogue(ServerConnection& connection, const std::string& database,
                                      const std::string& table);

}  // namespace qlx::sqlengine
