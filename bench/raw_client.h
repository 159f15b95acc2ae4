// The benchmark's raw side: the same statements the driver sends, through the
// client library alone, reading every column of every row into a string as a
// program using the library directly would.
#pragma once

#include <mysql.h>

#include <optional>
#include <string>

#include "sandbox_server.h"
#include "sqlengine/myxx/client_api.h"

namespace qlx::bench {

constexpr int kBenchColumns = 10;

// One prepared statement with one parameter; closed with the object.
class RawStatement {
 public:
  RawStatement(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql);
  ~RawStatement();
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;

  // Executes with `key` bound as text and fetches every row, calling
  // onRow(values) with the row's ten columns; returns the rows read, or -1
  // (with the message on standard error) when the execute failed.
  template <typename OnRow>
  long executeAndRead(const std::string& key, OnRow&& onRow) {
    if (!execute(key)) return -1;
    long rows = 0;
    while (fetch()) {
      for (int i = 0; i < kBenchColumns; ++i) values_[i].assign(buffers_[i], lengths_[i] < kWidth ? lengths_[i] : kWidth);
      onRow(values_);
      ++rows;
    }
    api_.mysql_stmt_free_result(statement_);
    return rows;
  }

 private:
  static constexpr unsigned long kWidth = 63;

  bool execute(const std::string& key);
  bool fetch() { return api_.mysql_stmt_fetch(statement_) == 0; }

  const myxx::ClientApi& api_;
  MYSQL_STMT* statement_;
  unsigned long keyLength_ = 0;
  char buffers_[kBenchColumns][kWidth + 1];
  unsigned long lengths_[kBenchColumns];
  my_bool nulls_[kBenchColumns];
  std::string values_[kBenchColumns];
};

// Runs a statement and discards its result; false (with the message on
// standard error) when the server refused it.
bool runRaw(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql);

// Prepares `sql`; a statement the server refuses ends the program (status 2)
// with the message on standard error.
MYSQL_STMT* prepareOrExit(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql);

// A benchmark's own session with the sandbox server QLX_TEST_* names, the
// client library bound and the driver pointed at the same server (port,
// service mode). Nothing, with the reason on standard error, when there is
// none. The caller closes `connection`.
struct RawSession {
  SandboxServer server;
  const myxx::ClientApi* api = nullptr;
  MYSQL* connection = nullptr;
};
std::optional<RawSession> openRawSession(const char* program);

}  // namespace qlx::bench
