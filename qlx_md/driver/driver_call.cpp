/*
 * Shared helpers for driver-call rows: failCall reports an error and yields the -1 answer,
 * wholeNumber parses a whole decimal text, and writeCallText copies a text into a caller's buffer
 * within kCallTextLimit.
 */
#include "driver/driver_call.h"

#include <charconv>
#include <cstring>

#include "diag/format_text.h"
#include "driver/error_numbers.h"
#include "driver/report_error.h"

namespace qlx {

std::int64_t failCall(int error, std::string_view text) {
  if (text.empty()) {
    reportErrorNumber(error);
  } else {
    reportError(error, text);
  }
  return -1;
}

std::optional<long long> wholeNumber(std::string_view text) {
  long long number = 0;
  // from_chars rejects leading blanks and '+', and reports an error for out-of-range values, so
  // such texts give nothing; trailing characters fail the end check.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

bool writeCallText(char* out, std::string_view value, std::string_view what) {
  if (value.size() > kCallTextLimit) {
    reportError(kErrGeneral, formatText("%.*s is %zu bytes long, more than the %zu a driver call can return",
                                        static_cast<int>(what.size()), what.data(), value.size(), kCallTextLimit));
    *out = '\0';
    return false;
  }
  // out must hold value.size() + 1 bytes, at most kCallTextLimit + 1.
  std::memcpy(out, value.data(), value.size());
  out[value.size()] = '\0';
  return true;
}

}  // namespace qlx
