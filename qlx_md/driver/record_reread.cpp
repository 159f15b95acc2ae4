#include "driver/record_reread.h"

#include "diag/trace.h"
#include "driver/error_numbers.h"
#include "driver/field_text.h"
#include "driver/host_services.h"
#include "driver/record_find.h"
#include "driver/report_error.h"
#include "driver/row_key.h"
#include "driver/server_entry.h"
#include "driver/transaction_snapshot.h"
#include "model/host_attributes.h"

namespace qlx {
namespace {

constexpr int kOperationReread = 1;

// The identity fields hold the row's own key again, where the application changed them.
void putBackRowKey(TableFile& table, const sqlengine::RowKey& key) {
  const IndexDef* identity = table.rowIdentityIndex();
  if (identity == nullptr) return;
  std::size_t k = 0;
  for (const SegmentDef& segment : identity->segments) {
    if (!table.hasField(segment.segmentField) || k >= key.values.size()) break;
    const std::optional<std::string>& value = key.values[k++];
    if (table.fields[static_cast<std::size_t>(segment.segmentField)].changed && value) {
      storeSqlValue(table, segment.segmentField, *value);
    }
  }
}

// Where rows may share the key, reading "the" row again would take any of them.
bool keyNamesOneRow(TableFile& table, const sqlengine::RowKey& key) {
  if (key.unique) return true;
  sqlengine::ServerConnection* connection = connectionForStatements(table);
  if (connection == nullptr) return false;
  std::optional<long long> rows = sqlengine::countRowsWithKey(*connection, *table.sqlTable, key);
  if (!rows) {
    reportConnectionError(*connection);
    return false;
  }
  if (*rows <= 1) return true;
  reportError(kErrGeneral, "The record's key does not identify one row (" + std::to_string(*rows) +
                               " rows share it): it cannot be read again");
  return false;
}

}  // namespace

void rereadRecord(TableFile& table) {
  if (table.recordState == kRecordInactive) {
    reportErrorNumber(kErrRecordNotFound);
    return;
  }
  // Bit value 1 of the file mode: the table is read-only, its buffer stays as it is.
  if ((host::attributeNumeric(table.fileHandle, 0, 0, DF_FILE_MODE) & 1) != 0) return;
  diag::traceLabel(diag::kTraceSteps, "FileReread - Begin\n");
  std::optional<sqlengine::RowKey> key = currentRowKey(table);
  if (!key || keyNamesOneRow(table, *key)) {
    beforeBufferChange(table);
    if (key) putBackRowKey(table, *key);
    findRecord(table, table.primaryIndex, kFindEQ);
    table.lastOperation = kOperationReread;
  }
  diag::traceLabel(diag::kTraceSteps, "FileReread - End\n");
}

}  // namespace qlx
