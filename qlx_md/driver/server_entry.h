// One logged-in server and the tables open on it.
//
// Entries are owned by DriverGlobals::servers (newest login first) from a
// successful login to its logout. The password stays in memory so the
// session can reconnect; it is never traced or shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/table_file.h"
#include "sqlengine/collation_weights.h"
#include "sqlengine/server_connection.h"

namespace qlx {

struct ServerEntry {
  std::string serverName;   // the key, compared without regard to case
  std::string userName;     // as given at login
  std::string password;
  std::string loginDatabase;  // chosen at login: where tables that name no database live
  std::unique_ptr<sqlengine::ServerConnection> connection;
  TableFile* openTables = nullptr;  // newest first, linked through prevOpen/nextOpen
  bool sharedEntry = false;         // survives logout; only its cursor caches are cleared
  int tableMode = 0;                // handed to each table opened on this server
  sqlengine::CollationCache collations;  // learnt for searching static tables' copies
  int transactionCount = 0;         // the host's transactions open on this login: 0 or 1
  bool rowDeleted = false;          // a record was deleted since the transaction began
  // Session settings the attributes set for this server.
  int isolationLevel = 2;          // the code last set; the server starts at REPEATABLE READ
  int lobChunkSize = 65536;        // bytes per large-object chunk, at least 1
  int esqlMaxColumnSize = 0;       // largest column embedded SQL returns, 0 = no limit
  std::string esqlLastError;       // the last embedded statement's failure, empty = none
  bool reloginNext = false;        // the next login to this server logs out and in again
};

// The connection the table's statements run on; null while it has none.
inline sqlengine::ServerConnection* connectionOf(const TableFile& table) {
  return table.serverEntry != nullptr ? table.serverEntry->connection.get() : nullptr;
}

// Before work on a connection marked lost: re-establishes it, or reports
// 4245 "Connection has been lost" and answers false.
bool reconnectIfLost(sqlengine::ServerConnection& connection);

// The connection to run the table's statements on: re-established when it
// was lost, with the table's database selected. Null, reported to the host,
// when there is none.
sqlengine::ServerConnection* connectionForStatements(TableFile& table);

// Tells the host the connection's last error (its number and text).
void reportConnectionError(const sqlengine::ServerConnection& connection);

// Links the table at the head of the server's open list.
void linkOpenTable(ServerEntry& server, TableFile& table);
// Takes the table out of the server's open list (a table not in it is left alone).
void unlinkOpenTable(ServerEntry& server, TableFile& table);

// The tables open under other handles than `file` on the same server table
// (database and name compared without regard to case), on every login.
std::vector<TableFile*> otherHandlesOn(const std::string& database, const std::string& table, int file);

}  // namespace qlx
