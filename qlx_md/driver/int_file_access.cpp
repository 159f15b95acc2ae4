/*
 * Adapts the tabledef INT reader to the host. intFileHost bundles error reporting, the data path
 * and the INT line query as callbacks, and the other functions pass that bundle to tabledef to
 * locate, open and read INT files. A table is read in two steps: readIntFileHeader stores the path
 * in table.intBlock, and readIntFileBody later reopens that stored path for the body.
 */
#include "driver/int_file_access.h"

#include <strings.h>

#include <fstream>

#include "diag/driver_identity.h"
#include "driver/host_services.h"
#include "driver/report_error.h"
#include "tabledef/int_file.h"

namespace qlx {

tabledef::IntFileHost intFileHost() {
  tabledef::IntFileHost services;
  services.reportError = [](int number, const std::string& text) { reportError(number, text); };
  services.dataPath = host::openPath;
  // Without the host's record or slot the answer is 0. Otherwise keyword and value are joined by
  // one blank, so "A" and "B" become "A B", and the line is sent under the driver's id.
  services.lineQuery = [](std::string_view keyword, std::string_view value) -> int {
    LoaderGlobals* record = host::loaderGlobals();
    if (record == nullptr || record->intLineQuery == nullptr) return 0;
    std::string line = std::string(keyword) + " " + std::string(value);
    return record->intLineQuery(kDriverId, line.c_str());
  };
  return services;
}

std::string locateIntFile(const std::string& name) {
  std::string file = name;
  // "orders" becomes "orders.int", while "orders.int" is searched as it is.
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".int") != 0) file += ".int";
  return tabledef::locateIntFile(file, tabledef::IntSearch::kHostPath, intFileHost()).path;
}

bool isIntFilePath(const std::string& path) {
  // Needs more than four characters, so a name that is just ".int" does not count.
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".int") == 0;
}

bool readIntFileHeader(TableFile& table, const std::string& path) {
  tabledef::IntFileHost services = intFileHost();
  std::ifstream in;
  if (!tabledef::openIntFile(path, in, services)) return false;
  // Stored before the header is read, so the path stays recorded even when the header fails.
  table.intBlock.path = path;
  return tabledef::readIntHeader(in, table.intBlock, services) == 0;
}

bool readIntFileBody(TableFile& table) {
  return tabledef::reopenIntBody(table.intBlock.path, table, intFileHost()) == 0;
}

}  // namespace qlx
