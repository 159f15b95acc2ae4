/*
 * Writes a MYSQL_TIME as date or date-time text straight into the caller's buffer, with no
 * terminating zero. Fields that fit their digit widths are written digit by digit, and any wider
 * field goes through snprintf instead.
 */
#include "sqlengine/temporal_text.h"

#include <algorithm>
#include <cstdio>

namespace qlx::sqlengine {
namespace {

// `value` in exactly `digits` decimal digits, leading zeros included.
char* putDigits(char* out, unsigned long value, int digits) {
  // Fills from the last digit backwards, so only the low digits survive when the value is longer:
  // 2024 in 2 digits gives "24".
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

}  // namespace

std::size_t temporalText(const MYSQL_TIME& time, enum_field_types type, unsigned fractionDigits, char* out) {
  // Out of the types' ranges only through a damaged row: printed as the library would.
  if (time.year > 9999 || time.month > 99 || time.day > 99 || time.hour > 99 || time.minute > 99 ||
      time.second > 99 || time.second_part > 999999) {
    int written = type == MYSQL_TYPE_DATE
                      ? std::snprintf(out, kLongestTemporalText + 1, "%04u-%02u-%02u", time.year, time.month, time.day)
                      : std::snprintf(out, kLongestTemporalText + 1, "%04u-%02u-%02u %02u:%02u:%02u", time.year,
                                      time.month, time.day, time.hour, time.minute, time.second);
    // snprintf returns the length it wanted, not what fit, so the result is capped at the
    // kLongestTemporalText characters it actually wrote.
    return written < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(written), kLongestTemporalText);
  }
  char* at = putDigits(out, time.year, 4);
  *at++ = '-';
  at = putDigits(at, time.month, 2);
  *at++ = '-';
  at = putDigits(at, time.day, 2);
  if (type == MYSQL_TYPE_DATE) return static_cast<std::size_t>(at - out);
  *at++ = ' ';
  at = putDigits(at, time.hour, 2);
  *at++ = ':';
  at = putDigits(at, time.minute, 2);
  *at++ = ':';
  at = putDigits(at, time.second, 2);
  // With 3 digits and second_part 1500, micro holds "001500" and ".001" is appended; outside 1 to
  // 6, no fraction is written.
  if (fractionDigits > 0 && fractionDigits <= 6) {
    char micro[6];
    putDigits(micro, time.second_part, 6);
    *at++ = '.';
    for (unsigned i = 0; i < fractionDigits; ++i) *at++ = micro[i];
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace qlx::sqlengine
