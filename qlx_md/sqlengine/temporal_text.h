// The server's text of a DATE, DATETIME or TIMESTAMP value, written from
// the MYSQL_TIME the client library fetched, exactly as the library would
// have printed it into a string result.
#pragma once

#include <mysql.h>

#include <cstddef>

namespace qlx::sqlengine {

// "YYYY-MM-DD hh:mm:ss.ffffff"
inline constexpr std::size_t kLongestTemporalText = 26;

// Writes the text (no terminating zero) into `out`, which holds at least
// kLongestTemporalText bytes; its length. A DATETIME or TIMESTAMP carries
// `fractionDigits` (0 to 6) of its microseconds.
std::size_t temporalText(const MYSQL_TIME& time, enum_field_types type, unsigned fractionDigits, char* out);

}  // namespace qlx::sqlengine
