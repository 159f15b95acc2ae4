// One logged-in server and the tables open on it.
#pragma once

#include <string>

#include "model/table_file.h"

namespace qlx {

struct ServerEntry {
  std::string serverName;
  std::string userName;
  ServerEntry* next = nullptr;        // the login list, newest first
  TableFile* openTables = nullptr;    // newest first, linked through prevOpen/nextOpen
};

// Links the table at the head of the server's open list.
void linkOpenTable(ServerEntry& server, TableFile& table);
// Takes the table out of the server's open list (a table not in it is left alone).
void unlinkOpenTable(ServerEntry& server, TableFile& table);

}  // namespace qlx
