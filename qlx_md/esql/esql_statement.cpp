/*
 * Carries one embedded-SQL statement through its calls. setText fills the text, server and
 * database until prepare freezes them. prepare finds the login's connection, prepares in the
 * statement's database and switches back, and keeps the server statement. execute checks the
 * session is still the one prepared under, sends the text parameters and stores every result set
 * whole in results_, which the row, column and result-set calls then read without the server. A
 * call that gets past its checks clears the last result and each failure records one through fail,
 * so the last result tells of the latest call.
 */
#include "esql/esql_statement.h"

#include "diag/format_text.h"
#include "diag/trace.h"
#include "esql/esql_codes.h"

namespace qlx::esql {
namespace {

// The enabled check comes first so the number and text are only joined into a trace line when
// operation tracing is on.
void traceStatement(int number, std::string_view text, std::string_view value = {}, std::string_view end = "") {
  if (!diag::traceEnabled(diag::kTraceOperation)) return;
  diag::traceLine(diag::kTraceOperation, "ESQL ", std::to_string(number) + std::string(text), value, end);
}

}  // namespace

EsqlStatement::EsqlStatement(int number, std::string server, std::string database)
    : number_(number), server_(std::move(server)), database_(std::move(database)) {}

int EsqlStatement::fail(int code, std::string message) {
  lastResult_ = {code, std::move(message)};
  if (diag::traceEnabled(diag::kTraceOperation)) {
    diag::traceLine(diag::kTraceOperation, "ESQL ",
                    formatText("%d setting last result to: %d - ", number_, code) + lastResult_.message);
  }
  return code;
}

int EsqlStatement::setText(TextPart part, std::string_view text) {
  if (prepared_) {
    switch (part) {
      case TextPart::server: return fail(kEsqlAlreadyPrepared, "Cannot set server, statement already prepared.");
      case TextPart::database: return fail(kEsqlAlreadyPrepared, "Cannot set database, statement already prepared.");
      default: return fail(kEsqlAlreadyPrepared, "Cannot append, statement already prepared.");
    }
  }
  // Cleared only after the prepared check, so a refused call leaves its own failure as the last
  // result.
  clear();
  switch (part) {
    case TextPart::statement:
      text_ = text;
      traceStatement(number_, " statement set to: ", text);
      break;
    case TextPart::appendix:
      text_ += text;
      traceStatement(number_, " append to statement: ", text);
      break;
    case TextPart::server:
      server_ = text;
      traceStatement(number_, " set server to: ", text);
      break;
    case TextPart::database:
      database_ = text;
      traceStatement(number_, " set database to: ", text);
      break;
  }
  return kEsqlOk;
}

// The pointer stays valid until server_ is set again or the statement is destroyed; after prepare,
// setText refuses to change it.
int EsqlStatement::server(const char** out) {
  clear();
  *out = server_.c_str();
  return kEsqlOk;
}

int EsqlStatement::database(const char** out) {
  clear();
  *out = database_.c_str();
  return kEsqlOk;
}

int EsqlStatement::prepare(const EsqlServices& services) {
  if (prepared_) return fail(kEsqlAlreadyPrepared, "Cannot prepare, statement already prepared.");
  clear();
  traceStatement(number_, " preparing statement.");
  // An empty server_ asks for the connection of the most recent login.
  sqlengine::ServerConnection* connection = services.connectionNamed(server_);
  if (connection == nullptr) {
    return fail(kEsqlPrepareFailed,
                server_.empty() ? "No server is logged in" : "Server " + server_ + " is not logged in");
  }
  // The statement is prepared in its own database; the session goes back to
  // the one it was in (nothing is sent when they are the same).
  std::string previous = connection->currentDatabase();
  if (!database_.empty() && connection->selectDatabase(database_) < 0) {
    // The server's message reaches only the trace: the next fail replaces it with the general
    // message.
    fail(kEsqlPrepareFailed, connection->lastError().text);
    return fail(kEsqlPrepareFailed, "Failed to prepare statement");
  }
  serverStatement_ = connection->prepareApplicationStatement(text_);
  // The refusal text is taken before the switch back to the previous database, which is a further
  // request on the same connection.
  std::string refusal = serverStatement_ ? std::string() : connection->lastError().text;
  // Only switched back when a database was selected and the session had one before.
  if (!previous.empty() && !database_.empty()) connection->selectDatabase(previous);
  if (!serverStatement_) {
    fail(kEsqlPrepareFailed, refusal);
    return fail(kEsqlPrepareFailed, "Failed to prepare statement");
  }
  prepared_ = true;
  return kEsqlOk;
}

sqlengine::ServerConnection* EsqlStatement::preparedConnection(const EsqlServices& services) {
  sqlengine::ServerConnection* connection = services.connectionNamed(server_);
  // A reconnect gives the connection a new handle generation, so a statement prepared under the
  // old one no longer matches even if the name finds a connection.
  if (serverStatement_ && connection != nullptr && connection->handleGeneration() == serverStatement_->generation()) {
    return connection;
  }
  // Its session is gone (logout, reconnect): the statement is not run, and
  // what it held goes without a word to the server.
  serverStatement_.reset();
  return nullptr;
  return connection;
}

int EsqlStatement::execute(const EsqlServices& services, std::int32_t rowCountHint) {
  if (!prepared_) return fail(kEsqlNotPrepared, "Cannot execute, statement not prepared.");
  sqlengine::ServerConnection* connection = preparedConnection(services);
  if (connection == nullptr) {
    executed_ = false;
    results_ = {};
    return fail(kEsqlClientFailure, "Not logged in");
  }
  unsigned long markers = serverStatement_->parameterCount();
  // Every marker needs a slot: with two markers, a call of setParameter(3, ...) makes three slots
  // and execution fails here, keeping the previous results.
  if (markers != parameters_.size()) {
    return fail(kEsqlClientFailure,
                formatText("Number of parameters (%zd), does not match number of parameters (%d) of query.",
                           parameters_.size(), static_cast<int>(markers)));
  }
  clear();
  executed_ = false;
  // Earlier results are dropped before the call, so a failed execution leaves nothing readable and
  // executed_ false.
  results_ = {};
  std::optional<sqlengine::StoredResults> results =
      connection->executeApplicationStatement(*serverStatement_, parameters_);
  if (!results) {
    // The session went away under the statement: the same words as a statement of a closed one.
    bool gone = connection->handleGeneration() != serverStatement_->generation();
    return fail(kEsqlClientFailure, gone ? "Not logged in" : connection->lastError().text);
  }
  results_ = sqlengine::StoredResultReader(std::move(*results));
  if (const sqlengine::StoredResult* set = results_.currentSet()) {
    for (std::size_t i = 0; i < set->columns.size(); ++i) {
      traceStatement(number_, formatText(" column %zu size %lu", i, set->columns[i].length));
    }
  }
  // The row-count hint is only traced; it does not limit what is read.
  traceStatement(number_, " executed with rowcount: ", std::to_string(rowCountHint));
  executed_ = true;
  return kEsqlOk;
}

int EsqlStatement::nextRow() {
  if (!executed_) return fail(kEsqlNotExecuted, "Cannot get next row, statement not executed.");
  clear();
  // False once the current set has no further row; this is not recorded as a failure.
  if (!results_.nextRow()) {
    traceStatement(number_, " no more rows to fetch.");
    return kEsqlNoMoreRows;
  }
  traceStatement(number_, " fetched next row.");
  return kEsqlOk;
}

int EsqlStatement::columnCount(std::int64_t* count) {
  if (!executed_) return fail(kEsqlNotExecuted, "Cannot get column count, statement not executed.");
  clear();
  const sqlengine::StoredResult* set = results_.currentSet();
  *count = set != nullptr ? static_cast<std::int64_t>(set->columns.size()) : 0;
  return kEsqlOk;
}

int EsqlStatement::rowCount(std::int64_t* count) {
  if (!executed_) return fail(kEsqlNotExecuted, "Cannot get row count, statement not executed.");
  clear();
  const sqlengine::StoredResult* set = results_.currentSet();
  *count = set != nullptr ? static_cast<std::int64_t>(set->rows.size()) : 0;
  return kEsqlOk;
}

int EsqlStatement::columnData(const EsqlServices& services, std::int32_t column, const char** value) {
  if (!executed_) return fail(kEsqlNotExecuted, "Cannot get column data, statement not executed.");
  const sqlengine::StoredResult* set = results_.currentSet();
  // Column numbers start at 1, so column 1 reads the cell at index 0.
  if (set == nullptr || column < 1 || static_cast<std::size_t>(column) > set->columns.size()) {
    return fail(kEsqlBadColumn, "Invalid column number.");
  }
  clear();
  converted_.clear();
  const sqlengine::StoredRow* row = results_.currentRow();
  // With no current row (no nextRow yet, or past the end), or with an SQL NULL cell, the column is
  // handed out as an empty text.
  const auto& cell = row != nullptr ? (*row)[static_cast<std::size_t>(column - 1)] : std::nullopt;
  if (cell) {
    converted_ = sqlengine::isDateColumn(set->columns[static_cast<std::size_t>(column - 1)])
                     ? services.dateToHost(*cell)
                     : *cell;
  }
  *value = converted_.c_str();
  traceStatement(number_, formatText(" column %d data: [", column), converted_, "]");
  return kEsqlOk;
}

int EsqlStatement::setParameter(std::int32_t parameter, const char* value) {
  clear();
  // A refused number records code 6 with an empty message.
  if (parameter < 1 || parameter > kEsqlMaxParameter) return fail(kEsqlBadParameter, "");
  auto at = static_cast<std::size_t>(parameter);
  // Growing fills the new slots with empty strings, not NULL: setParameter(3, "x") on an empty
  // list sends "" for parameters 1 and 2.
  if (parameters_.size() < at) parameters_.resize(at, std::string());
  if (value != nullptr) {
    parameters_[at - 1] = value;
  } else {
    parameters_[at - 1].reset();
  }
  traceStatement(number_, formatText(" set parameter %d data: [", parameter - 1), value != nullptr ? value : "", "]");
  return kEsqlOk;
}

int EsqlStatement::parameter(std::int32_t parameter, const char** value) {
  if (parameter < 1 || static_cast<std::size_t>(parameter) > parameters_.size()) {
    return fail(kEsqlBadParameter, "");
  }
  clear();
  const auto& slot = parameters_[static_cast<std::size_t>(parameter - 1)];
  *value = slot ? slot->c_str() : "";
  traceStatement(number_, formatText(" get parameter %d: [", parameter - 1), *value, "]");
  return kEsqlOk;
}

int EsqlStatement::nextResultSet() {
  if (!executed_) return fail(kEsqlNotExecuted, "Cannot get next result set, statement not executed.");
  clear();
  switch (results_.nextSet()) {
    case sqlengine::StoredResultReader::Move::moved: return kEsqlOk;
    // A failing next set is reported with the reader's own error text under code 10.
    case sqlengine::StoredResultReader::Move::failed: return fail(kEsqlClientFailure, results_.failure()->text);
    case sqlengine::StoredResultReader::Move::noMoreSets: break;
  }
  return fail(kEsqlNoMoreResultSets, "No more result sets.");
}

}  // namespace qlx::esql
