// Names of attribute numbers, as the command script writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlx {

// The attribute's name ("DF_FILE_STATUS"), or its number as text when it has none here.
std::string attributeName(int attribute);

// The number of a named attribute, compared without regard to case.
std::optional<int> attributeNumber(std::string_view name);

}  // namespace qlx
