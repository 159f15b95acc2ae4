/*
 * Quotes identifiers for SQL text and unquotes catalogue literals.
 */
#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {

std::string quoteIdentifier(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out.push_back('`');
    out.push_back(c);
  }
  out.push_back('`');
  return out;
}

std::string unquotedLiteral(std::string_view quoted) {
  std::string plain;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    // A doubled quote inside counts once: the first is skipped, the second kept.
    if (quoted[i] == '\'' && i + 2 < quoted.size() && quoted[i + 1] == '\'') ++i;
    plain += quoted[i];
  }
  return plain;
}

}  // namespace qlx::sqlengine
