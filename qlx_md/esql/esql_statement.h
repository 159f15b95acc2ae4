// One statement of the embedded-SQL C interface: its text, the server and
// database it is prepared on, its parameters as text, and what its last
// execution returned.
//
// States: open -> text set -> prepared (text, server and database frozen)
// -> executed (rows and result sets readable) -> closed. The results are
// read whole at execution (see sqlengine/stored_results.h), so a statement
// never holds the connection for itself between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/application_statement.h"
#include "sqlengine/server_connection.h"
#include "sqlengine/stored_results.h"

namespace qlx::esql {

// What a statement needs from the driver above it.
struct EsqlServices {
  // The connection of the logged-in server named `name` (compared without
  // case), or of the most recent login when `name` is empty; null when none.
  std::function<sqlengine::ServerConnection*(const std::string& name)> connectionNamed;
  // A DATE, DATETIME or TIMESTAMP value in the host's date form.
  std::function<std::string(std::string_view serverText)> dateToHost;
};

struct LastResult {
  int code = 0;
  std::string message;
};

class EsqlStatement {
 public:
  EsqlStatement(int number, std::string server, std::string database);

  int number() const { return number_; }
  const LastResult& lastResult() const { return lastResult_; }

  enum class TextPart { statement, appendix, server, database };
  int setText(TextPart part, std::string_view text);
  int server(const char** out);
  int database(const char** out);
  int prepare(const EsqlServices& services);
  int execute(const EsqlServices& services, std::int32_t rowCountHint);
  int nextRow();
  int columnCount(std::int64_t* count);
  int rowCount(std::int64_t* count);
  int columnData(const EsqlServices& services, std::int32_t column, const char** value);
  // `value` null sends SQL NULL.
  int setParameter(std::int32_t parameter, const char* value);
  int parameter(std::int32_t parameter, const char** value);
  int nextResultSet();

 private:
  // Records a non-zero code and its message, traced; returns the code.
  int fail(int code, std::string message);
  void clear() { lastResult_ = {}; }
  // The connection the statement was prepared on, checked against the
  // handle it was prepared under; null (10 recorded) when it is gone.
  sqlengine::ServerConnection* preparedConnection(const EsqlServices& services);

  int number_;
  std::string text_;
  std::string server_;
  std::string database_;
  LastResult lastResult_;
  bool prepared_ = false;  // for good: a statement is never prepared twice
  // The server's statement; gone with the session it was prepared on.
  std::unique_ptr<sqlengine::ApplicationStatement> serverStatement_;
  bool executed_ = false;
  std::vector<std::optional<std::string>> parameters_;
  sqlengine::StoredResultReader results_;
  std::string converted_;  // the last date handed out
};

}  // namespace qlx::esql
