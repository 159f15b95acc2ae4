// Reading and writing a field's value as text in the record buffer.
//
// These are the conversions the row identity needs: a field read as the host
// would read it, and a value stored as a host write stores it. Date and
// number conversions to the host's own forms are not done here.
#pragma once

#include <string>
#include <string_view>

#include "model/table_file.h"

namespace qlx {

// Number of characters in UTF-8 text (continuation bytes do not count).
std::size_t characterCount(std::string_view text);

// The first `characters` characters of UTF-8 text.
std::string_view firstCharacters(std::string_view text, std::size_t characters);

// The field's value as text; an ASCII field is padded with blanks to its length in characters.
std::string fieldText(const TableFile& table, int field);

// Stores `text` into the field. When it differs from the current value the
// field and the table are marked changed and an active record becomes
// changed. Returns true when the value changed.
bool storeFieldText(TableFile& table, int field, std::string_view text);

}  // namespace qlx
