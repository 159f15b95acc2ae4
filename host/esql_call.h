// The embedded-SQL exports a host script can call by name. Each export's
// parameters come from its declaration in the driver's header, so the table
// cannot drift from what the driver exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/guarded_buffers.h"

namespace qlx::host_standin {

// How the interpreter turns a script word into a value; nullopt when it cannot.
struct EsqlWordReader {
  std::function<std::optional<std::int64_t>(const std::string&)> integer;
  std::function<std::optional<std::string>(const std::string&)> text;
};

struct EsqlResult {
  enum class Output { kNone, kNumber, kText };
  std::int32_t code = 0;
  Output output = Output::kNone;  // kNone when the script passed null for the output
  std::int64_t number = 0;
  std::string text;  // a null text pointer reads as empty
};

// What one parameter of an export takes from the script.
enum class EsqlParameter {
  kNumber,        // std::int32_t: a number or an integer variable
  kText,          // const char*: a quoted text, a variable, or null
  kOutNumber,     // std::int32_t*: the host's slot, or null
  kOutCount,      // std::int64_t*: the host's slot, or null
  kOutText,       // const char**: the host's slot, or null
};

using EsqlCaller = std::optional<EsqlResult> (*)(const std::string& symbol, void* address,
                                                 const std::vector<std::string>& words, const EsqlWordReader&,
                                                 GuardedBuffers&, std::string* error);

class EsqlExport {
 public:
  static constexpr std::size_t kMaxParameters = 3;

  // The export called `name` without its "ESql" prefix (any case), or null.
  static const EsqlExport* find(std::string_view name);

  std::string_view name;  // without the "ESql" prefix
  std::size_t count;      // parameters
  EsqlParameter parameters[kMaxParameters];
  EsqlCaller caller;

  std::string symbol() const { return "ESql" + std::string(name); }
  // The words it takes, for messages: "NUMBER NUMBER [null]".
  std::string usage() const;
  // Whether its last parameter is an output.
  bool hasOutput() const;
  // Whether `words` leave the output to the host's slot (rather than passing null).
  bool hostOutput(const std::vector<std::string>& words) const { return hasOutput() && words.size() + 1 == count; }

  // Calls the export at `address` with `words` (the arguments after its
  // name). Input texts and output slots live in `buffers`. Nullopt, with
  // `error` set (naming the export), when the words do not fit its parameters; it is then not called.
  std::optional<EsqlResult> call(void* address, const std::vector<std::string>& words, const EsqlWordReader& reader,
                                 GuardedBuffers& buffers, std::string* error) const;
};

}  // namespace qlx::host_standin
