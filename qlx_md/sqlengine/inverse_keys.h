// Inverse keys: extra columns that keep a field's descending or
// case-insensitive order for servers (and tables) that cannot keep it in the
// index itself. An inverse column's value derives from its field's value;
// the driver computes it on every write, and three server functions compute
// the very same value for rows the driver did not write (the fill after a
// structure change). Both sides follow one definition, kept in this file:
//
// - Text (ASCII and partial-overlap fields): the UTF-8 bytes of the value
//   without trailing spaces and NUL bytes, padded with spaces to the field's
//   length in characters, so that "A" sorts after "AB" as the padded
//   comparison says. The upper-case slots map the letters a-z and the
//   Latin-1 letters U+00E0-U+00FE (not U+00F7) to their capitals and keep
//   every other character; the descending slots replace every byte c by
//   255 - c. A blank value is one space in the upper-case slot and one 0xFF
//   byte (above every inverted value) in the descending slots.
// - Numbers: the value negated as text ("12.5" -> "-12.5", "-3" -> "3"), a
//   zero or blank value "0".
// - Dates and date-times: the negated day number (the server's TO_DAYS plus
//   a century correction) as text, followed for a date-time by "." and the
//   seconds since midnight in five digits ("-730500.00005"); a blank or zero
//   date "0". A zero or too large month or day counts as the nearest real
//   date of the month. Fractions of a second take no part.
//
// NULL counts as blank on both sides.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/table_file.h"
#include "sqlengine/server_connection.h"

namespace qlx::sqlengine {

enum InverseSlot : int { kSlotUpperCase = 0, kSlotDescending = 1, kSlotUpperCaseDescending = 2 };

// The slot a segment needs, nothing when it needs none: a descending segment
// the descending one (upper-case descending when it also ignores case and
// inverse keys are forced), an ascending segment that ignores case the
// upper-case one only when forced.
std::optional<int> inverseSlotFor(const SegmentDef& segment, bool forced);

// The column name of a field's inverse key in `slot` ("NAME_INVD"; the old
// style "NAME_INVERSE_KEY" for every slot), in the table's letter case,
// else the driver's, else as formed.
std::string inverseColumnName(const TableFile& table, const std::string& fieldName, int slot, bool oldStyle);

// Gives every segment of every index the inverse key it needs, where the
// field has none in that slot yet. Nothing is added when the server keeps
// descending index columns itself, unless `forced`. False (nothing added)
// when a value buffer cannot be allocated.
bool chooseInverseKeys(TableFile& table, bool serverOrdersDescending, bool forced);

// Whether fields of the type can have inverse keys.
bool hasInverseMapping(int dataType);

// The inverse of `value` (the field's text as the record buffer holds it)
// for a field of `dataType` and `fieldLength` in `slot`, into `out` (cleared
// first; its storage is reused). False for a type without a mapping.
bool inverseValue(int dataType, int fieldLength, int slot, std::string_view value, std::string& out);

// Fills the value buffers of the field's existing inverse keys from `value`
// (nothing for a blank or NULL value). False, with no buffer changed, when
// the field's type has no mapping. Throws std::bad_alloc when a buffer
// cannot grow.
bool computeInverseValues(TableFile& table, int fieldNumber, std::string_view value);

// The slot an inverse key serves.
int slotOf(const InverseKeyDef& key);

// Gives the key its field's type and size, which its values are computed with.
void takeFieldShape(InverseKeyDef& key, const FieldDef& field);

// Makes sure the three server functions, in the version this driver
// computes, exist in `database`: looked up once per database and session,
// created where missing, and replaced (with a trace line) where a function
// of the same name has another definition. False with the connection's
// error when that fails; the database is then looked up again next time.
bool ensureServerFunctions(ServerConnection& connection, const std::string& database);

// Writes the inverse columns of every row of the table from their fields,
// for the fields listed (each with inverse keys), in one UPDATE. Columns
// are named as the definition names the fields and inverse keys. False with
// the connection's error when the functions cannot be made, a field's type
// has no mapping (nothing is sent) or the statement fails.
bool fillInverseColumns(ServerConnection& connection, const TableFile& table, const std::vector<int>& fields);

// The fields of the table that have inverse keys (RECNUM included).
std::vector<int> fieldsWithInverseKeys(const TableFile& table);

// The statement that creates the function `name` (one of the three) in
// `database` (its name unqualified when empty), replacing one of the same
// name with `orReplace`.
std::string inverseFunctionDefinition(std::string_view name, const std::string& database, bool orReplace);

}  // namespace qlx::sqlengine
