// The row identity of a record: the values of its row-identity index as one text.
#pragma once

#include <string>
#include <string_view>

#include "model/table_file.h"

namespace qlx {

// At most this many characters; longer identities are cut.
inline constexpr std::size_t kMaxRowIdentity = 5100;

// The identity of the current record: each segment field's text (an empty
// numeric as "0"), blank-padded to the field's length.
std::string buildRowIdentity(TableFile& table);

// Spreads an identity over the segment fields of the row-identity index,
// each taking the next field-length characters with trailing blanks and zero
// bytes removed. An empty identity empties the segment fields. False when a
// piece is no value of its field (an identity that was not built here, or
// was cut or changed): it names no record.
bool spreadRowIdentity(TableFile& table, std::string_view identity);

}  // namespace qlx
