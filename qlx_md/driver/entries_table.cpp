// Table-level entries: open, close, clear, reread, lock.
#include <string>

#include "config/global_settings.h"
#include "diag/format_text.h"
#include "diag/trace.h"
#include "driver/call_frame.h"
#include "driver/driver_startup.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/host_services.h"
#include "driver/record_reread.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "driver/table_open.h"
#include "driver/transaction_snapshot.h"
#include "driver/transactions.h"

using namespace qlx;

namespace {

// Order matters here: beforeBufferChange runs while the buffer still holds its values, then the
// buffer is emptied and the remembered last find is reset. The trace text is only formatted when
// operation tracing is on.
void clearTableBuffer(TableFile& table) {
  beforeBufferChange(table);
  clearRecordBuffer(table);
  table.lastFind = {};
  if (diag::traceEnabled(diag::kTraceOperation)) {
    diag::traceLine(diag::kTraceOperation, formatText("ClearFileBuffer: [%d] ", table.fileHandle), table.tableName);
  }
}

}  // namespace

extern "C" {

// The mode argument is ignored. The last and pending errors are cleared before start-up, so a
// start-up failure is the error left behind. Exceptions here are reported as kErrOutOfMemory
// rather than kErrGeneral.
void DBDK_FileOpen(const char* name, std::int32_t mode, std::int32_t* file) {
  (void)mode;
  guardEntry(kErrOutOfMemory, [&] {
    clearLastError();
    host::clearPendingError();
    if (!ensureDriverStarted()) return;
    std::string opened = name != nullptr ? name : "";
    // The handle comes in through `file`: the table is opened under the number the caller already
    // put there.
    int handle = file != nullptr ? *file : 0;
    CallFrame frame("FileOpen", "OpenFile: " + opened + "\n");
    // A name containing ':' is scripted as given; any other name is scripted with the QLX_MD
    // prefix, for example "orders" becomes "QLX_MD:orders".
    if (opened.find(':') != std::string::npos) {
      scriptLineFormat("open \"%s\" as %d\n", scriptText(opened).c_str(), handle);
    } else {
      scriptLineFormat("open \"%s:%s\" as %d\n", "QLX_MD", scriptText(opened).c_str(), handle);
    }
    // The argument check comes after the script line, so a call with a null name or handle still
    // appears in the script.
    if (file == nullptr || name == nullptr) {
      reportErrorNumber(kErrMissingArgument);
      return;
    }
    openTable(opened, handle);
  });
}

// For an unknown handle, the host's driver data for that number is removed anyway. Earlier errors
// are cleared, so kErrBadFileHandle is the error that stays.
void DBDK_FileClose(std::int32_t file, std::int32_t quiet) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FileClose");
    scriptLineFormat("close %d\n", file);
    TableFile* table = lookupTableFile(file, false);
    if (table == nullptr) {
      host::removeDriverData(file);
      clearLastError();
      host::clearPendingError();
      reportErrorNumber(kErrBadFileHandle);
      return;
    }
    // A nonzero quiet only suppresses the trace line; the table is closed either way.
    if (quiet == 0 && diag::traceEnabled(diag::kTraceOperation)) {
      if (table->metadataPending) {
        diag::traceLine(diag::kTraceOperation, "CloseTable: ", table->ownerName + "." + table->tableName,
                        config::driverSettings().lazyOpenMode ? " -->>> From Lazy Open Mode" : "");
      } else {
        diag::traceLine(diag::kTraceOperation, "CloseTable: ", table->tableName, formatText(" FileHandle: %d", file));
      }
    }
    // The connection forgets the handle before the table is released, because connectionOf needs
    // the table.
    if (auto* connection = connectionOf(*table)) connection->forgetTable(file);
    releaseTableFile(table);
  });
}

// A kept table is looked up before the open ones. Unknown handles and tables whose metadata is
// still pending return without reporting an error.
void DBDK_FileClear(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FileClear");
    scriptLineFormat("clear %d\n", file);
    TableFile* table = keptTable(file);
    if (table == nullptr) table = lookupTableFile(file, false);
    if (table == nullptr || table->metadataPending) return;
    clearTableBuffer(*table);
    // After the buffer is cleared, the connection releases this handle's cursors.
    if (auto* connection = connectionOf(*table)) connection->releaseTableCursors(file, false);
  });
}

void DBDK_FileReread(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FileReread");
    scriptLineFormat("reread %d\n", file);
    clearLastError();
    // When tableForCall finds no table for the handle, nothing is reread.
    if (TableFile* table = tableForCall(file)) rereadRecord(*table);
  });
}

void DBDK_FileLock(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    scriptLineFormat("lock %d\n", file);
    // When tableForCall yields no table, nothing is locked.
    if (TableFile* table = tableForCall(file)) lockTable(*table);
  });
}


}  // extern "C"
