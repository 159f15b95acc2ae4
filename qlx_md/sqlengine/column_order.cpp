/*
 * Compares two SQL text values of a column the way the server orders them. `ColumnOrder::of` maps
 * the column's type to a comparison kind, and `compare` dispatches on it. Numbers compare as
 * decimal text or as doubles, dates and times with their own rules, and character columns through
 * a shared collation table from `CollationCache`. Columns with no collation compare by bytes.
 */
#include "sqlengine/column_order.h"

#include <mysql.h>

#include <cstdlib>
#include <string>

namespace qlx::sqlengine {
namespace {

struct DecimalParts {
  bool negative = false;
  std::string_view whole;     // without leading zeros
  std::string_view fraction;  // without trailing zeros
};

// Lenient like the server's conversion: what does not parse counts as 0.
DecimalParts decimalParts(std::string_view text) {
  DecimalParts parts;
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return parts;
  if (text[at] == '-' || text[at] == '+') parts.negative = text[at++] == '-';
  std::size_t wholeStart = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  parts.whole = text.substr(wholeStart, at - wholeStart);
  if (at < text.size() && text[at] == '.') {
    std::size_t fractionStart = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    parts.fraction = text.substr(fractionStart, at - fractionStart);
  }
  while (!parts.whole.empty() && parts.whole.front() == '0') parts.whole.remove_prefix(1);
  while (!parts.fraction.empty() && parts.fraction.back() == '0') parts.fraction.remove_suffix(1);
  if (parts.whole.empty() && parts.fraction.empty()) parts.negative = false;
  return parts;
}

int sign(int value) { return (value > 0) - (value < 0); }

// With leading zeros gone, a longer whole part is larger. Equal lengths compare digit by digit.
// Fractions compare as text because their trailing zeros are gone, so "5" (0.5) is above "25"
// (0.25).
int compareMagnitude(const DecimalParts& a, const DecimalParts& b) {
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
  if (int c = a.whole.compare(b.whole); c != 0) return sign(c);
  return sign(a.fraction.compare(b.fraction));
}

// strtod gives 0 for text that does not parse.
double floatingValue(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

// Dates and date-times compare as text once a fraction's trailing zeros are gone.
std::string_view temporalKey(std::string_view text) {
  // A value ending ":05.500" becomes ":05.5", and one ending ".000" loses the whole fraction.
  // Values without '.' are left untouched.
  if (text.find('.') == std::string_view::npos) return text;
  while (!text.empty() && text.back() == '0') text.remove_suffix(1);
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

// A time ("-12:30:05.25", up to 838 hours) in microseconds.
long long timeValue(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  long long parts[3] = {0, 0, 0};
  std::size_t part = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] != '.'; ++at) {
    if (text[at] == ':') {
      if (++part > 2) break;
    } else if (text[at] >= '0' && text[at] <= '9') {
      parts[part] = parts[part] * 10 + (text[at] - '0');
    }
  }
  long long micros = 0;
  long long scale = 100000;
  // Only the first six fraction digits count. When there is no '.', `at` starts past the end and
  // the loop does not run.
  for (++at; at < text.size() && scale > 0; ++at, scale /= 10) {
    if (text[at] >= '0' && text[at] <= '9') micros += (text[at] - '0') * scale;
  }
  long long value = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000000 + micros;
  return negative ? -value : value;
}

}  // namespace

int compareDecimalText(std::string_view a, std::string_view b) {
  DecimalParts left = decimalParts(a);
  DecimalParts right = decimalParts(b);
  // Signs differ, so the negative one is smaller. For two negatives, the larger magnitude is the
  // smaller value.
  if (left.negative != right.negative) return left.negative ? -1 : 1;
  int magnitude = compareMagnitude(left, right);
  return left.negative ? -magnitude : magnitude;
}

std::optional<ColumnOrder> ColumnOrder::of(const ColumnDescription& column, ServerConnection& connection,
                                           CollationCache& collations) {
  // The server sorts these by member position but compares them as text:
  // no one order serves both.
  if (column.enumerated) return std::nullopt;
  ColumnOrder order;
  // A negative type stands for the same type with its sign flipped. The cursor's `columnInfo`
  // reports text BLOBs that way.
  switch (column.type < 0 ? -column.type : column.type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT:  // fetched as BIN(): binary digits order like decimal ones
      order.kind_ = Kind::kDecimal;
      return order;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      order.kind_ = Kind::kFloating;
      return order;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      order.kind_ = Kind::kTemporal;
      return order;
    case MYSQL_TYPE_TIME:
      order.kind_ = Kind::kTime;
      return order;
    default:
      break;
  }
  // A column with no collation compares byte by byte, as unsigned values, through the fallback
  // after the switch.
  if (column.collation.empty()) {
    order.kind_ = Kind::kBytes;
    return order;
  }
  order.kind_ = Kind::kText;
  order.weights_ = collations.weights(connection, column.collation);
  // Text whose collation could not be learnt makes the whole column unorderable in the driver.
  if (order.weights_ == nullptr) return std::nullopt;
  return order;
}

int ColumnOrder::compare(std::string_view a, std::string_view b) const {
  switch (kind_) {
    case Kind::kDecimal: return compareDecimalText(a, b);
    case Kind::kFloating: {
      double left = floatingValue(a);
      double right = floatingValue(b);
      return (left > right) - (left < right);
    }
    case Kind::kTemporal: return sign(temporalKey(a).compare(temporalKey(b)));
    case Kind::kTime: {
      long long left = timeValue(a);
      long long right = timeValue(b);
      return (left > right) - (left < right);
    }
    case Kind::kText: return weights_->compare(a, b);
    case Kind::kBytes: break;
  }
  return sign(a.compare(b));
}

}  // namespace qlx::sqlengine
