// Finding a record by index and mode.
#pragma once

#include "model/table_file.h"

namespace qlx::sqlengine {
class ServerConnection;
}

namespace qlx {

enum FindMode : int { kFindLT = 0, kFindLE = 1, kFindEQ = 2, kFindGE = 3, kFindGT = 4 };

// The largest row limit a continued scan of the table grows to: its own
// setting, else the driver's; 0 keeps every batch at the table's limit.
int scanBatchMax(const TableFile& table);

// Finds on `index` in `mode`, reporting "not found" and failures to the host.
void findRecord(TableFile& table, int index, int mode);

// The number of the index that identifies the table's rows.
int rowIdentityIndexNumber(const TableFile& table);
// Takes the found row's inverse-key columns (those it was read with) into
// the buffer, for the finds that go on from it.
void takeFoundInverseKeys(TableFile& table);
// The trace line of a found row.
void traceFoundRow(TableFile& table);
// A find in `mode` found nothing: the connection's error when it has one, else "not found".
void reportFindFailure(TableFile& table, const sqlengine::ServerConnection& connection, int mode);

}  // namespace qlx
