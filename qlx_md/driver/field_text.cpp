#include "driver/field_text.h"

#include "diag/trace.h"

namespace qlx {

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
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

std::string fieldText(const TableFile& table, int field) {
  const FieldDef& f = table.fields.at(static_cast<std::size_t>(field));
  std::string text = f.value;
  if (f.dataType == kFieldAscii) {
    std::size_t have = characterCount(text);
    if (have < static_cast<std::size_t>(f.fieldLength)) text.append(static_cast<std::size_t>(f.fieldLength) - have, ' ');
  }
  return text;
}

bool storeFieldText(TableFile& table, int field, std::string_view text) {
  FieldDef& f = table.fields.at(static_cast<std::size_t>(field));
  if (f.value == text) return false;
  f.value.assign(text);
  f.valueState = kValueLoaded;
  f.assigned = 1;
  f.changed = 1;
  table.changed = 1;
  if (table.recordState == kRecordActive) table.recordState = kRecordChanged;
  diag::traceLine(diag::kTraceDetail, "FieldBufferHasChangedHere -->> ", f.fieldName);
  return true;
}

}  // namespace qlx
