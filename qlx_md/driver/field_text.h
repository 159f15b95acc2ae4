// Field values between the record buffer's SQL text and the host's forms.
//
// The record buffer keeps every value in the server's SQL form. A field is
// taken from the fetched row the first time it is read after a find; reads
// convert to the host's text (dates in its order and separator), writes
// convert back and check the value against the field.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "model/table_file.h"
#include "sqlengine/sql_table.h"

namespace qlx {

// Number of characters in UTF-8 text (continuation bytes do not count).
std::size_t characterCount(std::string_view text);
// The first `characters` characters of UTF-8 text.
std::string_view firstCharacters(std::string_view text, std::size_t characters);

// Takes the field's value from the fetched row when it has not been since the last find.
void makeFieldCurrent(TableFile& table, int field);

// The field's SQL text as a read sees it, without copying: the fetched row's
// bytes while the field has not been taken from the row since the find, else
// the buffer's value. `fromRow` tells which. Valid until the next find or
// change of the field. Inline: every field read starts here.
inline std::string_view currentSqlValue(const TableFile& table, const FieldDef& field, bool* fromRow = nullptr) {
  if (fromRow != nullptr) *fromRow = false;
  if (field.nativeField < 0 || table.sqlTable == nullptr || table.recordState == kRecordInactive ||
      field.loadedRow == table.rowGeneration || field.changed) {
    return field.value;
  }
  const sqlengine::BindingList& row = table.sqlTable->row;
  if (static_cast<std::size_t>(field.nativeField) >= row.size()) return field.value;
  const sqlengine::ColumnBinding& binding = row[static_cast<std::size_t>(field.nativeField)];
  if (fromRow != nullptr) *fromRow = true;
  if (binding.isNull) return {};
  return {binding.buffer.data(), std::min<std::size_t>(binding.length, binding.buffer.size())};
}

// The host's text of a field as a view, for the common reads that need no
// allocation: ASCII, numeric, text and binary fields other than 0 (their
// stored text, or the blanks that pad it), and dates in the server's own
// form (written into `scratch`). Not copyable: `text` may point into it.
struct FieldTextView {
  std::string_view text;
  std::size_t padding = 0;
  char scratch[16];

  FieldTextView() = default;
  FieldTextView(const FieldTextView&) = delete;
  FieldTextView& operator=(const FieldTextView&) = delete;
};
// A number whose digits are all zero ("0", "0.00", "-0.0").
inline bool isZeroNumber(std::string_view text) {
  bool digit = false;
  for (char c : text) {
    if (c >= '1' && c <= '9') return false;
    if (c == '0') digit = true;
  }
  return digit;
}

// The blanks that pad an ASCII field's text to the field's length in characters.
inline std::size_t asciiPadding(const FieldDef& field, std::string_view text) {
  std::size_t width = static_cast<std::size_t>(std::max(field.fieldLength, 0));
  std::size_t have = characterCount(text);
  return have < width ? width - have : 0;
}

// viewFieldText for a date field.
bool viewDateText(TableFile& table, const FieldDef& field, FieldTextView* view);

// False for the fields fieldText must answer. Inline: every read of a scan comes here.
inline bool viewFieldText(TableFile& table, int number, FieldTextView* view) {
  if (number <= 0 || number > table.numFields()) return false;
  const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  bool fromRow = false;
  switch (field.dataType) {
    case kFieldAscii:
      view->text = currentSqlValue(table, field, &fromRow);
      view->padding = asciiPadding(field, view->text);
      return true;
    case kFieldNumeric:
      view->text = currentSqlValue(table, field, &fromRow);
      // A numeric zero reads as empty text.
      if (isZeroNumber(view->text)) view->text = {};
      return true;
    case kFieldText:
    case kFieldBinary:
      view->text = currentSqlValue(table, field, &fromRow);
      // A value never loaded (nothing found, nothing put) reads as empty.
      if (!fromRow && field.valueState == kValueEmpty) view->text = {};
      return true;
    case kFieldDate: return viewDateText(table, field, view);
    default: return false;
  }
}

// The field as the host reads it as text (before offset and length).
std::string fieldText(TableFile& table, int field);
// As fieldText, dates written in `dateSettings` (null: those of the record's find).
std::string fieldText(TableFile& table, int field, const HostTextSettings* dateSettings);
// A date field's day number in the host's calendar, 0 when it is empty. Its
// text is written in the host's settings of this moment, as the host reads it.
long long dayNumberOf(TableFile& table, int field);

// The host's date order and separator, asked of the host now.
HostTextSettings hostTextSettings();
// A date result of the application's own SQL in the host's form of now (resultDateToHost).
std::string resultDateInHostForm(std::string_view sql);
// The settings a read of the table's fields uses: taken from the host at the
// first read after the find of the current record and kept for the record,
// or the host's now when there is none.
HostTextSettings readTextSettings(TableFile& table);

// Stores host text into a field: dates converted to SQL text, numbers
// checked. Returns 0, or the error number to report (11, 16, 4523, 4525);
// `changed` tells whether the value changed.
int storeFieldText(TableFile& table, int field, std::string_view text, bool* changed = nullptr);

// Stores SQL text as it is (key values from the server, row identities).
bool storeSqlValue(TableFile& table, int field, std::string_view text);

// The field as the server holds it (nothing = NULL), not a change of the
// application's: after a save, or a row fetched into the buffer.
void takeServerValue(TableFile& table, FieldDef& field, std::optional<std::string_view> value);

}  // namespace qlx
