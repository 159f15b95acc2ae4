// Edits of a table definition that move field numbers: inserting a field in
// the middle of a new table, and dropping the fields a restructure removed.
// Everything that names a field by number follows: index segments, overlap
// ranges, relations and inverse keys.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Puts `field` at `position` (1 .. numFields + 1); the fields from there on
// move up by one.
void insertField(TableFile& table, int position, FieldDef field);

// Erases the fields marked removed, with their inverse keys, and renumbers
// the rest. Segments on a removed field are erased with it.
void dropRemovedFields(TableFile& table);

}  // namespace qlx
