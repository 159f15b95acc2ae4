// The driver in this process, called through its entry points as the host
// calls it, logged in to the sandbox server.
#pragma once

#include <filesystem>
#include <string>

#include "sandbox_server.h"

namespace qlx::test {

// Points the host stand-in at the driver, with the data path, registry,
// event log and (no) prompts in `folder`, and logs in to `server`. Fails the
// test when the login fails.
void loginDriver(const SandboxServer& server, const std::filesystem::path& folder);

// Opens the table of the INT file `name` on the data path as file 1. Fails
// the test when the driver reports an error.
void openAsFileOne(const std::string& name);

// Logs out of every server and de-initialises the driver; errors the
// driver raised and nobody took are dropped.
void logoutDriver();

}  // namespace qlx::test
