/*
 * Converts the host's 16-byte packed-decimal DfBcd to and from text and 64-bit integers. Parsing
 * strips blanks and sign, keeps only significant digits while counting those after the separator
 * as the scale, and fromDigits right-aligns them in the 28-digit field before writing scale and
 * sign. Formatting reads all 28 digits back, splits them at the scale and trims zeros on both
 * sides. Integer conversion goes through that text.
 */
#include "host/packed_decimal.h"

#include <cstdlib>
#include <string>

namespace qlx::host_standin {
namespace {

// Position 0 is the most significant of the 28 digits; even positions fill the high nibble of byte
// 2 + position/2 and odd ones the low nibble, keeping the other nibble. Position 5, for example,
// writes the low nibble of byte 4.
void setDigit(DfBcd& number, int position, int digit) {
  std::uint8_t& byte = number.bytes[2 + position / 2];
  if (position % 2 == 0) {
    byte = static_cast<std::uint8_t>((byte & 0x0F) | (digit << 4));
  } else {
    byte = static_cast<std::uint8_t>((byte & 0xF0) | digit);
  }
}

int digitAt(const DfBcd& number, int position) {
  std::uint8_t byte = number.bytes[2 + position / 2];
  return position % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Right-aligns the digits: for "123", start is 25, so they land in positions 25 to 27 and the rest
// stay zero. Both callers keep digits to at most 28, which keeps start from going negative.
DfBcd fromDigits(bool negative, const std::string& digits, int scale) {
  DfBcd number{};
  int start = kBcdDigits - static_cast<int>(digits.size());
  for (std::size_t i = 0; i < digits.size(); ++i) setDigit(number, start + static_cast<int>(i), digits[i] - '0');
  number.bytes[1] = static_cast<std::uint8_t>(scale);
  bool zero = digits.find_first_not_of('0') == std::string::npos;
  // A zero value never carries the sign, so "-0" and "-0.00" store as positive.
  number.bytes[0] = negative && !zero ? 0x80 : 0x00;
  return number;
}

}  // namespace

std::optional<DfBcd> bcdFromText(std::string_view text, char point) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  int scale = 0;
  bool seenPoint = false;
  bool anyDigit = false;
  // Zeros after the point are kept because they fix the scale: "0.05" skips the first zero, then
  // keeps "05" with scale 2.
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (digits.empty() && c == '0' && !seenPoint) continue;  // leading zeros carry nothing
      digits.push_back(c);
      if (seenPoint) ++scale;
    } else if ((c == point || c == '.') && !seenPoint) {
      seenPoint = true;
    } else {
      return std::nullopt;
    }
  }
  // A text of only a sign or only a separator is no number.
  if (!anyDigit) return std::nullopt;
  // Trailing fraction digits beyond the precision are dropped, never the integer part.
  while (static_cast<int>(digits.size()) > kBcdDigits && scale > 0) {
    digits.pop_back();
    --scale;
  }
  // Only an integer part above 28 digits is left over here, and that cannot be stored.
  if (static_cast<int>(digits.size()) > kBcdDigits) return std::nullopt;
  return fromDigits(negative, digits, scale);
}

std::string bcdToText(const DfBcd& number, char point) {
  // The scale is clamped to 28 so the substrings below stay within the digit string.
  int scale = number.bytes[1] > kBcdDigits ? kBcdDigits : number.bytes[1];
  std::string digits;
  // Nibble values above 9 are folded into 0 to 5 by the modulo, so every position yields a digit
  // character.
  for (int i = 0; i < kBcdDigits; ++i) digits.push_back(static_cast<char>('0' + digitAt(number, i) % 10));
  std::string integer = digits.substr(0, static_cast<std::size_t>(kBcdDigits - scale));
  std::string fraction = digits.substr(static_cast<std::size_t>(kBcdDigits - scale));
  // For an all-zero integer part find_first_not_of gives npos; the min turns that into erasing the
  // whole part, which the next line replaces with "0".
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (integer.empty()) integer.assign(1, '0');
  // The sign shows only for a nonzero value; digits ending in 12345 with scale 2 print as
  // "123.45", or "-123.45" with byte 0 at 0x80.
  std::string text = (number.bytes[0] & 0x80) && (integer != "0" || !fraction.empty()) ? "-" : "";
  text += integer;
  if (!fraction.empty()) text += point + fraction;
  return text;
}

DfBcd bcdFromInteger(std::int64_t value) {
  bool negative = value < 0;
  std::string digits = std::to_string(value);
  if (negative) digits.erase(0, 1);
  // Zero becomes an empty digit string, so fromDigits leaves every nibble zero and the sign
  // positive.
  if (digits == "0") digits.clear();
  return fromDigits(negative, digits, 0);
}

std::optional<std::int64_t> bcdToInteger(const DfBcd& number) {
  // The fraction is cut off, so "-12.7" gives -12; strtoll reports values beyond 64 bits through
  // errno, which yields nothing.
  std::string text = bcdToText(number);
  if (auto point = text.find('.'); point != std::string::npos) text.resize(point);
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace qlx::host_standin
