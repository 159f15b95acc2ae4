#include "driver/table_structure.h"

#include "driver/host_services.h"
#include "driver/int_file_access.h"
#include "driver/report_error.h"
#include "driver/server_entry.h"
#include "model/host_attributes.h"
#include "tabledef/table_metadata.h"

namespace qlx {

bool loadTableStructure(TableFile& table, bool lazyOpen) {
  if (table.serverEntry == nullptr || !table.serverEntry->connection) return false;
  tabledef::MetadataHost services;
  services.reportError = [](int number, const std::string& text) { reportError(number, text); };
  services.readIntBody = [](TableFile& t) { return readIntFileBody(t); };
  services.dayNumberOf = [](const std::string& text) -> long long {
    LoaderGlobals* record = host::loaderGlobals();
    std::int64_t day = 0;
    if (record == nullptr || record->dateTextToDayNumber == nullptr) return -1;
    return record->dateTextToDayNumber(text.c_str(), &day) == 0 ? day : -1;
  };
  services.notifyLoaded = [] { host::notify(0); };
  services.hostDateFormat = static_cast<int>(host::attributeNumeric(0, 0, 0, DF_DATE_FORMAT));
  services.hostDateSeparator = static_cast<char>(host::attributeNumeric(0, 0, 0, DF_DATE_SEPARATOR));
  services.lazyOpen = lazyOpen;
  return tabledef::getTableMetadata(table, *table.serverEntry->connection, services);
}

}  // namespace qlx
