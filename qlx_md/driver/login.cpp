/*
 * Keeps the driver's list of logged-in servers. loginToServer finds or creates a server's entry,
 * connects it through a MySQL connection and makes it current. logoutOf closes an entry's tables,
 * disconnects it and drops it from the list unless it is shared. doCheckHasLoggedIn logs in
 * silently from the active saved connection or falls back to the login prompt. Server names
 * compare through sameText, and the host's pending error number decides whether a login step
 * counts as done.
 */
#include "driver/login.h"

#include <algorithm>

#include "config/global_settings.h"
#include "config/saved_connections.h"
#include "diag/driver_identity.h"
#include "diag/text_case.h"
#include "diag/trace.h"
#include "driver/call_frame.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/exports.h"
#include "driver/host_services.h"
#include "driver/login_prompt.h"
#include "driver/report_error.h"
#include "driver/server_entry.h"
#include "driver/structure_bracket.h"
#include "driver/table_lookup.h"
#include "model/host_attributes.h"
#include "platform/event_log.h"
#include "platform/user_prompt.h"
#include "sqlengine/mysql_connection.h"

namespace qlx {
namespace {

// Shows a login failure to the person (when there is one) and files it.
void showLoginError(const std::string& text) {
  // The message box respects the no-user-interface finding, but the event is written in every
  // case.
  platform::showMessage("Error", text, processFindings().noUserInterface);
  platform::writeEvent(kEventSourceName, platform::EventType::Error, text);
}

void logoutEntry(ServerEntry& entry) {
  // A shared entry keeps its connection and tables; only its cursors are cleared.
  if (entry.sharedEntry) {
    if (entry.connection) entry.connection->clearCursors();
    return;
  }
  for (TableFile* table = entry.openTables; table != nullptr; table = table->nextOpen) {
    // Each table whose handle the host no longer maps to it is reported, with the handle as the
    // error text.
    if (host::driverData(table->fileHandle, 0) != table) {
      reportError(kErrOpenListMismatch, std::to_string(table->fileHandle));
    }
  }
  // Each pass takes the current head, so the loop ends only once every table has left the list.
  while (TableFile* table = entry.openTables) {
    if (host::driverData(table->fileHandle, 0) == table) {
      DBDK_FileClose(table->fileHandle, 0);
    }
    // A head that the close did not unlink is unlinked here and deleted when `owned` goes out of
    // scope.
    if (entry.openTables == table) {
      // Not closed through the host: unlinked and freed here.
      if (entry.connection) entry.connection->forgetTable(table->fileHandle);
      unlinkOpenTable(entry, *table);
      std::unique_ptr<TableFile> owned(table);
    }
  }
  forgetNewTableBrackets(&entry);
  // Disconnects only while no host error is pending, but the connection object is dropped either
  // way.
  if (host::currentErrorNumber() == 0 && entry.connection) entry.connection->disconnect();
  entry.connection.reset();
  DriverGlobals* globals = driverGlobals();
  // Cleared so that currentServer never points at an entry that is about to be erased.
  if (globals != nullptr && globals->currentServer == &entry) globals->currentServer = nullptr;
}

void traceLogout(const std::string& name) {
  diag::traceLine(diag::kTraceOperation, "LogoutFrom: (ServerName=", name, ")");
}

}  // namespace

ServerEntry* findServer(const std::string& server) {
  DriverGlobals* globals = driverGlobals();
  if (globals == nullptr) return nullptr;
  for (auto& entry : globals->servers) {
    if (sameText(entry->serverName, server)) return entry.get();
  }
  return nullptr;
}

int loginToServer(const LoginRequest& request) {
  DriverGlobals* globals = driverGlobals();
  std::string server = request.server;
  std::string database = request.database;
  // "host//sales" gives server "host" and database "sales", overriding the request's database.
  if (auto slashes = server.find("//"); slashes != std::string::npos) {
    database = server.substr(slashes + 2);
    server = server.substr(0, slashes);
  }

  if (ServerEntry* existing = findServer(server); existing != nullptr && existing->connection &&
                                                  existing->connection->isConnected()) {
    // Same user and no relogin asked: the live connection is reused without connecting again.
    if (sameText(existing->userName, request.user) && !existing->reloginNext) return 0;
    // Only an error the logout raises ends the login, not one an earlier call left.
    clearLastError();
    logoutOf(server);
    if (globals->lastErrorNumber != 0) return -1;
    // Only a shared entry survives the logout; its relogin request is now met.
    if (ServerEntry* kept = findServer(server)) kept->reloginNext = false;
  }

  // A shared entry outlives its logout, and an entry whose connection was lost
  // keeps its open tables: either is logged in again, so a server has one entry.
  ServerEntry* kept = findServer(server);
  // A new entry joins the list only after a successful connect; on failure it is freed when
  // `created` goes out of scope.
  std::unique_ptr<ServerEntry> created;
  if (kept == nullptr) {
    created = std::make_unique<ServerEntry>();
    created->tableMode = 1;
  }
  ServerEntry* entry = kept != nullptr ? kept : created.get();
  if (!entry->connection) {
    sqlengine::ConnectionHooks hooks;
    hooks.clearDriverErrors = [] {
      clearLastError();
      host::clearPendingError();
    };
    entry->connection = std::make_unique<sqlengine::MySQLConnection>(hooks);
  }

  const auto& settings = config::driverSettings();
  // The host's port first; then MYSQL_TCP_PORT, which the session reads when
  // given 0; then the configured one (configuration file or saved connection).
  unsigned port = request.port;
  // With port 0 and no MYSQL_TCP_PORT set, a configured 3307 is used, while a negative setting
  // becomes 0.
  if (port == 0 && !sqlengine::portFromEnvironment()) port = static_cast<unsigned>(std::max(settings.loginPort, 0));
  if (diag::traceEnabled(diag::kTraceOperation)) {
    std::string line = "Login (ServerName=" + server + ",UserName=" + request.user;
    if (port != 0) line += ",Port=" + std::to_string(port);
    diag::traceLine(diag::kTraceOperation, line, ")");
  }
  std::optional<std::string> socket;
  if (!settings.loginSocket.empty()) socket = settings.loginSocket;
  if (!entry->connection->connect(server, request.user, request.password, database, &port, &socket)) {
    // A kept entry keeps its unconnected connection object, and the next login reuses it.
    reportError(kErrGeneral, entry->connection->lastError().text);
    diag::traceLine(diag::kTraceOperation, "Logon was NOT successful");
    return -1;
  }
  entry->connection->setUseRowCountInTransactions(settings.useRowCountInTransactions);

  diag::traceLine(diag::kTraceOperation, entry->connection->serverName());
  globals->login.currentDatabase = entry->connection->currentDatabase();
  entry->loginDatabase = globals->login.currentDatabase;
  entry->serverName = server;
  entry->userName = request.user;
  entry->password = request.password;
  if (settings.sqlMaxCursors > 0) entry->connection->setMaxCursors(settings.sqlMaxCursors);
  // The lock wait is the server's own setting: the login goes on, the user is told.
  if (settings.lockTimeout >= 0 && !entry->connection->setLockTimeout(settings.lockTimeout)) {
    reportConnectionError(*entry->connection);
  }
  globals->login.currentServerName = server;
  if (created) globals->servers.push_front(std::move(created));
  globals->currentServer = entry;
  return 0;
}

void logoutOf(const std::string& server) {
  DriverGlobals* globals = driverGlobals();
  if (globals == nullptr) return;
  if (!server.empty()) {
    auto found = std::find_if(globals->servers.begin(), globals->servers.end(),
                              [&](const auto& entry) { return sameText(entry->serverName, server); });
    if (found == globals->servers.end()) {
      diag::traceLine(diag::kTraceOperation, "CAN NOT LogoutFrom: (ServerName=", server, ")");
      reportErrorNumber(kErrNoServer);
      return;
    }
    traceLogout(server);
    logoutEntry(**found);
    // Shared entries stay in the list after their logout.
    if (!(*found)->sharedEntry) globals->servers.erase(found);
    return;
  }
  for (auto it = globals->servers.begin(); it != globals->servers.end();) {
    traceLogout((*it)->serverName);
    logoutEntry(**it);
    // erase returns the following entry, so the loop goes on without reusing the erased iterator.
    it = (*it)->sharedEntry ? std::next(it) : globals->servers.erase(it);
  }
}

int doCheckHasLoggedIn(const std::string& server) {
  // A known server answers at once, without checking its connection; an empty name always goes
  // through the saved connection.
  if (!server.empty() && findServer(server) != nullptr) return 0;
  auto& saved = config::SavedConnections::instance();
  const auto& settings = config::driverSettings();
  DriverGlobals* globals = driverGlobals();
  // Only the first pass may log in silently; each later pass runs the prompt again after a failed
  // one.
  for (bool firstPass = true;; firstPass = false) {
    const auto& active = saved.active();
    // The driver's login port, when set, overrides the saved connection's port.
    unsigned port = globals->login.port != 0 ? globals->login.port : static_cast<unsigned>(active.port);
    bool silentAllowed = firstPass && (active.saveMode == 2 || active.configurationLoginComplete ||
                                       processFindings().noUserInterface);
    // An empty server accepts the saved one; otherwise the saved server must name a user or be
    // trusted and match by sameText.
    bool savedMatches = server.empty() || ((!active.server.empty() && (!active.user.empty() || active.trusted)) &&
                                           sameText(active.server, server));
    bool loggedIn = false;
    if (silentAllowed && savedMatches) {
      // A trusted connection sends an empty user and password.
      LoginRequest request{server.empty() ? active.server : server, active.trusted ? "" : active.user,
                           active.trusted ? "" : saved.activePassword(), active.database, port};
      if (loginToServer(request) == 0) {
        std::string database = active.database;
        // "default", an empty name or the database already current is not recorded for later
        // opens.
        if (database != "default" && !database.empty() && database != globals->login.currentDatabase) {
          globals->login.databaseForOpens = database;
        }
        loggedIn = true;
      } else {
        host::HostError error = host::lastError();
        showLoginError(!error.text.empty() ? error.text : "Login error " + std::to_string(error.number));
      }
    }
    if (!loggedIn) {
      if (settings.noUserInterface || processFindings().noUserInterface) return -1;
      if (!runLoginPrompt(server)) return -1;
    }
    // Success means no host error is pending after the silent login or the prompt; otherwise the
    // error is shown and, when a user is present, the loop asks again.
    if (host::currentErrorNumber() == 0) return 0;
    host::HostError error = host::lastError();
    showLoginError(error.text);
    if (processFindings().noUserInterface) return -1;
  }
}

}  // namespace qlx
