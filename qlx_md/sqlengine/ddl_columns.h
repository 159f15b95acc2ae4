// Column definitions for CREATE TABLE and ALTER TABLE: the server type of a
// field, its default, and the inverse-key columns it carries.
//
// Every identifier goes through quoteIdentifier. A default is written bare
// only when it is a number (for a numeric field) or one of the server's
// current-time functions; every other default is a literal through the
// session's quoting, which follows its SQL mode. Input that cannot be
// written safely is refused with DdlRefused before any statement exists.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/table_file.h"

namespace qlx::sqlengine {

// A definition the driver will not turn into DDL; the message is the host's.
class DdlRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the statement texts depend on besides the definition.
struct DdlSettings {
  // A string literal for the session (quotes, escapes for its SQL mode).
  std::function<std::string(std::string_view)> quoteLiteral;
  int letterCasing = 2;                // generated names: 0 upper, 1 lower, 2 as formed
  bool serverOrdersDescending = true;  // DESC index columns instead of descending inverse keys
};

// `name` in upper case (0), lower case (1) or as it stands.
std::string applyLetterCasing(std::string_view name, int casing);

// The server type with its size ("VARCHAR(30)", "DECIMAL(8,2)", "INT").
// Throws DdlRefused for a type no column can hold.
std::string columnType(const FieldDef& field);

// The text after DEFAULT, or nothing when the field has no default. Throws
// DdlRefused for a numeric default that is not a number.
std::optional<std::string> defaultText(const FieldDef& field, const DdlSettings& settings);

// The default a field gets when it must not be NULL and has none: a space,
// 0, the zero date; nothing for a large object.
std::optional<std::string> implicitDefault(const FieldDef& field);

// Whether the text is one of the server's current-time functions
// (CURRENT_TIMESTAMP and its synonyms, with an optional precision).
bool isCurrentTimeFunction(std::string_view text);

// "`name` TYPE [AUTO_INCREMENT | DEFAULT x] NULL|NOT NULL".
std::string columnClause(const FieldDef& field, const DdlSettings& settings);

// The column clause of an inverse key, typed after its field.
std::string inverseColumnClause(const TableFile& table, const InverseKeyDef& key);

}  // namespace qlx::sqlengine
