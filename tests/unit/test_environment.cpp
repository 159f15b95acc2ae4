/*
 * Gives each test run a private temporary folder. Through a global gtest environment, it points
 * the driver's registry root and event log into that folder, forces service mode and clears trace
 * settings before any test runs. The folder is removed after all tests finish.
 */
#include "test_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qlx::test {

const std::filesystem::path& testFolder() {
  // Created once, on first call. mkdtemp replaces the trailing X characters to create a new unique
  // folder, and /tmp is used when that fails.
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qlx-unit-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return std::filesystem::path(made != nullptr ? made : "/tmp");
  }();
  return folder;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

class PrivateFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QLX_REGISTRY_ROOT", (testFolder() / "registry").c_str(), 1);
    setenv("QLX_EVENT_LOG", (testFolder() / "events.log").c_str(), 1);
    // Service mode: no prompt may ever wait for a person during a test.
    setenv("QTL_DRVR_SVC_MODE", "1", 1);
    // Trace settings inherited from the calling environment would otherwise start a trace the
    // tests do not expect.
    for (const char* name : {"TRACE_ON", "TRACE_LEVEL", "TRACE_ON_CMD", "TRACE_FLUSH", "TRACE_ICF",
                             "TRACE_DUMP_FILE_AS_XML", "QLX_CLIENT_LIBRARY"}) {
      unsetenv(name);
    }
  }
  void TearDown() override {
    std::error_code ec;
    // The error code keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(testFolder(), ec);
  }
};

}  // namespace
}  // namespace qlx::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new qlx::test::PrivateFolders);
  return RUN_ALL_TESTS();
}
