#pragma once

#include <filesystem>
#include <string_view>

namespace qlx::deploy {

// Appends text to a file in one write, creating it readable and writable by
// its owner only. Throws std::system_error naming the file on any failure,
// so a caller never believes a line was recorded when it was not.
void appendToFile(const std::filesystem::path& file, std::string_view text);

}  // namespace qlx::deploy
