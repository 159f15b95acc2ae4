// The host's packed-decimal numbers (DfBcd).
//
// Layout (16 bytes): byte 0 is the sign (0x00 positive, 0x80 negative),
// byte 1 the scale (digits after the decimal point, 0 to 28), bytes 2 to 15
// hold 28 decimal digits, two per byte, most significant first. The value is
// the digits times 10^-scale. The driver never reads these bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/host_interface.h"

namespace qlx::host_standin {

inline constexpr int kBcdDigits = 28;

// Parses "[-+]digits[<point>digits]"; `point` is the decimal separator.
// Nothing when the text is not a number or needs more than 28 digits.
std::optional<DfBcd> bcdFromText(std::string_view text, char point = '.');
std::string bcdToText(const DfBcd& number, char point = '.');
DfBcd bcdFromInteger(std::int64_t value);
// The integer part; nothing when it does not fit 64 bits.
std::optional<std::int64_t> bcdToInteger(const DfBcd& number);

}  // namespace qlx::host_standin
