#include "driver/row_identity.h"

#include <algorithm>

#include "diag/trace.h"
#include "driver/field_text.h"
#include "sqlengine/temporal_text.h"

namespace qlx {
namespace {

bool isNumberLike(int dataType) { return dataType == kFieldNumeric || dataType == kFieldDateTime; }

bool isTemporal(int dataType) { return dataType == kFieldDate || dataType == kFieldDateTime; }

// The characters a segment takes in the identity: its field's length, or
// the longest server text of a date or date-time where that is longer (a
// date field is 6 long, and may show a DATETIME column), so that the
// identity splits back into the values it was built from.
std::size_t segmentWidth(const FieldDef& field) {
  std::size_t width = static_cast<std::size_t>(std::max(field.fieldLength, 0));
  return isTemporal(field.dataType) ? std::max(width, sqlengine::kLongestTemporalText) : width;
}

// A segment's text in the identity. Dates and date-times keep the server's
// own text: the host's text of a date is capped at the year 2500, shows a
// date with a zero month as another date, and cuts a time to milliseconds,
// so distinct keys would share one identity.
std::string segmentText(TableFile& table, int number) {
  const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  if (isTemporal(field.dataType)) return std::string(currentSqlValue(table, field));
  std::string value = fieldText(table, number);
  if (value.empty() && field.dataType == kFieldNumeric) value.push_back('0');
  return value;
}

// Whether `text` is the server's text of a date ("YYYY-MM-DD") or date-time
// ("YYYY-MM-DD hh:mm:ss[.f...]"), as an identity carries it. Anything else
// would reach the server, which takes text that is no date for the zero date.
bool isServerTemporalText(std::string_view text) {
  static constexpr std::string_view kShape = "9999-99-99 99:99:99";
  if (text.size() != 10 && text.size() != 19 && !(text.size() > 20 && text.size() <= 26 && text[19] == '.')) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char expected = i < kShape.size() ? kShape[i] : i == 19 ? '.' : '9';
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (expected == '9' ? !digit : text[i] != expected) return false;
  }
  auto number = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  // Zero months and days are the server's own; anything past a real one is not.
  if (number(5) > 12 || number(8) > 31) return false;
  return text.size() == 10 || (number(11) < 24 && number(14) < 60 && number(17) < 60);
}

std::string_view trimTrailing(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string buildRowIdentity(TableFile& table) {
  std::string identity;
  const IndexDef* index = table.rowIdentityIndex();
  if (index == nullptr) return identity;
  for (const SegmentDef& segment : index->segments) {
    if (!table.hasField(segment.segmentField)) continue;
    const FieldDef& field = table.fields[static_cast<std::size_t>(segment.segmentField)];
    std::string value = segmentText(table, segment.segmentField);
    std::size_t have = characterCount(value);
    if (have < segmentWidth(field)) value.append(segmentWidth(field) - have, ' ');
    identity += value;
  }
  if (characterCount(identity) > kMaxRowIdentity) identity = std::string(firstCharacters(identity, kMaxRowIdentity));
  return identity;
}

bool spreadRowIdentity(TableFile& table, std::string_view identity) {
  const IndexDef* index = table.rowIdentityIndex();
  if (index == nullptr) return true;
  for (const SegmentDef& segment : index->segments) {
    if (!table.hasField(segment.segmentField)) continue;
    const FieldDef& field = table.fields[static_cast<std::size_t>(segment.segmentField)];
    std::string_view piece = firstCharacters(identity, segmentWidth(field));
    identity.remove_prefix(piece.size());
    std::string_view value = trimTrailing(piece);
    if (value == " " && isNumberLike(field.dataType)) value = {};
    if (diag::traceEnabled(diag::kTraceOperation)) {
      diag::traceLine(diag::kTraceOperation, field.fieldName, "='", std::string(value) + "' - From RowID");
    }
    if (isTemporal(field.dataType)) {
      // A date built into an identity is never empty (the zero date is
      // "0000-00-00"); an empty one stood for NULL, which no find by value meets.
      if (!isServerTemporalText(value)) return false;
      storeSqlValue(table, segment.segmentField, value);
    } else if (storeFieldText(table, segment.segmentField, value) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace qlx
