// Record entries: find, save, delete, and the row identity.
#include <string>

#include "diag/format_text.h"
#include "diag/trace.h"
#include "driver/call_frame.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/host_services.h"
#include "driver/record_delete.h"
#include "driver/record_find.h"
#include "driver/record_save.h"
#include "driver/row_identity.h"
#include "driver/table_lookup.h"

using namespace qlx;

extern "C" {

// Unsigned file and index numbers are cast to int before use. The last error is cleared first, so
// afterwards it reflects only this find.
void DBDK_RecordFind(std::uint32_t file, std::uint32_t index, std::int32_t mode) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("RecordFind");
    scriptLineFormat("vfind %u %u %d\n", file, index, mode);
    clearLastError();
    TableFile* table = tableForCall(static_cast<int>(file));
    if (table == nullptr) return;
    findRecord(*table, static_cast<int>(index), mode);
  });
}

void DBDK_RecordSave(std::int32_t file) {
  // Unlike the other record entries, the guard here uses kErrOutOfMemory as its failure code.
  guardEntry(kErrOutOfMemory, [&] {
    CallFrame frame("RecordSave");
    scriptLineFormat("saverecord %d\n", file);
    clearLastError();
    // No save is attempted when tableForCall finds no table.
    if (TableFile* table = tableForCall(file)) saveRecord(*table);
  });
}

void DBDK_RecordDelete(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("RecordDelete");
    scriptLineFormat("delete %d\n", file);
    clearLastError();
    if (TableFile* table = tableForCall(file)) deleteRecord(*table);
  });
}

}  // extern "C"

namespace qlx {

void findByRowId(std::int32_t file, const DfString* rowId) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FindByRowID");
    clearLastError();
    TableFile* table = tableForCall(file);
    // The script line records the find that this entry performs: equal on the table's primary
    // index, or index 0 when no table is found.
    scriptLineFormat("vfind %d %d %d\n", file, table != nullptr ? table->primaryIndex : 0, kFindEQ);
    if (table == nullptr) return;
    // Only an error this find raises may count as "not found".
    host::clearPendingError();
    // A null row id, a null data pointer, or a length of zero or less leaves the identity empty;
    // it is still passed to spreadRowIdentity.
    std::string_view identity;
    if (rowId != nullptr && rowId->data != nullptr && rowId->length > 0) {
      identity = std::string_view(rowId->data, static_cast<std::size_t>(rowId->length));
    }
    // When spreadRowIdentity returns false, no find is run.
    bool names = spreadRowIdentity(*table, identity);
    if (names) findRecord(*table, table->primaryIndex, kFindEQ);
    // Either way, a miss leaves a cleared record buffer and a reset last-find state rather than
    // the previous record, and always ends with a not-found error.
    if (!names || host::currentErrorNumber() == kErrRecordNotFound) {
      clearRecordBuffer(*table);
      table->lastFind = {};
      reportErrorNumber(kErrRecordNotFound);
    }
  });
}

void getRowId(std::int32_t file, DfString* out) {
  guardEntry(kErrGeneral, [&] {
    // Begin and End at level 3 only: the row identity is asked for between
    // other calls and must not add separators of its own.
    if (diag::traceEnabled(diag::kTraceSteps)) diag::traceLabel(diag::kTraceSteps, "GetRowID - Begin\n");
    if (TableFile* table = tableForCall(file)) {
      // An inactive record gives an empty row id. When no table is found, `out` is not touched.
      if (table->recordState == kRecordInactive) {
        host::emptyString(out);
      } else {
        host::assignString(out, buildRowIdentity(*table));
      }
    }
    if (diag::traceEnabled(diag::kTraceSteps)) diag::traceLabel(diag::kTraceSteps, "GetRowID - End\n");
  });
}

}  // namespace qlx
