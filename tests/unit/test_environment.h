// A private folder per test run for everything the driver writes outside
// itself (registry, event log, trace files), so tests never touch the home folder.
#pragma once

#include <filesystem>

namespace qlx::test {

const std::filesystem::path& testFolder();

}  // namespace qlx::test
