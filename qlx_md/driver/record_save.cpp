#include "driver/record_save.h"

#include <mysql.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "diag/perf_counters.h"
#include "diag/trace.h"
#include "driver/error_numbers.h"
#include "driver/field_text.h"
#include "driver/report_error.h"
#include "driver/record_refresh.h"
#include "driver/row_key.h"
#include "driver/server_entry.h"
#include "driver/transaction_snapshot.h"
#include "driver/write_plan.h"
#include "sqlengine/inverse_keys.h"
#include "sqlengine/sql_table.h"
#include "sqlengine/write_statements.h"

namespace qlx {
namespace {

enum LastOperation : int { kOperationInsert = 3, kOperationUpdate = 4 };

// A RECNUM the insert writes itself (not 0, for which the server numbers the row).
bool preservedRecnumWritten(const WritePlan& plan) {
  return plan.recnumBound && std::strtoull(plan.recnumValue.c_str(), nullptr, 10) != 0;
}

// One entry per column in the table's write list, every one unbound.
sqlengine::BindingList& resetWriteValues(SqlTable& sqlTable) {
  sqlengine::BindingList& values = sqlTable.writeValues;
  if (values.size() != sqlTable.columns.size()) {
    values.clear();
    for (const ColumnDescription& column : sqlTable.columns) {
      sqlengine::ColumnBinding& binding = values.add(column.name);
      binding.nullable = column.nullable;
      binding.binary = column.binary;
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i) values[i].statementPosition = -1;
  return values;
}

// The value a planned field's inverse keys derive from: what the row's
// column will hold (blank for NULL); nothing when the server chooses it.
std::optional<std::string_view> inverseSource(const TableFile& table, const PlannedField& planned) {
  switch (planned.form) {
    case Form::Value: return valueOf(table, planned);
    case Form::Null:
    case Form::ServerNull: return std::string_view();
    default: return std::nullopt;
  }
}

// An invisible inverse-key column the server does not fill itself: the
// driver does not write invisible columns, so it would go stale.
const InverseKeyDef* invisibleInverseKey(const TableFile& table, const FieldDef& field) {
  for (int slot : field.inverseKeySlots) {
    if (slot < 0 || slot >= table.numInvKFields()) continue;
    const InverseKeyDef& key = table.inverseKeys[static_cast<std::size_t>(slot)];
    if (key.nativeField >= 0) continue;
    for (const SqlTable::HiddenColumn& hidden : table.sqlTable->hiddenColumns) {
      if (!hidden.computed && strcasecmp(hidden.name.c_str(), key.invkName.c_str()) == 0) return &key;
    }
  }
  return nullptr;
}

// A field whose inverse keys the save cannot write (its type has none, or
// the column is invisible): reported, nothing is written.
bool inverseKeysWritable(const TableFile& table, const WritePlan& plan) {
  for (const PlannedField& planned : plan.fields) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(planned.field)];
    if (field.inverseKeyField < 0 || !inverseSource(table, planned)) continue;
    if (!sqlengine::hasInverseMapping(field.dataType)) {
      reportError(kErrGeneral,
                  "Field " + field.fieldName + " has inverse keys, which its type cannot have: nothing was written");
      return false;
    }
    if (const InverseKeyDef* key = invisibleInverseKey(table, field)) {
      reportError(kErrGeneral, "The inverse-key column " + key->invkName + " of field " + field.fieldName +
                                   " is invisible, so the driver cannot keep it: nothing was written");
      return false;
    }
  }
  return true;
}

// Binds the plan into the table's write list, each written field followed
// by its inverse-key columns (computed from the value the column gets);
// the number of columns bound.
int bindPlan(TableFile& table, const WritePlan& plan) {
  sqlengine::BindingList& values = resetWriteValues(*table.sqlTable);
  int position = 0;
  auto bind = [&](int column, Form form, std::string_view value, bool longData) {
    sqlengine::ColumnBinding& binding = values[static_cast<std::size_t>(column)];
    binding.statementPosition = position++;
    binding.valueKind = form == Form::Default ? sqlengine::kKindDefault
                        : longData            ? sqlengine::kKindLongData
                                              : sqlengine::kKindColumn;
    if (form == Form::Null) {
      binding.setNull();
    } else {
      binding.setValue(value);
    }
  };
  auto bindInverseKeys = [&](int number, std::string_view value) {
    if (table.fields[static_cast<std::size_t>(number)].inverseKeyField < 0) return;
    sqlengine::computeInverseValues(table, number, value);
    const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    for (int slot : field.inverseKeySlots) {
      if (slot < 0 || slot >= table.numInvKFields()) continue;
      const InverseKeyDef& key = table.inverseKeys[static_cast<std::size_t>(slot)];
      if (key.nativeField < 0 || key.isComputed) continue;
      bind(key.nativeField, Form::Value, key.value, false);
    }
  };
  if (plan.recnumBound) {
    bind(table.fields[0].nativeField, Form::Value, plan.recnumValue, false);
    if (preservedRecnumWritten(plan)) bindInverseKeys(0, plan.recnumValue);
  }
  for (const PlannedField& planned : plan.fields) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(planned.field)];
    if (planned.form == Form::Value || planned.form == Form::Null || planned.form == Form::Default) {
      bind(field.nativeField, planned.form, valueOf(table, planned), field.sendLongData != 0);
    }
    if (auto source = inverseSource(table, planned)) bindInverseKeys(planned.field, *source);
  }
  return position;
}

// The fields given back by the statement that wrote the row: their stored values.
struct ReturnedRow {
  std::vector<int> fields;
  std::vector<std::optional<std::string>> values;
  bool has(int number) const { return std::find(fields.begin(), fields.end(), number) != fields.end(); }
};

// The identity of the saved row: what the server handed back, what was
// written, the generated number, or what the row had. Nothing when a key
// column's value was up to the server and did not come back.
std::optional<std::vector<std::optional<std::string>>> savedKey(TableFile& table, const WritePlan& plan,
                                                                const std::optional<sqlengine::RowKey>& before,
                                                                const ReturnedRow& returned) {
  const IndexDef* identity = table.rowIdentityIndex();
  if (identity == nullptr) return std::nullopt;
  std::vector<std::optional<std::string>> key;
  for (std::size_t i = 0; i < identity->segments.size(); ++i) {
    int number = identity->segments[i].segmentField;
    if (!table.hasField(number)) return std::nullopt;
    const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    const PlannedField* planned = nullptr;
    for (const PlannedField& p : plan.fields) {
      if (p.field == number) planned = &p;
    }
    if (returned.has(number)) {
      key.push_back(field.holdsNull ? std::nullopt : std::optional<std::string>(field.value));
    } else if (number == 0 || field.isIdentity) {
      key.emplace_back(field.value);  // already the generated (or preserved) number
    } else if (planned != nullptr &&
               (planned->form == Form::Value || planned->form == Form::Null || planned->form == Form::ServerNull)) {
      auto value = sentValue(table, *planned);
      key.emplace_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
    } else if ((planned == nullptr || planned->form == Form::Unchanged) && before && i < before->values.size()) {
      key.push_back(before->values[i]);
    } else {
      return std::nullopt;
    }
  }
  return key;
}

// A value of these types is stored in a form of the column's own: rounded
// (FLOAT, DOUBLE), as the member's own spelling and order (ENUM, SET), or
// completed (YEAR, TIME).
bool storedNormalised(const ColumnDescription& column) {
  return column.type == MYSQL_TYPE_FLOAT || column.type == MYSQL_TYPE_DOUBLE || column.enumerated ||
         column.type == MYSQL_TYPE_YEAR || column.type == MYSQL_TYPE_TIME;
}

// The fields whose stored value the buffer cannot know from what was sent:
// defaults the server puts in, computed columns, in an update the columns it
// sets on every update, written values the server stores in a form of its
// own, and where a trigger runs first every column (it may set any).
std::vector<int> fieldsToReadBack(const TableFile& table, const WritePlan& plan, bool insert, bool triggered) {
  std::vector<int> chosen;
  if (triggered) {
    for (int number = 1; number <= table.numFields(); ++number) {
      const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
      if (field.nativeField >= 0 && (field.dataType != kFieldOverlap || field.partialOverlap)) chosen.push_back(number);
    }
    return chosen;
  }
  for (const PlannedField& planned : plan.fields) {
    bool sent = planned.form == Form::Value || planned.form == Form::Null;
    if (planned.form == Form::Default || planned.form == Form::LeftOut ||
        (sent && storedNormalised(columnOf(table, table.fields[static_cast<std::size_t>(planned.field)])))) {
      chosen.push_back(planned.field);
    }
  }
  auto written = [&](int number) {
    return std::any_of(plan.fields.begin(), plan.fields.end(), [&](const PlannedField& planned) {
      return planned.field == number && planned.form != Form::Unchanged;
    });
  };
  for (int number = 1; number <= table.numFields(); ++number) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    if (field.nativeField < 0) continue;
    if (field.isComputed || (!insert && columnOf(table, field).changedByServerOnUpdate && !written(number))) {
      chosen.push_back(number);
    }
  }
  return chosen;
}

// Reads from the saved row the fields whose value the server chose.
void readBackServerValues(TableFile& table, sqlengine::ServerConnection& connection, const std::vector<int>& numbers) {
  if (numbers.empty()) return;
  std::optional<sqlengine::RowKey> key = currentRowKey(table);
  std::vector<int> columns;
  for (int number : numbers) columns.push_back(table.fields[static_cast<std::size_t>(number)].nativeField);
  if (!key) {
    // A row without a known identity cannot be read again; its record is one
    // to find, and its fields keep what was sent.
    diag::traceLine(diag::kTraceOperation, "ReadBack: ", table.tableName, " has no known row identity");
    return;
  }
  std::optional<std::vector<std::optional<std::string>>> values =
      sqlengine::readColumns(connection, *table.sqlTable, columns, *key);
  if (values && values->empty()) {
    // No row has the key the save expected (a trigger made another of it):
    // the record is not addressed again until it is found, and its fields
    // keep what was sent.
    diag::traceLine(diag::kTraceOperation, "ReadBack: ", table.tableName, " no row has the saved key");
    rememberRowKey(table, std::nullopt);
    return;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    FieldDef& field = table.fields[static_cast<std::size_t>(numbers[i])];
    std::optional<std::string_view> value;
    if (values && i < values->size() && (*values)[i]) value = *(*values)[i];
    takeServerValue(table, field, value);
  }
  // Key columns read back are the row's key as stored (a member's own spelling).
  if (values && table.savedRowKey) {
    const IndexDef* identity = table.rowIdentityIndex();
    for (std::size_t k = 0; identity != nullptr && k < identity->segments.size() && k < table.savedRowKey->size(); ++k) {
      int number = identity->segments[k].segmentField;
      if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) continue;
      const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
      (*table.savedRowKey)[k] = field.holdsNull ? std::nullopt : std::optional<std::string>(field.value);
    }
  }
  if (!values) {
    // The row is written; only the values the server chose for it could not be read.
    const sqlengine::ConnectionError& error = connection.lastError();
    reportError(error.errorCode,
                "The record was saved, but the values the server chose could not be read back: " + error.text);
  }
}

// After a successful write: the buffer holds the saved row.
void applySavedRow(TableFile& table, sqlengine::ServerConnection& connection, const WritePlan& plan, bool insert,
                   const std::optional<sqlengine::RowKey>& before, const ReturnedRow& returned, bool triggered,
                   const std::vector<int>& readBack) {
  for (const PlannedField& planned : plan.fields) {
    FieldDef& field = table.fields[static_cast<std::size_t>(planned.field)];
    if (planned.form == Form::Value || planned.form == Form::Null || planned.form == Form::ServerNull) {
      takeServerValue(table, field, sentValue(table, planned));
    }
  }
  for (std::size_t i = 0; i < returned.fields.size() && i < returned.values.size(); ++i) {
    const std::optional<std::string>& value = returned.values[i];
    takeServerValue(table, table.fields[static_cast<std::size_t>(returned.fields[i])],
                   value ? std::optional<std::string_view>(*value) : std::nullopt);
  }
  std::vector<int> fromServer;
  for (int number : readBack) {
    if (!returned.has(number)) fromServer.push_back(number);
  }
  for (FieldDef& field : table.fields) {
    field.changed = 0;
    field.assigned = 0;
  }
  auto key = savedKey(table, plan, before, returned);
  // A trigger may have made another key of the one an update wrote: the
  // row is then found again before it is written to.
  if (!insert && triggered && key && before && *key != before->values) key.reset();
  // Without a key the row cannot be read back or addressed again until it is found.
  if (!key) diag::traceLine(diag::kTraceOperation, "SavedRowKey: ", table.tableName, " unknown");
  rememberRowKey(table, std::move(key));
  table.recordState = kRecordActive;
  table.changed = 0;
  // Dates of the saved record read in the host's settings from here on.
  table.foundTextSettings.reset();
  table.lastOperation = insert ? kOperationInsert : kOperationUpdate;
  readBackServerValues(table, connection, fromServer);
}

// The RECNUM inverse-key column that keeps the record number's descending
// order, -1 when the table has none.
int recnumInverseColumn(const TableFile& table) {
  if (!table.hasRecnumColumn) return -1;
  for (const InverseKeyDef& key : table.inverseKeys) {
    if (key.invFromFieldNum == 0 && key.inverseKey != 0 && key.nativeField >= 0 && !key.isComputed) {
      return key.nativeField;
    }
  }
  return -1;
}

// Inserts the row with its follow-up, all or nothing: inside a transaction
// of its own when none is open, and a failed follow-up removes the new row
// (a table without transactions keeps it otherwise).
bool insertWithFollowUp(TableFile& table, sqlengine::ServerConnection& connection, const WritePlan& plan,
                        std::uint64_t* insertId, ReturnedRow& returned) {
  SqlTable& sqlTable = *table.sqlTable;
  std::vector<int> columns;
  for (int number : returned.fields) columns.push_back(table.fields[static_cast<std::size_t>(number)].nativeField);
  auto insert = [&] { return sqlengine::insertRow(connection, sqlTable, insertId, columns, &returned.values); };
  // A RECNUM written by the insert had its inverse written with it.
  int inverseColumn = preservedRecnumWritten(plan) ? -1 : recnumInverseColumn(table);
  if (inverseColumn < 0) return insert();
  bool ownTransaction = connection.transactionDepth() == 0;
  if (ownTransaction && !connection.beginTransaction(sqlengine::TransactionLocks::none)) return false;
  bool ok = insert();
  std::uint64_t recnum = table.preserveRecnum == 1 && !table.fields[0].value.empty()
                             ? std::strtoull(table.fields[0].value.c_str(), nullptr, 10)
                             : *insertId;
  if (ok && *insertId != 0) recnum = *insertId;
  // The number the row was stored with, where the insert handed it back.
  for (std::size_t i = 0; ok && i < returned.fields.size() && i < returned.values.size(); ++i) {
    if (returned.fields[i] == 0 && returned.values[i]) recnum = std::strtoull(returned.values[i]->c_str(), nullptr, 10);
  }
  if (ok && !sqlengine::writeRecnumInverse(connection, sqlTable, inverseColumn, recnum)) {
    sqlengine::ConnectionError failure = connection.lastError();
    sqlengine::RowKey key;
    key.columns = {sqlTable.recnumColumn};
    key.values = {std::to_string(recnum)};
    sqlengine::deleteRow(connection, sqlTable, key);
    if (ownTransaction) {
      connection.rollbackTransaction();
      ownTransaction = false;
    }
    connection.setError(failure.text, failure.category, failure.nativeCode);
    ok = false;
  }
  if (ownTransaction) {
    if (ok) {
      if (!connection.commitTransaction()) ok = false;
    } else {
      sqlengine::ConnectionError failure = connection.lastError();
      connection.rollbackTransaction();
      connection.setError(failure.text, failure.category, failure.nativeCode);
    }
  }
  return ok;
}

// A BIT column takes binary digits (as a find reads it); any other text
// would be stored as 0. Reported, and nothing is written.
bool valuesFitTheirColumns(const TableFile& table, const WritePlan& plan) {
  for (const PlannedField& planned : plan.fields) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(planned.field)];
    if (planned.form != Form::Value || columnOf(table, field).type != MYSQL_TYPE_BIT) continue;
    std::string_view value = valueOf(table, planned);
    if (value.find_first_not_of("01") == std::string_view::npos) continue;
    reportError(kErrGeneral, "The value '" + std::string(value) + "' of field " + field.fieldName +
                                 " is not a binary number: nothing was written");
    return false;
  }
  return true;
}

// The fields an insert asks back: the row identity's, the generated number
// and those the server chooses, each once.
std::vector<int> returnedFields(const TableFile& table, int identity, const std::vector<int>& readBack) {
  std::vector<int> fields;
  auto add = [&](int number) {
    if (!table.hasField(number) || table.fields[static_cast<std::size_t>(number)].nativeField < 0) return;
    if (std::find(fields.begin(), fields.end(), number) == fields.end()) fields.push_back(number);
  };
  if (const IndexDef* index = table.rowIdentityIndex()) {
    for (const SegmentDef& segment : index->segments) add(segment.segmentField);
  }
  if (identity >= 0) add(identity);
  for (int number : readBack) add(number);
  // The generated number alone comes with the insert's answer anyway.
  if (fields.size() == 1 && fields.front() == identity) fields.clear();
  return fields;
}

bool insertRecord(TableFile& table, sqlengine::ServerConnection& connection, LobSet& lobs) {
  diag::TimingScope counted("INSERT", table.tableName);
  diag::traceLine(diag::kTraceOperation, "InsertRecord: ", table.tableName,
                  " FileHandle: " + std::to_string(table.fileHandle));
  WritePlan plan = planWrite(table, true, lobs);
  if (!valuesFitTheirColumns(table, plan) || !inverseKeysWritable(table, plan)) return false;
  bindPlan(table, plan);
  int identity = table.hasRecnumColumn ? 0 : table.identityFields.empty() ? -1 : table.identityFields.front();
  // Where the insert can hand back what it stored, it gives the row's key
  // (as a trigger or an expression default left it) and every value the
  // server chose, in the same round trip.
  std::optional<WriteTriggers> triggers = sqlengine::writeTriggers(connection, *table.sqlTable);
  if (!triggers) {
    reportConnectionError(connection);
    return false;
  }
  bool triggered = triggers->beforeInsert;
  std::vector<int> readBack = fieldsToReadBack(table, plan, true, triggered);
  ReturnedRow returned;
  if (connection.insertReturnsRow()) returned.fields = returnedFields(table, identity, readBack);
  std::uint64_t insertId = 0;
  if (!insertWithFollowUp(table, connection, plan, &insertId, returned)) {
    reportConnectionError(connection);
    return false;
  }
  if (returned.values.size() != returned.fields.size()) returned = {};
  // The record's number: the one written, else the one the server generated.
  if (identity >= 0 && !returned.has(identity)) {
    std::string number = plan.recnumBound && insertId == 0 ? plan.recnumValue : std::to_string(insertId);
    takeServerValue(table, table.fields[static_cast<std::size_t>(identity)], number);
  }
  applySavedRow(table, connection, plan, true, std::nullopt, returned, triggered, readBack);
  if (identity >= 0) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(identity)];
    diag::traceLine(diag::kTraceOperation, "IdentityColumn: ", field.fieldName, " = " + field.value);
  }
  return true;
}

bool updateRecord(TableFile& table, sqlengine::ServerConnection& connection, LobSet& lobs) {
  diag::TimingScope counted("UPDATE", table.tableName);
  diag::traceLine(diag::kTraceOperation, "UpdateRecord: ", table.tableName,
                  " FileHandle: " + std::to_string(table.fileHandle));
  std::optional<sqlengine::RowKey> key = currentRowKey(table);
  if (!key) {
    reportError(kErrGeneral, "The record cannot be addressed on the server: find it again before saving it");
    return false;
  }
  WritePlan plan = planWrite(table, false, lobs);
  if (!valuesFitTheirColumns(table, plan) || !inverseKeysWritable(table, plan)) return false;
  bool triggered = false;
  if (bindPlan(table, plan) > 0) {
    std::optional<WriteTriggers> triggers = sqlengine::writeTriggers(connection, *table.sqlTable);
    if (!triggers) {
      reportConnectionError(connection);
      return false;
    }
    triggered = triggers->beforeUpdate;
    std::optional<std::uint64_t> matched = sqlengine::updateRow(connection, *table.sqlTable, *key);
    if (!matched) {
      reportConnectionError(connection);
      return false;
    }
    if (*matched == 0) {
      // Another session deleted the row (or changed its key): nothing was written.
      reportErrorNumber(kErrRecordNotFound);
      return false;
    }
  }
  applySavedRow(table, connection, plan, false, key, {}, triggered, fieldsToReadBack(table, plan, false, triggered));
  return true;
}

}  // namespace

void saveRecord(TableFile& table) {
  if (table.staticTable != 0) {
    reportError(kErrGeneral, "Attempt to Save record in Static Table " + table.tableName);
    return;
  }
  sqlengine::ServerConnection* session = connectionForStatements(table);
  if (session == nullptr) return;
  sqlengine::ServerConnection& connection = *session;
  beforeBufferChange(table);

  LobSet lobs;
  bool written = true;
  try {
    if (table.recordState == kRecordInactive) {
      written = insertRecord(table, connection, lobs);
    } else if (table.recordState == kRecordChanged) {
      // Overlaps are written from the fields they cover, whose values must be there.
      written = fetchMissingColumns(table) && updateRecord(table, connection, lobs);
    }
  } catch (const std::bad_alloc&) {
    reportErrorNumber(kErrOutOfMemory);
    written = false;
  }
  if (written) lobs.run(table);
  // The next relative find starts from the record buffer.
  table.lastFind = {};
  table.scanBatchRows = 0;
}

}  // namespace qlx
