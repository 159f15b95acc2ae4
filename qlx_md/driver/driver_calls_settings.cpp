// Driver function calls on the driver's own settings and identity: they
// need no server and no table.
#include <charconv>
#include <string>

#include "config/global_settings.h"
#include "diag/driver_identity.h"
#include "diag/trace.h"
#include "driver/driver_call.h"
#include "driver/driver_call_state.h"
#include "driver/driver_globals.h"
#include "driver/driver_startup.h"
#include "driver/error_numbers.h"
#include "driver/oem_text.h"
#include "driver/server_entry.h"
#include "tabledef/definition_cache.h"

namespace qlx {
namespace {

// Every setting in this file is read and written through this one shared object.
config::DriverSettings& settings() { return config::driverSettings(); }

std::string trimmedRight(std::string text) {
  // For an all-space text, find_last_not_of gives npos and npos + 1 wraps to 0, so the text
  // becomes empty; "  ab  " becomes "  ab".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "0" or "1"; nothing for any other text.
std::optional<bool> switchText(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view value(text);
  if (value == "0") return false;
  if (value == "1") return true;
  return std::nullopt;
}

std::optional<long long> numberText(const char* text) {
  // A null text yields nothing; whether other text counts as a number is left to wholeNumber.
  return text != nullptr ? wholeNumber(text) : std::nullopt;
}

// Writes into a text the row needs (4099 when the caller gave none).
std::int64_t answerText(char* out, std::string_view value, int missingError = kErrAttributeUnsupported) {
  if (out == nullptr) return failCall(missingError);
  return writeCallText(out, value, "The value") ? 0 : -1;
}

// Function 0/21 sets entry s1 of the translation tables from s2 ("a,b":
// OEM to ANSI, ANSI to OEM); 0/22 writes the entry's two values into s1 and s2.
std::int64_t translationEntry(DriverCall& call) {
  // Both directions need the tables loaded; a load failure is reported as a general error.
  OemTables* tables = loadOemTables();
  if (tables == nullptr) return failCall(kErrGeneral, "Error during Initialization of OEM functions");
  auto code = numberText(call.text1);
  // The entry number must lie in 0..255, and s2 must be present in both directions, since 22 also
  // writes its answer there.
  if (!code || *code < 0 || *code > 255 || call.text2 == nullptr) return failCall(kErrAttributeUnsupported);
  auto at = static_cast<std::size_t>(*code);
  if (call.number == 22) {
    // The OEM-to-ANSI value goes to s1 and the ANSI-to-OEM value to s2, overwriting the entry
    // number the caller gave in s1.
    std::string toAnsi = std::to_string(tables->oemToAnsi[at]), toOem = std::to_string(tables->ansiToOem[at]);
    return writeCallText(call.text1, toAnsi, "The entry") && writeCallText(call.text2, toOem, "The entry") ? 0 : -1;
  }
  std::string pair = call.text2;
  std::size_t comma = pair.find(',');
  // "65,97" gives 65 for OEM to ANSI and 97 for ANSI to OEM; without a comma both are empty and
  // the call fails.
  auto toAnsi = comma == std::string::npos ? std::nullopt : numberText(pair.substr(0, comma).c_str());
  auto toOem = comma == std::string::npos ? std::nullopt : numberText(pair.substr(comma + 1).c_str());
  if (!toAnsi || !toOem || *toAnsi < 0 || *toAnsi > 255 || *toOem < 0 || *toOem > 255) {
    return failCall(kErrAttributeUnsupported);
  }
  // Writes go through the pointer loadOemTables returned, so the change is seen by later loads of
  // the same tables.
  tables->oemToAnsi[at] = static_cast<std::uint8_t>(*toAnsi);
  tables->ansiToOem[at] = static_cast<std::uint8_t>(*toOem);
  return 0;
}

// Function 0 reads or sets one driver setting chosen by number; answers for 0 and 4 land in s2,
// all others in s1.
std::int64_t driverInformation(DriverCall& call) {
  switch (call.number) {
    case 0: return answerText(call.text2, std::string(kDriverId) + " " + kDriverVersion);
    case 4: return answerText(call.text2, kDriverMajorVersion);
    case 7: {
      auto port = numberText(call.text1);
      if (!port || *port < 0 || *port > 65535) return failCall(kErrAttributeUnsupported);
      settings().loginPort = static_cast<int>(*port);
      return 0;
    }
    case 8:
      // The port is read only after the driver has started.
      if (!ensureDriverStarted()) return -1;
      return answerText(call.text1, std::to_string(settings().loginPort));
    case 9:
      if (call.text1 == nullptr) return failCall(kErrAttributeUnsupported);
      settings().loginSocket = call.text1;
      return 0;
    // An empty stored socket answers with the default path.
    case 10: return answerText(call.text1, settings().loginSocket.empty() ? "/tmp/mysql.sock" : settings().loginSocket);
    case 12: {
      auto ansi = switchText(call.text1);
      if (!ansi) return failCall(kErrAttributeUnsupported);
      // s1 "1" means the application uses ANSI, so the OEM flag is cleared; "0" sets it.
      settings().applicationOem = !*ansi;
      return 0;
    }
    case 19: return answerText(call.text1, "64");
    case 21:
    case 22: return translationEntry(call);
    case 20: {
      auto lazy = switchText(call.text1);
      if (!lazy) return failCall(kErrAttributeUnsupported);
      settings().lazyOpenMode = *lazy;
      return 0;
    }
    default: return failCall(kErrAttributeUnsupported);
  }
}

// The result here is inverted from the other handlers: 1 on success, and 0 after recording an
// error for a number other than 0 or 1.
std::int64_t definitionReload(DriverCall& call) {
  if (call.number != 0 && call.number != 1) {
    failCall(kErrBadIndexNumber);
    return 0;
  }
  tabledef::DefinitionCache::instance().setReloadOnOpen(call.number == 1);
  return 1;
}

// Functions 6 and 19: the server name logins and opens use when they name none.
std::int64_t serverNameSetting(DriverCall& call) {
  // A null s1 returns -1 without recording an error.
  if (call.text1 == nullptr) return -1;
  // Function 6 stores on number 0 and reads otherwise, while function 19 stores on any nonzero
  // number; e.g. function 19 with number 0 writes the stored name into s1.
  bool store = call.function == 6 ? call.number == 0 : call.number != 0;
  DriverGlobals* globals = driverGlobals();
  if (globals == nullptr) return failCall(kErrDriverCall);
  if (store) {
    globals->login.currentServerName = call.text1;
    return 0;
  }
  return writeCallText(call.text1, globals->login.currentServerName, "The server name") ? 0 : -1;
}

// Function 9 by number: 0 stores the default database and 1 reads it, falling back to
// call.server's current database when none is stored; 2 stores the database used for opens and 3
// reads it. Stored names lose their trailing spaces.
std::int64_t databaseSettings(DriverCall& call) {
  DriverGlobals* globals = driverGlobals();
  if (globals == nullptr) return failCall(kErrDriverCall);
  LoginValues& login = globals->login;
  switch (call.number) {
    case 0:
      if (call.text1 == nullptr) return failCall(kErrMissingArgument);
      login.defaultDatabase = trimmedRight(call.text1);
      return 0;
    case 1: {
      if (call.text1 == nullptr) return failCall(kErrMissingArgument);
      std::string name = login.defaultDatabase;
      if (name.empty() && call.server != nullptr && call.server->connection) {
        name = call.server->connection->currentDatabase();
      }
      return answerText(call.text1, name);
    }
    case 2: {
      std::string name = call.text1 != nullptr ? trimmedRight(call.text1) : std::string();
      // An empty or all-space name is rejected and leaves the stored name unchanged.
      if (name.empty()) return failCall(kErrWrongDriver);
      login.databaseForOpens = name;
      return 0;
    }
    case 3: return answerText(call.text1, login.databaseForOpens);
    default: return failCall(kErrAttributeUnsupported);
  }
}

// Function 15: number 1 stops tracing; number 0 reopens the trace with file s1, trimmed on both
// sides, and the level parsed from s2.
std::int64_t traceControl(DriverCall& call) {
  if (call.number == 1) {
    diag::traceLine(diag::kTraceError, "Application disabled trace");
    diag::stopTrace();
    return 0;
  }
  if (call.number != 0) return failCall(kErrAttributeUnsupported);
  if (call.text1 == nullptr || call.text2 == nullptr) return failCall(kErrAttributeUnsupported);
  std::string file = call.text1;
  file.erase(0, file.find_first_not_of(' '));
  file.erase(file.find_last_not_of(' ') + 1);
  // The current settings are copied first, so every field except file and level carries into
  // openTrace unchanged.
  diag::TraceSettings trace = diag::currentTraceSettings();
  // The change is logged before stopTrace, so it ends up in the old trace file.
  diag::traceLine(diag::kTraceError, "Application changing trace file to: ", file);
  diag::stopTrace();
  trace.fileName = file;
  trace.level = diag::parseTraceLevel(call.text2);
  // A level outside 0..3 falls back to 0.
  if (trace.level < 0 || trace.level > 3) trace.level = 0;
  diag::openTrace(trace);
  // Whether the open worked is judged only by traceIsOn afterwards.
  if (!diag::traceIsOn()) return failCall(kErrCannotOpenFile, "The trace file " + file + " cannot be opened");
  return 0;
}

std::int64_t traceText(DriverCall& call) {
  // Function 17 always returns 0, even when the text is dropped because tracing is off.
  if (call.text1 != nullptr && diag::traceIsOn()) diag::traceLine(diag::kTraceError, call.text1);
  return 0;
}

// Function 58: number 0 sets the local path of the definition cache from s1, and 1 writes it into
// s1.
std::int64_t definitionPath(DriverCall& call) {
  tabledef::DefinitionCache& cache = tabledef::DefinitionCache::instance();
  if (call.number == 0) {
    if (call.text1 == nullptr) return failCall(kErrAttributeUnsupported);
    cache.setLocalPath(call.text1);
    return 0;
  }
  if (call.number == 1) return answerText(call.text1, cache.localPath());
  return failCall(kErrAttributeUnsupported);
}

std::int64_t clearDefinitions(DriverCall&) {
  tabledef::DefinitionCache::instance().clear();
  return 0;
}

// Function 99: number 0 sets the current server name (a null s1 clears it); any other number reads
// it. This is the same name that function 18 sets when it switches server.
std::int64_t serverForCalls(DriverCall& call) {
  std::string& name = driverCallState().currentServerName;
  if (call.number == 0) {
    name = call.text1 != nullptr ? call.text1 : "";
    return 0;
  }
  return answerText(call.text1, name);
}

// None of these rows needs a server or a table; 6 and 19 share a handler that branches on
// call.function.
const DriverRowEntry kRows[] = {
    {0, RowNeeds::nothing, driverInformation},  {5, RowNeeds::nothing, definitionReload},
    {6, RowNeeds::nothing, serverNameSetting},  {9, RowNeeds::nothing, databaseSettings},
    {15, RowNeeds::nothing, traceControl},      {17, RowNeeds::nothing, traceText},
    {19, RowNeeds::nothing, serverNameSetting}, {58, RowNeeds::nothing, definitionPath},
    {88, RowNeeds::nothing, clearDefinitions},  {99, RowNeeds::nothing, serverForCalls},
};

}  // namespace

std::span<const DriverRowEntry> settingsRows() { return kRows; }

}  // namespace qlx
