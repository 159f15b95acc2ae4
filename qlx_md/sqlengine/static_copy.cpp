#include "sqlengine/static_copy.h"

#include <algorithm>
#include <numeric>

namespace qlx::sqlengine {

namespace {

// <0, 0, >0 for two values of which one at least is NULL: NULL sorts below
// every value and equals NULL, as the server orders it.
int nullOrder(bool aNull, bool bNull) { return static_cast<int>(bNull) - static_cast<int>(aNull); }

// A row binding's value, held while a load streams other rows through it.
struct HeldValue {
  std::string bytes;
  unsigned long length = 0;
  unsigned long previousLength = 0;
  my_bool isNull = 0;
  my_bool truncated = 0;
  bool absent = false;
};

std::vector<HeldValue> holdValues(const BindingList& row) {
  std::vector<HeldValue> held;
  for (const ColumnBinding& binding : row.entries) {
    std::size_t stored = std::min<std::size_t>(binding.length, binding.buffer.size());
    held.push_back({std::string(binding.buffer.data(), stored), binding.length, binding.previousLength,
                    binding.isNull, binding.truncated, binding.absent});
  }
  return held;
}

void putBack(const std::vector<HeldValue>& held, BindingList& row) {
  for (std::size_t i = 0; i < held.size() && i < row.size(); ++i) {
    ColumnBinding& binding = row.entries[i];
    binding.reserve(held[i].bytes.size() + 1);
    std::copy(held[i].bytes.begin(), held[i].bytes.end(), binding.buffer.begin());
    binding.buffer[held[i].bytes.size()] = '\0';
    binding.length = held[i].length;
    binding.previousLength = held[i].previousLength;
    binding.isNull = held[i].isNull;
    binding.truncated = held[i].truncated;
    binding.absent = held[i].absent;
  }
}

}  // namespace

std::unique_ptr<StaticCopy> StaticCopy::load(ServerConnection& connection, SqlTable& table, CollationCache& collations,
                                             const FindRequest& first) {
  auto copy = std::make_unique<StaticCopy>();
  copy->filter_ = first.filter;
  std::size_t columns = table.columns.size();
  copy->rows_ = RowArena(columns);
  for (const ColumnDescription& column : table.columns) {
    copy->orders_.push_back(ColumnOrder::of(column, connection, collations));
  }

  // One statement, streamed: no row limit, so no batch has to be continued
  // from a key. Cached cursors of the table may carry a limit in their text.
  // The rows pass through the table's row bindings, where the record last
  // found waits for the host to read its fields: it is put back after.
  connection.dropTableCursors(table.fileNumber);
  std::vector<HeldValue> found = holdValues(table.row);
  std::vector<std::size_t> longest(columns, 0);
  {
    // However reading ends (the last row, an error, no memory), the
    // statement goes: a streamed result left unread would block the connection.
    struct DropCursorsAtEnd {
      ServerConnection& connection;
      int file;
      ~DropCursorsAtEnd() { connection.dropTableCursors(file); }
    } dropAtEnd{connection, table.fileNumber};
    FindRequest all = first;
    all.mode = kModeFirst;
    all.limitRows = false;
    connection.clearError();
    std::vector<std::optional<std::string_view>> values(columns);
    bool more = findRow(connection, table, all);
    while (more) {
      for (std::size_t i = 0; i < columns; ++i) {
        const ColumnBinding* binding = i < table.row.size() ? &table.row.entries[i] : nullptr;
        if (binding == nullptr || binding->isNull != 0) {
          values[i].reset();
          continue;
        }
        values[i] = binding->value().substr(0, std::min<std::size_t>(binding->length, binding->buffer.size()));
        longest[i] = std::max(longest[i], values[i]->size());
      }
      copy->rows_.addRow(values);
      more = connection.fetchNext();
    }
  }
  if (connection.lastError().nativeCode != 0) {
    putBack(found, table.row);
    return nullptr;
  }

  // Rows are copied into the bindings from now on: sized once, no cursor
  // bound to them is ever left pointing at a buffer that moved.
  for (std::size_t i = 0; i < columns && i < table.row.size(); ++i) table.row.entries[i].reserve(longest[i] + 1);
  putBack(found, table.row);
  return copy;
}

bool StaticCopy::canAnswer(const FindRequest& request) const {
  return std::all_of(request.key.begin(), request.key.end(), [&](const FindKey& key) {
    return key.column >= 0 && static_cast<std::size_t>(key.column) < orders_.size() &&
           orders_[static_cast<std::size_t>(key.column)].has_value();
  });
}

int StaticCopy::compareRows(std::uint32_t a, std::uint32_t b, const std::vector<FindKey>& key) const {
  for (const FindKey& segment : key) {
    auto column = static_cast<std::size_t>(segment.column);
    bool aNull = rows_.isNull(a, column);
    bool bNull = rows_.isNull(b, column);
    int c = aNull || bNull ? nullOrder(aNull, bNull)
                           : orders_[column]->compare(rows_.value(a, column), rows_.value(b, column));
    if (c != 0) return segment.descending ? -c : c;
  }
  return 0;
}

int StaticCopy::compareSegment(std::uint32_t row, const FindKey& segment) const {
  auto column = static_cast<std::size_t>(segment.column);
  bool rowNull = rows_.isNull(row, column);
  if (rowNull || segment.isNull) return nullOrder(rowNull, segment.isNull);
  return orders_[column]->compare(rows_.value(row, column), segment.value);
}

int StaticCopy::compareToKey(std::uint32_t row, const std::vector<FindKey>& key) const {
  for (const FindKey& segment : key) {
    if (segment.orderOnly) break;
    int c = compareSegment(row, segment);
    if (c != 0) return segment.descending ? -c : c;
  }
  return 0;
}

const std::vector<std::uint32_t>& StaticCopy::rowsInIndexOrder(const FindRequest& request) {
  auto found = indexOrder_.find(request.index);
  if (found != indexOrder_.end()) return found->second;
  std::vector<std::uint32_t> rows(rows_.rowCount());
  std::iota(rows.begin(), rows.end(), 0u);
  // Stable: rows equal on the key keep the order in which the server sent them.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return compareRows(a, b, request.key) < 0; });
  return indexOrder_.emplace(request.index, std::move(rows)).first->second;
}

std::size_t StaticCopy::search(const FindRequest& request, const std::vector<std::uint32_t>& rows) const {
  std::size_t none = rows.size();
  switch (request.mode) {
    case kModeFirst: return 0;
    case kModeLast: return rows.empty() ? none : rows.size() - 1;
    default: break;
  }
  // The server's key condition is the index order itself (NULL lowest): the
  // answer stands right at the boundary of the rows before and after the key.
  auto before = [&](std::uint32_t row, int) { return compareToKey(row, request.key) < 0; };
  auto after = [&](int, std::uint32_t row) { return compareToKey(row, request.key) > 0; };
  auto lower = static_cast<std::size_t>(std::lower_bound(rows.begin(), rows.end(), 0, before) - rows.begin());
  auto upper = static_cast<std::size_t>(std::upper_bound(rows.begin(), rows.end(), 0, after) - rows.begin());
  switch (request.mode) {
    case kModeEQ:
    case kModeRefresh: return lower != upper ? lower : none;
    case kModeGE: return lower;
    case kModeGT: return upper;
    case kModeLE: return upper != 0 ? upper - 1 : none;
    default: return lower != 0 ? lower - 1 : none;
  }
}

std::optional<std::size_t> StaticCopy::step(const FindRequest& request, const std::vector<std::uint32_t>& rows) const {
  if (request.mode != kModeGT && request.mode != kModeLT) return std::nullopt;
  if (!lastAnswer_ || lastAnswer_->index != request.index || lastAnswer_->at >= rows.size()) return std::nullopt;
  // The key must be the last answer's own, and the neighbour on the find's
  // side must lie past it; then the neighbour is where the search's boundary
  // falls. Otherwise (the key was changed, or other rows share it) the
  // search decides.
  std::size_t at = lastAnswer_->at;
  if (compareToKey(rows[at], request.key) != 0) return std::nullopt;
  if (request.mode == kModeGT) {
    if (at + 1 < rows.size() && compareToKey(rows[at + 1], request.key) <= 0) return std::nullopt;
    return at + 1;
  }
  if (at > 0 && compareToKey(rows[at - 1], request.key) >= 0) return std::nullopt;
  return at > 0 ? at - 1 : rows.size();
}

std::optional<std::size_t> StaticCopy::find(const FindRequest& request) {
  const std::vector<std::uint32_t>& rows = rowsInIndexOrder(request);
  std::optional<std::size_t> stepped = step(request, rows);
  std::size_t at = stepped ? *stepped : search(request, rows);
  if (at >= rows.size()) {
    lastAnswer_.reset();
    return std::nullopt;
  }
  lastAnswer_ = Position{request.index, at};
  return rows[at];
}

void StaticCopy::copyRowInto(std::size_t row, BindingList& bindings) const {
  auto at = static_cast<std::uint32_t>(row);
  for (std::size_t i = 0; i < rows_.columns(); ++i) {
    if (i >= bindings.size()) bindings.add(std::string());
    ColumnBinding& binding = bindings.entries[i];
    if (rows_.isNull(at, i)) {
      binding.setValue({});
      binding.isNull = 1;
    } else {
      binding.setValue(rows_.value(at, i));
    }
  }
}

}  // namespace qlx::sqlengine
