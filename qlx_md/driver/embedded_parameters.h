// Parameters bound by name to the application's embedded statement.
//
// A bound name marks its places in the statement text: each whole word
// equal to a bound name (compared without regard to case), outside quoted
// text and comments, becomes a "?" marker and takes that parameter's value,
// in order of appearance. When no bound name appears in the text, the
// parameters fill the text's own "?" markers in the order they were bound.
// Values are always sent as bound parameters, never as part of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver_call_state.h"

namespace qlx {

// The binding class of a host type code: 0 text, 1 numeric, 2 date,
// 6 date-time, 7 binary, 8 other.
int bindingClassOfType(int typeCode);

struct MarkedStatement {
  std::string text;                                // with "?" for every marker
  std::vector<std::optional<std::string>> values;  // one per marker, in order
};

struct MarkerSettings {
  int dateOrder = 0;  // the host's date form
  char dateSeparator = '/';
  bool backslashEscapes = true;  // the session's SQL mode lets a backslash escape in quoted text
  bool ansiQuotes = false;       // a double quote encloses a name, where a backslash is a character
};

// The statement with its named markers replaced and the values in marker
// order, each checked against its class: a numeric value must be a number
// and a date value a date in the host's form (converted to the server's).
// Nothing, with `error` naming the parameter, when a value does not fit.
std::optional<MarkedStatement> markParameters(std::string_view statement, const std::vector<BoundParameter>& bound,
                                              const MarkerSettings& settings, std::string* error);

}  // namespace qlx
