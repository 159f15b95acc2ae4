// The two ways a name or a value may stand inside SQL text. Values normally
// travel as "?" parameters; these serve where the statement needs them inline.
#pragma once

#include <string>
#include <string_view>

namespace qlx::sqlengine {

// `name` in backquotes, a backquote inside doubled.
std::string quoteIdentifier(std::string_view name);

// `value` in single quotes, with zero byte, line feed, carriage return,
// byte 26, quote and backslash escaped by a backslash.
std::string quoteLiteral(std::string_view value);

// As quoteLiteral, and "%" and "_" escaped too, so a LIKE pattern matches the text only.
std::string quoteLikeLiteral(std::string_view value);

}  // namespace qlx::sqlengine
