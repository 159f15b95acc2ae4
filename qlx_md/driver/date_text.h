// Dates between the server's SQL text ("YYYY-MM-DD[ hh:mm:ss[.fff]]") and
// the host's text (its order and separator).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlx {

enum HostDateOrder : int { kHostMonthDayYear = 0, kHostDayMonthYear = 1, kHostYearMonthDay = 2 };

// The host's text of an SQL date or date-time; empty for texts shorter than
// 8 characters. A time part is kept (with milliseconds when present).
std::string sqlDateToHost(std::string_view sql, int order, char separator);

// The host's text of a date in the server's own form "YYYY-MM-DD": its
// kHostDateLength characters written to `out`, without allocating; false
// (nothing written) for any other text.
inline constexpr std::size_t kHostDateLength = 10;
bool serverDateToHost(std::string_view sql, int order, char separator, char* out);

enum class DateTextError { None, TooLong, NotADate };

// The SQL text ("-" separated, year first) of a host date or date-time text.
// An empty text gives an empty value. `error` tells why nothing came back.
std::optional<std::string> hostDateToSql(std::string_view host, int order, char separator, bool withTime,
                                         std::size_t fieldLimit, DateTextError* error);

// Whether `text` is the server's own text of a date ("YYYY-MM-DD") or
// date-time ("YYYY-MM-DD hh:mm:ss[.f...]") with its parts in range (zero
// months and days included). The server takes other text for the zero date.
bool isServerDateText(std::string_view text);

// True for the server's zero date in any of its spellings.
bool isZeroDate(std::string_view sql);

// A DATE, DATETIME or TIMESTAMP result of the application's own SQL as the
// host reads it: a date-time keeps its time, and the zero date and
// 0001-01-01 (at midnight) read as empty.
std::string resultDateToHost(std::string_view sql, int order, char separator);

}  // namespace qlx
