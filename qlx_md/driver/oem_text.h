// Text between the application's OEM code page (850) and the driver's
// UTF-8, through the ICU converters of the bound ICU library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlx {

// Nothing when ICU or its converter is not available.
std::optional<std::string> utf8ToOem(std::string_view text);
std::optional<std::string> oemToUtf8(std::string_view text);

}  // namespace qlx
