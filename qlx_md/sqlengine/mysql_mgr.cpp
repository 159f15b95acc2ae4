/*
 * Wraps one client-library session: makes and checks the handle, opens the session with fixed
 * options, identifies the server's kind and version, and offers escaping and simple queries.
 * initializeClient must run before openSession, which uses its handle; a failed connect or
 * closeHandle resets handle, generation and flags so the next attempt starts fresh. Each open
 * takes a new nonzero generation and closing sets zero, so anything stamped with an older
 * generation can tell the session changed.
 */
#include "sqlengine/mysql_mgr.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>

#include "diag/driver_identity.h"
#include "diag/format_text.h"
#include "diag/trace.h"
#include "sqlengine/dbms_exception.h"

namespace qlx::sqlengine {
namespace {
// libmysqlclient 5.5, or MariaDB Connector/C 3.0 (which counts from 3).
constexpr unsigned long kMinimumClientVersion = 50500;
constexpr unsigned long kMinimumConnectorVersion = 30000;
constexpr int kErrOldClient = 25003;
}  // namespace

// Reads the version from the word holding the first dot: in "Server 10.6.12-x" the scan starts
// after the space and yields 10, 6, 12. Without a dot, or with fewer parts, the missing numbers
// stay 0.
void parseServerVersion(const std::string& text, int* major, int* minor, int* patch) {
  *major = *minor = *patch = 0;
  std::size_t dot = text.find('.');
  if (dot == std::string::npos) return;
  std::size_t start = text.rfind(' ', dot);
  start = start == std::string::npos ? 0 : start + 1;
  std::sscanf(text.c_str() + start, "%d.%d.%d", major, minor, patch);
}

void MySQLMgr::raiseClientError() const {
  throw CDBMSException(kCategorySession, static_cast<int>(api->mysql_errno(clientHandle)),
                       api->mysql_error(clientHandle));
}

void MySQLMgr::closeHandle() {
  if (clientHandle != nullptr) api->mysql_close(clientHandle);
  clientHandle = nullptr;
  generation = 0;
  initialized = false;
  connected = false;
}

void MySQLMgr::initializeClient() {
  // Given a null handle the library allocates one; given the existing one it initializes it in
  // place.
  MYSQL* handle = api->mysql_init(clientHandle);
  if (handle == nullptr) throw CDBMSException(kCategorySession, 0, "The client library could not make a handle");
  clientHandle = handle;
  unsigned long minimum = api->mariadbConnector ? kMinimumConnectorVersion : kMinimumClientVersion;
  if (api->mysql_get_client_version() < minimum) {
    throw CDBMSException(kCategorySession, kErrOldClient,
                         formatText("%s requires a MySQL Client Library v%s.%s.x to work.\nCurrent version is v%s",
                                    kDriverId, "5", "5", api->mysql_get_client_info()));
  }
  initialized = true;
}

void MySQLMgr::openSession(int connectTimeoutSeconds) {
  api->mysql_options(clientHandle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int on = 1;
  api->mysql_options(clientHandle, MYSQL_OPT_LOCAL_INFILE, &on);
  my_bool report = 1;
  api->mysql_options(clientHandle, MYSQL_REPORT_DATA_TRUNCATION, &report);
  if (connectTimeoutSeconds >= 1) {
    unsigned int seconds = static_cast<unsigned int>(connectTimeoutSeconds);
    api->mysql_options(clientHandle, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
    diag::traceLine(diag::kTraceDetail, "ConnectionTimeout : ", std::to_string(connectTimeoutSeconds));
  }
  // One statement per text: a name or value that slipped past escaping can
  // then never start a statement of its own. Several result sets (CALL) stay allowed.
  // An update counts the rows it matched, not only those it changed: a save
  // that writes equal values still finds its row.
  if (api->mysql_real_connect(clientHandle, host.c_str(), user.c_str(), password.c_str(), nullptr, port,
                              socket ? socket->c_str() : nullptr, CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS) ==
      nullptr) {
    // A handle that failed to connect is not used again: the next attempt starts from a new one.
    CDBMSException error(kCategorySession, static_cast<int>(api->mysql_errno(clientHandle)),
                         api->mysql_error(clientHandle));
    closeHandle();
    throw error;
  }
  identifyServer();
  connected = true;
  // Shared by all sessions in the process, so no two sessions get the same generation.
  static std::atomic<std::uint64_t> lastGeneration{0};
  generation = ++lastGeneration;
}

void MySQLMgr::identifyServer() {
  // The library reports major*10000 + minor*100 + patch; times 100, 8.0.13 becomes 8001300, giving
  // major 8 and minor 0 below, and the test means newer than 8.0.13.
  serverVersion = static_cast<int>(api->mysql_get_server_version(clientHandle) * 100);
  serverMajor = serverVersion / 1000000;
  serverMinor = (serverVersion % 1000000) / 10000;
  serverName = std::string("MySQL ") + api->mysql_get_server_info(clientHandle);
  std::string lowered = serverName;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lowered.find("mariadb") == std::string::npos) {
    isMariaDB = false;
    supportsDefaultExpressions = serverVersion > 8001300;
    return;
  }
  // For MariaDB the name and version come from VERSION(), scaled the same way: 10.2.1 gives
  // ((10*100+2)*100+1)*100 = 10020100. If it yields no value, the library's figures stay and
  // isMariaDB is left unchanged.
  auto rows = queryFirstColumn("SELECT VERSION()");
  if (!rows.empty() && rows.front()) {
    serverName = *rows.front();
    int major = 0, minor = 0, patch = 0;
    parseServerVersion(serverName, &major, &minor, &patch);
    serverMajor = major;
    serverMinor = minor;
    serverVersion = ((major * 100 + minor) * 100 + patch) * 100;
    isMariaDB = true;
    supportsDefaultExpressions = serverVersion > 10020100;
  }
}

std::string MySQLMgr::quoteLiteral(std::string_view value) const {
  if (clientHandle == nullptr || !connected) throw CDBMSException(kCategorySession, kMsgNotLoggedIn);
  // The library's escaping reads the session's NO_BACKSLASH_ESCAPES status and the
  // connection's character set; a hand-written escape could get either wrong.
  std::string out(value.size() * 2 + 3, '\0');
  out[0] = '\'';
  auto size = static_cast<unsigned long>(value.size());
  unsigned long length = api->mysql_real_escape_string_quote != nullptr
                             ? api->mysql_real_escape_string_quote(clientHandle, out.data() + 1, value.data(), size, '\'')
                             : api->mysql_real_escape_string(clientHandle, out.data() + 1, value.data(), size);
  if (length == static_cast<unsigned long>(-1)) raiseClientError();
  // Drops the unused room and the NUL before the closing quote goes on; a lone backslash, escaped,
  // gives four bytes in all.
  out.resize(length + 1);
  out.push_back('\'');
  return out;
}

std::vector<std::optional<std::string>> MySQLMgr::queryFirstColumn(const std::string& sql) {
  if (api->mysql_real_query(clientHandle, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    raiseClientError();
  }
  std::vector<std::optional<std::string>> rows;
  MYSQL_RES* result = api->mysql_store_result(clientHandle);
  // No result and no fields means a statement that returns no rows, such as begin, and gives an
  // empty list; with fields the rows could not be stored.
  if (result == nullptr) {
    if (api->mysql_field_count(clientHandle) != 0) raiseClientError();
    return rows;
  }
  while (MYSQL_ROW row = api->mysql_fetch_row(result)) {
    unsigned long* lengths = api->mysql_fetch_lengths(result);
    // A NULL cell becomes an empty optional; the length keeps embedded zero bytes. Only the first
    // column is read.
    if (row[0] == nullptr) {
      rows.emplace_back();
    } else {
      rows.emplace_back(std::string(row[0], lengths[0]));
    }
  }
  api->mysql_free_result(result);
  return rows;
}

const std::vector<DatabaseEntry>* MySQLMgr::fetchDatabaseList() {
  // The list is cached after the first non-empty read; an empty or failed read is not cached and
  // is asked again next time.
  if (databaseList) return &*databaseList;
  MYSQL_RES* result = api->mysql_list_dbs(clientHandle, nullptr);
  if (result == nullptr) return nullptr;
  std::vector<DatabaseEntry> list;
  if (api->mysql_num_fields(result) >= 1) {
    while (MYSQL_ROW row = api->mysql_fetch_row(result)) {
      if (row[0] != nullptr && row[0][0] != '\0') list.push_back({row[0], false, 0});
    }
  }
  api->mysql_free_result(result);
  if (list.empty()) return nullptr;
  databaseList = std::move(list);
  return &*databaseList;
}

}  // namespace qlx::sqlengine
