// The foreign keys a structure bracket's relation changes make: a relation
// added in the bracket becomes a foreign key to the related file's table;
// one taken away, or whose field was removed, drops the key that served it.
// Relations the table had before are the application's and stay as they are.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Updates `table.sqlRelations` from the relations it gained or lost against
// `before` (null for a new table). Throws sqlengine::DdlRefused for a
// relation whose related file is not open, or not in the table's database.
void relationsFromHost(TableFile& table, const TableFile* before, int casing);

}  // namespace qlx
