/*
 * Ties tables to their server login. It gets the connection a table's statements run on,
 * re-establishing it when lost, and passes connection errors to the host. It also keeps each
 * login's doubly linked list of open tables, which otherHandlesOn walks on every login.
 */
#include "driver/server_entry.h"

#include <strings.h>

#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/report_error.h"

namespace qlx {

bool reconnectIfLost(sqlengine::ServerConnection& connection) {
  // The answer is true when the connection is not lost or the failover reconnect succeeds. Only a
  // failed reconnect is reported.
  if (!connection.connectionLost() || connection.reconnectAfterFailover()) return true;
  reportError(kErrConnectionLost, "Connection has been lost");
  return false;
}

sqlengine::ServerConnection* connectionForStatements(TableFile& table) {
  sqlengine::ServerConnection* connection = connectionOf(table);
  if (connection == nullptr || table.sqlTable == nullptr) {
    reportError(kErrGeneral, "Record buffer is inactive");
    return nullptr;
  }
  if (!reconnectIfLost(*connection)) return nullptr;
  // The connection is shared by every table opened on this login, so the table's database is
  // selected on each call.
  connection->selectDatabaseByIndex(table.databaseId);
  return connection;
}

void reportConnectionError(const sqlengine::ServerConnection& connection) {
  const sqlengine::ConnectionError& error = connection.lastError();
  reportError(error.errorCode, error.text);
}

void linkOpenTable(ServerEntry& server, TableFile& table) {
  table.prevOpen = nullptr;
  table.nextOpen = server.openTables;
  if (server.openTables != nullptr) server.openTables->prevOpen = &table;
  server.openTables = &table;
}

void unlinkOpenTable(ServerEntry& server, TableFile& table) {
  if (table.prevOpen != nullptr) {
    table.prevOpen->nextOpen = table.nextOpen;
  } else if (server.openTables == &table) {
    server.openTables = table.nextOpen;
  } else {
    return;
  }
  if (table.nextOpen != nullptr) table.nextOpen->prevOpen = table.prevOpen;
  table.prevOpen = table.nextOpen = nullptr;
}

std::vector<TableFile*> otherHandlesOn(const std::string& database, const std::string& table, int file) {
  std::vector<TableFile*> others;
  for (const auto& server : driverGlobals()->servers) {
    for (TableFile* other = server->openTables; other != nullptr; other = other->nextOpen) {
      if (other->fileHandle != file && strcasecmp(other->databaseName.c_str(), database.c_str()) == 0 &&
          strcasecmp(other->tableName.c_str(), table.c_str()) == 0) {
        others.push_back(other);
      }
    }
  }
  return others;
}

}  // namespace qlx
