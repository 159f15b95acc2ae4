// Driver function calls of the classic embedded statement: the statement
// text, its parameters bound by name, execution on the chosen server, rows
// read into the open table's record or column by column, and the
// embedded cursors that hold the results.
//
// Every result is read into client memory when the statement runs
// (sqlengine/stored_results.h): the connection is clean again before the
// call returns, so finds and saves can interleave with reading the rows.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "diag/format_text.h"
#include "diag/text_case.h"
#include "diag/trace.h"
#include "driver/driver_call.h"
#include "driver/driver_call_state.h"
#include "driver/embedded_parameters.h"
#include "driver/error_numbers.h"
#include "driver/field_text.h"
#include "driver/login.h"
#include "driver/report_error.h"
#include "driver/record_refresh.h"
#include "driver/row_key.h"
#include "driver/server_entry.h"
#include "driver/transaction_snapshot.h"
#include "model/table_file.h"
#include "sqlengine/application_transaction.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/sql_table.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/text_statements.h"
#include "tabledef/type_mapping.h"

namespace qlx {
namespace {

DriverCallState& state() { return driverCallState(); }

void resetStatement(std::string text) {
  state().driverStatement = std::move(text);
  state().parameterSet.clear();
}

std::int64_t setStatement(DriverCall& call) {
  if (call.text2 == nullptr) return failCall(kErrAttributeUnsupported);
  resetStatement(call.text2);
  return 0;
}

std::int64_t appendStatement(DriverCall& call) {
  if (call.text2 == nullptr) return failCall(kErrAttributeUnsupported);
  state().driverStatement += call.text2;
  return 0;
}

// Reports the failure of the embedded statement on `server` and keeps its text as the server's last one.
std::int64_t reportEmbeddedFailure(ServerEntry& server, std::string text) {
  server.esqlLastError = text;
  return failCall(kErrGeneral, text);
}

// `inTransaction`: whether a transaction was open when the statement ran.
std::string lostConnectionText(bool inTransaction) {
  return inTransaction ? "Connection was lost inside a transaction" : "Connection with the server was lost";
}

// Function 3: the text as one unit of work. With no transaction open it
// runs in one of its own; inside the application's (the host's, or one its
// own SQL began) it runs after a savepoint, so a failure undoes the text
// and nothing else. A text that ends the host's transaction itself (COMMIT,
// ROLLBACK, a statement that commits by itself, also when it begins a new
// one) takes the savepoint with it: the transaction then counts as lost, and
// its end reports that instead of committing the rest as if whole.
constexpr const char kEndedTransaction[] =
    "The statement ended the open transaction: its work before the statement is no longer part of a transaction";

// A savepoint name no text of the application's will use by chance.
std::string statementSavepoint() {
  static std::mt19937_64 random{std::random_device{}()};
  return sqlengine::quoteIdentifier(formatText("qlx_statement_%016llx", static_cast<unsigned long long>(random())));
}

std::int64_t executeStatement(DriverCall& call) {
  ServerEntry& server = *call.server;
  sqlengine::ServerConnection& connection = *server.connection;
  const std::string& text = state().driverStatement;
  diag::traceLine(diag::kTraceOperation, "ExecuteStatement: ", text);
  const std::string savepoint = statementSavepoint();
  for (int attempt = 0;; ++attempt) {
    bool hostTransaction = connection.transactionDepth() > 0 || connection.transactionLost();
    bool ownTransaction = !hostTransaction && connection.sessionInTransaction() != true;
    bool sent = false;
    bool ready = ownTransaction ? connection.beginTransaction(sqlengine::TransactionLocks::none)
                                : sqlengine::runTextStatement(connection, "SAVEPOINT " + savepoint);
    std::optional<sqlengine::StoredResults> results;
    if (ready) results = connection.runApplicationText(text, &sent);
    if (results && results->laterFailure) {
      connection.setError(results->laterFailure->text, 0, results->laterFailure->nativeCode);
      results.reset();
    }
    sqlengine::ConnectionError failure = connection.lastError();
    bool lost = sqlengine::isConnectionLost(failure.nativeCode);
    if (ready && !ownTransaction && !lost) {
      // The savepoint is the test of whether the text left the transaction
      // whole: releasing it (success) or rolling back to it (failure) fails
      // when the text ended the transaction, whatever it began afterwards.
      bool whole = results ? sqlengine::runTextStatement(connection, "RELEASE SAVEPOINT " + savepoint)
                           : sqlengine::runTextStatement(connection, "ROLLBACK TO SAVEPOINT " + savepoint);
      if (whole && results) {
        server.esqlLastError.clear();
        return 0;
      }
      if (whole) return reportEmbeddedFailure(server, failure.text);
      if (!hostTransaction) {
        // A transaction of the application's own SQL is its own to end.
        if (!results) return reportEmbeddedFailure(server, failure.text);
        server.esqlLastError.clear();
        return 0;
      }
      connection.transactionEndedByApplication(kEndedTransaction);
      return reportEmbeddedFailure(server, results ? kEndedTransaction : failure.text + "; " + kEndedTransaction);
    }
    if (results && ownTransaction && connection.commitTransaction()) {
      server.esqlLastError.clear();
      return 0;
    }
    if (results) failure = connection.lastError();
    lost = sqlengine::isConnectionLost(failure.nativeCode);
    if (ready && ownTransaction) connection.rollbackTransaction();
    // Only a loss found before the text went out may be repeated: one found
    // while its answer was awaited may have followed a commit.
    if (lost && !sent && attempt == 0 && ownTransaction && connection.reconnectAfterFailover()) continue;
    return reportEmbeddedFailure(server, lost ? lostConnectionText(!ownTransaction) : failure.text);
  }
}

// The value written into a caller's text: cut to the cursor's column limit
// when it has one, never inside a character.
std::string limitedValue(const sqlengine::EmbeddedCursor& cursor, std::string value) {
  if (cursor.columnLimit <= 0 || value.size() <= static_cast<std::size_t>(cursor.columnLimit)) return value;
  std::size_t end = static_cast<std::size_t>(cursor.columnLimit);
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  value.resize(end);
  return value;
}

// A result value as the host reads it: dates in its form (a zero date is
// empty), other values without trailing blanks, NULL as empty.
std::string hostValue(const sqlengine::StoredColumn& column, const std::optional<std::string>& value) {
  if (!value) return {};
  if (sqlengine::isDateColumn(column)) return resultDateInHostForm(*value);
  std::string text = *value;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The cursor reads and steps work on: the active one, or one without
// results when none is active (reading never opens a cursor).
sqlengine::EmbeddedCursor* activeCursor(ServerEntry& server) {
  static sqlengine::EmbeddedCursor none;
  sqlengine::EmbeddedCursor* cursor = server.connection->embeddedCursors().active();
  if (cursor != nullptr) return cursor;
  none = {};
  return &none;
}

bool startsWithCall(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && text.size() - start >= 5 && sameText(text.substr(start, 5), "call ");
}

std::int64_t executeEmbedded(DriverCall& call, sqlengine::EmbeddedCursor& cursor) {
  ServerEntry& server = *call.server;
  sqlengine::ServerConnection& connection = *server.connection;
  if (call.text1 != nullptr && *call.text1 != '\0') state().embeddedRowLimit = std::max(1, std::atoi(call.text1));
  const std::string& text = state().driverStatement;
  bool withParameters =
      startsWithCall(text) || !state().parameterSet.empty() || state().embeddedKind == kEmbeddedParametersAlt;
  cursor = {};
  // Function 61's limit is for this result only; otherwise the server's holds.
  cursor.columnLimit = state().nextMaxColumnSize > 0 ? state().nextMaxColumnSize : server.esqlMaxColumnSize;
  state().nextMaxColumnSize = 0;
  state().nextColumnType.clear();
  bool inTransaction =
      connection.transactionDepth() > 0 || connection.transactionLost() || connection.sessionInTransaction() == true;
  sqlengine::HostTransactionWatch watch(connection);
  std::optional<sqlengine::StoredResults> results;
  if (withParameters) {
    HostTextSettings dates = hostTextSettings();
    MarkerSettings settings{dates.dateOrder, dates.dateSeparator, connection.backslashEscapes(),
                            connection.ansiQuotes()};
    std::string refusal;
    auto marked = markParameters(text, state().parameterSet, settings, &refusal);
    if (!marked) return reportEmbeddedFailure(server, refusal);
    diag::traceLine(diag::kTraceOperation, "Execute : ", marked->text);
    if (auto prepared = connection.prepareApplicationStatement(marked->text)) {
      results = connection.executeApplicationStatement(*prepared, marked->values);
    }
  } else {
    diag::traceLine(diag::kTraceOperation, "Execute : ", text);
    bool sent = false;
    results = connection.runApplicationText(text, &sent);
  }
  watch.afterStatement();
  if (!results) {
    const sqlengine::ConnectionError& failure = connection.lastError();
    return reportEmbeddedFailure(
        server, sqlengine::isConnectionLost(failure.nativeCode) ? lostConnectionText(inTransaction) : failure.text);
  }
  server.esqlLastError.clear();
  cursor.results = sqlengine::StoredResultReader(std::move(*results));
  cursor.executed = true;
  return 0;
}

// Function 22/3: result column k goes to the k-th mapped field.
std::int64_t mapFields(DriverCall& call) {
  if (call.table == nullptr) return failCall(kErrGeneral, "Table not open");
  TableFile& table = *call.table;
  long first = call.text1 != nullptr ? std::atol(call.text1) : -1;
  if (first < -1 || first > table.numFields()) return failCall(kErrBadIndexNumber);
  if (first == 0 && !table.hasRecnumColumn) return failCall(kErrBadIndexNumber);
  std::vector<int>& mapping = state().fieldMapping;
  mapping.clear();
  for (int number = first < 0 ? 1 : static_cast<int>(first); number <= table.numFields(); ++number) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    if (field.dataType == kFieldOverlap && !field.partialOverlap) continue;
    mapping.push_back(number);
    if (first < 0) {
      // The field's inverse-key columns follow it in the result and go nowhere.
      for (int slot : field.inverseKeySlots) {
        if (slot >= 0) mapping.push_back(-1);
      }
    }
  }
  return 0;
}

// The fetched row becomes the record: mapped fields take its values as
// stored, and a save or delete addresses it when its row identity was among
// the mapped columns (otherwise no row, until the record is found again).
void fillRecord(TableFile& table, const sqlengine::StoredRow& row, const std::vector<int>& mapping) {
  beforeBufferChange(table);
  // Fields the row does not map keep the found record's values: those its find left out are read now.
  fetchMissingColumns(table);
  makeAllFieldsCurrent(table);
  for (std::size_t k = 0; k < mapping.size() && k < row.size(); ++k) {
    if (mapping[k] < 0 || !table.hasField(mapping[k])) continue;
    const auto& value = row[k];
    takeServerValue(table, table.fields[static_cast<std::size_t>(mapping[k])],
                    value ? std::optional<std::string_view>(*value) : std::nullopt);
  }
  for (FieldDef& field : table.fields) field.changed = 0;
  table.changed = 0;
  std::optional<std::vector<std::optional<std::string>>> identity;
  if (const IndexDef* index = table.rowIdentityIndex(); index != nullptr && !index->segments.empty()) {
    identity.emplace();
    for (const SegmentDef& segment : index->segments) {
      auto at = std::find(mapping.begin(), mapping.end(), segment.segmentField);
      if (at == mapping.end() || static_cast<std::size_t>(at - mapping.begin()) >= row.size()) {
        identity.reset();
        break;
      }
      identity->push_back(row[static_cast<std::size_t>(at - mapping.begin())]);
    }
  }
  rememberRowKey(table, std::move(identity));
  table.recordState = kRecordActive;
  // The next relative find starts from the buffer.
  table.lastFind = {};
}

std::int64_t fetchIntoRecord(DriverCall& call, sqlengine::EmbeddedCursor& cursor) {
  if (!cursor.executed || !cursor.results.nextRow()) {
    diag::traceLine(diag::kTraceOperation, "SQL_FETCH_NEXT_ROW [NOT FOUND]");
    return -1;
  }
  diag::traceLine(diag::kTraceOperation, "SQL_FETCH_NEXT_ROW [FOUND]");
  if (call.table != nullptr) fillRecord(*call.table, *cursor.results.currentRow(), state().fieldMapping);
  return 0;
}

// Functions 22/7 and 24: column n (1-based) of the current row into a text.
std::int64_t columnIntoText(sqlengine::EmbeddedCursor& cursor, long column, char* out, const char* trace) {
  const sqlengine::StoredResult* set = cursor.executed ? cursor.results.currentSet() : nullptr;
  const sqlengine::StoredRow* row = cursor.executed ? cursor.results.currentRow() : nullptr;
  if (set == nullptr || row == nullptr || column < 1 || static_cast<std::size_t>(column) > set->columns.size()) {
    if (out != nullptr) *out = '\0';
    return trace != nullptr ? failCall(kErrAttributeUnsupported) : -1;
  }
  auto at = static_cast<std::size_t>(column - 1);
  std::string value = limitedValue(cursor, hostValue(set->columns[at], (*row)[at]));
  if (trace != nullptr) {
    diag::traceLine(diag::kTraceOperation, trace, formatText("%ld]='", column), value + "'");
  }
  if (out == nullptr) return failCall(kErrAttributeUnsupported);
  std::string what = "Column " + set->columns[at].name;
  return writeCallText(out, value, what) ? 0 : -1;
}

std::int64_t nextResultSet(ServerEntry& server, sqlengine::EmbeddedCursor& cursor) {
  using Move = sqlengine::StoredResultReader::Move;
  Move move = cursor.executed ? cursor.results.nextSet() : Move::noMoreSets;
  if (move == Move::moved) {
    diag::traceLine(diag::kTraceOperation, "SQL_NEXT_RESULT_SET [FOUND]");
    return 0;
  }
  diag::traceLine(diag::kTraceOperation, "SQL_NEXT_RESULT_SET [NOT FOUND]");
  if (move == Move::failed) return reportEmbeddedFailure(server, cursor.results.failure()->text);
  return -1;
}

std::int64_t embeddedStatement(DriverCall& call) {
  switch (call.number) {
    case 0:
      if (call.text2 == nullptr) return failCall(kErrAttributeUnsupported);
      resetStatement(call.text2);
      state().fieldMapping.clear();
      if (call.table != nullptr) {
        if (auto* connection = connectionOf(*call.table); connection != nullptr && call.table->sqlTable != nullptr) {
          connection->releaseTableCursors(call.table->sqlTable->fileNumber, false);
        }
      }
      return 0;
    case 1: return appendStatement(call);
    case 3: return mapFields(call);
    default: break;
  }
  if (call.server == nullptr || !call.server->connection) return failCall(kErrDriverCall);
  if (!reconnectIfLost(*call.server->connection)) return -1;
  if (call.number == 5) {
    // A statement about to run opens a cursor when none is active.
    sqlengine::EmbeddedCursor* cursor = call.server->connection->embeddedCursors().activeOrOpened();
    if (cursor == nullptr) return failCall(kErrGeneral, "Cannot open new Cursor");
    return executeEmbedded(call, *cursor);
  }
  sqlengine::EmbeddedCursor* cursor = activeCursor(*call.server);
  switch (call.number) {
    case 2:
      state().fieldMapping.clear();
      if (call.table == nullptr) *cursor = {};
      return 0;
    case 4: *cursor = {}; return 0;
    case 6: return fetchIntoRecord(call, *cursor);
    case 7: {
      const char* number = call.text1 != nullptr ? call.text1 : call.text2;
      auto column = number != nullptr ? wholeNumber(number) : std::nullopt;
      return columnIntoText(*cursor, static_cast<long>(std::clamp<long long>(column.value_or(0), -1, 1 << 30)),
                            call.text2, nullptr);
    }
    case 8:
    case 11: return nextResultSet(*call.server, *cursor);
    default: return failCall(kErrAttributeUnsupported);
  }
}

std::int64_t bindParameter(DriverCall& call) {
  if (call.text2 == nullptr || *call.text2 == '\0') return failCall(kErrAttributeUnsupported);
  int typeCode = static_cast<int>((static_cast<std::uint64_t>(call.number) >> 24) & 0xFF);
  std::size_t maxLength = static_cast<std::size_t>(call.number & 0xFFFFFF);
  if (maxLength == 0) maxLength = typeCode == 0 ? 256 : 16384;
  int bindingClass = state().nextBindingClass >= 0 ? state().nextBindingClass : bindingClassOfType(typeCode);
  state().nextBindingClass = -1;
  std::string value = call.text1 != nullptr ? call.text1 : "";
  diag::traceLine(diag::kTraceOperation, "BindParameter: ", call.text2, " = '", value + "'");
  auto& set = state().parameterSet;
  auto found =
      std::find_if(set.begin(), set.end(), [&](const BoundParameter& p) { return sameText(p.name, call.text2); });
  BoundParameter& parameter = found != set.end() ? *found : set.emplace_back();
  parameter = {call.text2, bindingClass, maxLength, std::move(value)};
  return 0;
}

std::int64_t boundValue(DriverCall& call) {
  long column = call.number > 65535 ? static_cast<long>(call.number >> 16) : static_cast<long>(call.number);
  sqlengine::EmbeddedCursor* cursor = activeCursor(*call.server);
  return columnIntoText(*cursor, column, call.text1 != nullptr ? call.text1 : call.text2, "GetBindParameter: [");
}

std::int64_t fetchRow(DriverCall& call) {
  sqlengine::EmbeddedCursor* cursor = activeCursor(*call.server);
  if (!cursor->executed || !cursor->results.nextRow()) {
    diag::traceLine(diag::kTraceOperation, "SQL_FETCH_NEXT_ROW [NOT FOUND]");
    return -1;
  }
  diag::traceLine(diag::kTraceOperation, "SQL_FETCH_NEXT_ROW [FOUND]");
  return call.function == 39 ? static_cast<std::int64_t>(cursor->results.currentSet()->columns.size()) : 0;
}

std::int64_t columnInformation(DriverCall& call) {
  sqlengine::EmbeddedCursor* cursor = activeCursor(*call.server);
  if (!cursor->executed) return -1;
  if (!cursor->results.rowFetched() && !cursor->results.nextRow()) return -1;
  const sqlengine::StoredResult& set = *cursor->results.currentSet();
  if (call.number < 1 || static_cast<std::size_t>(call.number) > set.columns.size()) {
    return failCall(kErrBadIndexNumber);
  }
  auto at = static_cast<std::size_t>(call.number - 1);
  const sqlengine::StoredColumn& column = set.columns[at];
  const auto& value = (*cursor->results.currentRow())[at];
  std::string_view selector = call.text2 != nullptr ? call.text2 : "";
  selector.remove_prefix(std::min(selector.find_first_not_of(' '), selector.size()));
  selector = selector.substr(0, selector.find_last_not_of(' ') + 1);
  auto item = selector.empty() ? std::optional<long long>(0) : wholeNumber(selector);
  if (!item || *item < 0) return failCall(kErrAttributeUnsupported);
  bool textColumn = (column.flags & BLOB_FLAG) && !(column.flags & BINARY_FLAG);
  long type = textColumn ? -static_cast<long>(column.type) : static_cast<long>(column.type);
  auto answer = [&](std::string_view text) -> std::int64_t {
    if (call.text1 == nullptr) return failCall(kErrAttributeUnsupported);
    return writeCallText(call.text1, text, "The column information") ? 0 : -1;
  };
  switch (*item) {
    case 0: return answer(column.name);
    case 1: return static_cast<std::int64_t>(column.length);
    case 2: return column.decimals;
    case 3: return answer(column.name);
    case 4: return answer(column.originalName);
    case 5: return answer(column.table);
    case 6: return type;
    case 7: return answer((column.flags & NOT_NULL_FLAG) ? "0" : "1");
    case 8: return value ? static_cast<std::int64_t>(value->size()) : 0;
    case 9: return tabledef::dataFlexType(static_cast<int>(type));
    default: {
      std::int64_t failed = answer(column.originalName);
      return failed != 0 ? failed : static_cast<std::int64_t>(column.length);
    }
  }
}

// The server s1 names, or the chosen one when s1 is empty.
ServerEntry* cursorServer(DriverCall& call) {
  if (call.text1 != nullptr && *call.text1 != '\0') {
    ServerEntry* entry = findServer(call.text1);
    if (entry == nullptr || !entry->connection) {
      failCall(kErrNoServer);
      return nullptr;
    }
    return entry;
  }
  if (call.server == nullptr || !call.server->connection) failCall(kErrDriverCall);
  return call.server;
}

void traceCursor(int handle, const char* what) {
  diag::traceLine(diag::kTraceOperation, "EmbeddedSQLCursor[", std::to_string(handle), what);
}

std::int64_t embeddedCursors(DriverCall& call) {
  ServerEntry* server = cursorServer(call);
  if (server == nullptr) return -1;
  sqlengine::EmbeddedCursors& cursors = server->connection->embeddedCursors();
  int handle = static_cast<int>(std::clamp<std::int64_t>(call.number, -1, 1 << 30));
  switch (call.function) {
    case 51: {
      int opened = cursors.open();
      if (opened < 0) return failCall(kErrGeneral, "Cannot open new Cursor");
      traceCursor(opened, "] - Open");
      return opened;
    }
    case 52:
      if (!cursors.close(handle)) return failCall(kErrGeneral, "Invalid Cursor Handle");
      traceCursor(handle, "] - Close");
      return 0;
    case 53:
      if (!cursors.activate(handle)) return failCall(kErrGeneral, "Invalid Cursor Handle");
      traceCursor(handle, "] - Active");
      return 0;
    case 54: return cursors.activeHandle();
    case 55:
      if (!cursors.setMaximum(static_cast<int>(std::min<std::int64_t>(call.number, 1 << 20)))) {
        return failCall(kErrAttributeUnsupported);
      }
      return 0;
    default: return cursors.maximum();
  }
}

// Function 60: s2 escaped for a quoted literal, by the client library for
// the session's SQL mode (a quote is doubled under NO_BACKSLASH_ESCAPES).
std::int64_t escapeLiteral(DriverCall& call) {
  if (call.text1 == nullptr || call.text2 == nullptr) return failCall(kErrAttributeUnsupported);
  std::string quoted;
  try {
    quoted = call.server->connection->quoteLiteral(call.text2);
  } catch (const sqlengine::CDBMSException& error) {
    return failCall(kErrGeneral, error.what());
  }
  std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
  if (escaped.size() > kCallTextLimit) {
    *call.text1 = '\0';
    return -1;
  }
  writeCallText(call.text1, escaped, "The escaped text");
  return static_cast<std::int64_t>(escaped.size());
}

std::int64_t nextColumnLimit(DriverCall& call) {
  state().nextMaxColumnSize = static_cast<int>(std::clamp<std::int64_t>(call.number, 0, 1 << 30));
  std::string type = call.text1 != nullptr ? call.text1 : "";
  state().nextColumnType = type == " " ? std::string() : type;
  return 0;
}

// Function 63: the statement text into the caller's text record.
std::int64_t statementIntoRecord(DriverCall& call) {
  if (call.number == 0) return failCall(kErrAttributeUnsupported);
  auto* record = reinterpret_cast<DfTextRecord*>(call.number);
  const std::string& text = state().driverStatement;
  if (record->length == 0) {
    record->length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    return 0;
  }
  if (record->buffer == nullptr || record->length < 0) return failCall(kErrAttributeUnsupported);
  // The buffer holds `length` characters and the terminating zero.
  std::size_t room = static_cast<std::size_t>(record->length);
  std::size_t copied = std::min(room, text.size());
  std::memcpy(record->buffer, text.data(), copied);
  record->buffer[copied] = '\0';
  if (copied < text.size()) {
    return failCall(kErrGeneral,
                    formatText("The statement is %zu characters long, the buffer holds %zu", text.size(), room));
  }
  return 0;
}

std::int64_t parameterKind(DriverCall& call) {
  state().embeddedKind = (call.number & 0x10000) != 0 ? kEmbeddedParametersAlt : kEmbeddedPlain;
  return 0;
}

std::int64_t nextBindingClass(DriverCall& call) {
  if (call.text1 == nullptr) return failCall(kErrAttributeUnsupported);
  state().nextBindingClass = bindingClassOfType(std::atoi(call.text1));
  return 0;
}

std::int64_t nextKind(DriverCall&) { return state().embeddedKind == kEmbeddedParametersAlt ? 65536 : 0; }

const DriverRowEntry kRows[] = {
    {1, RowNeeds::nothing, setStatement},      {2, RowNeeds::nothing, appendStatement},
    {3, RowNeeds::server, executeStatement},   {22, RowNeeds::tableIfOpen, embeddedStatement},
    {23, RowNeeds::nothing, bindParameter},    {24, RowNeeds::server, boundValue},
    {39, RowNeeds::server, fetchRow},          {40, RowNeeds::server, fetchRow},
    {41, RowNeeds::server, columnInformation}, {51, RowNeeds::nothing, embeddedCursors},
    {52, RowNeeds::nothing, embeddedCursors},  {53, RowNeeds::nothing, embeddedCursors},
    {54, RowNeeds::nothing, embeddedCursors},  {55, RowNeeds::nothing, embeddedCursors},
    {56, RowNeeds::nothing, embeddedCursors},  {60, RowNeeds::server, escapeLiteral},
    {61, RowNeeds::nothing, nextColumnLimit},  {63, RowNeeds::nothing, statementIntoRecord},
    {86, RowNeeds::nothing, parameterKind},    {112, RowNeeds::nothing, nextBindingClass},
    {114, RowNeeds::nothing, nextKind},
};

}  // namespace

std::span<const DriverRowEntry> embeddedRows() { return kRows; }

}  // namespace qlx
