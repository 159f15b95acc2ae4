/*
 * Gives the benchmark a direct path to the server through the client library. openRawSession finds
 * the sandbox server in the environment, points the library and driver at its port, binds the
 * library and connects. RawStatement prepares one statement at construction, ending the program if
 * that fails. On each execute it binds the key, binds ten fixed-size text buffers and stores the
 * whole result, so executeAndRead can fetch rows from memory. runRaw runs statements whose results
 * are only discarded.
 */
#include "raw_client.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include "sqlengine/dependency_library.h"

namespace qlx::bench {

MYSQL_STMT* prepareOrExit(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql) {
  MYSQL_STMT* statement = api.mysql_stmt_init(connection);
  if (statement == nullptr ||
      api.mysql_stmt_prepare(statement, sql.c_str(), static_cast<unsigned long>(sql.size())) != 0) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(),
                 statement != nullptr ? api.mysql_stmt_error(statement) : "out of memory");
    // Exits with status 2, the same status the benchmark uses for no server or no table.
    std::exit(2);
  }
  return statement;
}

std::optional<RawSession> openRawSession(const char* program) {
  std::optional<SandboxServer> server = SandboxServer::fromEnvironment();
  if (!server) {
    std::fprintf(stderr, "%s: the sandbox server is not named (run: eval \"$(scripts/sandbox env)\")\n", program);
    return std::nullopt;
  }
  // Set in the environment before the library is bound and connected, so both the library and the
  // in-process driver read the same port. The final 1 overwrites any earlier value.
  setenv("MYSQL_TCP_PORT", std::to_string(server->port).c_str(), 1);
  setenv("QTL_DRVR_SVC_MODE", "1", 1);
  if (!sqlengine::bindClientLibrary().ok) return std::nullopt;
  RawSession session{*server, myxx::boundClientApi(), nullptr};
  session.connection = session.api->mysql_init(nullptr);
  if (session.api->mysql_real_connect(session.connection, server->host.c_str(), server->user.c_str(),
                                      server->password.c_str(), server->database.c_str(), server->port, nullptr,
                                      0) == nullptr) {
    std::fprintf(stderr, "connect: %s\n", session.api->mysql_error(session.connection));
    // A failed connect still closes its handle, so the caller never receives a connection it must
    // close.
    session.api->mysql_close(session.connection);
    return std::nullopt;
  }
  return session;
}

RawStatement::RawStatement(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql)
    : api_(api), statement_(prepareOrExit(api, connection, sql)) {}

RawStatement::~RawStatement() { api_.mysql_stmt_close(statement_); }

bool RawStatement::execute(const std::string& key) {
  // The key is read only by the execute, so it is bound in place.
  keyLength_ = key.size();
  MYSQL_BIND parameter{};
  parameter.buffer_type = MYSQL_TYPE_STRING;
  parameter.buffer = const_cast<char*>(key.data());
  parameter.buffer_length = keyLength_;
  parameter.length = &keyLength_;
  api_.mysql_stmt_bind_param(statement_, &parameter);
  if (api_.mysql_stmt_execute(statement_) != 0) {
    std::fprintf(stderr, "execute: %s\n", api_.mysql_stmt_error(statement_));
    return false;
  }
  // Each buffer holds kWidth plus one bytes. The library writes each column's full length into
  // lengths_, so a value longer than 63 bytes is cut to 63 in executeAndRead.
  MYSQL_BIND results[kBenchColumns]{};
  for (int i = 0; i < kBenchColumns; ++i) {
    results[i].buffer_type = MYSQL_TYPE_STRING;
    results[i].buffer = buffers_[i];
    results[i].buffer_length = sizeof buffers_[i];
    results[i].length = &lengths_[i];
    results[i].is_null = &nulls_[i];
  }
  api_.mysql_stmt_bind_result(statement_, results);
  // Stores the whole result on the client, so each later fetch reads from memory instead of the
  // connection.
  if (api_.mysql_stmt_store_result(statement_) != 0) {
    std::fprintf(stderr, "store result: %s\n", api_.mysql_stmt_error(statement_));
    return false;
  }
  return true;
}

bool runRaw(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql) {
  if (api.mysql_query(connection, sql.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), api.mysql_error(connection));
    return false;
  }
  // Statements such as CREATE give no result set. Any set that does come back is freed so the
  // connection is ready for the next query.
  if (MYSQL_RES* result = api.mysql_store_result(connection)) api.mysql_free_result(result);
  return true;
}

}  // namespace qlx::bench
