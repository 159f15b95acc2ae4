// Loading a table's structure from the server's catalogue and merging it
// with what the table's INT file declared.
#pragma once

#include <functional>
#include <string>

#include "model/table_file.h"
#include "sqlengine/server_connection.h"
#include "sqlengine/sql_table.h"

namespace qlx::tabledef {

// What the loader needs from the layers above it.
struct MetadataHost {
  std::function<void(int, const std::string&)> reportError;
  // Reads the INT file's body into the table (false when a stopping error was reported).
  std::function<bool(TableFile&)> readIntBody;
  // The host's day number of a date text in its own format, -1 when it is no date.
  std::function<long long(const std::string&)> dayNumberOf;
  std::function<void()> notifyLoaded;
  int hostDateFormat = 0;
  char hostDateSeparator = '/';
  bool lazyOpen = false;
};

// Loads the structure of an open table: registers it with the connection
// (which reads the catalogue), builds the fields, applies the INT body,
// completes fields and indexes. False, with the error reported, on failure.
bool getTableMetadata(TableFile& table, sqlengine::ServerConnection& connection, const MetadataHost& host);

// Completes fields, indexes, the primary index and inverse keys once the
// columns are known; 0, or -1 after reporting an error.
int getFileInformations(TableFile& table, SqlTable& sqlTable, const MetadataHost& host);

// The fields of the table as the server's columns describe them (field 0 is
// the RECNUM column when the table has one). Inverse-key columns become
// inverse keys of their fields, not fields of their own.
void buildFields(TableFile& table, const SqlTable& sqlTable);

}  // namespace qlx::tabledef
