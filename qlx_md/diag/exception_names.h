// Readable names of the processor and system faults the driver reports,
// under the exception codes of the platform the driver was designed for.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace qlx::diag {

inline constexpr std::uint32_t kCodeAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kCodeInPageError = 0xC0000006;
inline constexpr std::uint32_t kCodeIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kCodeFloatDivideByZero = 0xC000008E;
inline constexpr std::uint32_t kCodeFloatInvalid = 0xC0000090;
inline constexpr std::uint32_t kCodeIntegerDivideByZero = 0xC0000094;
inline constexpr std::uint32_t kCodeStackOverflow = 0xC00000FD;

// The name of `code`; "Unknown SEH exception" for a code not in the table.
std::string_view exceptionName(std::uint32_t code);

// A fault turned into an ordinary exception: its text is the fault's name.
class NamedFault : public std::runtime_error {
 public:
  explicit NamedFault(std::uint32_t code) : std::runtime_error(std::string(exceptionName(code))), code_(code) {}
  std::uint32_t code() const { return code_; }

 private:
  std::uint32_t code_;
};

}  // namespace qlx::diag
