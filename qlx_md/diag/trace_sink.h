// Where trace text goes: a file, or the debugger output (standard error here).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace qlx::diag {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual bool isOpen() const = 0;
  virtual void write(std::string_view text, bool newline) = 0;
  // Prefixes the text with " HH:MM:SS.mmm> " where the sink keeps time stamps.
  virtual void writeStamped(std::string_view text, bool newline) = 0;
  virtual void flush() = 0;
};

// Chooses the sink for a name: "debug://" anywhere in it selects the debugger
// output; anything else is a file, truncated on opening. Null when the sink
// could not be opened.
std::unique_ptr<TraceSink> makeTraceSink(const std::string& name);

class TraceFileSink final : public TraceSink {
 public:
  explicit TraceFileSink(const std::string& path);
  ~TraceFileSink() override;
  bool isOpen() const override { return file_ != nullptr; }
  void write(std::string_view text, bool newline) override;
  void writeStamped(std::string_view text, bool newline) override;
  void flush() override;

 private:
  std::FILE* file_;
};

class TraceDebuggerSink final : public TraceSink {
 public:
  bool isOpen() const override { return true; }
  void write(std::string_view text, bool newline) override;
  void writeStamped(std::string_view text, bool newline) override { write(text, newline); }
  void flush() override {}
};

}  // namespace qlx::diag
