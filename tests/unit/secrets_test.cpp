// A password handed to the driver never shows up in the clear in anything it
// writes: the trace, the command script, the event log, error texts or the registry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "config/driver_registry_key.h"
#include "config/password_cipher.h"
#include "config/saved_connections.h"
#include "diag/assert_report.h"
#include "diag/trace.h"
#include "driver/exports.h"
#include "host/host_runtime.h"
#include "test_environment.h"

extern "C" std::int32_t connectionInfo_setInfo(const char*, const char*, std::int32_t, const char*, const char*,
                                               std::int32_t, std::int32_t, const char*, const char*, const char*,
                                               const char*);
extern "C" std::int32_t connectionInfo_saveConnectionList(void*);

namespace qlx {
namespace {

namespace fs = std::filesystem;

std::string readTree(const fs::path& root) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

TEST(Secrets, APasswordNeverAppearsInTheClear) {
  const std::string password = "S3cr3t-Pa55w0rd";
  auto folder = test::testFolder() / "secrets";
  fs::create_directories(folder);
  setenv("TRACE_ON", (folder / "trace.log").c_str(), 1);
  setenv("TRACE_LEVEL", "3", 1);
  setenv("TRACE_ON_CMD", (folder / "commands.dfs").c_str(), 1);

  auto& host = host_standin::HostRuntime::instance();
  dfDLLSetLoaderGlobals(host.serviceRecord());
  host.takeErrors();
  DBDK_Login("sandbox", "qlx", password.c_str());
  DBDK_Login("sandbox", "qlx", password.c_str());
  std::string access = config::connectionInfoAccessText();
  connectionInfo_setInfo(access.c_str(), "sandbox", 3306, "", "db", 1, 0, "qlx", password.c_str(), "", "");
  connectionInfo_saveConnectionList(nullptr);
  DBDK_Deinitialize();
  unsetenv("TRACE_ON");
  unsetenv("TRACE_LEVEL");
  unsetenv("TRACE_ON_CMD");

  std::string written = readTree(test::testFolder());
  EXPECT_NE(written.find("DBDKLogin - Begin"), std::string::npos) << "the logins were traced";
  EXPECT_NE(written.find("sandbox"), std::string::npos) << "the connection was saved";
  EXPECT_EQ(written.find(password), std::string::npos);
  for (const auto& error : host.takeErrors()) EXPECT_EQ(error.text.find(password), std::string::npos);
  config::SavedConnections::instance().reset();
  platform::RegistryKey::remove(platform::RegistryHive::CurrentUser, config::kDriverRegistryKey);
}

TEST(AssertReport, AFailedCheckIsFiledEvenWithTracingOffAndTheCallerGoesOn) {
  auto file = test::testFolder() / "dfassert.tra";
  setenv("QLX_ASSERT_FILE", file.c_str(), 1);
  ASSERT_FALSE(diag::traceIsOn());
  int after = 0;
  QLX_ASSERT("connectioninfo", 1 + 1 == 3, "(enclen % 8) == 0");
  ++after;
  unsetenv("QLX_ASSERT_FILE");
  EXPECT_EQ(after, 1);
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("> ASSERT ERROR: connectioninfo("), std::string::npos) << line;
  EXPECT_NE(line.find(") : [(enclen % 8) == 0] in application '"), std::string::npos) << line;
  EXPECT_EQ(line.front(), ' ');
}

}  // namespace
}  // namespace qlx
