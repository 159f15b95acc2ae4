// Text between the application's OEM code page (850) and the driver's
// UTF-8, through the ICU converters of the bound ICU library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qlx {

// Nothing when ICU or its converter is not available.
std::optional<std::string> utf8ToOem(std::string_view text);
std::optional<std::string> oemToUtf8(std::string_view text);

// The driver's own translation tables between the OEM code page (850) and
// the ANSI one (Windows-1252), one entry per byte.
struct OemTables {
  std::array<std::uint8_t, 256> oemToAnsi{};
  std::array<std::uint8_t, 256> ansiToOem{};
};

// Loads the tables from the two code pages on first use; from then on the
// conversions above pass through them (so an entry the application changes
// takes effect). Null when ICU is not available.
OemTables* loadOemTables();

}  // namespace qlx
