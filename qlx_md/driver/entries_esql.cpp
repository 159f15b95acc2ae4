// The embedded-SQL C exports: each resolves its statement number and hands
// the work to the statement (esql/), with the driver's logged-in servers and
// the host's date form as its services.
#include <cstdint>
#include <exception>
#include <string>

#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/field_text.h"
#include "driver/login.h"
#include "driver/server_entry.h"
#include "platform/fault_signals.h"
#include "esql/esql_codes.h"
#include "esql/esql_exports.h"
#include "esql/statement_table.h"

using namespace qlx;
using esql::EsqlStatement;

namespace {

// An empty name selects the first entry in the server list, the same entry ESqlOpenCommand takes
// its defaults from. A non-empty name goes through findServer. The result is null when the driver
// has no globals, no server is logged in, the name matches nothing, or the entry has no
// connection.
sqlengine::ServerConnection* connectionNamed(const std::string& name) {
  DriverGlobals* globals = driverGlobals();
  if (globals == nullptr || globals->servers.empty()) return nullptr;
  ServerEntry* entry = name.empty() ? globals->servers.front().get() : findServer(name);
  return entry != nullptr ? entry->connection.get() : nullptr;
}

// Built once, on the first call, as a function-local static. Every prepare, execute and column
// read is handed this same object: the connection lookup above and the host's date form.
const esql::EsqlServices& services() {
  static const esql::EsqlServices kServices{connectionNamed, resultDateInHostForm};
  return kServices;
}

// Runs `work` on statement `number`: 1 for no such statement; a failure
// that escapes (memory) is code 10, never an exception into the caller.
template <typename Work>
std::int32_t onStatement(std::int32_t number, Work&& work) noexcept {
  // The mark lives until the function returns, so it covers both the table lookup and the work.
  platform::GuardedEntryMark insideEntry;
  try {
    EsqlStatement* statement = esql::statementTable().find(number);
    // An unknown number never reaches `work`. Whatever `work` returns is passed back unchanged.
    if (statement == nullptr) return esql::kEsqlNoStatement;
    return work(*statement);
  } catch (const std::exception&) {
    // Only std::exception is caught here. Because the function is noexcept, any other exception
    // that escapes ends the process.
    return esql::kEsqlClientFailure;
  }
}

}  // namespace

extern "C" {

// This entry does not go through onStatement because it creates the statement rather than finding
// one. A null out-pointer is rejected before anything is opened.
std::int32_t ESqlOpenCommand(std::int32_t* statement) {
  platform::GuardedEntryMark insideEntry;
  if (statement == nullptr) return esql::kEsqlNoStatement;
  try {
    std::string server, database;
    DriverGlobals* globals = driverGlobals();
    // With no server logged in, the new statement starts with an empty server and an empty
    // database.
    if (globals != nullptr && !globals->servers.empty()) {
      ServerEntry& newest = *globals->servers.front();
      server = newest.serverName;
      // A server entry without a connection leaves the database empty.
      if (newest.connection) database = newest.connection->currentDatabase();
    }
    *statement = esql::statementTable().open(server, database);
    // The check comes first so the text is only concatenated when tracing is on.
    if (diag::traceEnabled(diag::kTraceOperation)) {
      diag::traceLine(diag::kTraceOperation,
                      "ESQL Statement opened, assigned ID: ", std::to_string(*statement) + ", server: " + server,
                      ", database: ", database);
    }
    return esql::kEsqlOk;
  } catch (const std::exception&) {
    return esql::kEsqlClientFailure;
  }
}

std::int32_t ESqlSetStatement(std::int32_t number, const char* text) {
  // A null text returns the same code as an unknown statement, so the caller cannot tell the two
  // cases apart. The four setters differ only in which TextPart they write.
  return onStatement(number, [&](EsqlStatement& s) -> int {
    return text == nullptr ? esql::kEsqlNoStatement : s.setText(EsqlStatement::TextPart::statement, text);
  });
}

std::int32_t ESqlAppendStatement(std::int32_t number, const char* text) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    return text == nullptr ? esql::kEsqlNoStatement : s.setText(EsqlStatement::TextPart::appendix, text);
  });
}

std::int32_t ESqlSetServer(std::int32_t number, const char* server) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    return server == nullptr ? esql::kEsqlNoStatement : s.setText(EsqlStatement::TextPart::server, server);
  });
}

std::int32_t ESqlSetDatabase(std::int32_t number, const char* database) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    return database == nullptr ? esql::kEsqlNoStatement : s.setText(EsqlStatement::TextPart::database, database);
  });
}

// A null out-pointer is rejected here; filling the pointer is left to the statement.
std::int32_t ESqlGetServer(std::int32_t number, const char** server) {
  return onStatement(
      number, [&](EsqlStatement& s) -> int { return server == nullptr ? esql::kEsqlNoStatement : s.server(server); });
}

std::int32_t ESqlGetDatabase(std::int32_t number, const char** database) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    return database == nullptr ? esql::kEsqlNoStatement : s.database(database);
  });
}

std::int32_t ESqlPrepareStatement(std::int32_t number, std::int32_t mode) {
  // The mode is checked before the statement is looked up. For example, mode 3 on an unknown
  // statement returns kEsqlBadMode, not kEsqlNoStatement. The mode is not passed on to prepare.
  if (mode < 0 || mode > 2) return esql::kEsqlBadMode;
  return onStatement(number, [&](EsqlStatement& s) -> int { return s.prepare(services()); });
}

std::int32_t ESqlExecuteStatement(std::int32_t number, std::int32_t rowCountHint) {
  // The row count hint is passed through without any checks here.
  return onStatement(number, [&](EsqlStatement& s) -> int { return s.execute(services(), rowCountHint); });
}

std::int32_t ESqlGetNextRow(std::int32_t number) {
  return onStatement(number, [&](EsqlStatement& s) -> int { return s.nextRow(); });
}

std::int32_t ESqlGetColumnCount(std::int32_t number, std::int64_t* count) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    return count == nullptr ? esql::kEsqlNoStatement : s.columnCount(count);
  });
}

std::int32_t ESqlGetRowCount(std::int32_t number, std::int64_t* count) {
  return onStatement(
      number, [&](EsqlStatement& s) -> int { return count == nullptr ? esql::kEsqlNoStatement : s.rowCount(count); });
}

std::int32_t ESqlGetColumnData(std::int32_t number, std::int32_t column, const char** value) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    // The column number is not checked here. The services are passed so that the statement can put
    // dates into the host's form.
    return value == nullptr ? esql::kEsqlNoStatement : s.columnData(services(), column, value);
  });
}

std::int32_t ESqlSetParameter(std::int32_t number, std::int32_t parameter, const char* value) {
  // Unlike the setters above, a null value is not rejected here; it goes to setParameter as is.
  return onStatement(number, [&](EsqlStatement& s) -> int { return s.setParameter(parameter, value); });
}

std::int32_t ESqlGetParameter(std::int32_t number, std::int32_t parameter, const char** value) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    return value == nullptr ? esql::kEsqlNoStatement : s.parameter(parameter, value);
  });
}

std::int32_t ESqlGetNextResultSet(std::int32_t number) {
  return onStatement(number, [&](EsqlStatement& s) -> int { return s.nextResultSet(); });
}

std::int32_t ESqlGetLastError(std::int32_t number, const char** message) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    if (message == nullptr) return esql::kEsqlNoStatement;
    *message = s.lastResult().message.c_str();
    // The call returns the code of the statement's last result, not kEsqlOk.
    return s.lastResult().code;
  });
}

std::int32_t ESqlCloseStatement(std::int32_t number) {
  return onStatement(number, [&](EsqlStatement& s) -> int {
    // The trace is written before close so that it can still read `s`; nothing uses `s` after
    // close.
    if (diag::traceEnabled(diag::kTraceOperation)) {
      diag::traceLine(diag::kTraceOperation, "ESQL ", std::to_string(s.number()) + " closed.");
    }
    esql::statementTable().close(number);
    return esql::kEsqlOk;
  });
}

}  // extern "C"
