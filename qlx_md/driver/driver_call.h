// One numbered driver function call: its arguments, the table and server it
// was routed to, and the ways a row answers.
//
// The rows live in driver_calls_*.cpp, one file per family; the dispatcher
// (entries_driver_call.cpp) resolves the table and the server once and
// hands each row a DriverCall.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/host_interface.h"

namespace qlx {

struct ServerEntry;
struct TableFile;

// Texts written into the caller's buffers stay within this many bytes (the
// buffers hold at least one more, for the terminating zero).
inline constexpr std::size_t kCallTextLimit = 16384;

struct DriverCall {
  int function = 0;
  int file = 0;
  char* text1 = nullptr;
  char* text2 = nullptr;
  std::int64_t number = 0;
  DfDriverCallback callback = nullptr;
  TableFile* table = nullptr;     // open under this driver; structure completed for table rows
  ServerEntry* server = nullptr;  // the chosen server, null when nobody is logged in

  std::string text1Value() const { return text1 != nullptr ? text1 : ""; }
  std::string text2Value() const { return text2 != nullptr ? text2 : ""; }
};

// Reports `error` (with `text` when given) and answers -1.
std::int64_t failCall(int error, std::string_view text = {});

// Writes `value` with its terminating zero into `out`. A value longer than
// kCallTextLimit is not written (`out` is left empty): 25000 names `what`
// and its length, and the answer is false.
bool writeCallText(char* out, std::string_view value, std::string_view what);

// The whole text as a decimal number; nothing for any other text.
std::optional<long long> wholeNumber(std::string_view text);

// What a row needs before it runs.
enum class RowNeeds {
  nothing,      // settings and texts only
  server,       // the chosen server, its lost connection re-established (4121 when none)
  table,        // the open table, completed (72 when none)
  tableIfOpen,  // the open table completed when the handle has one; none is no error
};

using DriverRow = std::int64_t (*)(DriverCall& call);

struct DriverRowEntry {
  int function;
  RowNeeds needs;
  DriverRow run;
};

// The rows of each family.
std::span<const DriverRowEntry> settingsRows();
std::span<const DriverRowEntry> serverRows();
std::span<const DriverRowEntry> tableRows();
std::span<const DriverRowEntry> embeddedRows();
std::span<const DriverRowEntry> columnFetchRows();

}  // namespace qlx
