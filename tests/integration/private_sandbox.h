// A sandbox server of a test suite's own, in its own folder and on its own
// port, so that stopping it or starting it with other options leaves the
// shared sandbox alone.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sandbox_server.h"

namespace qlx::test {

struct PrivateSandbox {
  std::string name;   // part of the folder's name
  unsigned port = 0;
  bool binaryLog = false;

  std::string folder() const { return "/tmp/qlx-sandbox-" + name + "-" + std::to_string(getuid()); }

  // Runs scripts/sandbox `command` (start, stop) for this server; true when it succeeded.
  bool run(const char* command) const {
    std::string line = "QLX_SANDBOX_DIR=" + folder() + " QLX_SANDBOX_PORT=" + std::to_string(port) +
                       " QLX_SANDBOX_LOG_BIN=" + (binaryLog ? "1" : "0") + " " + QLX_SANDBOX_SCRIPT + " " + command +
                       " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }

  // Its test user and database.
  SandboxServer server() const {
    return {"127.0.0.1", port, folder() + "/mysqld.sock", "qlx", "qlx-sandbox-pw", "qlx_test"};
  }
};

}  // namespace qlx::test
