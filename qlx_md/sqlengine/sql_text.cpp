#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {
namespace {

std::string escaped(std::string_view value, bool likePattern) {
  std::string out = "'";
  for (char c : value) {
    switch (c) {
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\x1A': out += "\\Z"; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '%':
      case '_':
        if (likePattern) out.push_back('\\');
        out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace

std::string quoteIdentifier(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out.push_back('`');
    out.push_back(c);
  }
  out.push_back('`');
  return out;
}

std::string quoteLiteral(std::string_view value) { return escaped(value, false); }
std::string quoteLikeLiteral(std::string_view value) { return escaped(value, true); }

}  // namespace qlx::sqlengine
