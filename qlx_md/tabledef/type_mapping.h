// Between server column types and DataFlex field types.
#pragma once

namespace qlx::tabledef {

inline constexpr int kFieldUnsupported = 8;

// The DataFlex type of a server column type code (negative codes are text
// large objects).
int dataFlexType(int serverType);

// The server type for a new column of DataFlex type `type` with `length`
// digits or bytes and `decimals`; text large objects come back negated.
int serverType(int type, long length, int decimals);

// Bytes a value of a server column needs in the record buffer, with the
// terminating zero; ASCII and text fields hold UTF-8, four bytes a character.
long valueBufferSize(int serverType, long length, int dataFlexType);

}  // namespace qlx::tabledef
