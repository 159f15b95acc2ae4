// Loading an open table's structure, with the host services the loader needs.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Loads the structure of `table` from its server (and its INT file when it
// has one). False, with the error reported to the host, when it fails.
bool loadTableStructure(TableFile& table, bool lazyOpen);

}  // namespace qlx
