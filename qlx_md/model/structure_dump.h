// The two forms in which the trace shows a table's structure after an open.
#pragma once

#include <string>
#include <vector>

#include "model/table_file.h"

namespace qlx {

// Text form: the heading line, then one line per row of the dump, each
// starting with 15 blanks and a tab so it lines up under the trace's stamp.
// Every returned line ends in "\n".
std::vector<std::string> textStructureDump(const TableFile& table);

// XML-like form: one element per line, nested by two spaces per level.
std::vector<std::string> xmlStructureDump(const TableFile& table);

}  // namespace qlx

namespace qlx {

// Writes the table's structure to the trace at level 2, in the XML-like form
// when TRACE_DUMP_FILE_AS_XML is on and in the text form otherwise.
void traceStructureDump(const TableFile& table);

}  // namespace qlx
