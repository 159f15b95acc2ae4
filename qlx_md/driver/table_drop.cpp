#include "driver/table_drop.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/int_file_access.h"
#include "driver/report_error.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "driver/transactions.h"
#include "sqlengine/ddl_tables.h"
#include "sqlengine/text_statements.h"
#include "tabledef/definition_cache.h"

namespace qlx {
namespace {

bool sameTable(const TableFile& a, const TableFile& b) {
  return strcasecmp(a.databaseName.c_str(), b.databaseName.c_str()) == 0 &&
         strcasecmp(a.tableName.c_str(), b.tableName.c_str()) == 0;
}

}  // namespace

void dropTable(int file) {
  diag::traceLine(diag::kTraceCall, "FileDelete");
  TableFile* table = tableForCall(file);
  if (table == nullptr) return;
  sqlengine::ServerConnection* connection = connectionForStatements(*table);
  if (connection == nullptr) return;
  if (hostTransactionOpen()) return reportError(kErrGeneral, "Table structure cannot be changed inside a transaction");
  if (!sqlengine::runTextStatement(
          *connection, "DROP TABLE " + sqlengine::qualifiedTableName(table->databaseName, table->tableName))) {
    return reportConnectionError(*connection);
  }
  for (const auto& server : driverGlobals()->servers) {
    for (TableFile* other = server->openTables; other != nullptr; other = other->nextOpen) {
      if (other != table && sameTable(*other, *table) && server->connection) {
        server->connection->dropTableCursors(other->fileHandle);
      }
    }
  }
  std::string path = table->physicalName;
  bool intFile = isIntFilePath(path);
  tabledef::DefinitionCache::instance().clear();
  connection->forgetTable(file);
  releaseTableFile(table);
  if (intFile && std::remove(path.c_str()) != 0 && errno != ENOENT) {
    reportError(kErrGeneral, "Cannot delete INT file " + path + ": " + std::strerror(errno));
  }
}

}  // namespace qlx
