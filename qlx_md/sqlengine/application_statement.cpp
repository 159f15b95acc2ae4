#include "sqlengine/application_statement.h"

#include <algorithm>

#include "diag/format_text.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/result_columns.h"

namespace qlx::sqlengine {
namespace {

// Result buffers start no larger than this; a longer value has the rest
// fetched into a grown buffer, so a LONGTEXT column (display length 4 GiB)
// costs nothing until a value needs the room.
constexpr unsigned long kFirstBufferLimit = 64 * 1024;

}  // namespace

ApplicationStatement::ApplicationStatement(const myxx::ClientApi& api, MYSQL* handle, const std::string& sql,
                                           std::uint64_t generation)
    : api_(api), generation_(generation) {
  statement_ = api_.mysql_stmt_init(handle);
  if (statement_ == nullptr) {
    throw CDBMSException(kCategorySession, static_cast<int>(api_.mysql_errno(handle)), api_.mysql_error(handle));
  }
  if (api_.mysql_stmt_prepare(statement_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    CDBMSException error(kCategorySession, static_cast<int>(api_.mysql_stmt_errno(statement_)),
                         api_.mysql_stmt_error(statement_));
    api_.mysql_stmt_close(statement_);
    statement_ = nullptr;
    throw error;
  }
}

ApplicationStatement::~ApplicationStatement() {
  if (statement_ != nullptr) api_.mysql_stmt_close(statement_);
}

void ApplicationStatement::raiseError() const {
  // A row that fails on the wire may leave its error on the handle, not on the statement.
  if (api_.mysql_stmt_errno(statement_) == 0 && handle_ != nullptr && api_.mysql_errno(handle_) != 0) {
    throw CDBMSException(kCategorySession, static_cast<int>(api_.mysql_errno(handle_)), api_.mysql_error(handle_));
  }
  throw CDBMSException(kCategorySession, static_cast<int>(api_.mysql_stmt_errno(statement_)),
                       api_.mysql_stmt_error(statement_));
}

unsigned long ApplicationStatement::parameterCount() const { return api_.mysql_stmt_param_count(statement_); }

StoredResults ApplicationStatement::execute(MYSQL* handle, const std::vector<std::optional<std::string>>& parameters) {
  // The handle is the connection's: it is kept only for the length of the call.
  struct HandleForCall {
    MYSQL*& slot;
    ~HandleForCall() { slot = nullptr; }
  } forCall{handle_};
  handle_ = handle;
  // The client library reads one value for every marker, however many it was given.
  if (parameters.size() != parameterCount()) {
    throw CDBMSException(kCategorySession, 0,
                         formatText("The statement has %lu parameter markers and %zu values were given",
                                    parameterCount(), parameters.size()));
  }
  std::vector<MYSQL_BIND> binds(parameters.size(), MYSQL_BIND{});
  std::vector<unsigned long> lengths(parameters.size(), 0);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (!parameters[i]) {
      binds[i].buffer_type = MYSQL_TYPE_NULL;
      continue;
    }
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    binds[i].buffer = const_cast<char*>(parameters[i]->data());
    lengths[i] = static_cast<unsigned long>(parameters[i]->size());
    binds[i].buffer_length = lengths[i];
    binds[i].length = &lengths[i];
  }
  if (!binds.empty() && api_.mysql_stmt_bind_param(statement_, binds.data()) != 0) raiseError();
  if (api_.mysql_stmt_execute(statement_) != 0) raiseError();
  try {
    return readAllResults();
  } catch (const CDBMSException&) {
    // Whatever the failure left unread would refuse the next statement.
    discardRemainingResults();
    throw;
  }
}

void ApplicationStatement::discardRemainingResults() {
  api_.mysql_stmt_free_result(statement_);
  while (api_.mysql_stmt_next_result(statement_) == 0) api_.mysql_stmt_free_result(statement_);
  api_.mysql_stmt_reset(statement_);
}

StoredResults ApplicationStatement::readAllResults() {
  StoredResults results;
  for (;;) {
    if (api_.mysql_stmt_field_count(statement_) > 0) {
      results.sets.push_back(readResult());
    } else {
      results.affectedRows = api_.mysql_stmt_affected_rows(statement_);
    }
    int more = api_.mysql_stmt_next_result(statement_);
    if (more < 0) break;
    if (more > 0) {
      // A failure after the first result belongs to the statement that made it.
      if (results.sets.empty()) raiseError();
      results.laterFailure =
          StatementFailure{static_cast<int>(api_.mysql_stmt_errno(statement_)), api_.mysql_stmt_error(statement_)};
      break;
    }
  }
  return results;
}

StoredResult ApplicationStatement::readResult() {
  StoredResult result;
  MYSQL_RES* metadata = api_.mysql_stmt_result_metadata(statement_);
  if (metadata == nullptr) raiseError();
  result.columns = describeColumns(api_, metadata);
  api_.mysql_free_result(metadata);

  std::size_t count = result.columns.size();
  std::vector<MYSQL_BIND> binds(count, MYSQL_BIND{});
  std::vector<std::vector<char>> buffers(count);
  std::vector<unsigned long> lengths(count, 0);
  std::vector<my_bool> nulls(count, 0), truncated(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    buffers[i].resize(std::clamp<unsigned long>(result.columns[i].length + 1, 64, kFirstBufferLimit));
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    binds[i].buffer = buffers[i].data();
    binds[i].buffer_length = buffers[i].size();
    binds[i].length = &lengths[i];
    binds[i].is_null = &nulls[i];
    binds[i].error = &truncated[i];
  }
  if (api_.mysql_stmt_bind_result(statement_, binds.data()) != 0) raiseError();
  for (;;) {
    int fetched = api_.mysql_stmt_fetch(statement_);
    if (fetched == MYSQL_NO_DATA) break;
    if (fetched == 1) raiseError();
    StoredRow row(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (nulls[i]) continue;
      std::string value(buffers[i].data(), std::min<std::size_t>(lengths[i], buffers[i].size()));
      if (lengths[i] > buffers[i].size()) {
        // The rest of a value longer than its buffer, straight into the row.
        std::size_t have = value.size();
        value.resize(lengths[i]);
        MYSQL_BIND rest{};
        rest.buffer_type = MYSQL_TYPE_STRING;
        rest.buffer = value.data() + have;
        rest.buffer_length = static_cast<unsigned long>(value.size() - have);
        unsigned long restLength = 0;
        rest.length = &restLength;
        if (api_.mysql_stmt_fetch_column(statement_, &rest, static_cast<unsigned int>(i),
                                         static_cast<unsigned long>(have)) != 0) {
          raiseError();
        }
      }
      row[i] = std::move(value);
    }
    result.rows.push_back(std::move(row));
  }
  api_.mysql_stmt_free_result(statement_);
  return result;
}

}  // namespace qlx::sqlengine
