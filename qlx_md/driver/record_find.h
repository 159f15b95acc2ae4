// Finding a record by index and mode.
#pragma once

#include "model/table_file.h"

namespace qlx {

enum FindMode : int { kFindLT = 0, kFindLE = 1, kFindEQ = 2, kFindGE = 3, kFindGT = 4 };

// The largest row limit a continued scan of the table grows to: its own
// setting, else the driver's; 0 keeps every batch at the table's limit.
int scanBatchMax(const TableFile& table);

// Finds on `index` in `mode`, reporting "not found" and failures to the host.
void findRecord(TableFile& table, int index, int mode);

}  // namespace qlx
