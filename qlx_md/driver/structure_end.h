// The end of a structure bracket: the working copy becomes the table on the
// server (CREATE TABLE, or one ALTER TABLE), its INT file, and the handle's
// open definition.
//
// Everything that can be refused is refused before the first statement. The
// server either reaches the new definition or keeps the old one; the INT
// file is written and the handle reopened only when it reached the new one.
#pragma once

#include <optional>
#include <string>

#include "driver/host_interface.h"

namespace qlx {

void endStructure(int file, int options, const std::string& tableName, DfProgressCallback progress);

// Stands in for the server's answer to whether it keeps descending index
// columns (tests of the inverse-key path on a server that does).
inline std::optional<bool> g_descendingSupportOverride;

}  // namespace qlx
