/*
 * Runs SQL on one client connection, either as text through `mysql_real_query` or as a prepared
 * statement. `prepareAndExecute` keeps the descriptor, then binds parameters from
 * `parameterColumns_` and the descriptor's key list and sends long data. On execution it binds the
 * result columns to `rowColumns_`. `storeResult` must follow an execution, to buffer or stream the
 * rows. `fetchRow`, `fetchNext` and `fetchPrevious` then fill the column bindings, which
 * `columnValue` and the metadata readers expose. `freeResult`, `release` and `close` undo this in
 * stages; freeing pending results matters because the connection runs nothing else until they are
 * gone.
 */
#include "sqlengine/cursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diag/trace.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/temporal_text.h"

namespace qlx::sqlengine {
namespace {

// Result buffers of generic statements are sized from the column's display
// length; a column that may hold gigabytes gets this much and longer values
// arrive cut, as any value longer than its buffer does.
constexpr std::size_t kMaxGenericColumnBuffer = 1 << 20;
// Long data goes to the server in pieces no larger than this.
constexpr std::size_t kLongDataChunk = 1 << 20;

// Writes two trace lines, only when operation tracing is on.
void traceCursor(const char* label, std::uint32_t id, int kind) {
  if (!diag::traceEnabled(diag::kTraceOperation)) return;
  diag::traceLine(diag::kTraceOperation, label, std::to_string(id));
  diag::traceLine(diag::kTraceOperation, "Cursor Type: ", cursorKindName(kind));
}

// A marker starting with a digit names its parameter slot. "3" gives 3, and "12x" gives 12 through
// atoi. "?" and empty markers give 0, meaning the next slot in sequence.
int leadingPosition(const std::string& marker) {
  // Nearly every marker is "?": no number to read.
  if (marker.empty() || marker[0] < '1' || marker[0] > '9') return 0;
  return std::atoi(marker.c_str());
}

}  // namespace

const char* cursorKindName(int kind) {
  switch (kind) {
    case kCursorFindLT: return "FIND LT Cursor";
    case kCursorFindLE: return "FIND LE Cursor";
    case kCursorFindEQ: return "FIND EQ Cursor";
    case kCursorFindGE: return "FIND GE Cursor";
    case kCursorFindGT: return "FIND GT Cursor";
    case kCursorFindFirst: return "FIND First Cursor";
    case kCursorFindLast: return "FIND Last Cursor";
    case kCursorFindRefresh: return "FIND Refresh Cursor";
    case kCursorReread: return "Reread Cursor";
    case kCursorInsert: return "Insert Cursor";
    case kCursorUpdate: return "Update Cursor";
    case kCursorDelete: return "Delete Cursor";
    case kCursorTruncate: return "Truncate Cursor";
    case kCursorGenericParam:
    case kCursorGenericParamAlt: return "GenericParam Cursor";
    case kCursorGetSequence: return "GetSequence Cursor";
    case kCursorGenericServer: return "Generic Server Cursor";
    case kCursorGenericClient: return "Generic Client Cursor";
    case kCursorGenericParamClient: return "GenericParam Client Cursor";
    case kCursorGenericParamServer: return "GenericParam Server Cursor";
    default: return "Generic Cursor";
  }
}

// The row limit is compared only when it is fixed in the text, neither free nor bound as a
// parameter. Every other field must match exactly, including the identity text.
bool CursorDescriptor::sameShape(int otherKind, int file, int index, int parameters, int limit, bool update,
                                 const std::optional<std::string>& identity) const {
  return fileNumber == file && forUpdate == update && indexNumber == index && parameterCount == parameters &&
         kind == otherKind && (rowLimitFree || rowLimitParameter || rowLimit == limit) && identityText == identity;
}

Cursor::Cursor(const myxx::ClientApi& api, MYSQL* handle, std::uint32_t id) : api_(api), handle_(handle), id_(id) {}

Cursor::~Cursor() { close(); }

void Cursor::raiseClientError() const {
  throw CDBMSException(kCategorySession, static_cast<int>(api_.mysql_errno(handle_)), api_.mysql_error(handle_));
}

void Cursor::raiseStatementError() const {
  throw CDBMSException(kCategorySession, static_cast<int>(api_.mysql_stmt_errno(statement_)),
                       api_.mysql_stmt_error(statement_));
}

// Drops the stored descriptor and both signatures. A reuse check after this finds nothing to
// match.
void Cursor::resetDescriptor() {
  descriptor_ = CursorDescriptor();
  if (!bindSignature_.empty()) bindSignature_.clear();
  writeSignature_.reset();
}

// With `prepare` false, the stored descriptor and prepared statement are reused. Only a row limit
// bound as a parameter is taken from the new descriptor. Both paths refuse empty SQL.
void Cursor::prepareAndExecute(const std::string& sql, const CursorDescriptor& descriptor, bool prepare) {
  if (prepare) {
    parameterBinds_.clear();
    resultBinds_.clear();
    descriptor_ = descriptor;
    if (sql.empty()) throw CDBMSException(kCategorySession, kMsgNoQuery);
    if (descriptor_.prepared) {
      if (statement_ == nullptr) statement_ = api_.mysql_stmt_init(handle_);
      if (statement_ == nullptr) throw CDBMSException(kCategorySession, kMsgNone);
      // Metadata read for the previous preparation is freed before the statement is prepared
      // again, because the result's shape may change.
      forgetMetadata();
      if (api_.mysql_stmt_prepare(statement_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        raiseStatementError();
      }
      if (diag::traceEnabled(diag::kTraceOperation)) {
        diag::traceLine(diag::kTraceOperation, "Prepare Cursor ID: ", std::to_string(id_));
      }
    }
  } else if (descriptor_.rowLimitParameter) {
    descriptor_.rowLimit = descriptor.rowLimit;
  }
  if (!descriptor_.prepared) {
    if (sql.empty()) throw CDBMSException(kCategorySession, kMsgNoQuery);
    traceCursor("Execute Cursor ID: ", id_, descriptor_.kind);
    // Earlier results are freed first, since the connection cannot take a new query while they are
    // pending. The flag set after the query tells `freeResult` to drain further result sets.
    freeResult();
    if (api_.mysql_real_query(handle_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) raiseClientError();
    textResultsPending_ = true;
    return;
  }
  if (statement_ == nullptr) throw CDBMSException(kCategorySession, kMsgNone);

  bindParameters();
  sendLongData();
  if (api_.mysql_stmt_execute(statement_) != 0) raiseStatementError();
  // A write's affected-row count and insert id are read straight after execution, before anything
  // else runs on the statement.
  if (isWriteKind(descriptor_.kind)) {
    affectedRows_ = api_.mysql_stmt_affected_rows(statement_);
    insertId_ = api_.mysql_stmt_insert_id(statement_);
  }

  if (descriptor_.kind == kCursorGenericParam || descriptor_.kind == kCursorGenericParamAlt) buildColumnsFromMetadata();
  // A write has results only when it returns its row (INSERT ... RETURNING).
  bool hasResults = !isWriteKind(descriptor_.kind) || api_.mysql_stmt_field_count(statement_) > 0;
  // Result buffers are bound only on a fresh preparation. A re-execution only rebinds if a shared
  // buffer has moved since.
  if (prepare && rowColumns_ != nullptr && hasResults) {
    bindResults();
  } else if (!prepare) {
    rebindMovedResults();
  }
  traceCursor("Execute Cursor ID: ", id_, descriptor_.kind);
}

// Compares the (column number, value kind) pairs of the bindings that have a statement position,
// in order, with the stored write signature. With no columns, it matches only an empty signature.
bool Cursor::writeSignatureIs(const BindingList* columns) const {
  if (!writeSignature_) return false;
  std::size_t at = 0;
  if (columns != nullptr) {
    for (const ColumnBinding& binding : columns->entries) {
      if (binding.statementPosition < 0) continue;
      if (at >= writeSignature_->size() || (*writeSignature_)[at] != std::pair(binding.columnNumber, binding.valueKind)) {
        return false;
      }
      ++at;
    }
  }
  return at == writeSignature_->size();
}

Cursor::BindSignature Cursor::signatureOf(const BindingList* columns) {
  BindSignature signature;
  if (columns != nullptr) {
    for (const ColumnBinding& binding : columns->entries) {
      if (binding.statementPosition >= 0) signature.emplace_back(binding.columnNumber, binding.valueKind);
    }
  }
  return signature;
}

// `bindReusable_` becomes true only when the same parameter columns produce the same signature as
// last time on an existing statement. The new signature is stored in either case.
void Cursor::updateBindSignature() {
  BindSignature signature = signatureOf(parameterColumns_);
  // Without a prepared statement or parameter columns there is nothing to reuse.
  bindReusable_ = statement_ != nullptr && parameterColumns_ != nullptr && signature == bindSignature_;
  bindSignature_ = std::move(signature);
}

// Fills one MYSQL_BIND per parameter. Column values come first, in marker order, then the key
// values, then a bound row limit in the last slot. The vector is rebuilt each time, so no earlier
// bind survives.
void Cursor::bindParameters() {
  std::size_t count = static_cast<std::size_t>(std::max(descriptor_.parameterCount, 0));
  parameterBinds_.assign(count, MYSQL_BIND{});
  std::size_t slot = 0;
  // A bound row limit takes the last place; the values come before it.
  std::size_t keyCount = descriptor_.rowLimitParameter && count > 0 ? count - 1 : count;

  auto bindOne = [&](ColumnBinding& binding, std::size_t at) {
    // Slots from `keyCount` on are ignored, so a value can never overwrite the row-limit slot.
    if (at >= keyCount) return;
    MYSQL_BIND& bind = parameterBinds_[at];
    bind = MYSQL_BIND{};
    if (binding.sendsNull()) {
      bind.buffer_type = MYSQL_TYPE_NULL;
    } else {
      // A key or a character column's value is text in the connection's
      // character set, which the server converts to the column's; as a byte
      // string it would be compared or stored unconverted, and a non-UTF-8
      // column would never match a non-ASCII key or would store its UTF-8 bytes.
      bind.buffer_type = binding.valueKind == kKindKey || !binding.binary ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
      binding.reserve(1);
      bind.buffer = binding.buffer.data();
      // `bind.length` points at the binding's own length, so the client reads the length current
      // at execution. Reserving one byte keeps `buffer.data()` valid for an empty value.
      bind.buffer_length = binding.length;
      bind.length = &binding.length;
    }
    if (diag::traceEnabled(diag::kTraceOperation)) {
      std::string name = binding.columnName.empty() ? "<null>" : binding.columnName;
      std::string value = binding.absent ? "<null>" : std::string(binding.value());
      diag::traceLine(diag::kTraceOperation, "BindParameter: ", name, "= '", value + "'");
    }
  };

  if (parameterColumns_ != nullptr) {
    std::size_t listLength = parameterColumns_->entries.size();
    for (ColumnBinding& binding : parameterColumns_->entries) {
      // Default and identity values skip without using a slot, and so do columns with no statement
      // position.
      if (binding.statementPosition < 0 || binding.valueKind == kKindDefault || binding.valueKind == kKindIdentity) {
        continue;
      }
      std::size_t position = static_cast<std::size_t>(leadingPosition(binding.marker));
      // A numbered marker moves the slot, and the following unnumbered ones continue from there. A
      // number larger than the list is ignored.
      if (position > 0 && position <= listLength) slot = position - 1;
      bindOne(binding, slot++);
    }
  }
  if (descriptor_.keyParameters != nullptr) {
    auto& keys = descriptor_.keyParameters->entries;
    std::size_t n = keys.size();
    std::size_t remaining = keyCount > slot ? keyCount - slot : 0;
    // The keys are bound once when they exactly fill the remaining slots, or when there is only
    // one. Otherwise, with 3 segments and 6 slots, the passes bind keys 0,1,2, then 0,1, then 0,
    // which is n(n+1)/2 slots.
    if (remaining == n || n == 1) {
      for (ColumnBinding& key : keys) bindOne(key, slot++);
    } else {
      // A range over n segments: all n, then the first n-1, ..., then the first one.
      for (std::size_t pass = 0; pass < n; ++pass) {
        for (std::size_t k = 0; k < n - pass; ++k) bindOne(keys[k], slot++);
      }
    }
  }
  if (descriptor_.rowLimitParameter && count > 0) {
    // The limit is at least 1. It lives in `limitValue_` because the bind keeps a pointer to it
    // until execution.
    limitValue_ = std::max(descriptor_.rowLimit, 1);
    MYSQL_BIND& bind = parameterBinds_[count - 1];
    bind = MYSQL_BIND{};
    bind.buffer_type = MYSQL_TYPE_LONG;
    bind.buffer = &limitValue_;
    if (diag::traceEnabled(diag::kTraceOperation)) {
      diag::traceLine(diag::kTraceOperation, "BindParameter: ", "LIMIT", "= '", std::to_string(limitValue_) + "'");
    }
  }
  // A statement with no parameters makes no bind call.
  if (count > 0 && api_.mysql_stmt_bind_param(statement_, parameterBinds_.data()) != 0) raiseStatementError();
}

// It must run after `bindParameters` and before execution. It walks the columns with the same
// skipping and marker rules, so each long value goes to the slot `bindParameters` gave it. It
// returns at once when no column sends long data.
void Cursor::sendLongData() {
  if (parameterColumns_ == nullptr) return;
  bool anyLongData = false;
  for (const ColumnBinding& binding : parameterColumns_->entries) {
    anyLongData = anyLongData || (binding.statementPosition >= 0 && binding.valueKind == kKindLongData);
  }
  if (!anyLongData) return;
  std::size_t slot = 0;
  for (ColumnBinding& binding : parameterColumns_->entries) {
    if (binding.statementPosition < 0 || binding.valueKind == kKindDefault || binding.valueKind == kKindIdentity) {
      continue;
    }
    std::size_t position = static_cast<std::size_t>(leadingPosition(binding.marker));
    if (position > 0 && position <= parameterColumns_->entries.size()) slot = position - 1;
    if (binding.valueKind == kKindLongData && !binding.sendsNull()) {
      std::string_view value = binding.value();
      // An empty value still needs one call, or the server would see no data at all.
      std::size_t offset = 0;
      do {
        // Values go in pieces of at most 1 MiB. A 2.5 MiB value is sent as 1 MiB, 1 MiB and 0.5
        // MiB, all at the same slot.
        std::size_t piece = std::min(kLongDataChunk, value.size() - offset);
        if (api_.mysql_stmt_send_long_data(statement_, static_cast<unsigned int>(slot), value.data() + offset,
                                           static_cast<unsigned long>(piece)) != 0) {
          raiseStatementError();
        }
        offset += piece;
      } while (offset < value.size());
    }
    ++slot;
  }
}

// The cursor's own column list is rebuilt from the statement's result metadata. Each buffer gets
// the display length plus 2, capped at 1 MiB: a length of 40 gives 42 bytes. A statement without a
// result set leaves `rowColumns_` null.
void Cursor::buildColumnsFromMetadata() {
  MYSQL_RES* metadata = api_.mysql_stmt_result_metadata(statement_);
  if (metadata == nullptr) {
    rowColumns_ = nullptr;
    return;
  }
  rowColumns_ = &ownColumns_;
  ownColumns_.clear();
  unsigned int fields = api_.mysql_num_fields(metadata);
  MYSQL_FIELD* description = api_.mysql_fetch_fields(metadata);
  for (unsigned int i = 0; i < fields; ++i) {
    std::size_t capacity = std::min<std::size_t>(description[i].length + 2, kMaxGenericColumnBuffer);
    ownColumns_.add(description[i].name != nullptr ? description[i].name : "", capacity);
  }
  api_.mysql_free_result(metadata);
}

// Binds result positions to `rowColumns_` entries in list order. It skips entries not marked bound
// and those outside the column-selection bitmap, where column 10 is byte 1, bit 2. Temporal
// columns receive a MYSQL_TIME that `formatTemporalResults` later turns into text. Other columns
// receive text straight into the binding's buffer at its current size, and longer values are
// flagged in `truncated`.
void Cursor::bindResults() {
  unsigned int fields = api_.mysql_stmt_field_count(statement_);
  if (fields == 0) return;
  resultBinds_.assign(fields, MYSQL_BIND{});
  resultBindings_.assign(fields, nullptr);
  resultTimes_.assign(fields, MYSQL_TIME{});
  temporalResults_.clear();
  std::size_t at = 0;
  for (ColumnBinding& binding : rowColumns_->entries) {
    if (at >= fields) break;
    if (!binding.bound) continue;
    auto number = static_cast<std::size_t>(binding.columnNumber);
    const std::vector<std::uint8_t>& selection = descriptor_.columnSelection;
    if (!selection.empty() && (number / 8 >= selection.size() || !(selection[number / 8] & (1u << (number % 8))))) {
      continue;
    }
    binding.reserve(binding.temporalType != MYSQL_TYPE_NULL ? kLongestTemporalText + 1 : 1);
    resultBindings_[at] = &binding;
    MYSQL_BIND& bind = resultBinds_[at];
    bind.is_null = &binding.isNull;
    bind.error = &binding.truncated;
    if (binding.temporalType != MYSQL_TYPE_NULL) {
      bind.buffer_type = binding.temporalType;
      bind.buffer = &resultTimes_[at];
      bind.buffer_length = sizeof(MYSQL_TIME);
      temporalResults_.push_back(at++);
      continue;
    }
    bind.buffer_type = MYSQL_TYPE_STRING;
    bind.buffer = binding.buffer.data();
    bind.buffer_length = binding.buffer.size();
    bind.length = &binding.length;
    ++at;
  }
  // Result columns without a binding are skipped by the client library.
  for (; at < fields; ++at) resultBinds_[at].buffer_type = MYSQL_TYPE_NULL;
  if (api_.mysql_stmt_bind_result(statement_, resultBinds_.data()) != 0) raiseStatementError();
}

// It compares each text bind's pointer and size with its binding's buffer. On the first
// difference, it refreshes all of them and rebinds once.
void Cursor::rebindMovedResults() {
  // The row values are shared by every cursor of the table: another cursor
  // may have grown a buffer (a long value) since this one bound it.
  bool moved = false;
  auto fetchedAsText = [&](std::size_t i) {
    return resultBindings_[i] != nullptr && resultBinds_[i].buffer_type == MYSQL_TYPE_STRING;
  };
  for (std::size_t i = 0; i < resultBindings_.size() && !moved; ++i) {
    const ColumnBinding* binding = resultBindings_[i];
    moved = fetchedAsText(i) && (resultBinds_[i].buffer != binding->buffer.data() ||
                                 resultBinds_[i].buffer_length != binding->buffer.size());
  }
  if (!moved) return;
  for (std::size_t i = 0; i < resultBindings_.size(); ++i) {
    if (fetchedAsText(i)) {
      ColumnBinding* binding = resultBindings_[i];
      resultBinds_[i].buffer = binding->buffer.data();
      resultBinds_[i].buffer_length = binding->buffer.size();
    }
  }
  if (api_.mysql_stmt_bind_result(statement_, resultBinds_.data()) != 0) raiseStatementError();
}

// A prepared result is buffered on the client unless streamed, and its metadata is read once per
// preparation. A text result comes from `mysql_use_result` or `mysql_store_result`. A result
// without columns reports the affected rows as its row count. Fetch counters restart from zero.
void Cursor::storeResult(int mode) {
  if (descriptor_.prepared) {
    if (statement_ == nullptr) throw CDBMSException(kCategorySession, kMsgNone);
    // Streamed rows stay on the wire until fetched, one at a time: the result
    // must be read to its end or freed before the connection runs anything else.
    if (mode != kResultStreaming && api_.mysql_stmt_store_result(statement_) != 0) raiseStatementError();
    // The result's shape is the prepared statement's: read it once per preparation.
    if (metadata_ == nullptr) metadata_ = api_.mysql_stmt_result_metadata(statement_);
    columnCount_ = static_cast<int>(api_.mysql_stmt_field_count(statement_));
    rowCount_ = columnCount_ > 0 ? api_.mysql_stmt_num_rows(statement_) : api_.mysql_stmt_affected_rows(statement_);
  } else {
    // Only an old result goes: the text just sent has its results still to come.
    if (textResult_ != nullptr) api_.mysql_free_result(textResult_);
    textResult_ = mode == kResultStreaming ? api_.mysql_use_result(handle_) : api_.mysql_store_result(handle_);
    // A null result is an error only when the query should have produced columns. Otherwise the
    // statement simply returned no rows, and the affected count is used.
    if (textResult_ == nullptr && api_.mysql_field_count(handle_) != 0) raiseClientError();
    columnCount_ = static_cast<int>(api_.mysql_field_count(handle_));
    rowCount_ = textResult_ == nullptr         ? api_.mysql_affected_rows(handle_)
                : mode == kResultStreaming     ? 0
                                               : api_.mysql_num_rows(textResult_);
  }
  resultMode_ = mode;
  executed_ = true;
  rowsFetched_ = 0;
  position_ = 0;
}

// Copies a text row into the bindings and adds bindings for columns past the end of the list.
// `setValue` clears `isNull`, so a NULL value is stored as empty and then flagged again.
void Cursor::copyTextRow(MYSQL_ROW row) {
  unsigned long* lengths = api_.mysql_fetch_lengths(textResult_);
  BindingList& columns = *rowColumns_;
  MYSQL_FIELD* fields = api_.mysql_fetch_fields(textResult_);
  for (int i = 0; i < columnCount_; ++i) {
    if (static_cast<std::size_t>(i) >= columns.entries.size()) {
      columns.add(fields != nullptr && fields[i].name != nullptr ? fields[i].name : "");
    }
    ColumnBinding& binding = columns.entries[static_cast<std::size_t>(i)];
    if (row[i] == nullptr) {
      binding.setValue({});
      binding.isNull = 1;
    } else {
      binding.setValue(std::string_view(row[i], lengths[i]));
    }
  }
}

// For a prepared fetch, 0 is a row and MYSQL_DATA_TRUNCATED is a row with some value cut. Any
// other result ends the rows, except that a failure while streaming raises an error. A truncated
// row is completed before temporal values are formatted. A text row is copied only when `copy` is
// set.
bool Cursor::fetchRow(bool copy) {
  if (descriptor_.prepared) {
    if (statement_ == nullptr) return false;
    int result = api_.mysql_stmt_fetch(statement_);
    if (result == 1 && resultMode_ == kResultStreaming) {
      // A streamed row can fail on the wire (a killed query or session): an
      // error, not the end of the rows. The client library may leave it on
      // the connection rather than on the statement.
      if (api_.mysql_stmt_errno(statement_) != 0) raiseStatementError();
      if (api_.mysql_errno(handle_) != 0) raiseClientError();
      throw CDBMSException(kCategorySession, kNativeServerLost, "The result ended before its last row");
    }
    if (result != 0 && result != MYSQL_DATA_TRUNCATED) return false;
    if (result == MYSQL_DATA_TRUNCATED) fetchRestOfTruncated();
    if (!temporalResults_.empty()) formatTemporalResults();
  } else {
    if (textResult_ == nullptr) return false;
    MYSQL_ROW row = api_.mysql_fetch_row(textResult_);
    if (row == nullptr) return false;
    if (resultMode_ == kResultStreaming) rowCount_ = api_.mysql_num_rows(textResult_);
    if (copy && rowColumns_ != nullptr) copyTextRow(row);
  }
  ++rowsFetched_;
  // `position_` is the zero-based index of the row just fetched.
  position_ = static_cast<int>(rowsFetched_) - 1;
  return true;
}

// Writes each temporal column's text into its buffer, with the column's fraction digits. A NULL
// column gets length 0.
void Cursor::formatTemporalResults() {
  for (std::size_t at : temporalResults_) {
    ColumnBinding& binding = *resultBindings_[at];
    if (binding.isNull) {
      binding.length = 0;
      continue;
    }
    binding.length = static_cast<unsigned long>(
        temporalText(resultTimes_[at], binding.temporalType, binding.fractionDigits, binding.buffer.data()));
  }
}

// Applies only to text columns whose full length reported for a cut value reaches the buffer size.
// With a 42-byte buffer and a 100-byte value, it resizes to 101 bytes, fetches the remaining 58
// bytes from offset 42, and adds the terminating zero. The result is then rebound, so later rows
// land in the larger buffer.
void Cursor::fetchRestOfTruncated() {
  bool rebind = false;
  for (std::size_t i = 0; i < resultBindings_.size(); ++i) {
    ColumnBinding* binding = resultBindings_[i];
    if (binding == nullptr || resultBinds_[i].buffer_type != MYSQL_TYPE_STRING || !binding->truncated ||
        binding->length < binding->buffer.size()) {
      continue;
    }
    std::size_t have = binding->buffer.size();
    binding->buffer.resize(binding->length + 1);
    MYSQL_BIND rest{};
    rest.buffer_type = MYSQL_TYPE_STRING;
    rest.buffer = binding->buffer.data() + have;
    rest.buffer_length = binding->buffer.size() - have;
    unsigned long restLength = 0;
    rest.length = &restLength;
    if (api_.mysql_stmt_fetch_column(statement_, &rest, static_cast<unsigned int>(i), have) != 0) {
      raiseStatementError();
    }
    binding->buffer[binding->length] = '\0';
    binding->truncated = 0;
    resultBinds_[i].buffer = binding->buffer.data();
    resultBinds_[i].buffer_length = binding->buffer.size();
    rebind = true;
  }
  if (rebind && api_.mysql_stmt_bind_result(statement_, resultBinds_.data()) != 0) raiseStatementError();
}

// A stored result with no rows answers false without a fetch. A streamed result has no count to
// check.
bool Cursor::fetchNext(bool copy) {
  if (rowCount_ == 0 && resultMode_ == kResultStored) return false;
  return fetchRow(copy);
}

// `rowsFetched_` counts up to and including the current row, so stepping back seeks to
// `rowsFetched_ - 2` and fetches. From the third row, it seeks to index 1 and ends with
// `rowsFetched_` at 2. On the first row it only steps back the count and returns false.
bool Cursor::fetchPrevious() {
  if (rowCount_ == 0) return false;
  if (rowsFetched_ < 2) {
    if (rowsFetched_ > 0) --rowsFetched_;
    return false;
  }
  std::uint32_t target = rowsFetched_ - 2;
  if (descriptor_.prepared) {
    api_.mysql_stmt_data_seek(statement_, target);
  } else if (textResult_ != nullptr) {
    api_.mysql_data_seek(textResult_, target);
  }
  rowsFetched_ = target;
  return fetchRow(true);
}

// A streamed result's size is unknown, so it reports rows only as long as it has executed.
bool Cursor::hasMoreRows() const {
  if (resultMode_ == kResultStreaming) return executed_;
  return rowsFetched_ < rowCount_;
}

// With no selection, the first `columnCount_` columns are held. With one, the column's bit in the
// bitmap decides.
bool Cursor::holdsColumn(int i) const {
  if (rowColumns_ == nullptr || i < 0 || static_cast<std::size_t>(i) >= rowColumns_->size()) return false;
  const std::vector<std::uint8_t>& selection = descriptor_.columnSelection;
  if (selection.empty()) return i < columnCount_;
  auto number = static_cast<std::size_t>(i);
  return number / 8 < selection.size() && (selection[number / 8] & (1u << (number % 8))) != 0;
}

const ColumnBinding& Cursor::column(int i) const {
  if (!holdsColumn(i)) throw CDBMSException(kCategorySession, kMsgInvalidColumn);
  return (*rowColumns_)[static_cast<std::size_t>(i)];
}

std::optional<std::string_view> Cursor::columnValue(int i) const {
  const ColumnBinding& binding = column(i);
  if (binding.isNull) return std::nullopt;
  // A value cut at its buffer reports its full length; only the buffer's bytes are there.
  return std::string_view(binding.buffer.data(), std::min<std::size_t>(binding.length, binding.buffer.size()));
}

unsigned long Cursor::columnLength(int i) const {
  auto value = columnValue(i);
  return value ? static_cast<unsigned long>(value->size()) : 0;
}

// The codes are 1 for display length, 2 for decimals, and 6 for type, negated for a BLOB that is
// not binary. Code 7 gives 1 when nullable and 0 when not, and 9 gives the current value's length.
// Unknown codes and columns out of range give -1. Prepared results read the statement metadata,
// text results the result set.
long Cursor::columnInfo(int i, int what) const {
  MYSQL_RES* result = descriptor_.prepared ? metadata_ : textResult_;
  if (result == nullptr || i < 0 || i >= columnCount_) return -1;
  const MYSQL_FIELD& field = api_.mysql_fetch_fields(result)[i];
  switch (what) {
    case 1: return static_cast<long>(field.length);
    case 2: return static_cast<long>(field.decimals);
    case 6: {
      bool text = (field.flags & BLOB_FLAG) && !(field.flags & BINARY_FLAG);
      return text ? -static_cast<long>(field.type) : static_cast<long>(field.type);
    }
    case 7: return (field.flags & NOT_NULL_FLAG) ? 0 : 1;
    case 9: return static_cast<long>(columnLength(i));
    default: return -1;
  }
}

const MYSQL_FIELD* Cursor::field(int i) const {
  MYSQL_RES* result = descriptor_.prepared ? metadata_ : textResult_;
  if (result == nullptr || i < 0 || i >= columnCount_) return nullptr;
  return &api_.mysql_fetch_fields(result)[i];
}

std::string Cursor::columnText(int i, int what) const {
  MYSQL_RES* result = descriptor_.prepared ? metadata_ : textResult_;
  if (result == nullptr || i < 0 || i >= columnCount_) return {};
  const MYSQL_FIELD& field = api_.mysql_fetch_fields(result)[i];
  // The codes are 3 for the column's name, 4 for its original name, and 5 for its table. Any other
  // code gives an empty string.
  const char* text = what == 3 ? field.name : what == 4 ? field.org_name : what == 5 ? field.table : nullptr;
  return text != nullptr ? text : "";
}

void Cursor::freeResult() {
  if (textResult_ != nullptr) {
    api_.mysql_free_result(textResult_);
    textResult_ = nullptr;
  }
  // Further result sets of this cursor's text would block the connection.
  if (textResultsPending_) {
    // Each remaining result set of the last text query is stored and freed until the client
    // reports no more.
    while (api_.mysql_next_result(handle_) == 0) {
      if (MYSQL_RES* extra = api_.mysql_store_result(handle_)) api_.mysql_free_result(extra);
    }
    textResultsPending_ = false;
  }
  if (statement_ != nullptr) api_.mysql_stmt_free_result(statement_);
}

void Cursor::forgetMetadata() {
  if (metadata_ != nullptr) api_.mysql_free_result(metadata_);
  metadata_ = nullptr;
}

// `release(false)` frees only the result and fetch state, keeping the prepared statement for
// another execution. `release(true)` also closes the statement and drops the cursor's own columns
// and reuse information.
void Cursor::release(bool releaseStatement) {
  freeResult();
  if (releaseStatement) {
    forgetMetadata();
    if (statement_ != nullptr) api_.mysql_stmt_close(statement_);
    statement_ = nullptr;
    ownColumns_.clear();
    rowColumns_ = &ownColumns_;
    bindReusable_ = false;
    writeSignature_.reset();
  }
  position_ = -1;
  rowCount_ = 0;
  columnCount_ = 0;
  rowsFetched_ = 0;
  executed_ = false;
}

void Cursor::close() {
  // The kind is read before `resetDescriptor` clears it, so the trace line can name it.
  int kind = descriptor_.kind;
  release(true);
  resetDescriptor();
  if (diag::traceEnabled(diag::kTraceOperation)) {
    diag::traceLine(diag::kTraceOperation, "CursorClosed", ": ", std::to_string(id_), std::string(" - ") + cursorKindName(kind));
  }
  parameterBinds_.clear();
  resultBinds_.clear();
  bindSignature_.clear();
  writeSignature_.reset();
  ownColumns_.clear();
  // Unlike after `release(true)`, the cursor is left with no row column list at all.
  rowColumns_ = nullptr;
}

}  // namespace qlx::sqlengine
