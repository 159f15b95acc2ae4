#include "driver/table_open.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "config/global_settings.h"
#include "diag/format_text.h"
#include "diag/perf_counters.h"
#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/host_services.h"
#include "driver/int_file_access.h"
#include "driver/login.h"
#include "driver/report_error.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "driver/table_structure.h"
#include "sqlengine/sql_table.h"
#include "tabledef/definition_cache.h"

namespace qlx {
namespace {

// No server table has more columns than this: a direct name's field count above it is refused.
constexpr int kMostColumns = 4096;

struct DirectName {
  std::string server, database, owner, table;
  int fields = 0;
  std::string fieldsText;  // as the name gives it
};

bool isDirectForm(const std::string& name) {
  return (name.rfind("//", 0) == 0 || name.rfind("\\\\", 0) == 0) && name.find('*') != std::string::npos;
}

// "//server/database*owner*table=fields": missing parts stay empty.
DirectName parseDirectName(const std::string& name) {
  DirectName direct;
  std::string rest = name.substr(2);
  std::size_t slash = rest.find_first_of("/\\");
  direct.server = rest.substr(0, slash);
  rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
  std::size_t star = rest.find('*');
  direct.database = rest.substr(0, star);
  rest = star == std::string::npos ? "" : rest.substr(star + 1);
  star = rest.find('*');
  direct.owner = rest.substr(0, star);
  rest = star == std::string::npos ? "" : rest.substr(star + 1);
  std::size_t equals = rest.find('=');
  direct.table = rest.substr(0, equals);
  if (equals != std::string::npos) {
    direct.fieldsText = rest.substr(equals + 1);
    direct.fields = static_cast<int>(std::clamp(std::atoll(direct.fieldsText.c_str()), -1LL, 1LL << 30));
  }
  return direct;
}

std::string lastPart(const std::string& name) {
  std::size_t separator = name.find_last_of("/\\");
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

// The server the table lives on, logging in when needed; null after reporting 75.
ServerEntry* serverFor(TableFile& table) {
  DriverGlobals* globals = driverGlobals();
  std::string name = table.serverName;
  if (name.empty()) {
    table.serverDefaulted = true;
    if (globals->currentServer != nullptr) {
      name = globals->currentServer->serverName;
    } else if (!globals->servers.empty()) {
      name = globals->servers.front()->serverName;
    }
  }
  ServerEntry* entry = name.empty() ? nullptr : findServer(name);
  if (entry == nullptr) {
    if (doCheckHasLoggedIn(name) != 0) {
      reportErrorNumber(kErrNoLogin);
      diag::traceLine(diag::kTraceError, "ERROR: doCheckHasLoggedIn failed");
      return nullptr;
    }
    entry = name.empty() ? globals->currentServer : findServer(name);
  }
  if (entry != nullptr) table.serverName = entry->serverName;
  return entry;
}

bool selectDatabase(TableFile& table, ServerEntry& server) {
  sqlengine::ServerConnection& connection = *server.connection;
  if (!reconnectIfLost(connection)) return false;
  const LoginValues& login = driverGlobals()->login;
  std::string database = login.defaultDatabase;
  if (database.empty()) database = table.databaseName;
  if (database.empty()) {
    table.databaseDefaulted = true;
    // The database chosen at login, never the one the last open selected.
    database = !login.databaseForOpens.empty() ? login.databaseForOpens : server.loginDatabase;
  }
  int position = connection.selectDatabase(database);
  if (position < 0 || connection.lastError().nativeCode != 0) {
    diag::traceLine(diag::kTraceError, "ERROR: SelectDatabase failed");
    reportError(connection.lastError().errorCode, connection.lastError().text);
    return false;
  }
  table.databaseId = position;
  table.databaseName = connection.currentDatabase();  // as the server spells it
  if (table.ownerName.empty()) table.schemaDefaulted = true;
  return true;
}

// The table a handle held before it was opened again. Its SQL table is set
// aside while the new one loads under the same file number, so that a failed
// open leaves it exactly as it was, and a successful one closes it.
class PreviousTable {
 public:
  explicit PreviousTable(int fileHandle) : table_(static_cast<TableFile*>(host::driverData(fileHandle, 0))) {
    if (table_ == nullptr) return;
    if (auto* connection = connectionOf(*table_)) sqlTable_ = connection->takeTable(fileHandle);
  }
  PreviousTable(const PreviousTable&) = delete;
  PreviousTable& operator=(const PreviousTable&) = delete;
  ~PreviousTable() { restore(); }

  bool exists() const { return table_ != nullptr; }

  // The new table is in place: the previous one is closed.
  void close() {
    if (table_ == nullptr) return;
    if (auto* connection = connectionOf(*table_)) {
      if (sqlTable_) connection->dropTableCursors(table_->fileHandle);
    }
    sqlTable_.reset();
    if (ServerEntry* server = table_->serverEntry) unlinkOpenTable(*server, *table_);
    std::unique_ptr<TableFile> owned(table_);
    table_ = nullptr;
  }

 private:
  // The new open failed: the previous table takes its SQL table back.
  void restore() {
    if (table_ == nullptr || !sqlTable_) return;
    if (auto* connection = connectionOf(*table_)) connection->adoptTable(std::move(sqlTable_));
  }

  TableFile* table_;
  std::unique_ptr<SqlTable> sqlTable_;
};

}  // namespace

void openTable(const std::string& name, int fileHandle) {
  diag::TimingScope counted("OPEN");
  PreviousTable previous(fileHandle);
  auto table = newTableFile(&driverFuncTable(), fileHandle);
  DriverGlobals* globals = driverGlobals();
  table->workBuffer = globals->workBuffer->data();
  bool lazy = config::driverSettings().lazyOpenMode;
  bool haveInt = false;
  std::unique_ptr<TableFile> cachedDefinition;  // a definition kept from an earlier open of the same INT file

  auto fail = [&] {
    if (host::currentErrorNumber() != 0) {
      diag::traceLine(diag::kTraceOperation, "ERROR: CAN NOT OpenTable: ", table->databaseName + "." + table->tableName);
    }
    if (auto* connection = connectionOf(*table)) connection->forgetTable(fileHandle);
    table.reset();
    if (!previous.exists()) host::removeDriverData(fileHandle);
  };

  if (fileHandle > 0 && isDirectForm(name)) {
    DirectName direct = parseDirectName(name);
    table->serverName = direct.server;
    table->databaseName = direct.database;
    table->ownerName = direct.owner;
    table->tableName = direct.table;
    table->intBlock.fieldCount = direct.fields;
    table->physicalName = name;
    if (direct.fields < 0 || direct.fields > kMostColumns) {
      reportError(kErrGeneral, "Invalid INT File Value : " + direct.fieldsText);
      return fail();
    }
  } else if (fileHandle > 0) {
    std::string path = locateIntFile(name);
    table->physicalName = path;
    auto& cache = tabledef::DefinitionCache::instance();
    if (cache.reloadOnOpen()) cache.clear();
    if (auto cached = cache.lookup(path)) {
      cachedDefinition = std::move(cached);
      table->intBlock = cachedDefinition->intBlock;
    } else if (!readIntFileHeader(*table, path)) {
      return fail();
    }
    haveInt = true;
    table->serverName = table->intBlock.serverName;
    table->databaseName = table->intBlock.databaseName;
    table->ownerName = table->intBlock.schemaName;
    table->tableName = table->intBlock.tableName.empty() ? lastPart(name) : table->intBlock.tableName;
  }

  for (const std::string* part : {&table->serverName, &table->databaseName, &table->ownerName, &table->tableName}) {
    if (part->find('\0') != std::string::npos) {
      // A zero byte would end the name in one place and not in another.
      reportError(kErrGeneral, "Invalid table name: it holds a zero byte");
      return fail();
    }
  }
  ServerEntry* server = serverFor(*table);
  if (server == nullptr) return fail();
  table->serverEntry = server;
  table->tableMode = server->tableMode;
  if (!selectDatabase(*table, *server)) return fail();

  if (diag::traceEnabled(diag::kTraceOperation)) {
    diag::traceLine(diag::kTraceOperation, "Table: ", table->databaseName + "." + table->tableName,
                    lazy ? " -->>> Lazy Open Mode" : "");
  }
  table->systemFile = table->intBlock.systemFile;
  table->openedThroughInt = haveInt ? 1 : 0;
  int declared = table->intBlock.fieldCount;
  if (!haveInt && declared > 0 && lazy) {
    // A direct name declares its field count: in lazy mode that many default
    // fields stand in until the catalogue is read; otherwise the catalogue is read now.
    for (int i = 1; i <= declared; ++i) {
      FieldDef field;
      field.fieldNum = i;
      table->fields.push_back(field);
    }
  }
  if (haveInt) table->numFieldsActual = declared;

  if (cachedDefinition) {
    // The kept structure stands in for the INT file; the catalogue completes it.
    table->fields = cachedDefinition->fields;
    table->indexes = cachedDefinition->indexes;
    table->inverseKeys = cachedDefinition->inverseKeys;
    table->relations = cachedDefinition->relations;
    table->primaryIndex = cachedDefinition->primaryIndex;
    table->primaryKey = cachedDefinition->primaryKey;
    table->definitionFromCache = 1;
  }
  if (lazy) {
    table->metadataPending = true;
  } else if (!loadTableStructure(*table, false)) {
    return fail();
  }
  if (haveInt && !cachedDefinition && !table->metadataPending) {
    tabledef::DefinitionCache::instance().store(table->physicalName, *table);
  }
  diag::traceLine(diag::kTraceOperation, "OpenTable: ", table->databaseName + "." + table->tableName, " OK");
  table->retrieveRecnum = table->retrieveRecByIndex == 0 ? 1 : 0;
  table->allowNull = 1;
  diag::traceLine(diag::kTraceOperation, "hFileHandle: ", std::to_string(fileHandle));
  previous.close();
  storeTableFile(std::move(table));
}

}  // namespace qlx
