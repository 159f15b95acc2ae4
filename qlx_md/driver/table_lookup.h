// Resolving a file handle to its TableFile, and giving one back.
//
// The host keeps the handle-to-table mapping (its driver-data services); the
// driver keeps only the last handle it resolved. A table stored with the host is owned by the
// driver and freed only through releaseTableFile().
#pragma once

#include <cstdint>
#include <memory>

#include "driver/error_numbers.h"
#include "driver/report_error.h"
#include "model/table_file.h"

namespace qlx {

// The table stored for `file`, or null. With `complete` set, a table whose
// structure is still pending is loaded first when the host says the handle
// belongs to this driver; a failed load answers null.
TableFile* lookupTableFile(int file, bool complete);

// The table of the handle last resolved with its structure complete. A scan
// reads every field of every record through the same handle; asking the
// host each time would cost more than the read. It holds while no table was
// freed and none stored since (storeTableFile forgets it).
struct LastTableLookup {
  int file = -1;
  TableFile* table = nullptr;
  std::uint64_t freedCount = 0;
};
inline LastTableLookup g_lastTableLookup;

// The table kept from the last lookup of `file`, or null when there is none.
inline TableFile* keptTable(int file) {
  const LastTableLookup& last = g_lastTableLookup;
  if (file != last.file || last.freedCount != TableFile::freedCount()) return nullptr;
  setErrorTextsOem(last.table->oemToAnsi != 0);
  return last.table;
}

// tableForCall without the kept lookup: asks the host, and keeps the answer.
TableFile* lookupTableForCall(int file, bool complete, int missingError);

// For an entry that works on the table: lookupTableFile, reporting
// `missingError` for a handle without a table. A failed deferred load has
// reported its own error and answers null without a second one.
inline TableFile* tableForCall(int file, bool complete = true, int missingError = kErrBadFileHandle) {
  if (TableFile* kept = keptTable(file)) return kept;
  return lookupTableForCall(file, complete, missingError);
}

// Hands a new table to the host for `file` and links it into its server's open list.
TableFile* storeTableFile(std::unique_ptr<TableFile> table);

// Unlinks the table from its server's open list, frees it and removes the
// host's driver data for its handle.
void releaseTableFile(TableFile* table);

}  // namespace qlx
