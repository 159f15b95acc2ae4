// The write benchmark's raw side: a prepared statement that changes rows,
// every parameter bound as text in the connection's character set (as the
// driver binds a character column's value or a key), run through the client
// library alone.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sqlengine/myxx/client_api.h"

namespace qlx::bench {

// Closed with the object. A statement the server refuses to prepare ends the
// program (status 2), as RawStatement does.
class RawWrite {
 public:
  RawWrite(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql);
  ~RawWrite();
  RawWrite(const RawWrite&) = delete;
  RawWrite& operator=(const RawWrite&) = delete;

  // Executes with one value per parameter, in order; false (with the message
  // on standard error) when the execute failed or the count is wrong.
  bool execute(std::span<const std::string* const> values);
  std::uint64_t affectedRows() const { return api_.mysql_stmt_affected_rows(statement_); }
  std::uint64_t insertId() const { return api_.mysql_stmt_insert_id(statement_); }

 private:
  const myxx::ClientApi& api_;
  MYSQL_STMT* statement_;
  std::vector<MYSQL_BIND> parameters_;
  std::vector<unsigned long> lengths_;
};

}  // namespace qlx::bench
