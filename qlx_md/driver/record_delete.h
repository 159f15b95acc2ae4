// Deleting the record the buffer holds.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Deletes the buffer's row, addressed by its identity as found or saved.
// Afterwards the buffer still shows the deleted record's values, with
// RECNUM 0 and the record inactive, so that saving it again inserts a new
// row. A buffer that holds no found or saved record deletes nothing and
// reports 25; so does a row another session deleted. Failures are reported
// to the host.
void deleteRecord(TableFile& table);

// Removes every row of the table (the host's "zerofile").
void removeAllRecords(TableFile& table);

}  // namespace qlx
