// The driver's use of INT files: finding, reading the header and the body.
#pragma once

#include <string>

#include "model/table_file.h"
#include "tabledef/int_file.h"

namespace qlx {

// The INT file for `name` on the host's data path (".int" appended when
// missing); empty when it was not found.
std::string locateIntFile(const std::string& name);

// The host's services the INT reader and writer use: errors, the data
// path, the INT line query.
tabledef::IntFileHost intFileHost();

// Whether a table's physical name is an INT file (ends in ".int", any case).
bool isIntFilePath(const std::string& path);

// Reads the header into `table.intBlock` (errors reported to the host).
bool readIntFileHeader(TableFile& table, const std::string& path);

// Reads the body of the table's INT file into its structure.
bool readIntFileBody(TableFile& table);

}  // namespace qlx
