// Comparing names the way the driver's users type them: ASCII letters
// without regard to case (server names, keywords, driver names).
#pragma once

#include <strings.h>

#include <string_view>

namespace qlx {

inline bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace qlx
