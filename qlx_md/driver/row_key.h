// The key by which a save or delete addresses the record's row on the
// server: the row-identity index's column values of the row as it was found
// or saved, not as the application has edited the buffer since.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/table_file.h"
#include "sqlengine/write_statements.h"

namespace qlx {

// The key of the row the buffer came from; nothing when the table has no
// row identity made of columns.
std::optional<sqlengine::RowKey> currentRowKey(const TableFile& table);

// The key the buffer's row has from now on (after a save); nothing when it
// is not known (the row is then not addressed until it is found again).
void rememberRowKey(TableFile& table, std::optional<std::vector<std::optional<std::string>>> values);

// Forgets the saved key: the found row's is in the row list again.
void forgetRowKey(TableFile& table);

// Takes every field's value from the found row now, so that the buffer
// keeps them whatever the row list holds later.
void makeAllFieldsCurrent(TableFile& table);

}  // namespace qlx
