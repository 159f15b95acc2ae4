/*
 * Implements the ServerConnection over the MySQL/MariaDB client API held in mgr_: logging in and
 * out, reconnecting after a lost or idle session, choosing the current database and running small
 * server queries. Failures inside the methods travel as CDBMSException and are caught at the
 * public methods, where record and setError store them in lastError_ and retainedError_; the
 * caller then sees false, 0 or -1. A session is opened by connect or reconnect through mgr_, after
 * which afterConnect picks a database and selectInRegistry keeps registryDatabase_ and
 * registryPosition_ in step with the database list. Cursors are cleared before the client handle
 * is closed, because their statements belong to it.
 */
#include "sqlengine/mysql_connection.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "config/global_settings.h"
#include "diag/format_text.h"
#include "diag/perf_counters.h"
#include "diag/trace.h"
#include "platform/process_info.h"
#include "platform/user_prompt.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {
namespace {

// Wall-clock seconds since the epoch; every use stores into lastActivity_ for the idle check, so a
// change of the system clock shifts the measured idle time.
std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sizes are compared first, so strncasecmp over a.size() covers both strings entirely: "Shop" and
// "SHOP" match, "shop" and "shops" do not.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Index of the first entry whose name matches without regard to case; -1 for a null list or no
// match.
int positionOf(const std::vector<DatabaseEntry>* list, const std::string& name) {
  if (list == nullptr) return -1;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (sameName((*list)[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

constexpr unsigned kDefaultPort = 3306;

}  // namespace

// An unset or empty variable gives nullopt, but text that is not a number parses to 0 and that 0
// is returned as a value.
std::optional<unsigned> portFromEnvironment() {
  const char* text = std::getenv("MYSQL_TCP_PORT");
  if (text == nullptr || *text == '\0') return std::nullopt;
  return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

// Without an explicit api the bound library is used; mgr_.api can still end up null, which connect
// reports as its first check.
MySQLConnection::MySQLConnection(ConnectionHooks hooks, const myxx::ClientApi* api) : hooks_(std::move(hooks)) {
  mgr_.api = api != nullptr ? api : myxx::boundClientApi();
}

MySQLConnection::~MySQLConnection() {
  // Cursors hold statements of the client handle: they go first.
  clearCursors();
  // Closing needs the api, so a connection that never had one skips it.
  if (mgr_.api != nullptr) mgr_.closeHandle();
}

void MySQLConnection::clearError() { lastError_ = ConnectionError(); }

// Both lastError_ and retainedError_ take the error, so the retained copy survives later
// clearError calls. An empty message is replaced by the text of message 29, and long texts are cut
// to kMaxErrorText. Native codes of 90 and above trace as ERROR, lower ones as WARNING; for
// example kMsgNoHost (22) is traced as a warning.
void MySQLConnection::setError(const std::string& message, int category, int nativeCode) {
  ConnectionError error;
  error.category = category;
  error.nativeCode = nativeCode;
  error.errorCode = mapNativeError(nativeCode);
  error.text = message.empty() ? messageText(kMsgSetErrorWithoutText) : message;
  if (error.text.size() > kMaxErrorText) error.text.resize(kMaxErrorText);
  lastError_ = error;
  retainedError_ = error;
  if (diag::traceIsOn()) diag::traceLine(diag::kTraceError, nativeCode >= 90 ? "ERROR: " : "WARNING: ", error.text);
}

void MySQLConnection::record(const CDBMSException& error) {
  setError(error.what(), error.category(), error.code());
  // A deadlock's victim has its whole transaction rolled back by the server.
  if (error.code() == kNativeDeadlock && transactionDepth_ > 0 && !transactionLost_) {
    // markTransactionLost gets a copy, and lastError_ is set back afterwards so the deadlock stays
    // the reported error whatever the marking recorded.
    ConnectionError deadlock = lastError_;
    markTransactionLost(deadlock, false);
    lastError_ = deadlock;
  }
}

// The error is cleared before the check, so a thrown not-logged-in error is the only error left
// for the caller to see.
void MySQLConnection::requireLoggedIn() {
  clearError();
  if (!mgr_.connected) throw CDBMSException(kCategorySession, kMsgNotLoggedIn);
}

// Host and user are required, while password and database may be empty. port and socket are
// in-out: null means use the defaults without reporting them back, and otherwise the chosen values
// are written back. An open session is closed first, cursors before the handle.
bool MySQLConnection::connect(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& database, unsigned* port, std::optional<std::string>* socket) {
  clearError();
  if (mgr_.api == nullptr) {
    setError("The client library is not loaded", kCategorySession, 0);
    return false;
  }
  if (host.empty()) {
    setError(messageText(kMsgNoHost), kCategorySession, kMsgNoHost);
    return false;
  }
  if (user.empty()) {
    setError(messageText(kMsgNoUser), kCategorySession, kMsgNoUser);
    return false;
  }
  if (mgr_.connected) {
    clearCursors();
    mgr_.closeHandle();
  }
  try {
    if (!mgr_.initialized) mgr_.initializeClient();
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }

  // Port 0 or a null pointer falls back to MYSQL_TCP_PORT, then 3306; for example *port == 0 with
  // the variable unset ends up as 3306, and that is written back to *port.
  unsigned chosenPort = port != nullptr ? *port : 0;
  if (chosenPort == 0) {
    chosenPort = portFromEnvironment().value_or(kDefaultPort);
  }
  // The caller's socket wins; otherwise MYSQL_UNIX_PORT is used when it is set, and the socket
  // stays nullopt when neither gives one.
  std::optional<std::string> chosenSocket = socket != nullptr ? *socket : std::nullopt;
  if (!chosenSocket) {
    if (const char* fromEnvironment = std::getenv("MYSQL_UNIX_PORT")) chosenSocket = fromEnvironment;
  }
  if (port != nullptr) *port = chosenPort;
  if (socket != nullptr) *socket = chosenSocket;

  // Kept on mgr_ because reconnect calls openSession again without passing any of them.
  mgr_.host = host;
  mgr_.user = user;
  mgr_.password = password;
  mgr_.database = database;
  mgr_.port = chosenPort;
  mgr_.socket = chosenSocket;
  try {
    mgr_.openSession(config::driverSettings().connectionTimeout);
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }

  connectionLost_ = false;
  currentDatabase_ = database;
  // serverVariable answers 0 on any failure, so maxAllowedPacket_ can be 0 after a login that
  // otherwise succeeded.
  maxAllowedPacket_ = static_cast<int>(serverVariable("max_allowed_packet"));
  enableIdleCheck(config::driverSettings().autoReconnect);
  return afterConnect();
}

// The registry view is reset so that the same-name shortcut in selectDatabase cannot match a
// database from the previous session. The database is chosen in this order: the named one, then
// information_schema for servers at version 5000000 or above, then the first listed database, and
// otherwise message 59 with false.
bool MySQLConnection::afterConnect() {
  contextRecorded_ = true;
  registryPosition_ = -1;
  registryDatabase_.clear();
  const std::vector<DatabaseEntry>* list = databaseList();
  if (!currentDatabase_.empty()) {
    selectDatabase(currentDatabase_);
    return true;
  }
  if (mgr_.serverVersion >= 5000000) {
    currentDatabase_ = "information_schema";
    selectDatabase(currentDatabase_);
    return true;
  }
  if (list != nullptr && !list->empty()) {
    currentDatabase_ = list->front().name;
    selectDatabase(currentDatabase_);
    return true;
  }
  setError(messageText(kMsgNoDatabases), kCategoryCatalogue, kMsgNoDatabases);
  return false;
}

// contextRecorded_ is cleared even when there is no session; in that case requireLoggedIn throws,
// the error is recorded and the call answers false. Other exceptions are swallowed and also give
// false.
bool MySQLConnection::disconnect() {
  clearError();
  contextRecorded_ = false;
  try {
    requireLoggedIn();
    clearCursors();
    mgr_.closeHandle();
    enableIdleCheck(false);
    return true;
  } catch (const CDBMSException& error) {
    record(error);
  } catch (...) {
  }
  return false;
}

bool MySQLConnection::reconnect() {
  // Restarting the idle clock keeps the new session from counting as idle on the next check.
  if (idleCheckEnabled_) lastActivity_ = nowSeconds();
  // Every statement belongs to the old handle.
  clearCursors();
  if (mgr_.connected) mgr_.closeHandle();
  try {
    // The client is initialized on every attempt, not only when mgr_.initialized is false, as it
    // is in connect.
    mgr_.initializeClient();
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }
  mgr_.openSession(config::driverSettings().connectionTimeout);
  if (!afterConnect()) return false;
  // A new session starts at the server's default level: the chosen one is set again.
  if (isolationLevel_ >= 0) setIsolationLevel(isolationLevel_);
  return true;
}

// The loop repeats only when the user answers yes in the retry dialog; a false from reconnect
// leaves at once. Outside a transaction a successful reconnect answers true. Inside one, the loss
// is recorded and the call answers false.
bool MySQLConnection::reconnectAfterFailover() {
  const config::DriverSettings& settings = config::driverSettings();
  if (!settings.autoReconnect) {
    if (diag::traceIsOn()) diag::traceLine(diag::kTraceError, "-->>Auto-Reconnect after failover is Disabled!");
    return false;
  }
  if (diag::traceIsOn()) diag::traceLine(diag::kTraceError, "Reconnect after failover");
  diag::TimingScope counted("RECONNECTION");
  for (;;) {
    clearCursors();
    try {
      if (!reconnect()) break;
      clearError();
      if (hooks_.clearDriverErrors) hooks_.clearDriverErrors();
      connectionLost_ = false;
      if (!insideTransaction()) return true;
      // The caller reports the loss instead of repeating the operation.
      recordLostConnection("the open transaction was rolled back with it");
      // newSession is true because reconnect replaced the session; the lost-connection error just
      // recorded becomes the cause.
      markTransactionLost(lastError_, true);
      return false;
    } catch (const CDBMSException& error) {
      record(error);
      if (settings.autoReconnectDialog &&
          platform::askYesNo(platform::hostProgramPath(),
                             "An error has occurred with the MySQL Server connection.  Retry the operation?",
                             settings.noUserInterface)) {
        continue;
      }
      if (diag::traceIsOn()) diag::traceLine(diag::kTraceError, "-->>Reconnect after failover Failed!<<--");
      break;
    }
  }
  // Every failed path ends here: depth and table locks are reset because the server side no longer
  // holds them.
  connectionLost_ = true;
  // No session, so no server transaction; the host's stays lost until it ends it.
  if (insideTransaction()) transactionLost_ = true;
  transactionDepth_ = 0;
  tablesLocked_ = false;
  return false;
}

// wait_timeout is read only when it is not yet known; disabling zeroes both values so the next
// enable reads it again. Enabling while a timeout is already known keeps the old lastActivity_.
void MySQLConnection::enableIdleCheck(bool enable) {
  idleCheckEnabled_ = enable;
  if (enable && waitTimeout_ == 0) {
    lastActivity_ = nowSeconds();
    waitTimeout_ = static_cast<int>(serverVariable("wait_timeout"));
  } else if (!enable) {
    lastActivity_ = 0;
    waitTimeout_ = 0;
  }
}

// Each call moves lastActivity_ to now, so it measures the gap since the previous call. With
// waitTimeout_ 28800, previous 1000 and now 30000, the gap is 29000, which exceeds 28800 and gives
// true. A timeout of 0 or less switches the check off.
bool MySQLConnection::idledTooLong() {
  if (!idleCheckEnabled_ || waitTimeout_ <= 0) return false;
  std::int64_t previous = lastActivity_;
  lastActivity_ = nowSeconds();
  return lastActivity_ - previous > waitTimeout_;
}

bool MySQLConnection::checkIdleTimeout() {
  if (!idledTooLong()) return true;
  // The server has closed the session, and any transaction with it: that
  // is a lost connection, not something to carry on from silently.
  if (insideTransaction()) {
    recordLostConnection("the session was idle longer than the server's wait_timeout");
    // reconnectAfterFailover may overwrite lastError_, so the loss is put back as the error the
    // caller sees.
    ConnectionError lost = lastError_;
    reconnectAfterFailover();
    lastError_ = lost;
    return false;
  }
  // Holds the reason for the lost-connection error, taken from reconnect's false answer or from
  // its exception.
  std::string failure;
  // The server ended the idle session: a reconnection after a lost connection too.
  diag::TimingScope counted("RECONNECTION");
  try {
    if (reconnect()) {
      connectionLost_ = false;
      return true;
    }
    failure = lastError_.text;
  } catch (const CDBMSException& error) {
    failure = error.what();
  }
  // The handle is gone with the failed attempt: the session counts as lost,
  // so the next call reconnects instead of answering "Not logged in."
  recordLostConnection(failure);
  connectionLost_ = true;
  return false;
}

void MySQLConnection::recordLostConnection(const std::string& reason) {
  // The first recorded reason is kept; an empty reason gives the plain message.
  if (isConnectionLost(lastError_.nativeCode)) return;  // already says so
  setError(reason.empty() ? "Connection has been lost" : "Connection has been lost: " + reason, kCategorySession,
           kNativeServerLost);
}

const std::vector<DatabaseEntry>* MySQLConnection::databaseList() {
  // Without a client handle, the cached list is answered, or null when there is none; no server
  // call is made.
  if (mgr_.clientHandle == nullptr) return mgr_.databaseList ? &*mgr_.databaseList : nullptr;
  return mgr_.fetchDatabaseList();
}

std::string MySQLConnection::currentDatabase() {
  clearError();
  return currentDatabase_;
}

void MySQLConnection::selectInRegistry(const std::string& name) {
  diag::traceLine(diag::kTraceDetail, "SelectedDatabase : ", name);
  // A refusal throws through raiseClientError before any registry field changes.
  if (mgr_.api->mysql_select_db(mgr_.clientHandle, name.c_str()) != 0) mgr_.raiseClientError();
  mgr_.currentDatabaseName = name;
  registryDatabase_ = name;
  int position = positionOf(databaseList(), name);
  // A name missing from a non-empty list is appended; with an empty or absent list the list is
  // fetched again. The position can still stay -1.
  if (position < 0) {
    if (mgr_.databaseList && !mgr_.databaseList->empty()) {
      mgr_.databaseList->push_back({name, false, 0});  // made after login
    } else {
      mgr_.fetchDatabaseList();
    }
    position = positionOf(databaseList(), name);
  }
  registryPosition_ = position;
  // Only the first successful selection sets initialPosition_.
  if (initialPosition_ < 0) initialPosition_ = position;
}

// Answers the registry position, or -1 on failure. A name equal, ignoring case, to the registry's
// current database returns the cached position without a server call.
int MySQLConnection::selectDatabase(const std::string& name) {
  clearError();
  if (name.empty()) {
    setError(messageText(kMsgNoDatabaseName), kCategorySession, kMsgNoDatabaseName);
    return -1;
  }
  if (sameName(name, registryDatabase_)) {
    diag::traceLine(diag::kTraceOperation, "Current Database : ", name);
    return registryPosition_;
  }
  try {
    requireLoggedIn();
    // Names compare without regard to case; the server is asked for the
    // database as it spells it (exactly the name given, when it has that one).
    std::string chosen = name;
    if (const std::vector<DatabaseEntry>* list = databaseList()) {
      // If the list holds "Sales" and the name given is "sales", exact is false and "Sales" is
      // chosen; if the list also holds "sales", exact is true and "sales" is kept.
      bool exact = std::any_of(list->begin(), list->end(), [&](const DatabaseEntry& e) { return e.name == name; });
      int position = positionOf(list, name);
      if (!exact && position >= 0) chosen = (*list)[static_cast<std::size_t>(position)].name;
    }
    // Only a selection the server took changes the database the session is in.
    selectInRegistry(chosen);
    currentDatabase_ = chosen;
    diag::traceLine(diag::kTraceOperation, "Select Database : ", chosen);
  } catch (const CDBMSException& error) {
    record(error);
    return -1;
  }
  return registryPosition_;
}

bool MySQLConnection::selectDatabaseByIndex(int position) {
  clearError();
  // An unchanged position answers true without checking the session.
  if (position == registryPosition_) return true;
  try {
    requireLoggedIn();
    const std::vector<DatabaseEntry>* list = databaseList();
    if (list == nullptr || position < 0 || position >= static_cast<int>(list->size())) {
      throw CDBMSException(kCategorySession, kMsgNoDatabaseName);
    }
    std::string name = (*list)[static_cast<std::size_t>(position)].name;
    selectInRegistry(name);
    diag::traceLine(diag::kTraceOperation, "Select Database : ", name);
    return true;
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }
}

// Feature 0 is always present. Feature 1 depends on server-version thresholds that differ between
// MariaDB and MySQL. Any other feature number answers false.
bool MySQLConnection::supportsFeature(int feature) const {
  if (feature == 0) return true;
  if (feature == 1) return mgr_.isMariaDB ? mgr_.serverVersion > 10109999 : mgr_.serverVersion > 7999999;
  return false;
}

// nullopt when execution fails, when there is no row or column, or when the value is SQL NULL.
// Once execution succeeded, the result is always released.
std::optional<std::string> MySQLConnection::singleValue(const std::string& sql) {
  std::optional<std::string> value;
  if (!executeStatement(sql, kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false)) return value;
  if (storeResult(kResultStored) && current_ != nullptr && current_->fetchNext()) {
    auto column = current_->columnCount() > 0 ? current_->columnValue(0) : std::nullopt;
    if (column) value = std::string(*column);
  }
  releaseResult(false);
  return value;
}

// The name goes into a LIKE pattern, so "_" matches any character. The second column of the first
// row is parsed base 10: 0 on any failure, and only leading digits count.
long long MySQLConnection::serverVariable(const std::string& name) {
  long long value = 0;
  std::string sql;
  try {
    sql = "show variables like " + quoteLiteral(name);
  } catch (const CDBMSException& error) {
    record(error);
    return 0;
  }
  if (!executeStatement(sql, kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false)) return 0;
  if (storeResult(kResultStored) && current_ != nullptr && current_->fetchNext() && current_->columnCount() > 1) {
    if (auto text = current_->columnValue(1)) value = std::strtoll(std::string(*text).c_str(), nullptr, 10);
  }
  releaseResult(false);
  return value;
}

bool MySQLConnection::isStoredFunction(const std::string& schema, const std::string& name) {
  if (name.empty()) return false;
  std::string sql;
  try {
    sql = "SELECT routine_type from information_schema.ROUTINES where routine_schema = " + quoteLiteral(schema) +
          " and routine_name = " + quoteLiteral(name);
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }
  // Only the exact routine type "FUNCTION" counts; a procedure or an absent routine gives false.
  auto type = singleValue(sql);
  return type && *type == "FUNCTION";
}

// A failed precondition is thrown, recorded, and answered as false. Servers at or above 5000000
// are queried through the schema tables or SHOW TABLES; older ones use mysql_list_tables, where
// any returned row counts as found.
bool MySQLConnection::tableExists(const std::string& name) {
  clearError();
  try {
    if (registryPosition_ < 0 && registryDatabase_.empty()) throw CDBMSException(kCategoryGeneral, kMsgNoDatabaseOpened);
    if (name.empty()) throw CDBMSException(kCategoryGeneral, kMsgNoTableName);
    if (!mgr_.initialized) throw CDBMSException(kCategoryGeneral, kMsgReaderNotInitialized);
    if (mgr_.serverVersion >= 5000000) {
      std::string database = quoteLiteral(mgr_.currentDatabaseName);
      if (config::driverSettings().avoidSchemaDirectoryScan) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // For "Orders" the condition matches 'Orders' or 'orders'; for "orders" a single
        // comparison is enough.
        std::string condition = lower != name ? "(table_name = " + quoteLiteral(name) + " or table_name = " +
                                                    quoteLiteral(lower) + ")"
                                              : "table_name = " + quoteLiteral(name);
        return !mgr_.queryFirstColumn("SELECT table_name FROM `information_schema`.`TABLES` where table_schema = " +
                                      database + " and " + condition)
                    .empty();
      }
      // A LIKE pattern has no escape character under NO_BACKSLASH_ESCAPES, so
      // "%" and "_" cannot be escaped in every mode: they stay wildcards, and
      // only the name itself counts among the tables they match.
      auto rows = mgr_.queryFirstColumn("SHOW TABLES from " + quoteIdentifier(mgr_.currentDatabaseName) + " LIKE " +
                                        quoteLiteral(name));
      return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row && sameName(*row, name); });
    }
    // The name acts as the library's table pattern; any row at all counts as found.
    MYSQL_RES* result = mgr_.api->mysql_list_tables(mgr_.clientHandle, name.c_str());
    if (result == nullptr) mgr_.raiseClientError();
    bool found = mgr_.api->mysql_fetch_row(result) != nullptr;
    mgr_.api->mysql_free_result(result);
    return found;
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }
}

// The value is cached per database entry, so the collation is queried once per selected database.
// Both second and fourth receive the same packed value.
bool MySQLConnection::collationHighCharacter(CollationRecord* record) {
  *record = CollationRecord();
  std::vector<DatabaseEntry>* list = mgr_.databaseList ? &*mgr_.databaseList : nullptr;
  bool inList = list != nullptr && registryPosition_ >= 0 && registryPosition_ < static_cast<int>(list->size());
  if (inList && (*list)[static_cast<std::size_t>(registryPosition_)].collationCached) {
    record->second = record->fourth = (*list)[static_cast<std::size_t>(registryPosition_)].highCharacter;
    return true;
  }
  std::string collation;
  try {
    auto rows = mgr_.queryFirstColumn("SELECT @@collation_database");
    if (!rows.empty() && rows.front()) collation = *rows.front();
  } catch (const CDBMSException& error) {
    // this-> is needed because the parameter named record hides the member function.
    this->record(error);
    return false;
  }
  std::uint32_t packed = 0;
  // Packs the first byte into the lowest 8 bits; for example {0x01, 0x02, 0x03} gives 0x030201.
  auto pack = [&packed](std::initializer_list<unsigned> bytes) {
    int shift = 0;
    for (unsigned byte : bytes) {
      packed |= byte << shift;
      shift += 8;
    }
  };
  if (collation == "utf8mb4_0900_bin" || collation == "utf8mb4_bin" || collation == "utf8mb4_unicode_520_ci") {
    pack({0xF4, 0x8F, 0xBF, 0xBE});
  } else if (collation == "utf8mb4_general_ci") {
    pack({0xEF, 0xBF, 0xBF});
  } else if (collation.find("0900") != std::string::npos) {
    pack({0xEF, 0xBF, 0xBD});
  } else {
    pack({0xF0, 0x90, 0x80, 0x80});
  }
  record->second = record->fourth = packed;
  // The entry is cached only when the registry position is inside the list.
  if (inList) {
    (*list)[static_cast<std::size_t>(registryPosition_)].collationCached = true;
    (*list)[static_cast<std::size_t>(registryPosition_)].highCharacter = packed;
  }
  return true;
}

bool MySQLConnection::runPlain(const std::string& sql) {
  bool ok = executeStatement(sql, kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false);
  // On failure the result is left as it is.
  if (ok) releaseResult(false);
  return ok;
}

// Levels 2 and 5 both map to REPEATABLE READ. isolationLevel_ changes only once the server accepts
// the statement, so reconnect reapplies the last level that took effect. An unknown level leaves
// lastError_ untouched.
bool MySQLConnection::setIsolationLevel(int level) {
  const char* name = nullptr;
  switch (level) {
    case 0: name = "READ COMMITTED"; break;
    case 1: name = "READ UNCOMMITTED"; break;
    case 2:
    case 5: name = "REPEATABLE READ"; break;
    case 3: name = "SERIALIZABLE"; break;
    default: return false;  // no such level: nothing is sent
  }
  std::string sql = std::string("set session transaction isolation level ") + name;
  diag::traceLine(diag::kTraceOperation, "Execute : ", sql);
  if (!runPlain(sql)) return false;
  isolationLevel_ = level;
  return true;
}

bool MySQLConnection::setUniqueChecks(bool on) {
  clearError();
  std::string sql = formatText("set unique_checks = %d", on ? 1 : 0);
  diag::traceLine(diag::kTraceOperation, "Execute : ", sql);
  return runPlain(sql);
}

bool MySQLConnection::answersStatus() {
  // A non-null mysql_stat answer serves as proof that the server still responds on this handle.
  return mgr_.connected && mgr_.clientHandle != nullptr && mgr_.api->mysql_stat(mgr_.clientHandle) != nullptr;
}

std::uint64_t MySQLConnection::threadId() const {
  // 0 when there is no client handle.
  return mgr_.clientHandle != nullptr ? mgr_.api->mysql_thread_id(mgr_.clientHandle) : 0;
}

}  // namespace qlx::sqlengine
