// Driver function calls about a logged-in server: its identity, its
// session switches, the database it works in.
#include <string>

#include "diag/format_text.h"
#include "diag/trace.h"
#include "driver/driver_call.h"
#include "driver/driver_call_state.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/login.h"
#include "driver/server_entry.h"

namespace qlx {
namespace {

// The server s1 names: missing s1 reports `missingError`, a name nobody is
// logged in to reports 4206; null after either.
ServerEntry* serverInText1(const DriverCall& call, int missingError) {
  // A missing s1 fails here with the caller's chosen error, so each row can report its own error
  // number for an absent argument.
  if (call.text1 == nullptr) {
    failCall(missingError);
    return nullptr;
  }
  ServerEntry* entry = findServer(call.text1);
  if (entry == nullptr || !entry->connection)
    failCall(kErrNoServer, formatText("Server %s is not logged in", call.text1));
  // The condition is checked again after failCall so that the not-logged-in path also returns null
  // rather than the entry it found.
  return entry != nullptr && entry->connection ? entry : nullptr;
}

// A server named in s1 that the call then talks to: a lost connection is re-established first.
ServerEntry* workingServerInText1(const DriverCall& call, int missingError) {
  ServerEntry* entry = serverInText1(call, missingError);
  // When reconnectIfLost fails, null is returned with no failCall here, so any error report comes
  // from reconnectIfLost itself.
  if (entry == nullptr || !reconnectIfLost(*entry->connection)) return nullptr;
  return entry;
}

// Function 4 answers 1 when table s1 exists, 0 when it does not, and -1 on a server error; its row
// needs a server, and the body dereferences call.server directly.
std::int64_t tableExists(DriverCall& call) {
  if (call.text1 == nullptr) return failCall(kErrMissingArgument);
  sqlengine::ServerConnection& connection = *call.server->connection;
  std::string database = connection.currentDatabase();
  // A number above 100000 is read as the address of a database name; an empty name there keeps the
  // connection's current database.
  if (call.number > 100000) {
    const char* named = reinterpret_cast<const char*>(call.number);
    if (*named != '\0') database = named;
  }
  // With no s2 (or an empty one), the schema falls back to the database, e.g. current database
  // "shop" gives schema "shop", and selectDatabase("shop") follows.
  std::string schema = call.text2 != nullptr && *call.text2 != '\0' ? call.text2 : database;
  diag::traceLine(diag::kTraceOperation, "FindOutTableExist: ", database + "." + schema + ".", call.text1);
  // The server knows no schema inside a database: a schema names the database to look in.
  if (!schema.empty() && connection.selectDatabase(schema) < 0) {
    reportConnectionError(connection);
    return -1;
  }
  bool exists = connection.tableExists(call.text1);
  // A false answer counts as failure only when the connection recorded a nonzero native code;
  // otherwise it simply means the table is absent.
  if (!exists && connection.lastError().nativeCode != 0) {
    reportConnectionError(connection);
    return -1;
  }
  return exists ? 1 : 0;
}

// Functions 14 and 92 write a server's last embedded-SQL error into s2, falling back to the
// driver-wide last error text when the server has none; 92 insists on a server name in s1, while
// 14 may use call.server.
std::int64_t lastEmbeddedError(DriverCall& call) {
  if (call.function == 92 && (call.text1 == nullptr || *call.text1 == '\0')) return failCall(kErrWrongDriver);
  ServerEntry* entry = call.server;
  if (call.text1 != nullptr && *call.text1 != '\0') {
    entry = serverInText1(call, kErrMissingArgument);
    if (entry == nullptr) return -1;
  }
  if (call.text2 == nullptr) return failCall(kErrWrongDriver);
  std::string text = entry != nullptr ? entry->esqlLastError : std::string();
  if (text.empty()) {
    DriverGlobals* globals = driverGlobals();
    if (globals != nullptr) text = globals->lastErrorText;
  }
  return writeCallText(call.text2, text, "The error text") ? 0 : -1;
}

// Function 18 switches the database of a server to s1 and reports progress through the optional
// callback with kinds 0, 9 and 6.
std::int64_t currentDatabase(DriverCall& call) {
  auto notify = [&](const std::string& text, int kind) {
    if (call.callback != nullptr) call.callback(text.c_str(), kind);
  };
  ServerEntry* entry = call.server;
  // An s2 of two or more characters picks another server and makes it current for later calls; a
  // shorter one keeps call.server.
  if (call.text2 != nullptr && std::string_view(call.text2).size() >= 2) {
    entry = findServer(call.text2);
    if (entry == nullptr || !entry->connection) return failCall(kErrNoServer);
    if (!reconnectIfLost(*entry->connection)) return -1;
    driverCallState().currentServerName = entry->serverName;
  }
  if (entry == nullptr || !entry->connection) return failCall(kErrDriverCall);
  if (call.text1 == nullptr) return failCall(kErrMissingArgument);
  notify("Set Current Database", 0);
  if (entry->connection->selectDatabase(call.text1) < 0) {
    notify(entry->connection->lastError().text, 9);
    return -1;
  }
  notify(formatText("Current Database now is : %s", call.text1), 6);
  return 0;
}

// Function 26 on server s1: selector s2 "0" sets the cursor limit from number, "1" returns that
// limit, and any other selector returns the count of cached cursors.
std::int64_t cachedCursors(DriverCall& call) {
  if ((call.text1 == nullptr || *call.text1 == '\0') && call.number >= 1) return failCall(kErrAttributeUnsupported);
  ServerEntry* entry = serverInText1(call, kErrAttributeUnsupported);
  if (entry == nullptr) return -1;
  sqlengine::ServerConnection& connection = *entry->connection;
  std::string_view selector = call.text2 != nullptr ? call.text2 : "";
  if (selector == "0") {
    if (call.number >= 1) {
      // The limit is capped at 1 << 20, e.g. number 2000000 sets 1048576.
      connection.setMaxCursors(static_cast<int>(std::min<std::int64_t>(call.number, 1 << 20)));
      diag::traceLine(diag::kTraceOperation, "Defining MAX_OPEN_CURSORS OF : ", entry->serverName,
                      formatText(" TO = %lld", static_cast<long long>(call.number)));
    }
    return 0;
  }
  if (selector == "1") return connection.maxCursors();
  return static_cast<std::int64_t>(connection.cachedCursorCount());
}

// Only sets the flag on the entry; nothing reconnects here.
std::int64_t markRelogin(DriverCall& call) {
  ServerEntry* entry = serverInText1(call, kErrMissingArgument);
  if (entry == nullptr) return -1;
  entry->reloginNext = true;
  return 0;
}

// Function 45 answers one question about server s1, chosen by number; the name ends at the first
// '*', so "prod*x" looks up "prod", and a name without '*' is kept whole.
std::int64_t serverQueries(DriverCall& call) {
  std::string name = call.text1 != nullptr ? call.text1 : "";
  name = name.substr(0, name.find('*'));
  ServerEntry* entry = findServer(name);
  // Question 6 never fails: a missing or unconnected server answers 0.
  if (call.number == 6) {
    return entry != nullptr && entry->connection && entry->connection->answersStatus() ? 1 : 0;
  }
  if (entry == nullptr || !entry->connection) {
    return failCall(kErrNoServer, formatText("Server %s is not logged in", name.c_str()));
  }
  sqlengine::ServerConnection& connection = *entry->connection;
  switch (call.number) {
    case 0: return connection.serverMajor();
    case 1: return connection.supportsFeature(1) ? 1 : 0;
    case 2: return 1;
    case 3: return connection.serverMinor();
    case 4:
      if (call.text2 == nullptr) return failCall(kErrAttributeUnsupported);
      return writeCallText(call.text2, connection.serverName(), "The server version") ? 0 : -1;
    default: return failCall(kErrAttributeUnsupported);
  }
}

// Functions 50 and 89: what the server was logged in with, for the
// application that logged in. Neither value is traced.
std::int64_t loginValue(DriverCall& call) {
  ServerEntry* entry = serverInText1(call, kErrWrongDriver);
  if (entry == nullptr) return -1;
  if (call.text2 == nullptr) return failCall(kErrWrongDriver);
  // Function 50 gives the user name; the other row using this handler, 89, gives the password.
  const std::string& value = call.function == 50 ? entry->userName : entry->password;
  return writeCallText(call.text2, value, "The login value") ? 0 : -1;
}

// Function 73 sets unique checks on a reconnected server s1, and only when number is 2; any other
// number returns -1 without recording an error.
std::int64_t uniqueChecks(DriverCall& call) {
  ServerEntry* entry = workingServerInText1(call, kErrWrongDriver);
  if (entry == nullptr) return -1;
  if (call.number != 2) return -1;
  // A null s2 or any text other than "0" turns the checks on.
  bool on = call.text2 == nullptr || std::string_view(call.text2) != "0";
  if (!entry->connection->setUniqueChecks(on)) {
    reportConnectionError(*entry->connection);
    return -1;
  }
  return 0;
}

std::int64_t keepAlive(DriverCall& call) {
  ServerEntry* entry = workingServerInText1(call, kErrWrongDriver);
  if (entry == nullptr) return -1;
  // Number 1 enables the idle check; every other number disables it.
  entry->connection->enableIdleCheck(call.number == 1);
  return 0;
}

// Function 100 writes the current server's last statement text into s1.
std::int64_t lastStatement(DriverCall& call) {
  if (call.text1 == nullptr) return failCall(kErrAttributeUnsupported);
  return writeCallText(call.text1, call.server->connection->lastStatementText(), "The last statement") ? 0 : -1;
}

// Each row maps a function number to what it needs before running and to its handler; 14/92 and
// 50/89 share handlers that branch on call.function.
const DriverRowEntry kRows[] = {
    {4, RowNeeds::server, tableExists},         {14, RowNeeds::nothing, lastEmbeddedError},
    {18, RowNeeds::nothing, currentDatabase},   {26, RowNeeds::nothing, cachedCursors},
    {28, RowNeeds::nothing, markRelogin},       {45, RowNeeds::nothing, serverQueries},
    {50, RowNeeds::nothing, loginValue},        {73, RowNeeds::nothing, uniqueChecks},
    {75, RowNeeds::nothing, keepAlive},         {89, RowNeeds::nothing, loginValue},
    {92, RowNeeds::nothing, lastEmbeddedError}, {100, RowNeeds::server, lastStatement},
};

}  // namespace

std::span<const DriverRowEntry> serverRows() { return kRows; }

}  // namespace qlx
