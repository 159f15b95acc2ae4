#include "model/attribute_names.h"

#include <strings.h>

#include <string>

namespace qlx {
namespace {

struct NamedAttribute {
  int number;
  const char* name;
};

// The host's numbering of the attributes that have a fixed number.
constexpr NamedAttribute kAttributes[] = {
    {3, "DF_OPEN_PATH"}, {4, "DF_DATE_FORMAT"}, {5, "DF_DATE_SEPARATOR"}, {6, "DF_DECIMAL_SEPARATOR"},
    {7, "DF_THOUSANDS_SEPARATOR"}, {8, "DF_ALL_FILES_TOUCHED"}, {9, "DF_HIGH_DATA_INTEGRITY"},
    {10, "DF_TRAN_COUNT"}, {11, "DF_TRANSACTION_ABORT"}, {12, "DF_REREAD_REQUIRED"}, {13, "DF_FILELIST_NAME"},
    {14, "DF_REPORT_UNSUPPORTED_ATTRIBUTES"}, {15, "DF_STRICT_ATTRIBUTES"}, {16, "DF_NUMBER_DRIVERS"},
    {17, "DF_DRIVER_NAME"}, {18, "DF_DRIVER_NUMBER_SERVERS"}, {19, "DF_DRIVER_SERVER_NAME"},
    {20, "DF_API_DISABLED"}, {21, "DF_API_DISABLED_ERROR"}, {22, "DRIVER_NAME"},
    {101, "DF_FILE_STATUS"}, {111, "DF_FILE_NUMBER_FIELDS"}, {113, "DF_FILE_ROOT_NAME"}, {132, "DF_FILE_DRIVER"},
    {135, "DF_FILE_RECORD_IDENTITY"}, {136, "DF_FILE_LOGIN"}, {141, "DF_FILE_RELATED_COUNT"},
    {142, "DF_FILE_RELATED_FIELDS"}, {143, "DF_FILE_SYSTEM_FILE"}, {144, "DF_FILE_SYSTEM_FIELD"},
    {146, "DF_FILE_PRIMARY_KEY"}, {201, "DF_FIELD_NUMBER"}, {202, "DF_FIELD_TYPE"}, {203, "DF_FIELD_LENGTH"},
    {204, "DF_FIELD_PRECISION"}, {205, "DF_FIELD_RELATED_FILE"}, {206, "DF_FIELD_RELATED_FIELD"},
    {207, "DF_FIELD_NAME"}, {208, "DF_FIELD_INDEX"}, {209, "DF_FIELD_OFFSET"}, {210, "DF_FIELD_OLD_NUMBER"},
    {211, "DF_FIELD_OVERLAP"}, {212, "DF_FIELD_NATIVE_LENGTH"}, {224, "DF_FIELD_NATIVE_TYPE"},
    {301, "DF_INDEX_NUMBER_SEGMENTS"}, {302, "DF_INDEX_NUMBER_BUFFERS"}, {303, "DF_INDEX_TYPE"},
    {304, "DF_INDEX_LEVELS"}, {305, "DF_INDEX_KEY_LENGTH"}, {311, "DF_INDEX_UNIQUE"},
    {401, "DF_INDEX_SEGMENT_DIRECTION"}, {402, "DF_INDEX_SEGMENT_CASE"}, {403, "DF_INDEX_SEGMENT_FIELD"},
    {404, "DF_INDEX_SEGMENT_FLAGS"}, {611, "DF_FILE_SQL_FILTER"}, {624, "DF_FILE_SQL_FILTER_ACTIVE"},
    {636, "DF_FILE_SQL_FILTER_EQ"}, {702, "DF_FIELD_SEND_LONG_DATA"},
};

}  // namespace

std::string attributeName(int attribute) {
  for (const auto& entry : kAttributes) {
    if (entry.number == attribute) return entry.name;
  }
  return std::to_string(attribute);
}

std::optional<int> attributeNumber(std::string_view name) {
  for (const auto& entry : kAttributes) {
    std::string_view known = entry.name;
    if (known.size() == name.size() && strncasecmp(known.data(), name.data(), name.size()) == 0) return entry.number;
  }
  return std::nullopt;
}

}  // namespace qlx
