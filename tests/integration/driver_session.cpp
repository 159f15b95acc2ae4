#include "driver_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "driver/exports.h"
#include "host/host_runtime.h"
#include "model/host_attributes.h"

namespace qlx::test {

void loginDriver(const SandboxServer& server, const std::filesystem::path& folder) {
  // The last argument, 1, overwrites any value left by an earlier login in the same process.
  setenv("QLX_REGISTRY_ROOT", (folder / "registry").c_str(), 1);
  setenv("QLX_EVENT_LOG", (folder / "events.log").c_str(), 1);
  setenv("QTL_DRVR_SVC_MODE", "1", 1);
  setenv("MYSQL_TCP_PORT", std::to_string(server.port).c_str(), 1);
  auto& host = host_standin::HostRuntime::instance();
  dfDLLSetLoaderGlobals(host.serviceRecord());
  host.setTextAttribute(0, 0, 0, DF_OPEN_PATH, folder.string());
  host.setTextAttribute(1, 0, 0, DF_FILE_DRIVER, "QLX_MD");
  ASSERT_EQ(DBDK_Login(server.host.c_str(), server.user.c_str(), server.password.c_str()), 0);
}

void openAsFileOne(const std::string& name) {
  std::int32_t file = 1;
  DBDK_FileOpen(name.c_str(), 0, &file);
  auto errors = host_standin::HostRuntime::instance().takeErrors();
  // The streamed message reads front(), but gtest evaluates it only when the assertion fails, and
  // that happens only when errors is non-empty.
  ASSERT_TRUE(errors.empty()) << errors.front().number << " " << errors.front().text;
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return outcome.error != 0 ? out << "error " << outcome.error : out << "id " << outcome.id;
}

std::string fieldOfFileOne(int number) {
  DfString* text = host_standin::HostRuntime::instance().newString();
  DBDK_FieldGetString(1, number, text, 0, 0);
  // The length comes from text->length rather than a terminator, so embedded zero bytes are kept.
  return std::string(text->data, static_cast<std::size_t>(text->length));
}

int idOfFileOne() { return std::stoi(fieldOfFileOne(1)); }

std::size_t walkFileOne(int index, int firstMode, int nextMode, std::size_t limit,
                        const std::function<void(std::size_t)>& onRecord) {
  auto& host = host_standin::HostRuntime::instance();
  std::size_t found = 0;
  DBDK_FileClear(1);
  DBDK_RecordFind(1, static_cast<std::uint32_t>(index), firstMode);
  // The condition takes, and so clears, the previous find's errors before it checks the limit.
  // With limit 2 over five records, three finds run and the walk returns 2.
  while (host.takeErrors().empty() && found < limit) {
    onRecord(++found);
    DBDK_RecordFind(1, static_cast<std::uint32_t>(index), nextMode);
  }
  return found;
}

std::vector<int> scanFileOne(int index, int firstMode, int nextMode, std::size_t limit,
                             const std::function<void(std::size_t)>& atStep) {
  std::vector<int> visited;
  walkFileOne(index, firstMode, nextMode, limit, [&](std::size_t count) {
    visited.push_back(idOfFileOne());
    if (atStep) atStep(count);
  });
  return visited;
}

void logoutDriver() {
  DBDK_Logout("");
  DBDK_Deinitialize();
  host_standin::HostRuntime::instance().takeErrors();
  // Only the port is unset here; the other variables loginDriver set stay in the environment.
  unsetenv("MYSQL_TCP_PORT");
}

}  // namespace qlx::test
