// The client-library side of a connection: the handle, what it was opened
// with, who the server is, and the list of databases.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/myxx/client_api.h"
#include "sqlengine/server_connection.h"

namespace qlx::sqlengine {

struct MySQLMgr {
  const myxx::ClientApi* api = nullptr;
  MYSQL* clientHandle = nullptr;
  std::uint64_t generation = 0;  // of the connected handle, unique in the process; 0 = none
  bool initialized = false;
  bool connected = false;
  bool supportsDefaultExpressions = false;
  bool isMariaDB = false;

  std::string host, user, password, database;
  unsigned port = 0;
  std::optional<std::string> socket;

  std::string currentDatabaseName;
  int serverVersion = 0;
  int serverMajor = 0;
  int serverMinor = 0;
  std::string serverName;
  std::optional<std::vector<DatabaseEntry>> databaseList;

  // Raises the handle's error as a CDBMSException of the session category.
  [[noreturn]] void raiseClientError() const;
  // Closes the handle and forgets it.
  void closeHandle();
  // mysql_init, the client version check.
  void initializeClient();
  // Client options, mysql_real_connect, server identity; raises on failure.
  void openSession(int connectTimeoutSeconds);
  void identifyServer();
  // `value` in single quotes, escaped by the client library for the
  // session's SQL mode; raises when there is no handle.
  std::string quoteLiteral(std::string_view value) const;
  // Runs a query on the handle and returns the first column of every row.
  std::vector<std::optional<std::string>> queryFirstColumn(const std::string& sql);
  const std::vector<DatabaseEntry>* fetchDatabaseList();
};

// Reads "major.minor.patch-suffix" out of a version text such as
// "10.6.12-MariaDB-log" (the number may follow a blank). Missing parts are 0.
void parseServerVersion(const std::string& text, int* major, int* minor, int* patch);

}  // namespace qlx::sqlengine
