#include "driver/field_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag/trace.h"
#include "driver/date_text.h"
#include "driver/error_numbers.h"
#include "driver/host_services.h"
#include "driver/row_identity.h"
#include "driver/transaction_snapshot.h"
#include "model/host_attributes.h"
#include "sqlengine/sql_table.h"

namespace qlx {
namespace {

constexpr int kMaxYear = 2500;


bool isNumberText(std::string_view text) {
  if (text.empty()) return true;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digit = false, point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A numeric text fitted to the field: too many integer digits is an error,
// decimals beyond the scale are cut.
std::optional<std::string> fitNumber(std::string_view text, const FieldDef& field) {
  std::string value(text);
  for (char& c : value) {
    if (c == ',') c = '.';
  }
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (!isNumberText(value)) return std::nullopt;
  if (value.empty()) return value;
  bool negative = value[0] == '-';
  std::string digits = (value[0] == '-' || value[0] == '+') ? value.substr(1) : value;
  std::size_t point = digits.find('.');
  std::string integer = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() > 0 ? integer.size() - 1 : 0));
  int allowed = field.dfPrecision > 0 ? field.dfPrecision - field.dfScale : field.fieldLength;
  if (allowed > 0 && static_cast<int>(integer.size()) > allowed && integer != "0") return std::nullopt;
  if (field.nativeDataType == 1) {  // a one-byte integer column
    long v = std::strtol(value.c_str(), nullptr, 10);
    if (v < -128 || v > 127) return std::nullopt;
  }
  if (static_cast<int>(fraction.size()) > field.dfScale) fraction.resize(static_cast<std::size_t>(field.dfScale));
  std::string result = (negative ? "-" : "") + (integer.empty() ? std::string("0") : integer);
  if (!fraction.empty()) result += "." + fraction;
  return result;
}

void setValue(TableFile& table, FieldDef& field, std::string_view text, bool* changed) {
  beforeBufferChange(table);
  // Compared with the value a read would give: a field not yet taken from
  // the found row still holds an older row's value in the buffer.
  bool fromRow = false;
  bool differs = currentSqlValue(table, field, &fromRow) != text;
  if (changed != nullptr) *changed = differs;
  if (!differs && !fromRow) {
    field.loadedRow = table.rowGeneration;
    return;
  }
  if (!differs) {
    // The same value the row holds (NULL included): the field is only taken from the row.
    makeFieldCurrent(table, static_cast<int>(&field - table.fields.data()));
    return;
  }
  field.value.assign(text);
  field.loadedRow = table.rowGeneration;
  field.holdsNull = false;
  field.valueState = kValueLoaded;
  field.assigned = 1;
  field.changed = 1;
  table.changed = 1;
  if (table.recordState == kRecordActive) table.recordState = kRecordChanged;
  diag::traceLine(diag::kTraceDetail, "FieldBufferHasChangedHere -->> ", field.fieldName);
}

// A date shown with a two-digit year: the day number is moved back by the century base.
std::string twoDigitYearDate(const std::string& hostText) {
  constexpr long long kCenturyBase = 693975;
  constexpr long long kNextCentury = 730500;
  long long day = host::dayNumber(hostText);
  if (day <= 0 || day == kNextCentury) return hostText;
  day = day < kNextCentury ? day - kCenturyBase : day - kNextCentury;
  return host::dateText(day);
}

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  // Bytes less continuation bytes (10xxxxxx), counted eight at a time: every
  // padded field read counts its text.
  std::size_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // One bit per continuation byte, at the byte's low end, summed into the top byte.
    std::uint64_t marks = ((word & 0x8080808080808080ull) & (~word << 1)) >> 7;
    continuations += static_cast<std::size_t>((marks * 0x0101010101010101ull) >> 56);
  }
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++continuations;
  }
  return text.size() - continuations;
}

std::string_view firstCharacters(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == characters) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

HostTextSettings hostTextSettings() {
  HostTextSettings settings;
  settings.dateOrder = static_cast<int>(host::attributeNumeric(0, 0, 0, DF_DATE_FORMAT));
  auto separator = host::attributeNumeric(0, 0, 0, DF_DATE_SEPARATOR);
  settings.dateSeparator = separator > 0 ? static_cast<char>(separator) : '/';
  return settings;
}

std::string resultDateInHostForm(std::string_view sql) {
  HostTextSettings settings = hostTextSettings();
  return resultDateToHost(sql, settings.dateOrder, settings.dateSeparator);
}

HostTextSettings readTextSettings(TableFile& table) {
  if (table.recordState == kRecordInactive) return hostTextSettings();
  if (!table.foundTextSettings) table.foundTextSettings = hostTextSettings();
  return *table.foundTextSettings;
}

void makeFieldCurrent(TableFile& table, int number) {
  FieldDef& field = table.fields.at(static_cast<std::size_t>(number));
  bool fromRow = false;
  std::string_view value = currentSqlValue(table, field, &fromRow);
  if (!fromRow) return;
  field.value.assign(value);
  field.valueState = kValueLoaded;
  field.loadedRow = table.rowGeneration;
  field.holdsNull = table.sqlTable->row[static_cast<std::size_t>(field.nativeField)].isNull != 0;
}

static_assert(sizeof(FieldTextView::scratch) >= kHostDateLength);

bool viewDateText(TableFile& table, const FieldDef& field, FieldTextView* view) {
  if (table.twoDigitYear || field.twoDigitYear) return false;
  std::string_view sql = currentSqlValue(table, field);
  // Zero dates and years past 2500 read otherwise (fieldText); a leading
  // "0" or a year from 2500 up is rare enough to leave to it.
  if (sql.size() != kHostDateLength || sql[0] == '0' || sql[0] > '2' || (sql[0] == '2' && sql[1] >= '5')) return false;
  HostTextSettings settings = readTextSettings(table);
  if (!serverDateToHost(sql, settings.dateOrder, settings.dateSeparator, view->scratch)) return false;
  view->text = std::string_view(view->scratch, kHostDateLength);
  return true;
}

std::string fieldText(TableFile& table, int number) { return fieldText(table, number, nullptr); }

long long dayNumberOf(TableFile& table, int number) {
  // The text goes back to the host to be read: it is written in the host's settings of this moment.
  HostTextSettings now = hostTextSettings();
  std::string text = fieldText(table, number, &now);
  return text.empty() ? 0 : host::dayNumber(text.substr(0, text.find(' ')));
}

std::string fieldText(TableFile& table, int number, const HostTextSettings* dateSettings) {
  // Field 0 of a table identified by an index of its own stands for that index's values.
  if (number == 0 && !table.hasRecnumColumn && table.primaryIndex != 0) {
    const IndexDef* identity = table.rowIdentityIndex();
    if (identity != nullptr && identity->segments.size() > 1) return buildRowIdentity(table);
    if (identity != nullptr && identity->segments.size() == 1) {
      int first = identity->segments.front().segmentField;
      if (first > 0 && first <= table.numFields()) return fieldText(table, first, dateSettings);
    }
  }
  makeFieldCurrent(table, number);
  FieldDef& field = table.fields.at(static_cast<std::size_t>(number));
  // Record number 0 of an empty buffer reads as "0".
  if (number == 0 && field.value.empty() && (table.primaryIndex == 0 || table.hasRecnumColumn)) return "0";
  switch (field.dataType) {
    case kFieldAscii: return field.value + std::string(asciiPadding(field, field.value), ' ');
    case kFieldDate:
    case kFieldDateTime: {
      if (field.value.size() < 10 || isZeroDate(field.value)) return {};
      std::string sql = field.value;
      if (std::atoi(sql.substr(0, 4).c_str()) > kMaxYear) sql.replace(0, 4, "2500");
      bool twoDigits = field.dataType == kFieldDate && (table.twoDigitYear || field.twoDigitYear);
      // A two-digit year passes through the host's calendar, which reads with its settings of this moment.
      HostTextSettings settings = dateSettings != nullptr ? *dateSettings
                                  : twoDigits            ? hostTextSettings()
                                                         : readTextSettings(table);
      if (field.dataType == kFieldDate) sql = sql.substr(0, 10);
      std::string text = sqlDateToHost(sql, settings.dateOrder, settings.dateSeparator);
      if (twoDigits) text = twoDigitYearDate(text);
      return text;
    }
    case kFieldOverlap: {
      // The covered fields side by side, each in its stored width.
      std::string text;
      for (int covered = field.startOverlap; covered <= field.endOverlap && covered <= table.numFields(); ++covered) {
        if (covered <= 0 || covered == number) continue;
        FieldDef& piece = table.fields[static_cast<std::size_t>(covered)];
        makeFieldCurrent(table, covered);
        std::string part = trimRight(piece.value);
        if (piece.dataType == kFieldDate) {
          long long day = part.empty() ? 0 : dayNumberOf(table, covered);
          part = std::to_string(std::max(day, 0LL));
        }
        std::size_t width = static_cast<std::size_t>(std::max(piece.fieldLength, 0));
        if (characterCount(part) < width) part.append(width - characterCount(part), ' ');
        if (covered == field.endOverlap && field.endOffSet > 0) {
          part = std::string(firstCharacters(part, static_cast<std::size_t>(field.endOffSet)));
        }
        if (covered == field.startOverlap && field.startOffSet > 0) {
          part = part.substr(std::min(part.size(), static_cast<std::size_t>(field.startOffSet)));
        }
        text += part;
      }
      return text;
    }
    default: return field.value;
  }
}

int storeFieldText(TableFile& table, int number, std::string_view text, bool* changed) {
  FieldDef& field = table.fields.at(static_cast<std::size_t>(number));
  if (changed != nullptr) *changed = false;
  switch (field.dataType) {
    case kFieldNumeric: {
      auto fitted = fitNumber(text, field);
      if (!fitted) {
        diag::traceLine(diag::kTraceOperation, "NumberTooLargeError: ", field.fieldName + " = ", std::string(text));
        return kErrValueTooLarge;
      }
      setValue(table, field, *fitted, changed);
      return 0;
    }
    case kFieldDate:
    case kFieldDateTime: {
      HostTextSettings settings = hostTextSettings();
      DateTextError error = DateTextError::None;
      bool withTime = field.dataType == kFieldDateTime;
      std::size_t limit = withTime ? 0 : 10;
      auto sql = hostDateToSql(text, settings.dateOrder, settings.dateSeparator, withTime, limit, &error);
      if (!sql) {
        if (error == DateTextError::TooLong) return kErrDateTooLong;
        return withTime ? kErrDateTimeConversion : kErrDateConversion;
      }
      setValue(table, field, *sql, changed);
      return 0;
    }
    case kFieldOverlap: {
      // Writing an overlap writes the fields it covers, each its own width of the text.
      std::string_view rest = text;
      for (int covered = field.startOverlap; covered <= field.endOverlap && covered <= table.numFields(); ++covered) {
        if (covered <= 0 || covered == number) continue;
        const FieldDef& piece = table.fields[static_cast<std::size_t>(covered)];
        std::size_t width = static_cast<std::size_t>(std::max(piece.fieldLength, 0));
        std::string_view part = firstCharacters(rest, width);
        rest.remove_prefix(part.size());
        std::string value(part);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        diag::traceLine(diag::kTraceDetail, "     Field Overlap : ", piece.fieldName);
        if (int error = storeFieldText(table, covered, value, nullptr); error != 0) return error;
      }
      diag::traceLine(diag::kTraceDetail, "Move to Overlap : ", field.fieldName);
      if (changed != nullptr) *changed = true;
      return 0;
    }
    case kFieldAscii:
      // A text longer than the field would be cut by the server: refused instead.
      if (field.fieldLength > 0 && characterCount(text) > static_cast<std::size_t>(field.fieldLength)) {
        return kErrValueTooLarge;
      }
      setValue(table, field, text, changed);
      return 0;
    default: setValue(table, field, text, changed); return 0;
  }
}

void takeServerValue(TableFile& table, FieldDef& field, std::optional<std::string_view> value) {
  // A value written as the buffer held it is there already.
  bool inPlace = value && value->data() == field.value.data() && value->size() == field.value.size();
  if (!inPlace) field.value.assign(value.value_or(std::string_view()));
  field.holdsNull = !value.has_value();
  field.valueState = kValueLoaded;
  field.loadedRow = table.rowGeneration;
}

bool storeSqlValue(TableFile& table, int number, std::string_view text) {
  bool changed = false;
  setValue(table, table.fields.at(static_cast<std::size_t>(number)), text, &changed);
  return changed;
}

}  // namespace qlx
