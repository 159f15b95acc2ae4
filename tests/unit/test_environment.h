// A private folder per test run for everything the driver writes outside
// itself (registry, event log, trace files), so tests never touch the home folder.
#pragma once

#include <filesystem>
#include <string>

namespace qlx::test {

const std::filesystem::path& testFolder();

// A file's bytes, empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

}  // namespace qlx::test
