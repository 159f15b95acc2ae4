// How a name stands inside SQL text. Values travel as "?" parameters or, where
// the statement needs them inline, through ServerConnection::quoteLiteral,
// which escapes for the session's SQL mode.
#pragma once

#include <string>
#include <string_view>

namespace qlx::sqlengine {

// `name` in backquotes, a backquote inside doubled.
std::string quoteIdentifier(std::string_view name);

// The value of a literal in single quotes as the catalogue reports it ('it''s' -> it's).
std::string unquotedLiteral(std::string_view quoted);

}  // namespace qlx::sqlengine
