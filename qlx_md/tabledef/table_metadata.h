// Loading a table's structure from the server's catalogue.
#pragma once

#include "model/table_file.h"

namespace qlx::tabledef {

// Loads the structure of a table opened lazily. False when it cannot be
// loaded; the calling entry reports its own error.
bool loadTableMetadata(TableFile& table);

}  // namespace qlx::tabledef
