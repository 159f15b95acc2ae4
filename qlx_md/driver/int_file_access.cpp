#include "driver/int_file_access.h"

#include "driver/error_numbers.h"
#include "driver/report_error.h"

namespace qlx {

std::string locateIntFile(const std::string& name) {
  std::string file = name;
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".int") != 0) file += ".int";
  return file;
}

bool readIntFileHeader(TableFile& table, const std::string& path) {
  (void)table;
  reportError(kErrCannotOpenFile, path);
  return false;
}

bool readIntFileBody(TableFile& table) {
  (void)table;
  return true;
}

}  // namespace qlx
