// Field entries: reading, writing, filling and mapping field values.
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "config/global_settings.h"
#include "diag/format_text.h"
#include "diag/trace.h"
#include "driver/call_frame.h"
#include "driver/date_text.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/field_text.h"
#include "driver/record_refresh.h"
#include "driver/host_services.h"
#include "driver/oem_text.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "model/host_attributes.h"
#include "sqlengine/server_connection.h"

using namespace qlx;

namespace {

// The day numbers of the host's calendar that the two-digit-year rules use.
constexpr long long kTwoDigitYearBase = 693975;
constexpr long long kLargestSmallDayNumber = 73049;
constexpr long long kLargestDayNumber = 913490;
constexpr long long kLargestTwoDigitYear = 36524;
constexpr long long kNextCenturyBase = 730500;

// A number written with an exponent as a plain decimal: the shortest text
// that reads back as the same double. Text that is no number stays as it is.
std::string plainDecimal(const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return text;
  char buffer[400];
  auto [last, failed] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return failed == std::errc() ? std::string(buffer, last) : text;
}

// The table and field a field entry names, or null after reporting why not.
[[gnu::always_inline]] inline TableFile* fieldTable(int file, int field) {
  TableFile* table = tableForCall(file);
  if (table == nullptr) return nullptr;
  if (field < 0 || field > table->numFields()) {
    reportError(kErrAttributeRange, formatText("Field number %d is out of range", field));
    return nullptr;
  }
  return table;
}

std::string selectPart(const std::string& text, int offset, int length) {
  if (offset < 0) offset = 0;
  if (static_cast<std::size_t>(offset) >= text.size()) return {};
  std::string part = text.substr(static_cast<std::size_t>(offset));
  if (length > 0 && part.size() > static_cast<std::size_t>(length)) part.resize(static_cast<std::size_t>(length));
  return part;
}

char hostDecimalSeparator() {
  auto separator = host::attributeNumeric(0, 0, 0, DF_DECIMAL_SEPARATOR);
  return separator > 0 ? static_cast<char>(separator) : '.';
}

// Whether the field's text passes through the OEM code page: the table's
// switch, or an application that declared it works in OEM (overlaps and
// binary fields never do).
bool translatesOem(const TableFile& table, const FieldDef& def) {
  return (table.oemToAnsi || config::driverSettings().applicationOem) && def.dataType != kFieldOverlap &&
         def.dataType != kFieldBinary;
}

// `convert` applied to the text; nothing after reporting that it could not run.
std::optional<std::string> convertedOrReported(std::optional<std::string> (*convert)(std::string_view),
                                               std::string_view text) {
  std::optional<std::string> converted = convert(text);
  if (!converted) reportError(kErrGeneral, "Error during Initialization of OEM functions");
  return converted;
}

// The host's number text with as many decimals as the field's scale (a
// longer fraction is cut when the value is stored).
std::string paddedToScale(std::string number, int scale) {
  if (scale <= 0) return number;
  std::size_t point = number.find('.');
  if (point == std::string::npos) {
    point = number.size();
    number += '.';
  }
  std::size_t decimals = number.size() - point - 1;
  if (decimals < static_cast<std::size_t>(scale)) number.append(static_cast<std::size_t>(scale) - decimals, '0');
  return number;
}

void reportStoreError(int error) {
  if (error != 0) reportErrorNumber(error);
}

const char* dateFormatName(int order) {
  switch (order) {
    case kHostDayMonthYear: return "DF_DATE_EUROPEAN";
    case kHostYearMonthDay: return "DF_DATE_MILITARY";
    default: return "DF_DATE_USA";
  }
}

// Every other read of a field as text: a part of it, through the OEM code
// page, with the trace on, or of a field whose text needs converting.
[[gnu::noinline]] void readFieldText(TableFile& table, int file, int field, DfString* out, int offset, int length) {
  const FieldDef& def = table.fields[static_cast<std::size_t>(field)];
  bool oem = translatesOem(table, def);
  bool traced = diag::traceEnabled(diag::kTraceDetail);
  FieldTextView view;
  std::string text = viewFieldText(table, field, &view) ? std::string(view.text) + std::string(view.padding, ' ')
                                                        : fieldText(table, field);
  if (traced) {
    diag::traceLine(diag::kTraceDetail, formatText("GetString: (%d,%d) ", file, field),
                    table.tableName + "." + def.fieldName, def.dataType == kFieldOverlap ? "" : " ='" + text + "'");
    if (def.dataType == kFieldDate || def.dataType == kFieldDateTime) {
      diag::traceLine(diag::kTraceDetail, "DF_DATE_FORMAT: ", dateFormatName(readTextSettings(table).dateOrder));
    }
    if (offset > 0) diag::traceLine(diag::kTraceDetail, "Offset: ", std::to_string(offset));
    if (length > 0) diag::traceLine(diag::kTraceDetail, "Length: ", std::to_string(length));
  }
  text = selectPart(text, offset, length);
  if (oem) {
    std::optional<std::string> converted = convertedOrReported(utf8ToOem, text);
    if (!converted) return;
    text = std::move(*converted);
    diag::traceLine(diag::kTraceDetail, "AnsiToOEM Done");
  }
  if (traced) {
    diag::traceLine(diag::kTraceDetail, "StringLength: '", std::to_string(text.size()), "'");
    diag::traceLine(diag::kTraceDetail, "StringValue: '", text, "'");
  }
  host::assignString(out, text);
}

}  // namespace

extern "C" {

void DBDK_FieldGetString(std::int32_t file, std::int32_t field, DfString* out, std::int32_t offset,
                         std::int32_t length) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FieldGetString");
    scriptLineFormat("Get_Field_Value %d %d to VarStr\n", file, field);
    TableFile* table = fieldTable(file, field);
    if (table == nullptr) return;
    beforeFieldRead(*table, field);
    const FieldDef& def = table->fields[static_cast<std::size_t>(field)];
    // The common read, kept lean: the whole value straight into the host's string.
    FieldTextView view;
    if (offset <= 0 && length <= 0 && !translatesOem(*table, def) && !diag::traceEnabled(diag::kTraceDetail) &&
        viewFieldText(*table, field, &view)) {
      host::assignString(out, view.text, view.padding);
      return;
    }
    readFieldText(*table, file, field, out, offset, length);
  });
}

void DBDK_FieldPutString(std::int32_t file, std::int32_t field, const char* text, std::int32_t offset,
                         std::int32_t length) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("PutString");
    std::string_view given;
    if (text != nullptr) given = length > 0 ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view(text);
    // The script knows only whole-value puts: a put at an offset is recorded
    // once its whole value is known (or as given, when it fails before that).
    auto record = [&](std::string_view whole) {
      if (diag::commandScriptOpen()) {
        scriptLine(formatText("Set_field_value %d %d to \"", file, field) + scriptText(whole) + "\"\n");
      }
    };
    bool recorded = offset <= 0;
    if (recorded) record(given);
    TableFile* table = fieldTable(file, field);
    if (table == nullptr || text == nullptr) {
      if (!recorded) record(given);
      if (table != nullptr) reportErrorNumber(kErrMissingArgument);
      return;
    }
    bool oem = translatesOem(*table, table->fields[static_cast<std::size_t>(field)]);
    // The common put, a whole value that needs no conversion, is stored from the host's text as it stands.
    if (!oem && offset <= 0) {
      reportStoreError(storeFieldText(*table, field, given));
      return;
    }
    std::string value(given);
    if (oem) {
      std::optional<std::string> converted = convertedOrReported(oemToUtf8, value);
      if (!converted) {
        if (!recorded) record(value);
        return;
      }
      value = std::move(*converted);
    }
    if (offset > 0) {
      beforeFieldRead(*table, field);
      makeFieldCurrent(*table, field);
      std::string current = table->fields[static_cast<std::size_t>(field)].value;
      current.resize(std::max(current.size(), static_cast<std::size_t>(offset)), ' ');
      value = current.substr(0, static_cast<std::size_t>(offset)) + value;
    }
    if (!recorded) {
      // In the host's form, as a whole-value put would have been given it.
      std::optional<std::string> hostForm = oem ? utf8ToOem(value) : std::optional<std::string>(value);
      record(hostForm.value_or(value));
    }
    reportStoreError(storeFieldText(*table, field, value));
  });
}

void DBDK_FieldGetBCD(std::int32_t file, std::int32_t field, DfBcd* out) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("GetBCD");
    scriptLineFormat("Get_Field_Value %d %d to VarNum\n", file, field);
    TableFile* table = fieldTable(file, field);
    LoaderGlobals* record = host::loaderGlobals();
    if (table == nullptr || out == nullptr || record == nullptr) return;
    beforeFieldRead(*table, field);
    const FieldDef& def = table->fields[static_cast<std::size_t>(field)];
    bool isDate = def.dataType == kFieldDate || def.dataType == kFieldDateTime;
    FieldTextView view;
    bool viewed = def.dataType == kFieldNumeric && viewFieldText(*table, field, &view);
    // A date's text is wanted only for the trace: its number comes from dayNumberOf.
    bool textWanted = !isDate || diag::traceEnabled(diag::kTraceOperation);
    std::string text = viewed ? std::string(view.text) : textWanted ? fieldText(*table, field) : std::string();
    int result = 0;
    if (isDate) {
      long long day = dayNumberOf(*table, field);
      result = record->numberFromInteger(day < 0 ? 0 : day, out);
    } else {
      if (text.find_first_not_of(' ') == std::string::npos) text = "0";
      // The server writes large and small floating-point values with an
      // exponent ("1e15"); the host reads plain decimals only.
      if (text.find_first_of("eE") != std::string::npos) text = plainDecimal(text);
      if (hostDecimalSeparator() == ',') std::replace(text.begin(), text.end(), '.', ',');
      result = record->numberFromText(text.c_str(), out);
    }
    if (result != 0) {
      diag::traceLine(diag::kTraceOperation, formatText("GetBCDFailed -->> : (%d,%d)", file, field));
      reportErrorNumber(kErrValueTooLarge);
    } else if (diag::traceEnabled(diag::kTraceOperation)) {
      diag::traceLine(diag::kTraceOperation, "BCDValue: ", text);
    }
  });
}

void DBDK_FieldPutBCD(std::int32_t file, std::int32_t field, const DfBcd* value) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("PutBCD");
    char text[64] = "";
    LoaderGlobals* record = host::loaderGlobals();
    if (value != nullptr && record != nullptr && record->numberToText != nullptr) {
      record->numberToText(value, text, sizeof text);
    }
    scriptLineFormat("Set_field_value %d %d to %s\n", file, field, text);
    TableFile* table = fieldTable(file, field);
    if (table == nullptr || value == nullptr || record == nullptr) return;
    const FieldDef& def = table->fields[static_cast<std::size_t>(field)];
    std::string number = text;
    if (def.dataType == kFieldDate || def.dataType == kFieldDateTime) {
      std::int64_t b = 0;
      if (record->numberToInteger(value, &b) != 0) {
        reportErrorNumber(kErrValueTooLarge);
        return;
      }
      long long c = b;
      if (b > 0 && b <= kLargestSmallDayNumber) {
        c = b + kTwoDigitYearBase;
        // A two-digit year below the table's epoch belongs to the next century.
        if (b <= kLargestTwoDigitYear && table->epochValue > 0 && table->epochValue >= b + kTwoDigitYearBase) {
          c = b + kNextCenturyBase;
        }
      } else {
        c = std::min<long long>(b, kLargestDayNumber);
      }
      reportStoreError(storeFieldText(*table, field, c <= 0 ? std::string() : host::dateText(c)));
      return;
    }
    std::replace(number.begin(), number.end(), ',', '.');
    if (def.dataType == kFieldNumeric) number = paddedToScale(number, def.dfScale);
    reportStoreError(storeFieldText(*table, field, number));
  });
}

void DBDK_FieldFill(std::int32_t file, std::int32_t field, std::int32_t lowest) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FieldFill");
    scriptLineFormat("fill_field %d %d with %d\n", file, field, lowest);
    TableFile* table = fieldTable(file, field);
    if (table == nullptr) return;
    const FieldDef& def = table->fields[static_cast<std::size_t>(field)];
    diag::traceLine(diag::kTraceOperation, "FieldFill: ", def.fieldName, lowest != 0 ? " LOWVALUE" : " HIGHVALUE");
    std::string value;
    switch (def.dataType) {
      case kFieldNumeric: {
        if (field == 0) {
          value = lowest != 0 ? "-99999999" : "99999999";
          break;
        }
        int digits = std::max(def.dfPrecision, 1);
        int integer = std::max(digits - def.dfScale, 1);
        value = std::string(static_cast<std::size_t>(integer), '9');
        if (def.dfScale > 0) value += "." + std::string(static_cast<std::size_t>(def.dfScale), '9');
        if (lowest != 0) value = "-" + value;
        break;
      }
      case kFieldDate: value = lowest != 0 ? "0000-00-00" : "2500-12-31"; break;
      case kFieldDateTime: value = lowest != 0 ? "0000-00-00 00:00:00" : "2500-12-31 23:59:59"; break;
      default: {
        std::string character = " ";
        if (lowest == 0) {
          sqlengine::CollationRecord collation;
          character = "\xEF\xBF\xBF";
          if (auto* connection = connectionOf(*table); connection != nullptr &&
                                                      connection->collationHighCharacter(&collation)) {
            character.clear();
            for (std::uint32_t packed = collation.second; packed != 0; packed >>= 8) {
              character.push_back(static_cast<char>(packed & 0xFF));
            }
          }
        }
        for (int i = 0; i < std::max(def.fieldLength, 1); ++i) value += character;
      }
    }
    storeSqlValue(*table, field, value);
  });
}

std::int32_t DBDK_FieldMap(std::int32_t file, const char* name, std::int32_t alias) {
  return guardEntry(kErrGeneral, 0, [&]() -> std::int32_t {
    (void)alias;
    if (name == nullptr || *name == '\0') {
      reportErrorNumber(kErrUnknownFieldName);
      return 0;
    }
    TableFile* table = lookupTableFile(file, true);
    if (table == nullptr) {
      reportErrorNumber(kErrNoTableFile);
      return 0;
    }
    for (int i = table->hasRecnumColumn ? 0 : 1; i <= table->numFields(); ++i) {
      if (strcasecmp(table->fields[static_cast<std::size_t>(i)].fieldName.c_str(), name) == 0) {
        diag::traceLine(diag::kTraceDetail, "FieldMap: \"" + table->tableName + "\".\"" + name + "\" Position: ",
                        std::to_string(i));
        return i;
      }
    }
    reportErrorNumber(kErrUnknownFieldName);
    return 0;
  });
}

}  // extern "C"

namespace qlx {

std::int32_t fieldLength(std::int32_t file, std::int32_t field) {
  return guardEntry(kErrGeneral, 0, [&] {
    scriptLineFormat("field_length %d of %d\n", field, file);
    return static_cast<std::int32_t>(host::attributeNumeric(file, field, 0, DF_FIELD_LENGTH));
  });
}

}  // namespace qlx
