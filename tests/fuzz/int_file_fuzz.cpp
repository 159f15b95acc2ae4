// libFuzzer target: any bytes as an INT file must be read without a crash, a
// hang or undefined behaviour, over a table that already has columns (so an
// overlap can be inserted among them). A file that reads without a stopping
// error must also survive being written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tabledef/int_file.h"

namespace {

std::unique_ptr<qlx::TableFile> tableWithColumns() {
  auto table = qlx::newTableFile(nullptr, 1);
  const char* names[] = {"ID", "NAME", "CITY"};
  const int types[] = {qlx::kFieldNumeric, qlx::kFieldAscii, qlx::kFieldDate};
  for (int i = 0; i < 3; ++i) {
    qlx::FieldDef field;
    field.fieldNum = i + 1;
    field.fieldName = names[i];
    field.dataType = types[i];
    field.fieldLength = 10;
    field.nativeField = i;
    table->fields.push_back(field);
  }
  return table;
}

int readInt(const std::string& text, qlx::TableFile& table, const qlx::tabledef::IntFileHost& host) {
  std::istringstream in(text);
  if (qlx::tabledef::readIntHeader(in, table.intBlock, host) != 0) return -1;
  table.serverName = table.intBlock.serverName;
  table.databaseName = table.intBlock.databaseName;
  table.ownerName = table.intBlock.schemaName;
  table.tableName = table.intBlock.tableName;
  table.systemFile = table.intBlock.systemFile;
  return qlx::tabledef::readIntBody(in, table, host);
}

// The highest index number that has segments: the writer leaves out
// indexes without any (a deleted index), so trailing empty ones do not come back.
int lastIndexWithSegments(const qlx::TableFile& table) {
  for (int number = table.numIndexes(); number >= 1; --number) {
    if (!table.indexes[static_cast<std::size_t>(number)].segments.empty()) return number;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qlx::tabledef::IntFileHost host;
  int reported = 0;
  host.reportError = [&reported](int, const std::string&) { ++reported; };
  auto table = tableWithColumns();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (readInt(text, *table, host) != 0) {
    // A failed read always says why.
    if (reported == 0) std::abort();
    return 0;
  }
  for (std::size_t i = 0; i < table->fields.size(); ++i) {
    if (table->fields[i].fieldNum != static_cast<int>(i)) std::abort();
  }
  const std::string written = qlx::tabledef::intFileText(*table);
  auto again = tableWithColumns();
  if (readInt(written, *again, host) != 0) std::abort();
  if (again->numFields() != table->numFields() || lastIndexWithSegments(*again) != lastIndexWithSegments(*table)) {
    std::abort();
  }
  return 0;
}
