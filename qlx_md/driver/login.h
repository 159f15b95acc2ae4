// Logging in to servers, logging out, and making sure a login exists.
#pragma once

#include <string>

namespace qlx {

struct ServerEntry;

struct LoginRequest {
  std::string server;  // "host//database" names the database too
  std::string user;
  std::string password;
  std::string database;
  unsigned port = 0;
};

// Logs in (or finds the same login). 0 on success; otherwise the error has
// been reported to the host and the result is non-zero.
int loginToServer(const LoginRequest& request);

// Logs out of one server (error 4206 when it is not logged in) or, with an
// empty name, of every server.
void logoutOf(const std::string& server);

// Makes sure a login to `server` exists: an existing one, a silent login from
// the saved connection, or the login prompt. 0 on success, -1 when none could
// be made or the user cancelled.
int doCheckHasLoggedIn(const std::string& server);

// The entry logged in to `server` (without regard to case), or null.
ServerEntry* findServer(const std::string& server);

}  // namespace qlx
