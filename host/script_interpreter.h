// Runs host scripts: the driver's command-script language plus a few host
// statements (login, print, host attributes, expected errors). The language
// is described in docs/host-scripts.md.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "driver/host_interface.h"
#include "host/guarded_buffers.h"
#include "host/host_runtime.h"

namespace qlx::host_standin {

// The address of one of the driver's exports by name, or null.
using SymbolLookup = std::function<void*(const std::string& name)>;

class ScriptInterpreter {
 public:
  // `exports` finds the driver's embedded-SQL exports; without it every
  // esql statement reports the export missing.
  ScriptInterpreter(const DriverEntries& driver, HostRuntime& runtime, std::ostream& out, SymbolLookup exports = {});

  // Runs every line; returns false when a line could not be run or an
  // expected error did not come (the reason is printed).
  bool run(std::istream& script);
  // Runs one line (1-based `lineNumber` for messages).
  bool runLine(const std::string& line, int lineNumber);

 private:
  struct Variable {
    std::string text;
    DfBcd number{};
    bool isNumber = false;
    std::optional<std::size_t> declaredSize;  // from "string NAME SIZE"
  };

  bool execute(const std::vector<std::string>& words, const std::string& line);
  bool callDriver(const std::vector<std::string>& words);
  bool esql(const std::vector<std::string>& words);
  bool fail(const std::string& why);
  // A script error for every buffer whose guard bytes the driver overwrote.
  bool guardsIntact(const GuardedBuffers& buffers);
  void printErrors();

  Variable& variable(const std::string& name);
  bool hasVariable(const std::string& name) const;
  // A number literal or an integer variable.
  bool integer(const std::string& word, std::int64_t* value);
  // A quoted literal or a variable's text.
  std::string text(const std::string& word);
  void setText(const std::string& name, const std::string& value);
  void setInteger(const std::string& name, std::int64_t value);

  const DriverEntries& driver_;
  SymbolLookup exports_;
  HostRuntime& runtime_;
  std::ostream& out_;
  std::map<std::string, Variable> variables_;
  // Handles between structure_start and structure_end or structure_abort:
  // their attribute calls pass restructure flag 1, as the runtime's do.
  std::set<std::int32_t> restructuring_;
  int lineNumber_ = 0;
  int expectedError_ = 0;
  bool failed_ = false;
};

}  // namespace qlx::host_standin
