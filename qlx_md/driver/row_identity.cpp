#include "driver/row_identity.h"

#include <algorithm>

#include "diag/trace.h"
#include "driver/date_text.h"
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
      if (!isServerDateText(value)) return false;
      storeSqlValue(table, segment.segmentField, value);
    } else if (storeFieldText(table, segment.segmentField, value) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace qlx
