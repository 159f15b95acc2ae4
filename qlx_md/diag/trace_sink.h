// Where trace text goes: a file, or the debugger output (standard error here).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/private_file.h"

namespace qlx::diag {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual bool isOpen() const = 0;
  virtual void write(std::string_view text, bool newline) = 0;
  // Prefixes the text with " HH:MM:SS.mmm> " where the sink keeps time stamps.
  virtual void writeStamped(std::string_view text, bool newline) = 0;
  virtual void flush() = 0;
  // The descriptor under the sink, for a writer that may not use stdio (the fault handler).
  virtual int descriptor() const = 0;
};

// Chooses the sink for a name: "debug://" anywhere in it selects the debugger
// output; anything else is a file, truncated on opening and readable by its
// owner only. Null when the sink could not be opened.
std::unique_ptr<TraceSink> makeTraceSink(const std::string& name);

// The file a sink named `name` should write: `name` itself, unless this
// process holds that file open (a command script being replayed with the
// same setting), which is never emptied: then the first free "name.N". The
// change goes to the event log and the trace.
std::string sinkFileName(const std::string& name);

class TraceFileSink final : public TraceSink {
 public:
  explicit TraceFileSink(const std::string& path);
  bool isOpen() const override { return file_ != nullptr; }
  void write(std::string_view text, bool newline) override;
  void writeStamped(std::string_view text, bool newline) override;
  void flush() override;
  int descriptor() const override;

 private:
  platform::FileHandle file_;
};

class TraceDebuggerSink final : public TraceSink {
 public:
  bool isOpen() const override { return true; }
  void write(std::string_view text, bool newline) override;
  void writeStamped(std::string_view text, bool newline) override { write(text, newline); }
  void flush() override {}
  int descriptor() const override;
};

}  // namespace qlx::diag
