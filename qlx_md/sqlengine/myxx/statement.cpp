/*
 * Implements the two Statement forms over the client library's function table: PreparedStatement
 * drives the server-side prepared-statement calls, and TextStatement sends its text with
 * mysql_real_query. Statement::prepare and Statement::text pick the form. The caller fills
 * parameters(), calls execute, reads rows with fetchRow and further results with nextResult, and
 * ends with discardRemainingResults so that the handle takes another command. Both forms share
 * executed_, closed_ and clientCursor_, which requireRows checks before rowCount; a client cursor
 * stores all rows so they can be counted and sought.
 */
#include "sqlengine/myxx/statement.h"

#include <algorithm>

#include "sqlengine/dbms_exception.h"
#include "sqlengine/myxx/exceptions.h"

namespace qlx::myxx {
namespace {

// Only the server-gone code maps to GoneAwayException, which lets a caller reconnect and retry;
// every other code raises a plain Exception.
[[noreturn]] void raise(unsigned int code, const char* text) {
  if (code == sqlengine::kNativeServerGone) throw GoneAwayException(text);
  throw Exception(text);
}

class PreparedStatement final : public Statement {
 public:
  PreparedStatement(const ClientApi& api, MYSQL* handle, const std::string& sql) : api_(api) {
    statement_ = api_.mysql_stmt_init(handle);
    // A failed init has no statement to ask, so the error comes from the connection handle.
    if (statement_ == nullptr) raise(api_.mysql_errno(handle), api_.mysql_error(handle));
    if (api_.mysql_stmt_prepare(statement_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
      // The code and text are read before mysql_stmt_close frees the statement they belong to;
      // statement_ is nulled so the destructor does not close it again.
      unsigned int code = api_.mysql_stmt_errno(statement_);
      std::string text = api_.mysql_stmt_error(statement_);
      api_.mysql_stmt_close(statement_);
      statement_ = nullptr;
      if (code == sqlengine::kNativeCannotPrepare) throw UnsupportedPrepareException(text);
      raise(code, text.c_str());
    }
    // One text slot per placeholder the server counted; the caller fills them before execute.
    parameters_.resize(api_.mysql_stmt_param_count(statement_));
  }
  ~PreparedStatement() override {
    if (statement_ != nullptr) api_.mysql_stmt_close(statement_);
  }

  void discardRemainingResults() override {
    if (closed_) return;
    while (api_.mysql_stmt_next_result(statement_) == 0) api_.mysql_stmt_free_result(statement_);
    closed_ = true;
  }

  void execute(bool clientCursor, unsigned long prefetchRows) override {
    executed_ = closed_ = false;
    clientCursor_ = clientCursor;
    // Without a client cursor the server keeps a read-only cursor and sends rows in batches of
    // prefetchRows; 0 leaves that attribute unset.
    if (!clientCursor) {
      unsigned long type = CURSOR_TYPE_READ_ONLY;
      api_.mysql_stmt_attr_set(statement_, STMT_ATTR_CURSOR_TYPE, &type);
      if (prefetchRows != 0) api_.mysql_stmt_attr_set(statement_, STMT_ATTR_PREFETCH_ROWS, &prefetchRows);
    }
    // Every parameter is sent as a string. The binds and lengths point into parameters_ and this
    // local vector and serve the execute call below; a statement without placeholders skips
    // binding.
    std::vector<MYSQL_BIND> binds(parameters_.size(), MYSQL_BIND{});
    std::vector<unsigned long> lengths(parameters_.size());
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
      lengths[i] = static_cast<unsigned long>(parameters_[i].text.size());
      binds[i].buffer_type = MYSQL_TYPE_STRING;
      binds[i].buffer = parameters_[i].text.data();
      binds[i].buffer_length = lengths[i];
      binds[i].length = &lengths[i];
    }
    if (!binds.empty() && api_.mysql_stmt_bind_param(statement_, binds.data()) != 0) fail();
    if (api_.mysql_stmt_execute(statement_) != 0) fail();
    // Result buffers are bound after execute, once the columns are known; with a client cursor all
    // rows are then stored.
    bindResults();
    if (clientCursor && api_.mysql_stmt_store_result(statement_) != 0) fail();
    affectedRows_ = api_.mysql_stmt_affected_rows(statement_);
    executed_ = true;
    ++executions_;
  }

  bool nextResult() override {
    if (closed_) return false;
    // 0 means another result follows, -1 that none remain, and above 0 an error; either end closes
    // the statement.
    int result = api_.mysql_stmt_next_result(statement_);
    if (result != 0) {
      closed_ = true;
      if (result > 0) fail();
      return false;
    }
    // Each result set has its own columns, so the buffers are bound anew.
    bindResults();
    if (clientCursor_ && api_.mysql_stmt_store_result(statement_) != 0) fail();
    return true;
  }

  std::uint64_t rowCount() const override {
    requireRows();
    return api_.mysql_stmt_num_rows(statement_);
  }

  bool isPrepared() const override { return true; }

  void seek(std::uint64_t row) override { api_.mysql_stmt_data_seek(statement_, row); }

  bool fetchRow() override {
    // A statement without result metadata has no bound columns and so no rows.
    if (results_.empty()) return false;
    int result = api_.mysql_stmt_fetch(statement_);
    // MYSQL_DATA_TRUNCATED means some column outgrew its buffer; it is completed before the row is
    // reported.
    if (result == MYSQL_NO_DATA) return false;
    if (result == 1) fail();
    if (result == MYSQL_DATA_TRUNCATED) fetchRestOfTruncated();
    return true;
  }

 private:
  [[noreturn]] void fail() const { raise(api_.mysql_stmt_errno(statement_), api_.mysql_stmt_error(statement_)); }

  void bindResults() {
    results_.clear();
    binds_.clear();
    MYSQL_RES* metadata = api_.mysql_stmt_result_metadata(statement_);
    if (metadata == nullptr) return;
    unsigned int count = api_.mysql_num_fields(metadata);
    MYSQL_FIELD* fields = api_.mysql_fetch_fields(metadata);
    results_.resize(count);
    binds_.assign(count, MYSQL_BIND{});
    for (unsigned int i = 0; i < count; ++i) {
      ResultSlot& slot = results_[i];
      slot.name = fields[i].name != nullptr ? fields[i].name : "";
      slot.type = fields[i].type;
      // Each column starts with a 256-byte string buffer; fetchRestOfTruncated grows it when a
      // value is longer.
      slot.buffer.resize(256);
      bindSlot(i);
    }
    api_.mysql_free_result(metadata);
    if (api_.mysql_stmt_bind_result(statement_, binds_.data()) != 0) fail();
  }

  void bindSlot(unsigned int i) {
    ResultSlot& slot = results_[i];
    MYSQL_BIND& bind = binds_[i];
    bind = MYSQL_BIND{};
    bind.buffer_type = MYSQL_TYPE_STRING;
    bind.buffer = slot.buffer.data();
    bind.buffer_length = slot.buffer.size();
    // length, is_null and error point into the slot, so each fetch writes the value's full length,
    // its NULL flag and whether it was cut.
    bind.length = &slot.length;
    bind.is_null = &slot.isNull;
    bind.error = &slot.truncated;
  }

  // Values are never cut: a slot too small is grown and the rest fetched into it.
  void fetchRestOfTruncated() {
    bool rebind = false;
    for (unsigned int i = 0; i < results_.size(); ++i) {
      ResultSlot& slot = results_[i];
      // Example: a 600-byte value in a 256-byte buffer gives have = 256 and a buffer of 601; the
      // 345 bytes from offset 256 take the remaining 344 value bytes.
      if (!slot.truncated || slot.length < slot.buffer.size()) continue;
      std::size_t have = slot.buffer.size();
      slot.buffer.resize(slot.length + 1);
      MYSQL_BIND rest{};
      rest.buffer_type = MYSQL_TYPE_STRING;
      rest.buffer = slot.buffer.data() + have;
      rest.buffer_length = slot.buffer.size() - have;
      unsigned long restLength = 0;
      rest.length = &restLength;
      if (api_.mysql_stmt_fetch_column(statement_, &rest, i, have) != 0) fail();
      slot.truncated = 0;
      // Resizing can move the buffer, so the slot is bound again; later rows use the larger
      // buffer, and one mysql_stmt_bind_result after the loop applies all rebound slots.
      bindSlot(i);
      rebind = true;
    }
    if (rebind && api_.mysql_stmt_bind_result(statement_, binds_.data()) != 0) fail();
  }

  const ClientApi& api_;
  MYSQL_STMT* statement_ = nullptr;
  std::vector<MYSQL_BIND> binds_;
};

class TextStatement final : public Statement {
 public:
  // The text is sent as it stands on each execute; parameters_ stays empty.
  TextStatement(const ClientApi& api, MYSQL* handle, std::string sql) : api_(api), handle_(handle), sql_(std::move(sql)) {}
  ~TextStatement() override { freeResult(); }

  void discardRemainingResults() override {
    freeResult();
    // Every remaining result is stored and freed until mysql_next_result stops returning 0, so
    // that the handle takes another command.
    while (api_.mysql_next_result(handle_) == 0) {
      if (MYSQL_RES* extra = api_.mysql_store_result(handle_)) api_.mysql_free_result(extra);
    }
    closed_ = true;
  }

  void execute(bool clientCursor, unsigned long) override {
    // A result left from an earlier execute is freed before the text is sent again.
    freeResult();
    executed_ = closed_ = false;
    clientCursor_ = clientCursor;
    if (api_.mysql_real_query(handle_, sql_.data(), static_cast<unsigned long>(sql_.size())) != 0) fail();
    takeResult();
    executed_ = true;
    ++executions_;
  }

  bool nextResult() override {
    freeResult();
    int result = api_.mysql_next_result(handle_);
    if (result != 0) {
      closed_ = true;
      if (result > 0) fail();
      return false;
    }
    takeResult();
    return true;
  }

  std::uint64_t rowCount() const override {
    requireRows();
    // A statement that gave no result set counts 0 rows.
    return result_ != nullptr ? api_.mysql_num_rows(result_) : 0;
  }

  bool isPrepared() const override { return false; }

  void seek(std::uint64_t row) override {
    if (result_ != nullptr) api_.mysql_data_seek(result_, row);
  }

  bool fetchRow() override {
    if (result_ == nullptr) return false;
    MYSQL_ROW row = api_.mysql_fetch_row(result_);
    if (row == nullptr) return false;
    unsigned long* lengths = api_.mysql_fetch_lengths(result_);
    for (std::size_t i = 0; i < results_.size(); ++i) {
      ResultSlot& slot = results_[i];
      // Each column is copied into its slot's buffer; a NULL leaves the buffer empty and its
      // length 0.
      slot.isNull = row[i] == nullptr;
      slot.length = row[i] == nullptr ? 0 : lengths[i];
      if (row[i] == nullptr) {
        slot.buffer.clear();
      } else {
        slot.buffer.assign(row[i], row[i] + lengths[i]);
      }
    }
    return true;
  }

 private:
  [[noreturn]] void fail() const { raise(api_.mysql_errno(handle_), api_.mysql_error(handle_)); }

  void takeResult() {
    // A client cursor stores every row in client memory; otherwise rows stream from the server as
    // fetchRow reads them.
    result_ = clientCursor_ ? api_.mysql_store_result(handle_) : api_.mysql_use_result(handle_);
    // No result while the server reports columns means the rows could not be read; with no columns
    // the statement changed rows, and its affected count is kept.
    if (result_ == nullptr && api_.mysql_field_count(handle_) != 0) fail();
    affectedRows_ = result_ == nullptr ? api_.mysql_affected_rows(handle_) : 0;
    results_.clear();
    if (result_ == nullptr) return;
    unsigned int count = api_.mysql_num_fields(result_);
    MYSQL_FIELD* fields = api_.mysql_fetch_fields(result_);
    results_.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
      results_[i].name = fields[i].name != nullptr ? fields[i].name : "";
      results_[i].type = fields[i].type;
    }
  }

  void freeResult() {
    if (result_ != nullptr) api_.mysql_free_result(result_);
    result_ = nullptr;
  }

  const ClientApi& api_;
  MYSQL* handle_;
  std::string sql_;
  MYSQL_RES* result_ = nullptr;
};

}  // namespace

// Row counts need an executed statement whose result is still open and was stored by a client
// cursor.
void Statement::requireRows() const {
  if (!executed_) throw Exception("Statement not executed");
  if (closed_) throw Exception("Statement result is closed");
  if (!clientCursor_) throw Exception("Not a client cursor");
}

std::unique_ptr<Statement> Statement::prepare(const ClientApi& api, MYSQL* handle, const std::string& sql) {
  return std::make_unique<PreparedStatement>(api, handle, sql);
}

std::unique_ptr<Statement> Statement::text(const ClientApi& api, MYSQL* handle, const std::string& sql) {
  return std::make_unique<TextStatement>(api, handle, sql);
}

}  // namespace qlx::myxx
