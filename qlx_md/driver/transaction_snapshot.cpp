#include "driver/transaction_snapshot.h"

#include <new>

#include "driver/error_numbers.h"
#include "driver/report_error.h"
#include "driver/row_key.h"

namespace qlx {

void expectBufferChange(TableFile& table) {
  table.transactionSnapshot.reset();
  table.snapshotDue = true;
}

void takeTransactionSnapshot(TableFile& table) {
  table.snapshotDue = false;
  try {
    // Values not yet taken from the found row are taken now: the row list
    // belongs to the next find. Those the find did not fetch stay waiting: a
    // read after a rollback fetches them from the row as it is then.
    makeAllFieldsCurrent(table);
    auto snapshot = std::make_unique<BufferSnapshot>();
    snapshot->fields.reserve(table.fields.size());
    for (const FieldDef& field : table.fields) {
      snapshot->fields.push_back(
          {field.value, field.valueState, field.changed, field.assigned, field.holdsNull, field.pendingLob.clone()});
    }
    for (const InverseKeyDef& key : table.inverseKeys) snapshot->inverseKeyValues.push_back(key.value);
    snapshot->recordState = table.recordState;
    snapshot->changed = table.changed;
    if (table.recordState != kRecordInactive) {
      if (auto key = currentRowKey(table)) snapshot->rowKey = std::move(key->values);
    }
    snapshot->foundTextSettings = table.foundTextSettings;
    snapshot->fetchedColumns = table.fetchedColumns;
    table.transactionSnapshot = std::move(snapshot);
  } catch (const std::bad_alloc&) {
    table.transactionSnapshot.reset();
    reportErrorNumber(kErrOutOfMemory);
  }
}

void restoreTransactionSnapshot(TableFile& table) {
  table.snapshotDue = false;
  std::unique_ptr<BufferSnapshot> snapshot = std::move(table.transactionSnapshot);
  if (snapshot == nullptr) return;  // unchanged since the start, or opened after it
  for (std::size_t i = 0; i < table.fields.size() && i < snapshot->fields.size(); ++i) {
    FieldDef& field = table.fields[i];
    BufferSnapshot::Field& saved = snapshot->fields[i];
    field.value = std::move(saved.value);
    field.valueState = saved.valueState;
    field.changed = saved.changed;
    field.assigned = saved.assigned;
    field.holdsNull = saved.holdsNull;
    field.pendingLob = std::move(saved.pendingLob);
    // The buffer holds the value, whatever the row list holds now.
    field.loadedRow = table.rowGeneration;
  }
  for (std::size_t i = 0; i < table.inverseKeys.size() && i < snapshot->inverseKeyValues.size(); ++i) {
    table.inverseKeys[i].value = std::move(snapshot->inverseKeyValues[i]);
  }
  table.recordState = snapshot->recordState;
  table.changed = snapshot->changed;
  table.foundTextSettings = snapshot->foundTextSettings;
  table.fetchedColumns = std::move(snapshot->fetchedColumns);
  if (table.recordState != kRecordInactive) {
    rememberRowKey(table, std::move(snapshot->rowKey));
  } else {
    forgetRowKey(table);
  }
  // The open result belongs to the transaction's finds: the next find starts afresh.
  table.lastFind = {};
  table.scanBatchRows = 0;
}

void dropTransactionSnapshot(TableFile& table) {
  table.snapshotDue = false;
  table.transactionSnapshot.reset();
}

}  // namespace qlx
