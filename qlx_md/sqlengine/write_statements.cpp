#include "sqlengine/write_statements.h"

#include <mysql.h>

#include <algorithm>
#include <cstdlib>

#include "diag/trace.h"
#include "sqlengine/catalogue.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/text_statements.h"
#include "sqlengine/value_markers.h"

namespace qlx::sqlengine {
namespace {

constexpr std::size_t kShortestReadBack = 64;
constexpr std::size_t kLongestReadBack = 65536;

std::string qualifiedName(const SqlTable& table) {
  return quoteIdentifier(table.database) + "." + quoteIdentifier(table.table);
}

const ColumnDescription& columnAt(const SqlTable& table, int column) {
  return table.columns.at(static_cast<std::size_t>(column));
}

bool isBound(const ColumnBinding& binding) { return binding.statementPosition >= 0; }

// The values of the key as the statement's last parameters, in key order.
void bindKey(SqlTable& table, const RowKey& key) {
  BindingList& parameters = table.writeKey;
  if (parameters.size() != key.columns.size()) {
    parameters.clear();
    for (std::size_t i = 0; i < key.columns.size(); ++i) parameters.add(std::string());
  }
  for (std::size_t i = 0; i < key.columns.size(); ++i) {
    ColumnBinding& binding = parameters[i];
    const ColumnDescription& column = columnAt(table, key.columns[i]);
    if (binding.columnName != column.name) binding.columnName = column.name;
    binding.columnNumber = key.columns[i];
    binding.valueKind = kKindKey;
    binding.statementPosition = static_cast<int>(i);
    if (key.values[i]) {
      binding.setValue(*key.values[i]);
    } else {
      binding.setNull();
    }
  }
}

// "(`A` = ? AND `B` <=> ?)": a nullable column compares NULL-safe, so that a
// key holding NULL still finds its row.
std::string keyCondition(const ServerConnection& connection, const SqlTable& table, const RowKey& key) {
  std::string text = "(";
  for (std::size_t i = 0; i < key.columns.size(); ++i) {
    const ColumnDescription& column = columnAt(table, key.columns[i]);
    if (i > 0) text += " AND ";
    text += quoteIdentifier(column.name);
    text += column.nullable ? " <=> " : " = ";
    text += comparisonMarker(connection, column);
  }
  return text + ")";
}

// A key that may repeat was checked to name one row; the limit keeps a row
// another session gives the same key meanwhile out of the statement.
std::string oneRowLimit(const RowKey& key) { return key.unique ? std::string() : std::string(" limit 1"); }
// The text differs with the limit, so the cached statement does too.
std::optional<std::string> limitShape(const RowKey& key) {
  return key.unique ? std::nullopt : std::optional<std::string>("limit 1");
}

CursorDescriptor writeDescriptor(int kind, const SqlTable& table, int index, const BindingList* values,
                                 BindingList* keys) {
  CursorDescriptor descriptor;
  descriptor.kind = kind;
  descriptor.fileNumber = table.fileNumber;
  descriptor.indexNumber = index;
  descriptor.prepared = true;
  descriptor.keyParameters = keys;
  int parameters = 0;
  if (values != nullptr) {
    for (const ColumnBinding& binding : values->entries) {
      if (isBound(binding) && binding.valueKind != kKindDefault) ++parameters;
    }
  }
  if (keys != nullptr) parameters += static_cast<int>(keys->size());
  descriptor.parameterCount = parameters;
  return descriptor;
}

// A duplicate key's message names the table it happened in.
void nameTableInDuplicateError(ServerConnection& connection, const SqlTable& table) {
  const ConnectionError& error = connection.lastError();
  if (error.nativeCode != kNativeDuplicateKey) return;
  ConnectionError named = error;
  connection.setError(named.text + " (" + table.table + ")", named.category, named.nativeCode);
}

// The values of a fetched list, nothing for NULL.
std::vector<std::optional<std::string>> valuesOf(const BindingList& fetched) {
  std::vector<std::optional<std::string>> values;
  for (std::size_t i = 0; i < fetched.size(); ++i) {
    const ColumnBinding& binding = fetched[i];
    if (binding.isNull) {
      values.emplace_back();
    } else {
      values.emplace_back(std::string(binding.buffer.data(), std::min<std::size_t>(binding.length, binding.buffer.size())));
    }
  }
  return values;
}

// "`a`, BIN(`b`)": the columns as a find reads them.
std::string selectList(const SqlTable& table, const std::vector<int>& columns) {
  std::string list;
  for (int column : columns) {
    const ColumnDescription& description = columnAt(table, column);
    if (!list.empty()) list += ", ";
    std::string name = quoteIdentifier(description.name);
    list += description.type == MYSQL_TYPE_BIT ? "BIN(" + name + ")" : name;
  }
  return list;
}

// The list a statement over `columns` fetches into, one per column set.
BindingList& fetchList(SqlTable& table, const std::string& use, const std::vector<int>& columns) {
  std::string key = use;
  for (int column : columns) key += std::to_string(column) + ",";
  BindingList& fetched = table.readBack[key];
  if (fetched.size() != columns.size()) {
    fetched.clear();
    for (int column : columns) {
      // Room for the column's text as the server writes it: numbers are
      // converted into the buffer and cut without notice where it is too
      // short; a longer text is fetched whole anyway.
      const ColumnDescription& description = columnAt(table, column);
      std::size_t room = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(description.length, 0L)) + 2,
                                                 kShortestReadBack, kLongestReadBack);
      fetched.add(description.name, room).columnNumber = column;
    }
  }
  return fetched;
}

}  // namespace

std::optional<long long> countRowsWithKey(ServerConnection& connection, SqlTable& table, const RowKey& key) {
  bindKey(table, key);
  CursorDescriptor descriptor = writeDescriptor(kCursorGetSequence, table, key.index, nullptr, &table.writeKey);
  descriptor.identityText = "rows sharing the key";
  // Inside a transaction the count reads (and locks) the rows as they are
  // now, as the write that follows sees them: the transaction's snapshot
  // would miss a row another session has given the same key since.
  descriptor.forUpdate = connection.rowsNeedLocking(table);
  BindingList& counted = table.readBack[*descriptor.identityText];
  if (counted.size() != 1) {
    counted.clear();
    counted.add("count", kShortestReadBack);
  }
  auto text = [&] {
    return "select count(*) from " + qualifiedName(table) + " where " + keyCondition(connection, table, key) +
           (descriptor.forUpdate ? " for update" : "");
  };
  if (!connection.executeFind(descriptor, text, &counted) || !connection.storeResult(kResultStored)) {
    return std::nullopt;
  }
  bool fetched = connection.fetchNext();
  connection.releaseResult(false);
  if (!fetched) return std::nullopt;
  return std::atoll(std::string(counted[0].value()).c_str());
}

namespace {

// Where rows may share the key, a write goes ahead only when exactly one
// row has it: with several, the driver cannot tell which is the record's.
bool addressesOneRow(ServerConnection& connection, SqlTable& table, const RowKey& key) {
  if (key.unique) return true;
  std::optional<long long> rows = countRowsWithKey(connection, table, key);
  if (!rows) return false;
  if (*rows <= 1) return true;
  connection.setError("The record's key does not identify one row (" + std::to_string(*rows) +
                          " rows share it): nothing was written",
                      kCategorySession, 0);
  return false;
}

}  // namespace

bool insertRow(ServerConnection& connection, SqlTable& table, std::uint64_t* insertId, const std::vector<int>& returning,
               std::vector<std::optional<std::string>>* returnedValues) {
  *insertId = 0;
  if (returnedValues != nullptr) returnedValues->clear();
  connection.clearError();
  BindingList& values = table.writeValues;
  if (table.engine == kEngineMerge) {
    connection.setError("MERGE table type does not support INSERT", kCategorySession, 0);
    return false;
  }
  CursorDescriptor descriptor = writeDescriptor(kCursorInsert, table, 0, &values, nullptr);
  bool returnsRow = !returning.empty() && returnedValues != nullptr && connection.insertReturnsRow();
  BindingList* returned = nullptr;
  if (returnsRow) {
    returned = &fetchList(table, "returning ", returning);
    descriptor.identityText = "returning " + selectList(table, returning);
  }
  auto text = [&] {
    std::string names;
    std::string markers;
    for (const ColumnBinding& binding : values.entries) {
      if (!isBound(binding)) continue;
      if (!names.empty()) {
        names += ", ";
        markers += ",";
      }
      names += quoteIdentifier(binding.columnName);
      markers += binding.valueKind == kKindDefault ? "DEFAULT" : storedValueMarker(columnAt(table, binding.columnNumber));
    }
    // A row that binds no column still is a row: every column takes its default.
    std::string statement = "insert into " + qualifiedName(table) + " (" + names + ") values (" + markers + ")";
    return returnsRow ? statement + " returning " + selectList(table, returning) : statement;
  };
  std::optional<WriteResult> result = connection.executeWrite(descriptor, &values, text, false, returned);
  if (!result) {
    nameTableInDuplicateError(connection, table);
    return false;
  }
  *insertId = result->insertId;
  if (returned != nullptr) *returnedValues = valuesOf(*returned);
  return true;
}

std::optional<std::uint64_t> updateRow(ServerConnection& connection, SqlTable& table, const RowKey& key) {
  connection.clearError();
  if (!addressesOneRow(connection, table, key)) return std::nullopt;
  BindingList& values = table.writeValues;
  bindKey(table, key);
  CursorDescriptor descriptor = writeDescriptor(kCursorUpdate, table, key.index, &values, &table.writeKey);
  descriptor.identityText = limitShape(key);
  auto text = [&] {
    std::string assignments;
    for (const ColumnBinding& binding : values.entries) {
      if (!isBound(binding)) continue;
      if (!assignments.empty()) assignments += ",";
      assignments += quoteIdentifier(binding.columnName) + " = ";
      assignments +=
          binding.valueKind == kKindDefault ? "DEFAULT" : storedValueMarker(columnAt(table, binding.columnNumber));
    }
    return "update " + qualifiedName(table) + " set " + assignments + " where " +
           keyCondition(connection, table, key) + oneRowLimit(key);
  };
  std::optional<WriteResult> result = connection.executeWrite(descriptor, &values, text, true);
  if (!result) {
    nameTableInDuplicateError(connection, table);
    return std::nullopt;
  }
  // Open results of the table's finds hold the old values.
  connection.releaseTableCursors(table.fileNumber, false);
  // Sent again after a lost connection and matching nothing: the first
  // attempt may have moved the row to its new key before the answer was lost.
  if (result->repeated && result->affectedRows == 0) {
    RowKey moved = key;
    bool keyWritten = false;
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
      if (static_cast<std::size_t>(key.columns[i]) >= values.size()) continue;
      const ColumnBinding& binding = values[static_cast<std::size_t>(key.columns[i])];
      if (!isBound(binding) || binding.valueKind == kKindDefault) continue;
      moved.values[i] = binding.sendsNull() ? std::nullopt : std::optional<std::string>(std::string(binding.value()));
      keyWritten = true;
    }
    if (keyWritten) {
      // Only a row holding every value sent is taken for this update's: another
      // session may have put its own row at the new key meanwhile.
      std::vector<int> sentColumns;
      std::vector<std::optional<std::string>> sent;
      for (std::size_t i = 0; i < values.size(); ++i) {
        const ColumnBinding& binding = values[i];
        if (!isBound(binding) || binding.valueKind == kKindDefault) continue;
        sentColumns.push_back(static_cast<int>(i));
        sent.push_back(binding.sendsNull() ? std::nullopt : std::optional<std::string>(std::string(binding.value())));
      }
      auto found = readColumns(connection, table, sentColumns, moved);
      if (!found) return std::nullopt;
      if (*found == sent) return 1;
    }
  }
  return result->affectedRows;
}

std::optional<std::uint64_t> deleteRow(ServerConnection& connection, SqlTable& table, const RowKey& key) {
  connection.clearError();
  if (!addressesOneRow(connection, table, key)) return std::nullopt;
  bindKey(table, key);
  CursorDescriptor descriptor = writeDescriptor(kCursorDelete, table, key.index, nullptr, &table.writeKey);
  descriptor.identityText = limitShape(key);
  auto text = [&] {
    return "delete from " + qualifiedName(table) + " where " + keyCondition(connection, table, key) + oneRowLimit(key);
  };
  std::optional<WriteResult> result = connection.executeWrite(descriptor, nullptr, text, true);
  if (!result) return std::nullopt;
  // A repeat that found nothing: the first attempt deleted the row before the connection dropped.
  if (result->repeated && result->affectedRows == 0) return 1;
  return result->affectedRows;
}

std::optional<std::vector<std::optional<std::string>>> readColumns(ServerConnection& connection, SqlTable& table,
                                                                   const std::vector<int>& columns, const RowKey& key) {
  connection.clearError();
  BindingList& fetched = fetchList(table, "", columns);
  bindKey(table, key);
  CursorDescriptor descriptor = writeDescriptor(kCursorGetSequence, table, key.index, nullptr, &table.writeKey);
  descriptor.identityText = selectList(table, columns);
  auto text = [&] {
    return "select " + selectList(table, columns) + " from " + qualifiedName(table) + " where " +
           keyCondition(connection, table, key) + " limit 1";
  };
  if (!connection.executeFind(descriptor, text, &fetched)) return std::nullopt;
  if (!connection.storeResult(kResultStored)) return std::nullopt;
  bool found = connection.fetchNext();
  if (connection.lastError().nativeCode != 0) return std::nullopt;
  std::vector<std::optional<std::string>> values;
  if (found) values = valuesOf(fetched);
  connection.releaseResult(false);
  return values;
}

bool writeRecnumInverse(ServerConnection& connection, SqlTable& table, int inverseColumn, std::uint64_t recnum) {
  connection.clearError();
  BindingList& key = table.followUpKey;
  if (key.size() != 1) {
    key.clear();
    key.add(std::string());
  }
  ColumnBinding& binding = key[0];
  binding.columnName = columnAt(table, table.recnumColumn).name;
  binding.columnNumber = table.recnumColumn;
  binding.valueKind = kKindKey;
  binding.statementPosition = 0;
  binding.setValue(std::to_string(recnum));
  CursorDescriptor descriptor = writeDescriptor(kCursorUpdate, table, 0, nullptr, &key);
  descriptor.identityText = "recnum inverse";
  auto text = [&] {
    std::string recnumName = quoteIdentifier(binding.columnName);
    return "update " + qualifiedName(table) + " set " + quoteIdentifier(columnAt(table, inverseColumn).name) +
           " = -" + recnumName + " where " + recnumName + " = ?";
  };
  std::optional<WriteResult> result = connection.executeWrite(descriptor, nullptr, text, false);
  if (!result) nameTableInDuplicateError(connection, table);
  if (result && result->affectedRows == 0) {
    connection.setError("The new row to complete was not found", kCategorySession, 0);
    return false;
  }
  return result.has_value();
}

bool removeAllRows(ServerConnection& connection, SqlTable& table) {
  connection.clearError();
  if (connection.transactionDepth() > 0) return runTextStatement(connection, "delete from " + qualifiedName(table));
  if (!runTextStatement(connection, "truncate table " + qualifiedName(table))) return false;
  if (table.recnumColumn < 0) return true;
  return runTextStatement(connection, "alter table " + qualifiedName(table) + " auto_increment = 1");
}

std::optional<WriteTriggers> writeTriggers(ServerConnection& connection, SqlTable& table) {
  if (table.writeTriggers) return *table.writeTriggers;
  WriteTriggers found;
  std::string sql;
  try {
    sql = "select `EVENT_MANIPULATION` from information_schema.`TRIGGERS` where `EVENT_OBJECT_SCHEMA` = " +
          connection.quoteLiteral(table.database) + " and `EVENT_OBJECT_TABLE` = " +
          connection.quoteLiteral(table.table) + " and `ACTION_TIMING` = 'BEFORE'";
  } catch (const CDBMSException&) {
    return WriteTriggers{true, true};
  }
  bool ok = eachRow(connection, sql, [&](const Cursor& cursor) {
    std::optional<std::string_view> event = cursor.columnValue(0);
    found.beforeInsert = found.beforeInsert || event == std::optional<std::string_view>("INSERT");
    found.beforeUpdate = found.beforeUpdate || event == std::optional<std::string_view>("UPDATE");
  });
  // A lost session may have taken a transaction with it: that is the caller's to report.
  if (!ok && isConnectionLost(connection.lastError().nativeCode)) return std::nullopt;
  // Not knowing, the writes read back what they stored, as if there were triggers.
  if (!ok) return WriteTriggers{true, true};
  table.writeTriggers = found;
  return found;
}

bool dropTableIfExists(ServerConnection& connection, SqlTable& table) {
  connection.clearError();
  return runTextStatement(connection, "drop table if exists " + qualifiedName(table));
}

std::optional<long long> countRows(ServerConnection& connection, SqlTable& table) {
  connection.clearError();
  std::string sql;
  int countColumn = 0;
  // The table status is not brought up to date while the table is locked.
  if (table.engine == kEngineMyIsam && connection.transactionDepth() == 0) {
    // Compared as a value, not as a LIKE pattern, whose wildcards and escape
    // character could not be escaped alike in every SQL mode.
    std::string name;
    try {
      name = connection.quoteLiteral(table.table);
    } catch (const CDBMSException& error) {
      connection.setError(error.what(), error.category(), error.code());
      return std::nullopt;
    }
    sql = "show table status from " + quoteIdentifier(table.database) + " where `Name` = " + name;
    countColumn = 4;
  } else {
    sql = "select count(*) from " + qualifiedName(table);
  }
  diag::traceLine(diag::kTraceOperation, "Execute : ", sql);
  std::optional<long long> count;
  bool ok = eachRow(connection, sql, [&](const Cursor& cursor) {
    if (count || (countColumn > 0 && cursor.columnValue(0) != std::optional<std::string_view>(table.table))) return;
    std::optional<std::string_view> value = cursor.columnValue(countColumn);
    count = value ? std::atoll(std::string(*value).c_str()) : 0;
  });
  if (!ok) return std::nullopt;
  if (!count && connection.lastError().nativeCode == 0) {
    // The status lists no such table: it is gone.
    connection.setError("Table '" + table.database + "." + table.table + "' doesn't exist", kCategorySession,
                        kNativeNoSuchTable);
  }
  return count;
}

}  // namespace qlx::sqlengine
