// The login prompt: asks a person on the terminal for server, user name,
// password, database and port, logs in, and saves the connection.
#pragma once

#include <string>

namespace qlx {

// `server` fixed by the caller, or empty to ask. True when a login was made;
// false when the person cancelled (end of input) or nobody can be asked.
bool runLoginPrompt(const std::string& server);

}  // namespace qlx
