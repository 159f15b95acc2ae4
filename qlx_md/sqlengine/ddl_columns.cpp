/*
 * Builds the column parts of DDL statements from field definitions. columnType picks a server
 * column type from a field's data type, native type, length and scale; defaultText turns its
 * default into a literal or expression; columnClause joins name, type, AUTO_INCREMENT or DEFAULT,
 * and nullability. inverseColumnClause builds an inverse key's extra column, typed from its source
 * field, with a literal default converted through inverseValue. Unsupported types and non-numeric
 * numeric defaults raise DdlRefused.
 */
#include "sqlengine/ddl_columns.h"

#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "diag/format_text.h"
#include "sqlengine/inverse_keys.h"
#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {
namespace {

bool isNumberText(std::string_view text) {
  // The whole text must match: optional sign, digits with optional fraction or a leading-dot
  // fraction, optional exponent. "-1.5e3" and ".5" pass; "1,5", " 1" and "" fail.
  static const std::regex kNumber(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
  return std::regex_match(text.begin(), text.end(), kNumber);
}

// The catalogue reports a character default in single quotes; the working
// copy keeps that form for an unchanged default, the application sets the
// plain value.
std::string plainDefault(const FieldDef& field) {
  const std::string& text = field.defaultValue;
  bool character = field.dataType == kFieldAscii || field.dataType == kFieldOverlap || field.dataType == kFieldText;
  // Only a quoted literal default of a character field is unquoted: "'abc'" goes through
  // unquotedLiteral, while a lone "'" or a numeric default comes back unchanged.
  if (!character || field.defaultIsExpression != 0 || text.size() < 2 || text.front() != '\'' || text.back() != '\'') {
    return text;
  }
  return unquotedLiteral(text);
}

// The date a host writes for "no date" in formats 0 and 1 is no server literal.
bool isZeroDate(std::string_view text) {
  return text == "00-00-0000" || text == "00/00/0000" || text == "0000-00-00" || text == "00.00.0000";
}

std::string hexLiteral(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "X'";
  // Each byte gives two uppercase hex digits, high nibble first: bytes 0x1F, 0xA0 give X'1FA0'.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  out.push_back('\'');
  return out;
}

std::string numericType(const FieldDef& field) {
  int length = field.fieldLength;
  if (field.nativeDataType == MYSQL_TYPE_FLOAT) return "FLOAT";
  if (field.nativeDataType == MYSQL_TYPE_DOUBLE) return "DOUBLE";
  // A scale, or a length of 19 or more, gives DECIMAL: length 8 scale 2 gives DECIMAL(8,2).
  // Otherwise lengths 7 to 9, and zero or negative lengths, fall through to INT.
  if (field.dfScale > 0 || length >= 19) {
    return formatText("DECIMAL(%d,%d)", std::max(length, 1), std::max(field.dfScale, 0));
  }
  if (length >= 1 && length <= 2) return "TINYINT";
  if (length >= 3 && length <= 4) return "SMALLINT";
  if (length >= 5 && length <= 6) return "MEDIUMINT";
  if (length >= 10) return "BIGINT";
  return "INT";
}

const char* sizedLargeObject(long length, bool text) {
  // Bounds are exclusive: length 255 gives TINYTEXT, 256 gives TEXT, 16777216 gives LONGTEXT.
  if (length < 256) return text ? "TINYTEXT" : "TINYBLOB";
  if (length < 65536) return text ? "TEXT" : "BLOB";
  if (length < 16777216) return text ? "MEDIUMTEXT" : "MEDIUMBLOB";
  return text ? "LONGTEXT" : "LONGBLOB";
}

}  // namespace

std::string applyLetterCasing(std::string_view name, int casing) {
  std::string out(name);
  // Any casing other than 0 or 1 leaves the name as given.
  if (casing == 0) std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  if (casing == 1) std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string columnType(const FieldDef& field) {
  // A zero or negative length becomes 1; an overlap field doubles it, so length 10 gives
  // VARCHAR(20), or CHAR(20) for a native STRING type.
  int length = std::max(field.fieldLength, 1);
  switch (field.dataType) {
    case kFieldAscii:
    case kFieldOverlap: {
      if (field.dataType == kFieldOverlap) length *= 2;
      const char* name = field.nativeDataType == MYSQL_TYPE_STRING ? "CHAR" : "VARCHAR";
      return formatText("%s(%d)", name, length);
    }
    case kFieldNumeric:
      return numericType(field);
    case kFieldDate:
      return "DATE";
    case kFieldDateTime:
      if (field.nativeDataType == MYSQL_TYPE_TIMESTAMP) {
        // Fraction digits are capped at 6: scale 9 gives TIMESTAMP(6).
        return field.dfScale > 0 ? formatText("TIMESTAMP(%d)", std::min(field.dfScale, 6)) : "TIMESTAMP";
      }
      return "DATETIME";
    case kFieldText:
      return sizedLargeObject(field.fieldLength, true);
    case kFieldBinary:
      return sizedLargeObject(field.fieldLength, false);
    default:
      throw DdlRefused(
          formatText("Field %s has a type no column can hold: %d", field.fieldName.c_str(), field.dataType));
  }
}

bool isCurrentTimeFunction(std::string_view text) {
  // Case-insensitive and whole-text: current_timestamp, localtime and localtimestamp may omit
  // parentheses, now needs them; the parentheses hold at most one digit 0 to 6, so "NOW(3)"
  // matches and "now" or "current_timestamp(7)" do not.
  static const std::regex kFunction(
      R"(\s*(current_timestamp|localtime|localtimestamp)(\s*\(\s*[0-6]?\s*\))?\s*|\s*now\s*\(\s*[0-6]?\s*\)\s*)",
      std::regex::icase);
  return std::regex_match(text.begin(), text.end(), kFunction);
}

std::optional<std::string> defaultText(const FieldDef& field, const DdlSettings& settings) {
  // Default text counts even when hasDefaultValue is not set.
  if (!field.hasDefaultValue && field.defaultValue.empty()) return std::nullopt;
  std::string value = plainDefault(field);
  // Checked before the expression flag, so current-time functions go out bare, never
  // parenthesised.
  if (isCurrentTimeFunction(value)) return value;
  if (field.defaultIsExpression != 0) {
    // The server's own expression, as its catalogue gave it.
    bool parenthesised = value.size() >= 2 && value.front() == '(' && value.back() == ')';
    // Only the first and last characters are checked: "uuid()" becomes "(uuid())", "(a+b)" stays
    // as is.
    return parenthesised ? value : "(" + value + ")";
  }
  switch (field.dataType) {
    case kFieldNumeric:
      if (!isNumberText(value)) {
        throw DdlRefused("Default value of field " + field.fieldName + " is not a number: " + value);
      }
      return value;
    case kFieldDate:
    case kFieldDateTime:
      // Zero dates bypass quoteLiteral and get a fixed zero literal matching the type.
      if (isZeroDate(value))
        return std::string(field.dataType == kFieldDate ? "'0000-00-00'" : "'0000-00-00 00:00:00'");
      return settings.quoteLiteral(value);
    default:
      return settings.quoteLiteral(value);
  }
}

std::optional<std::string> implicitDefault(const FieldDef& field) {
  switch (field.dataType) {
    case kFieldAscii:
    case kFieldOverlap:
      return std::string(" ");
    case kFieldNumeric:
      return std::string("0");
    case kFieldDate:
      return std::string("0000-00-00");
    case kFieldDateTime:
      return std::string("0000-00-00 00:00:00");
    default:
      return std::nullopt;
  }
}

std::string columnClause(const FieldDef& field, const DdlSettings& settings) {
  std::string clause = quoteIdentifier(field.fieldName) + " " + columnType(field);
  // An identity column gets AUTO_INCREMENT and no DEFAULT, even when the field has one.
  if (field.isIdentity != 0) {
    clause += " AUTO_INCREMENT";
  } else if (auto value = defaultText(field, settings)) {
    clause += " DEFAULT " + *value;
  }
  clause += field.nullable != 0 ? " NULL" : " NOT NULL";
  return clause;
}

std::string inverseColumnClause(const TableFile& table, const InverseKeyDef& key) {
  // invFromFieldNum indexes table.fields directly, so it must name an existing field.
  const FieldDef& field = table.fields[static_cast<std::size_t>(key.invFromFieldNum)];
  std::string clause = quoteIdentifier(key.invkName);
  switch (field.dataType) {
    case kFieldAscii:
    case kFieldOverlap:
      // Four bytes per character of the source field: length 10 gives VARBINARY(40).
      clause += formatText(" VARBINARY(%d)", 4 * std::max(field.fieldLength, 1));
      break;
    case kFieldNumeric:
      clause += formatText(" DECIMAL(%d,%d)", std::max(field.fieldLength, 1), std::max(field.dfScale, 0));
      break;
    case kFieldDate:
      clause += " DECIMAL(8,0)";
      break;
    case kFieldDateTime:
      clause += " DECIMAL(14,6)";
      break;
    default:
      throw DdlRefused(formatText("Field %s has a type inverse keys cannot serve", field.fieldName.c_str()));
  }
  // A default for rows others insert; the driver writes the column itself.
  bool literal = field.defaultIsExpression == 0 && (field.hasDefaultValue || !field.defaultValue.empty());
  if (literal &&
      (field.dataType == kFieldAscii || field.dataType == kFieldOverlap || field.dataType == kFieldNumeric)) {
    std::string value = plainDefault(field);
    if (field.dataType == kFieldNumeric && !isNumberText(value)) {
      throw DdlRefused("Default value of field " + field.fieldName + " is not a number: " + value);
    }
    std::string inverse;
    inverseValue(field.dataType, field.fieldLength, slotOf(key), value, inverse);
    // The converted value goes out as-is for numbers and as a hex literal for character fields.
    clause += " DEFAULT " + (field.dataType == kFieldNumeric ? inverse : hexLiteral(inverse));
  }
  clause += field.nullable != 0 ? " NULL" : " NOT NULL";
  return clause;
}

}  // namespace qlx::sqlengine
