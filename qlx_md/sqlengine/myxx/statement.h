// Statements of the embedded-SQL interface: a server-prepared form and a
// plain-text form behind one interface.
//
// A Statement uses the client handle it was made on; the handle must outlive
// it. Failures raise myxx::Exception (GoneAwayException when the server has
// gone away, UnsupportedPrepareException when it cannot prepare the text).
#pragma once

#include <mysql.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/myxx/client_api.h"

namespace qlx::myxx {

// A parameter value: text, never NULL.
struct ParameterSlot {
  std::string text;
};

// A result value of the current row.
struct ResultSlot {
  std::vector<char> buffer;
  unsigned long length = 0;
  my_bool isNull = 0;
  my_bool truncated = 0;
  std::string name;
  enum_field_types type = MYSQL_TYPE_NULL;
  std::optional<std::string_view> value() const {
    if (isNull) return std::nullopt;
    return std::string_view(buffer.data(), length);
  }
};

class Statement {
 public:
  virtual ~Statement() = default;
  virtual void discardRemainingResults() = 0;
  virtual void execute(bool clientCursor, unsigned long prefetchRows) = 0;
  virtual bool nextResult() = 0;
  virtual std::uint64_t rowCount() const = 0;
  virtual bool isPrepared() const = 0;
  virtual void seek(std::uint64_t row) = 0;
  virtual bool fetchRow() = 0;

  std::vector<ParameterSlot>& parameters() { return parameters_; }
  const std::vector<ResultSlot>& results() const { return results_; }
  std::uint64_t affectedRows() const { return affectedRows_; }
  int executions() const { return executions_; }

  // A prepared statement of `sql` on `handle`.
  static std::unique_ptr<Statement> prepare(const ClientApi& api, MYSQL* handle, const std::string& sql);
  // A text statement: the server sees the text only when it is executed.
  static std::unique_ptr<Statement> text(const ClientApi& api, MYSQL* handle, const std::string& sql);

 protected:
  std::vector<ParameterSlot> parameters_;
  std::vector<ResultSlot> results_;
  bool executed_ = false;
  bool closed_ = false;
  bool clientCursor_ = false;
  std::uint64_t affectedRows_ = 0;
  int executions_ = 0;

  void requireRows() const;
};

}  // namespace qlx::myxx
