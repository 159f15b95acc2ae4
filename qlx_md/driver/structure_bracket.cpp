/*
 * Keeps one working copy of a table definition per handle between structure start and end. For a
 * handle with an open table, startStructure loads the server's foreign keys into that table and
 * attaches a restructure copy to it. For a handle with none, it stores a fresh RECNUM definition
 * in a process-wide map keyed by handle. workingCopy finds either, the field and index entries
 * edit it, and takeWorkingCopy or abortStructure removes it; an open table's copy is looked up
 * before the map.
 */
#include "driver/structure_bracket.h"

#include <map>

#include "config/session_settings.h"
#include "diag/format_text.h"
#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/host_services.h"
#include "driver/report_error.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "model/structure_edit.h"
#include "platform/user_prompt.h"
#include "sqlengine/foreign_keys.h"
#include "tabledef/int_file.h"

namespace qlx {
namespace {

constexpr const char kWarning[] =
    "Restructuring will modify your existing table permanently.\n"
    "It is recommended that you back up your data before restructuring.\n"
    "Do you wish to continue?";

// Definitions of tables still to be created, by handle.
std::map<int, std::unique_ptr<TableFile>>& newTables() {
  // A function-local static, built on first use; entries own their definitions until taken or
  // erased.
  static std::map<int, std::unique_ptr<TableFile>> tables;
  return tables;
}

TableFile* tableOpenOn(int file) { return static_cast<TableFile*>(host::driverData(file, 0)); }

// Shown once per process, and never where nobody could answer.
bool userAcceptsRestructure() {
  config::SessionSettings& session = config::sessionSettings();
  const ProcessFindings& process = processFindings();
  // An earlier acceptance, a service process or a process without a user interface skips the
  // question and counts as accepted.
  if (session.restructureWarningState != 0 || process.serviceMode || process.noUserInterface) return true;
  // The test hook, when set, answers instead of the platform prompt.
  bool accepted = g_restructureWarningPrompt ? g_restructureWarningPrompt()
                                             : platform::askYesNo("Warning", kWarning, process.noUserInterface);
  // Only a yes is remembered, so after a no the next start asks again.
  if (accepted) session.restructureWarningState = 1;
  return accepted;
}

// The bracket's working copy, or 4110 reported.
TableFile* requireWorkingCopy(int file) {
  TableFile* copy = workingCopy(file);
  if (copy == nullptr) reportErrorNumber(kErrNoTableFile);
  return copy;
}

bool connectionAlive(const TableFile& table) {
  auto* connection = connectionOf(table);
  // With no connection, lost connection is reported and the check fails; otherwise the answer is
  // whether it is alive or could be reconnected.
  if (connection == nullptr) return reportErrorNumber(kErrConnectionLost), false;
  return reconnectIfLost(*connection);
}

// A new table's definition: a RECNUM table on the current login, in its current database.
std::unique_ptr<TableFile> newDefinition(int file) {
  DriverGlobals* globals = driverGlobals();
  ServerEntry* server = globals->currentServer;
  if (server == nullptr || server->connection == nullptr) {
    reportErrorNumber(kErrNoLogin);
    return nullptr;
  }
  auto table = newTableFile(&driverFuncTable(), file);
  table->serverEntry = server;
  table->serverName = server->serverName;
  // Where tables that name no database go: the schema set for new tables,
  // else the database opens use.
  const LoginValues& login = globals->login;
  std::string database = config::sessionSettings().schemaName;
  // The first non-empty value wins: e.g. with no schema name and an empty defaultDatabase,
  // databaseForOpens is taken if set.
  for (const std::string& candidate : {login.defaultDatabase, login.databaseForOpens, server->loginDatabase}) {
    if (database.empty()) database = candidate;
  }
  if (database.empty()) database = server->connection->currentDatabase();
  table->databaseName = database;
  // Field 0 is the RECNUM column: an identity that is never null.
  table->hasRecnumColumn = 1;
  table->fields[0].isIdentity = 1;
  table->fields[0].nullable = 0;
  return table;
}

// The fields the open table had when the bracket started: they keep their
// numbers, and fields can only be added after them.
int originalFieldCount(int file) {
  TableFile* open = tableOpenOn(file);
  // Zero when no open table is being restructured, so a new table's fields may be inserted at any
  // position.
  return open != nullptr && open->restructureCopy ? open->numFields() : 0;
}

}  // namespace

TableFile* workingCopy(int file) {
  if (TableFile* open = tableOpenOn(file); open != nullptr && open->restructureCopy) return open->restructureCopy.get();
  auto found = newTables().find(file);
  return found != newTables().end() ? found->second.get() : nullptr;
}

WorkingCopy takeWorkingCopy(int file) {
  if (TableFile* open = tableOpenOn(file); open != nullptr && open->restructureCopy) {
    // The open table stops using its copy; the result is marked as not a new table.
    open->useRestructureCopy = false;
    return {std::move(open->restructureCopy), false};
  }
  auto found = newTables().find(file);
  if (found == newTables().end()) return {};
  WorkingCopy copy{std::move(found->second), true};
  // The moved-from entry is erased so the handle has no bracket left.
  newTables().erase(found);
  return copy;
}

void startStructure(int file) {
  diag::traceLine(diag::kTraceCall, formatText("structure_start [%d] [%s]", file, "QLX_MD"));
  TableFile* open = nullptr;
  // Handles of 0 and below never look for an open table and always get a new-table definition.
  if (file > 0 && tableOpenOn(file) != nullptr) {
    open = tableForCall(file);
    if (open == nullptr) return;  // its structure could not be loaded (reported)
  }
  // Declining is reported as no table file and leaves no bracket.
  if (!userAcceptsRestructure()) return reportErrorNumber(kErrNoTableFile);
  try {
    if (open != nullptr) {
      // A leftover new-table definition is dropped, so the open table's copy is the handle's only
      // one.
      newTables().erase(file);
      if (!connectionAlive(*open)) return;
      // The foreign keys as the server has them now: the bracket edits them.
      auto* connection = connectionOf(*open);
      auto relations = sqlengine::readForeignKeys(*connection, open->databaseName, open->tableName);
      if (!relations) return reportConnectionError(*connection);
      open->sqlRelations = std::move(*relations);
      open->restructureCopy = makeRestructureCopy(*open);
      open->useRestructureCopy = true;
      return;
    }
    std::unique_ptr<TableFile> table = newDefinition(file);
    // A failed definition (already reported) leaves no entry; a new one replaces any earlier entry
    // for the handle.
    if (table) newTables()[file] = std::move(table);
  } catch (const std::bad_alloc&) {
    reportErrorNumber(kErrOutOfMemory);
  }
}

int createField(int file, int position) {
  TableFile* table = requireWorkingCopy(file);
  if (table == nullptr) return 0;
  int next = table->numFields() + 1;
  if (position == 0) position = next;
  bool existing = originalFieldCount(file) > 0;
  // Example: with 3 fields, next is 4; a new table accepts positions 1 to 4, a restructured one
  // only 4.
  if (position < 1 || position > next || (existing && position != next)) {
    // The flag makes structure end refuse the whole restructure.
    if (existing) table->fieldInsertRefused = true;
    reportError(kErrGeneral, "Not allowed to insert field");
    return 0;
  }
  diag::traceLine(diag::kTraceCall, formatText("FieldCreate[%d] - At :%d", file, position));
  FieldDef field;
  // Defaults: a one-character nullable ASCII column named by its position, e.g. FIELD4;
  // nativeField -1 means no server column yet.
  field.fieldName = formatText("FIELD%d", position);
  field.dataType = kFieldAscii;
  field.fieldLength = field.dfPrecision = 1;
  field.bufferLength = 2;
  field.nullable = 1;
  field.nativeField = -1;
  insertField(*table, position, std::move(field));
  return position;
}

void deleteField(int file, int field) {
  TableFile* table = requireWorkingCopy(file);
  if (table == nullptr || !connectionAlive(*table)) return;
  if (!table->hasField(field)) return reportErrorNumber(kErrAttributeRange);
  // Only marked: the field keeps its number until the removed fields are dropped at the end.
  table->fields[static_cast<std::size_t>(field)].removed = true;
}

int createIndex(int file, int index) {
  TableFile* table = requireWorkingCopy(file);
  if (table == nullptr) return 0;
  diag::traceLine(diag::kTraceCall, formatText("CreateIndex: %d", index));
  // Zero or below picks the first slot with no segments, else appends; e.g. with slots 1 and 3 in
  // use and 2 empty, it picks 2.
  if (index <= 0) {
    index = table->numIndexes() + 1;
    for (int i = 1; i <= table->numIndexes(); ++i) {
      if (table->indexes[static_cast<std::size_t>(i)].segments.empty()) {
        index = i;
        break;
      }
    }
  }
  if (index > tabledef::kIntMaxIndexNumber) return reportErrorNumber(kErrBadIndexNumber), 0;
  // Grows the vector to index + 1 so that the number can be used directly as a subscript.
  if (index > table->numIndexes()) table->indexes.resize(static_cast<std::size_t>(index) + 1);
  // Any index already at that number is reset; a new index starts unique.
  table->indexes[static_cast<std::size_t>(index)] = IndexDef{};
  table->indexes[static_cast<std::size_t>(index)].unique = 1;
  return index;
}

void deleteIndex(int file, int index) {
  TableFile* table = requireWorkingCopy(file);
  if (table == nullptr) return;
  if (index < 1 || index > table->numIndexes()) return reportErrorNumber(kErrBadIndexNumber);
  table->indexes[static_cast<std::size_t>(index)] = IndexDef{};
  // A field's main index is no longer this one.
  for (FieldDef& field : table->fields) {
    if (field.fieldIndex == index) field.fieldIndex = 0;
  }
}

void abortStructure(int file) {
  diag::traceLine(diag::kTraceCall, formatText("structure_abort %d", file));
  // The returned copy is discarded, which frees it and closes the bracket.
  takeWorkingCopy(file);
}

void forgetNewTableBrackets(const ServerEntry* server) {
  // Matches by server pointer; copies held by open tables are not in this map and stay.
  std::erase_if(newTables(), [server](const auto& entry) { return entry.second->serverEntry == server; });
}

}  // namespace qlx
