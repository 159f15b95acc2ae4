/*
 * Builds the key that addresses the buffer's row: the segment columns of the row-identity index,
 * with values taken either from the key remembered at the last save or from the found row's bound
 * columns. rememberRowKey stamps the saved key with the current rowGeneration, so the saved key is
 * used only while that generation lasts. forgetRowKey drops the values and sets the stamp to -1.
 */
#include "driver/row_key.h"

#include "driver/field_text.h"
#include "sqlengine/sql_table.h"

namespace qlx {

std::optional<sqlengine::RowKey> currentRowKey(const TableFile& table) {
  const IndexDef* identity = table.rowIdentityIndex();
  if (identity == nullptr || identity->segments.empty() || table.sqlTable == nullptr) return std::nullopt;
  sqlengine::RowKey key;
  key.index = table.primaryIndex;
  // The RECNUM column is unique by what it is.
  key.unique = identity->unique != 0 || (table.hasRecnumColumn && table.primaryIndex == 0);
  for (const SegmentDef& segment : identity->segments) {
    if (!table.hasField(segment.segmentField)) return std::nullopt;
    int column = table.fields[static_cast<std::size_t>(segment.segmentField)].nativeField;
    if (column < 0) return std::nullopt;
    key.columns.push_back(column);
  }
  // A unique index keeps many rows whose key holds NULL.
  auto noteNulls = [&] {
    // The key stays unique only while every value is non-null. A single NULL makes it non-unique.
    for (const auto& value : key.values) key.unique = key.unique && value.has_value();
    return key;
  };
  if (table.savedKeyRow == table.rowGeneration) {
    // When no key was remembered after the save, or its length does not match the columns, the
    // answer is nothing rather than a partial key.
    if (!table.savedRowKey || table.savedRowKey->size() != key.columns.size()) return std::nullopt;
    key.values = *table.savedRowKey;
    return noteNulls();
  }
  const sqlengine::BindingList& row = table.sqlTable->row;
  for (int column : key.columns) {
    if (static_cast<std::size_t>(column) >= row.size()) return std::nullopt;
    const sqlengine::ColumnBinding& binding = row[static_cast<std::size_t>(column)];
    if (binding.isNull) {
      key.values.emplace_back();
    } else {
      // The copied length is capped at the buffer's size, so a reported length past the buffer
      // reads no further than the buffer.
      key.values.emplace_back(std::string(binding.buffer.data(), std::min<std::size_t>(binding.length, binding.buffer.size())));
    }
  }
  return noteNulls();
}

void rememberRowKey(TableFile& table, std::optional<std::vector<std::optional<std::string>>> values) {
  table.savedRowKey = std::move(values);
  table.savedKeyRow = table.rowGeneration;
}

void forgetRowKey(TableFile& table) {
  table.savedRowKey.reset();
  table.savedKeyRow = -1;
}

void makeAllFieldsCurrent(TableFile& table) {
  for (int number = 0; number <= table.numFields(); ++number) makeFieldCurrent(table, number);
}

}  // namespace qlx
