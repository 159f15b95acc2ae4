#include "driver/write_plan.h"

#include <mysql.h>

#include "config/global_settings.h"
#include "driver/date_text.h"
#include "driver/field_text.h"

namespace qlx {
namespace {

struct NullSwitches {
  bool notNull, ascii, numeric, date;
};

NullSwitches nullSwitches() {
  const config::DriverSettings& settings = config::driverSettings();
  return {settings.forceFieldsNotNull, settings.forceFieldsAscNull, settings.forceFieldsBcdNull,
          settings.forceFieldsDatNull};
}

// The type's FORCE_FIELDS_..._NULL switch: an assigned empty value may still be NULL.
bool typeMayBeNull(const FieldDef& field, const NullSwitches& switches) {
  switch (field.dataType) {
    case kFieldAscii:
    case kFieldText: return switches.ascii;
    case kFieldNumeric: return switches.numeric;
    case kFieldDate:
    case kFieldDateTime: return switches.date;
    default: return false;
  }
}

// A value that stands for "nothing" in the field's type.
bool isEmptyValue(const FieldDef& field, std::string_view value) {
  switch (field.dataType) {
    case kFieldAscii:
    case kFieldText: return value.size() < 2 && (value.empty() || value[0] == ' ' || value[0] == '\0');
    case kFieldNumeric: return value.empty() || value == " " || value == std::string_view("\0", 1) || isZeroNumber(value);
    case kFieldDate:
    case kFieldDateTime: return value.size() < 10 || isZeroDate(value.substr(0, 10));
    default: return value.empty();
  }
}

// A server default that is a value (not an expression the server evaluates), unquoted.
std::optional<std::string> literalDefault(const FieldDef& field) {
  if (!field.hasDefaultValue || field.defaultIsExpression) return std::nullopt;
  const std::string& text = field.defaultValue;
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') return text.substr(1, text.size() - 2);
  return text;
}

// The value an empty field is written with where it may not be NULL: the
// server's default, else the type's empty value. Nothing when the default is
// an expression: the server must evaluate it (DEFAULT or left out).
std::optional<std::string> valueForWriting(const TableFile& table, const FieldDef& field) {
  if (field.hasDefaultValue) return literalDefault(field);
  // A blank is no member: a SET is empty, an ENUM takes its first member.
  const ColumnDescription& column = columnOf(table, field);
  if (column.enumerated) return column.memberSet ? std::optional<std::string>("") : std::nullopt;
  // Nor is it a binary number.
  if (column.type == MYSQL_TYPE_BIT) return std::string("0");
  switch (field.dataType) {
    case kFieldNumeric: return std::string("0");
    case kFieldDate: return std::string("0000-00-00");
    case kFieldDateTime: return std::string("0000-00-00 00:00:00");
    default: return std::string(" ");
  }
}

// Whether the field is a column of the row-identity index: its value must be
// known after the save, so the server is never left to choose it.
bool isIdentitySegment(const TableFile& table, int number) {
  const IndexDef* identity = table.rowIdentityIndex();
  if (identity == nullptr) return false;
  for (const SegmentDef& segment : identity->segments) {
    if (segment.segmentField == number) return true;
  }
  return false;
}

// An override value of a date field is host text; the buffer keeps the server's.
std::string overrideForWriting(const FieldDef& field) {
  if (field.dataType != kFieldDate && field.dataType != kFieldDateTime) return field.overrideValue;
  HostTextSettings settings = hostTextSettings();
  DateTextError error = DateTextError::None;
  auto sql = hostDateToSql(field.overrideValue, settings.dateOrder, settings.dateSeparator,
                           field.dataType == kFieldDateTime, 0, &error);
  return sql ? *sql : field.overrideValue;
}

// A field the save may write: a column of its own that the application owns.
bool isWritable(const FieldDef& field) {
  if (field.nativeField < 0 || field.isIdentity || field.isComputed) return false;
  return field.dataType != kFieldOverlap || field.partialOverlap;
}

// A partial overlap's column holds the text of the fields it overlaps.
std::string partialOverlapValue(TableFile& table, int number) {
  std::string text = fieldText(table, number);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// An empty field that may not be NULL (insert rules).
PlannedField emptyValueForInsert(TableFile& table, int number, const NullSwitches& switches) {
  const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  PlannedField planned{number, Form::LeftOut, {}};
  bool leaveToServer = field.value.empty() && (!field.nullable || switches.notNull || field.assigned) &&
                       field.hasDefaultValue && field.inverseKeyField < 0;
  std::optional<std::string> value = valueForWriting(table, field);
  // A key column's value must be known after the save: a literal default is written as a value.
  if (leaveToServer && !(isIdentitySegment(table, number) && value)) return planned;
  if (!value) return planned;  // the default is an expression the server evaluates
  planned.form = Form::Value;
  planned.value = *value;
  return planned;
}

// The field written with its value: the buffer's own, or a partial overlap's rebuilt text.
PlannedField writtenAsItStands(const FieldDef& field, int number, std::string rebuilt) {
  return field.partialOverlap ? PlannedField{number, Form::Value, std::move(rebuilt), false}
                              : PlannedField{number, Form::Value, {}, true};
}

PlannedField planInsertField(TableFile& table, int number, const NullSwitches& switches) {
  FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  std::string rebuilt = field.partialOverlap ? partialOverlapValue(table, number) : std::string();
  std::string_view value = field.partialOverlap ? std::string_view(rebuilt) : std::string_view(field.value);
  bool changed = field.changed || field.partialOverlap;
  if (!isEmptyValue(field, value)) return writtenAsItStands(field, number, std::move(rebuilt));
  // A number of non-zero length such as "0" is the application's value, not "nothing".
  if (field.dataType == kFieldNumeric && !value.empty() && (changed || field.assigned)) {
    return writtenAsItStands(field, number, std::move(rebuilt));
  }
  if (field.hasOverrideValue && !changed) return {number, Form::Value, overrideForWriting(field)};
  bool mayBeNull = !(field.assigned && !typeMayBeNull(field, switches)) && field.nullable && table.allowNull == 1 &&
                   !switches.notNull;
  if (!mayBeNull) return emptyValueForInsert(table, number, switches);
  // Left to the server: NULL, or its default where the column has one. The
  // inverse keys of a field must derive from the value the column gets, so
  // such a field writes its default itself.
  if (field.hasDefaultValue && field.inverseKeyField >= 0) {
    if (std::optional<std::string> value = literalDefault(field)) return {number, Form::Value, *value};
  }
  return {number, field.hasDefaultValue ? Form::LeftOut : Form::ServerNull, {}};
}

PlannedField planUpdateField(TableFile& table, int number, const NullSwitches& switches) {
  FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  bool changed = field.changed || field.partialOverlap;
  // A field the application did not touch keeps what the row has.
  if (!changed && !field.assigned) return {number, Form::Unchanged, {}};
  std::string rebuilt = field.partialOverlap ? partialOverlapValue(table, number) : std::string();
  std::string_view value = field.partialOverlap ? std::string_view(rebuilt) : std::string_view(field.value);
  bool empty = isEmptyValue(field, value);
  if (!changed && !(field.assigned && !field.hasDefaultValue && empty)) return {number, Form::Unchanged, {}};
  if (!empty) return writtenAsItStands(field, number, std::move(rebuilt));
  bool mayBeNull = (!field.assigned || typeMayBeNull(field, switches)) && field.nullable && table.allowNull == 1 &&
                   !switches.notNull;
  if (mayBeNull) return {number, Form::Null, {}};
  if (!changed) return {number, Form::Unchanged, {}};
  if (field.dataType == kFieldNumeric && !value.empty()) return writtenAsItStands(field, number, std::move(rebuilt));
  PlannedField planned = emptyValueForInsert(table, number, switches);
  // In an update, what the server chooses is written as DEFAULT.
  if (planned.form == Form::LeftOut) planned.form = Form::Default;
  return planned;
}

}  // namespace

WritePlan planWrite(TableFile& table, bool insert, LobSet& lobs) {
  NullSwitches switches = nullSwitches();
  WritePlan plan;
  plan.fields.reserve(static_cast<std::size_t>(table.numFields()));
  if (insert && table.hasRecnumColumn && table.preserveRecnum == 1 && !table.fields[0].value.empty()) {
    plan.recnumBound = true;
    plan.recnumValue = table.fields[0].value;
  }
  for (int number = 1; number <= table.numFields(); ++number) {
    FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    if (!isWritable(field)) continue;
    if (lobs.collect(table, number)) continue;
    plan.fields.push_back(insert ? planInsertField(table, number, switches) : planUpdateField(table, number, switches));
  }
  return plan;
}

std::optional<std::string_view> sentValue(const TableFile& table, const PlannedField& planned) {
  const FieldDef& field = table.fields[static_cast<std::size_t>(planned.field)];
  std::string_view value = valueOf(table, planned);
  if (planned.form == Form::Null || planned.form == Form::ServerNull || (value.empty() && field.nullable)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace qlx
