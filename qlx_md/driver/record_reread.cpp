#include "driver/record_reread.h"

#include "diag/trace.h"
#include "driver/error_numbers.h"
#include "driver/field_text.h"
#include "driver/host_services.h"
#include "driver/record_find.h"
#include "driver/report_error.h"
#include "driver/row_key.h"
#include "driver/transaction_snapshot.h"
#include "model/host_attributes.h"

namespace qlx {
namespace {

constexpr int kOperationReread = 1;

// The identity fields hold the row's own key again, where the application changed them.
void putBackRowKey(TableFile& table) {
  std::optional<sqlengine::RowKey> key = currentRowKey(table);
  const IndexDef* identity = table.rowIdentityIndex();
  if (!key || identity == nullptr) return;
  std::size_t k = 0;
  for (const SegmentDef& segment : identity->segments) {
    if (!table.hasField(segment.segmentField) || k >= key->values.size()) break;
    const std::optional<std::string>& value = key->values[k++];
    if (table.fields[static_cast<std::size_t>(segment.segmentField)].changed && value) {
      storeSqlValue(table, segment.segmentField, *value);
    }
  }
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
  beforeBufferChange(table);
  putBackRowKey(table);
  findRecord(table, table.primaryIndex, kFindEQ);
  table.lastOperation = kOperationReread;
  diag::traceLabel(diag::kTraceSteps, "FileReread - End\n");
}

}  // namespace qlx
