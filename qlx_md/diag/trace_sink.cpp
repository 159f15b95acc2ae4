#include "diag/trace_sink.h"

#include "platform/process_info.h"

namespace qlx::diag {

std::unique_ptr<TraceSink> makeTraceSink(const std::string& name) {
  std::unique_ptr<TraceSink> sink;
  if (name.find("debug://") != std::string::npos) {
    sink = std::make_unique<TraceDebuggerSink>();
  } else {
    sink = std::make_unique<TraceFileSink>(name);
  }
  if (!sink->isOpen()) sink.reset();
  return sink;
}

TraceFileSink::TraceFileSink(const std::string& path) : file_(std::fopen(path.c_str(), "we")) {}

TraceFileSink::~TraceFileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

void TraceFileSink::write(std::string_view text, bool newline) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
  if (newline) std::fputc('\n', file_);
}

void TraceFileSink::writeStamped(std::string_view text, bool newline) {
  std::string stamp = " " + platform::localTimeStamp() + "> ";
  std::fwrite(stamp.data(), 1, stamp.size(), file_);
  write(text, newline);
}

void TraceFileSink::flush() { std::fflush(file_); }

void TraceDebuggerSink::write(std::string_view text, bool newline) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
  if (newline) std::fputc('\n', stderr);
}

}  // namespace qlx::diag
