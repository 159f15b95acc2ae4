// The host's attribute numbers that the driver uses by name.
#pragma once

namespace qlx {

enum HostAttribute : int {
  DF_OPEN_PATH = 3,
  DF_DATE_FORMAT = 4,
  DF_DATE_SEPARATOR = 5,
  DF_DECIMAL_SEPARATOR = 6,
  DF_REPORT_UNSUPPORTED_ATTRIBUTES = 14,
  DF_FILE_STATUS = 101,
  DF_FILE_MODE = 102,
  DF_FILE_RECORDS_USED = 104,
  DF_FILE_NUMBER_FIELDS = 111,
  DF_FILE_ROOT_NAME = 113,
  DF_FILE_CHANGED = 114,
  DF_FILE_COMMITTED = 131,
  DF_FILE_DRIVER = 132,
  DF_FILE_RECORD_IDENTITY = 135,
  DF_FIELD_LENGTH = 203,
};

}  // namespace qlx
