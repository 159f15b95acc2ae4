// printf-style formatting into a std::string, for the fixed line formats of
// the trace, the command script and the structure dumps.
#pragma once

#include <string>

namespace qlx {

std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qlx
