#include "sqlengine/find_execution.h"

#include <mysql.h>
#include <strings.h>

#include <algorithm>

#include "diag/trace.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/value_markers.h"

namespace qlx::sqlengine {
namespace {

// The selected columns (all when `selection` is empty), in the table's order,
// which is the order the cursor binds the row's entries in.
std::vector<std::string> selectList(const SqlTable& table, const std::vector<std::uint8_t>& selection) {
  std::vector<std::string> columns;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (!selection.empty() && (c / 8 >= selection.size() || (selection[c / 8] & (1u << (c % 8))) == 0)) continue;
    const ColumnDescription& column = table.columns[c];
    std::string name = quoteIdentifier(column.name);
    columns.push_back(column.type == MYSQL_TYPE_BIT ? "BIN(" + name + ")" : name);
  }
  return columns;
}

// ENUM and SET keys are bound as the number the server sorts them by.
bool comparesByMemberNumber(const ColumnDescription& column) { return column.enumerated && !column.members.empty(); }

// An ENUM member's position, or a SET's bitmask of members, as text.
std::string memberNumber(const ColumnDescription& column, const std::string& value) {
  auto positionOf = [&](std::string_view member) -> unsigned long long {
    for (std::size_t i = 0; i < column.members.size(); ++i) {
      if (column.members[i].size() == member.size() &&
          strncasecmp(column.members[i].data(), member.data(), member.size()) == 0) {
        return i + 1;
      }
    }
    return 0;
  };
  if (!column.memberSet) return std::to_string(positionOf(value));
  unsigned long long mask = 0;
  std::size_t start = 0;
  while (start <= value.size() && !value.empty()) {
    std::size_t comma = std::min(value.find(',', start), value.size());
    unsigned long long position = positionOf(std::string_view(value).substr(start, comma - start));
    if (position > 0 && position <= 64) mask |= 1ull << (position - 1);
    start = comma + 1;
  }
  return std::to_string(mask);
}

// How a key parameter stands in the condition, so that it compares as the
// column sorts: ENUM and SET by member position, the rest as any comparison.
const char* parameterMarker(const ServerConnection& connection, const ColumnDescription& column) {
  if (comparesByMemberNumber(column)) return "CAST(? AS UNSIGNED)";
  return comparisonMarker(connection, column);
}

// Binds the key's values, in the order the statement takes them; the count.
// The list keeps its entries (and their buffers) from find to find while its
// length holds: a scan binds new values without allocating.
std::size_t fillKeyParameters(SqlTable& table, const FindRequest& request) {
  std::size_t searching = searchingSegments(request.key, [](const FindKey& k) { return k.orderOnly; });
  auto isNull = [&](std::size_t i) { return request.key[i].isNull; };
  std::size_t count = 0;
  forEachFindParameter(request.mode, searching, isNull, [&](std::size_t) { ++count; });
  BindingList& parameters = table.keyParameters[request.index];
  if (parameters.size() != count) {
    parameters.clear();
    for (std::size_t i = 0; i < count; ++i) parameters.add(std::string());
  }
  std::size_t at = 0;
  forEachFindParameter(request.mode, searching, isNull, [&](std::size_t position) {
    const FindKey& key = request.key[position];
    const ColumnDescription& column = table.columns.at(static_cast<std::size_t>(key.column));
    ColumnBinding& binding = parameters[at++];
    if (binding.columnName != column.name) binding.columnName = column.name;
    if (comparesByMemberNumber(column)) {
      binding.setValue(memberNumber(column, key.value));
    } else {
      binding.setValue(key.value);
    }
    binding.columnNumber = key.column;
    binding.valueKind = kKindKey;
  });
  return count;
}

// Whether the current row holds the key's value in its column; an empty value and a blank are alike.
bool sameKeyValue(const Cursor& cursor, const FindKey& key) {
  if (!cursor.holdsColumn(key.column)) return false;
  std::optional<std::string_view> have = cursor.columnValue(key.column);
  if (key.isNull || !have) return key.isNull && !have;
  auto blankAsEmpty = [](std::string_view text) { return text == " " ? std::string_view() : text; };
  return blankAsEmpty(*have) == blankAsEmpty(key.value);
}

// A find inside a transaction locks the rows it reads, and only those: it
// always has a row limit. A static table's copy reads every row and locks none.
bool locksRows(const ServerConnection& connection, const SqlTable& table, const FindRequest& request) {
  return request.limitRows && connection.rowsNeedLocking(table);
}

}  // namespace

std::optional<bool> continueFind(ServerConnection& connection, SqlTable& table, const FindRequest& request) {
  Cursor* cursor = connection.currentCursor();
  int kind = findCursorKind(request.mode);
  if (cursor == nullptr || !cursor->executed()) return std::nullopt;
  const CursorDescriptor& descriptor = cursor->descriptor();
  // Rows read before a transaction began carry no lock it needs.
  if (descriptor.kind != kind || descriptor.fileNumber != table.fileNumber || descriptor.indexNumber != request.index ||
      descriptor.identityText != request.filter || descriptor.forUpdate != locksRows(connection, table, request) ||
      descriptor.columnSelection != request.columnSelection) {
    return std::nullopt;
  }
  for (const FindKey& key : request.key) {
    if (!sameKeyValue(*cursor, key)) return std::nullopt;
  }
  if (!cursor->hasMoreRows()) return std::nullopt;
  return cursor->fetchNext();
}

bool findRow(ServerConnection& connection, SqlTable& table, const FindRequest& request) {
  // No record has number 0.
  if (request.mode == kModeEQ && request.index == 0 && request.key.size() == 1 && request.key[0].value == "0") {
    return false;
  }
  bool limitParameter = request.limitRows && request.rowLimitParameter;
  bool forUpdate = locksRows(connection, table, request);
  std::size_t parameters = fillKeyParameters(table, request);
  CursorDescriptor descriptor;
  descriptor.kind = findCursorKind(request.mode);
  descriptor.fileNumber = table.fileNumber;
  descriptor.indexNumber = request.index;
  descriptor.rowLimit = std::max(request.rowLimit, 1);
  descriptor.rowLimitFree = !request.limitRows;
  descriptor.rowLimitParameter = limitParameter;
  descriptor.parameterCount = static_cast<int>(parameters) + (limitParameter ? 1 : 0);
  descriptor.keyParameters = parameters == 0 ? nullptr : &table.keyParameters[request.index];
  descriptor.forUpdate = forUpdate;
  descriptor.prepared = true;
  descriptor.identityText = request.filter;
  descriptor.columnSelection = request.columnSelection;
  descriptor.keyShape = findKeyShape(
      request.key.size(), [&](std::size_t i) { return request.key[i].isNull; },
      [&](std::size_t i) { return request.key[i].orderOnly; });
  if (request.limitRows && diag::traceEnabled(diag::kTraceOperation)) {
    diag::traceLine(diag::kTraceOperation, "RowCountLimit :", " limit " + std::to_string(descriptor.rowLimit));
  }

  // The text is written only when the statement has to be prepared: a cached
  // cursor of the same shape runs again with the new parameter values.
  auto statementText = [&] {
    FindStatementShape shape;
    for (const FindKey& key : request.key) {
      const ColumnDescription& column = table.columns.at(static_cast<std::size_t>(key.column));
      shape.key.push_back({column.name, key.descending, column.nullable, key.isNull, key.orderOnly,
                           parameterMarker(connection, column)});
    }
    shape.mode = request.mode;
    shape.limitRows = request.limitRows;
    shape.rowLimit = request.rowLimit;
    shape.rowLimitParameter = limitParameter;
    shape.forUpdate = forUpdate;
    shape.table = quoteIdentifier(table.database) + "." + quoteIdentifier(table.table);
    shape.selectList = selectList(table, request.columnSelection);
    shape.hintIndex = request.hintIndex;
    shape.serverVersion = connection.serverVersion();
    shape.filter = request.filter;
    return findStatementText(shape);
  };
  if (!connection.executeFind(descriptor, statementText)) return false;
  if (!connection.storeResult(descriptor.rowLimitFree ? kResultStreaming : kResultStored)) return false;
  return connection.fetchNext();
}

}  // namespace qlx::sqlengine
