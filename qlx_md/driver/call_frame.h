// The framing every traced entry point shares.
//
//   CallFrame frame("RecordFind");            // leading separator, "RecordFind - Begin"
//   frame.script(format(...));                // one command-script line
//   ... the work ...
//   // destructor: "RecordFind - End", trailing separator when due
//
// The separator is written only when something was traced since the last
// one, so two calls never produce two separators in a row.
#pragma once

#include <string>
#include <string_view>

#include "diag/format_text.h"
#include "diag/trace.h"
#include "driver/report_error.h"

namespace qlx {

inline constexpr std::string_view kCallSeparator =
    "|-----------------------------------------------------------------------------------------|\n";

class CallFrame {
 public:
  // `detailLine`, when given, is traced at level 1 between the separator and
  // the Begin line (the open announces its name this way).
  explicit CallFrame(const char* traceName, std::string_view detailLine = {})
      : traceName_(traceName), outerErrorTextsOem_(setErrorTextsOem(false)) {
    // Below level 1 a frame writes nothing: every call pays one load.
    if (diag::traceEnabled(diag::kTraceDetail)) {
      begin(detailLine);
    } else {
      diag::setSeparatorPending(true);
    }
  }
  ~CallFrame() {
    setErrorTextsOem(outerErrorTextsOem_);
    if (diag::traceEnabled(diag::kTraceDetail)) {
      end();
    } else {
      diag::setSeparatorPending(true);
    }
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

 private:
  void begin(std::string_view detailLine);
  void end();

  const char* traceName_;
  bool outerErrorTextsOem_;
};

// Appends one line to the command script when it is open.
void scriptLine(std::string_view line);

// A text as it stands inside a command-script line: "$" doubled, so that a
// replay never reads a value's "${NAME}" as an environment variable.
std::string scriptText(std::string_view text);

// Formats and appends a command-script line; nothing is formatted while the
// script is closed, which is the common case on every call.
template <typename... Args>
[[gnu::always_inline]] inline void scriptLineFormat(const char* pattern, Args... args) {
  if (diag::commandScriptOpen()) scriptLine(formatText(pattern, args...));
}

// The leading separator alone (entries that frame themselves, such as driver calls).
void leadingSeparator();

}  // namespace qlx
