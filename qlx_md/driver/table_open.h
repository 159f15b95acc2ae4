// Opening a table under a file handle.
#pragma once

#include <string>

namespace qlx {

// The work of DBDK_FileOpen after start-up: resolves `name` (an INT file or
// the direct form "//server/database*owner*table=fields"), logs in when
// needed, selects the database, loads or defers the structure and hands the
// table to the host. Failures are reported; nothing stays half open.
void openTable(const std::string& name, int fileHandle);

}  // namespace qlx
