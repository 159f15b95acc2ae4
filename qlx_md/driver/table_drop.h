// Dropping a table through its handle (the host's delete_db).
#pragma once

namespace qlx {

// Drops the handle's table on the server, deletes its INT file and closes
// the handle. Other handles on the same table lose their cursors, so their
// next statement meets the missing table instead of a stale result.
void dropTable(int file);

}  // namespace qlx
