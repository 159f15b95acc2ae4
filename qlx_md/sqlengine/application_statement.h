// A statement of the application's own, prepared on the server.
//
// Made by ServerConnection::prepareApplicationStatement and run through
// ServerConnection::executeApplicationStatement, which checks first that the
// client handle it was prepared on is still the connection's (its
// generation): a statement of an earlier handle is never run, and closing
// it never touches that handle (the client library detaches a statement
// from the handle it closes).
#pragma once

#include <mysql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/myxx/client_api.h"
#include "sqlengine/stored_results.h"

namespace qlx::sqlengine {

class ApplicationStatement {
 public:
  // Prepares `sql` on `handle`; raises CDBMSException with the server's refusal.
  ApplicationStatement(const myxx::ClientApi& api, MYSQL* handle, const std::string& sql, std::uint64_t generation);
  ~ApplicationStatement();
  ApplicationStatement(const ApplicationStatement&) = delete;
  ApplicationStatement& operator=(const ApplicationStatement&) = delete;

  std::uint64_t generation() const { return generation_; }
  unsigned long parameterCount() const;

  // Binds the values as text (nothing = SQL NULL), executes and reads every
  // result. `handle` is the connection's, the one the statement was prepared
  // on (the connection checks that); it is used only during the call.
  // Raises CDBMSException when the execution fails.
  StoredResults execute(MYSQL* handle, const std::vector<std::optional<std::string>>& parameters);

 private:
  [[noreturn]] void raiseError() const;
  StoredResults readAllResults();
  StoredResult readResult();
  void discardRemainingResults();

  const myxx::ClientApi& api_;
  MYSQL_STMT* statement_ = nullptr;
  std::uint64_t generation_;
  MYSQL* handle_ = nullptr;  // during execute only
};

}  // namespace qlx::sqlengine
