// Reading the current record again from the server.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Finds the buffer's row again by its row identity, discarding the
// application's changes; inside a transaction the row is locked as by any
// find. Error 25 without an active record.
void rereadRecord(TableFile& table);

}  // namespace qlx
