#include "sqlengine/find_execution.h"

#include <mysql.h>

#include "diag/trace.h"
#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {
namespace {

std::vector<std::string> selectList(const SqlTable& table) {
  std::vector<std::string> columns;
  for (const ColumnDescription& column : table.columns) {
    std::string name = quoteIdentifier(column.name);
    columns.push_back(column.type == MYSQL_TYPE_BIT ? "BIN(" + name + ")" : name);
  }
  return columns;
}

bool rowLimitFree(int kind, bool unique) {
  bool scanning = kind == kCursorFindLT || kind == kCursorFindLE || kind == kCursorFindGE || kind == kCursorFindGT ||
                  kind == kCursorFindFirst || kind == kCursorFindLast;
  return scanning && !unique;
}

// The parameter values of the key, in the order the statement binds them.
void fillKeyParameters(SqlTable& table, const FindRequest& request) {
  BindingList& parameters = table.keyParameters[request.index];
  parameters.clear();
  for (const FindKey& key : request.key) {
    ColumnBinding& binding = parameters.add(key.column >= 0 && key.column < static_cast<int>(table.columns.size())
                                                ? table.columns[static_cast<std::size_t>(key.column)].name
                                                : std::string());
    binding.setValue(key.value);
    binding.columnNumber = key.column;
    binding.valueKind = kKindKey;
  }
}

// The current row's value of column i as SQL text; an empty value and a blank are alike.
bool sameKeyValue(const Cursor& cursor, int column, std::string_view value) {
  if (column < 0 || column >= cursor.columnCount()) return false;
  std::string_view have = cursor.columnValue(column).value_or(std::string_view());
  auto blankAsEmpty = [](std::string_view text) { return text == " " ? std::string_view() : text; };
  return blankAsEmpty(have) == blankAsEmpty(value);
}

}  // namespace

std::optional<bool> continueFind(ServerConnection& connection, SqlTable& table, const FindRequest& request) {
  Cursor* cursor = connection.currentCursor();
  int kind = findCursorKind(request.mode);
  if (cursor == nullptr || !cursor->executed()) return std::nullopt;
  const CursorDescriptor& descriptor = cursor->descriptor();
  if (descriptor.kind != kind || descriptor.fileNumber != table.fileNumber || descriptor.indexNumber != request.index ||
      descriptor.identityText != request.filter) {
    return std::nullopt;
  }
  for (const FindKey& key : request.key) {
    if (!sameKeyValue(*cursor, key.column, key.value)) return std::nullopt;
  }
  if (!cursor->hasMoreRows()) return std::nullopt;
  return cursor->fetchNext();
}

bool findRow(ServerConnection& connection, SqlTable& table, const FindRequest& request) {
  // No record has number 0.
  if (request.mode == kModeEQ && request.index == 0 && request.key.size() == 1 && request.key[0].value == "0") {
    return false;
  }
  FindStatementShape shape;
  shape.table = quoteIdentifier(table.database) + "." + quoteIdentifier(table.table);
  shape.selectList = selectList(table);
  for (const FindKey& key : request.key) {
    shape.key.push_back({table.columns.at(static_cast<std::size_t>(key.column)).name, key.descending});
  }
  shape.mode = request.mode;
  shape.hintIndex = request.hintIndex;
  shape.serverVersion = connection.serverVersion();
  shape.uniqueIndex = request.uniqueIndex;
  shape.rowLimit = request.rowLimit;
  shape.forUpdate = connection.transactionDepth() > 0;
  shape.filter = request.filter;

  if (request.mode != kModeFirst && request.mode != kModeLast) fillKeyParameters(table, request);
  CursorDescriptor descriptor;
  descriptor.kind = findCursorKind(request.mode);
  descriptor.fileNumber = table.fileNumber;
  descriptor.indexNumber = request.index;
  descriptor.rowLimit = std::max(request.rowLimit, 1);
  descriptor.rowLimitFree = rowLimitFree(descriptor.kind, request.uniqueIndex);
  descriptor.parameterCount = findParameterCount(request.mode, static_cast<int>(request.key.size()));
  descriptor.keyParameters =
      descriptor.parameterCount > 0 ? &table.keyParameters[request.index] : nullptr;
  descriptor.forUpdate = shape.forUpdate;
  descriptor.prepared = true;
  descriptor.identityText = request.filter;
  if (request.uniqueIndex) {
    diag::traceLine(diag::kTraceOperation, "RowCountLimit :", " limit " + std::to_string(descriptor.rowLimit));
  }

  if (!connection.executeFind(findStatementText(shape), descriptor)) return false;
  if (!connection.storeResult(descriptor.rowLimitFree ? kResultStreaming : kResultStored)) return false;
  return connection.fetchNext();
}

}  // namespace qlx::sqlengine
