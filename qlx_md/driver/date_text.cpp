/*
 * Converts dates between the server's year-first text and the host's text, whose field order and
 * separator the caller passes in. Server text goes through sqlDateToHost: it tries an eight-digit
 * form, then the exact ten-character form copied by serverDateToHost, then a loose split into
 * digit runs, and formats the Parts in hostText. resultDateToHost adds the rule that stored empty
 * dates read as empty. Host text goes through hostDateToSql, which parses three numbers in place,
 * checks them with validDate and builds the year-first text digit by digit. isServerDateText and
 * isZeroDate only test text.
 */
#include "driver/date_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace qlx {
namespace {

// Longest SQL text sqlDateToHost accepts; longer input gives an empty result.
constexpr std::size_t kMaxSqlDate = 40;
// Longest trimmed host text hostDateToSql accepts before any field limit; longer text is reported
// as TooLong.
constexpr std::size_t kMaxHostDate = 31;

struct Parts {
  int year = 0, month = 0, day = 0;
  std::string time;  // "hh:mm:ss[.fff]" or empty
};

// Returns the runs of consecutive digits in order and drops every other character, so "12:05:07.5"
// gives "12", "05", "07", "5"; text with no digits gives an empty vector.
std::vector<std::string> splitDigits(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      current.push_back(c);
    } else if (!current.empty()) {
      parts.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Writes n digits of value.
void putDigits(std::string& out, int value, int n) {
  // Fills from the right, so a shorter value is zero-padded and a longer one keeps only its last n
  // digits: value 7 with n 2 gives "07". Callers here pass 2 or 4.
  char digits[8];
  for (int i = n - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(n));
}

std::string hostText(const Parts& p, int order, char separator) {
  // Fast path only when every part fits its printed width, so putDigits never cuts a digit; a
  // negative or wider value falls through to snprintf, which prints it whole.
  if (p.year >= 0 && p.year <= 9999 && p.month >= 0 && p.month <= 99 && p.day >= 0 && p.day <= 99) {
    // The common case, written without printf: it runs for every date a find reads.
    std::string out;
    out.reserve(11 + p.time.size());
    // Any order other than day-month-year and year-month-day is treated as month-day-year, the
    // same as the default case below.
    int first = order == kHostDayMonthYear ? p.day : order == kHostYearMonthDay ? p.year : p.month;
    int second = order == kHostDayMonthYear ? p.month : order == kHostYearMonthDay ? p.month : p.day;
    int third = order == kHostDayMonthYear ? p.year : order == kHostYearMonthDay ? p.day : p.year;
    putDigits(out, first, order == kHostYearMonthDay ? 4 : 2);
    out.push_back(separator);
    putDigits(out, second, 2);
    out.push_back(separator);
    putDigits(out, third, order == kHostYearMonthDay ? 2 : 4);
    if (!p.time.empty()) out += " " + p.time;
    return out;
  }
  char text[48];
  switch (order) {
    case kHostDayMonthYear:
      std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", p.day, separator, p.month, separator, p.year);
      break;
    case kHostYearMonthDay:
      std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", p.year, separator, p.month, separator, p.day);
      break;
    default:
      std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", p.month, separator, p.day, separator, p.year);
      break;
  }
  return p.time.empty() ? std::string(text) : std::string(text) + " " + p.time;
}

// The year must be in 0..9999, so hostDateToSql can write it as four digits. February allows day
// 29 only in a leap year: 1900 divides by 100 but not by 400, so day 29 of month 2 fails there.
bool validDate(int year, int month, int day) {
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

}  // namespace

bool isServerDateText(std::string_view text) {
  // In the shape, '9' needs a digit and any other character must match exactly; positions past 19
  // (after the '.') must all be digits.
  static constexpr std::string_view kShape = "9999-99-99 99:99:99";
  // Accepted lengths are 10 (date), 19 (date-time), and 21 to 26, which is a date-time with one to
  // six fraction digits after the '.' at index 19.
  if (text.size() != 10 && text.size() != 19 && !(text.size() > 20 && text.size() <= 26 && text[19] == '.')) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char expected = i < kShape.size() ? kShape[i] : i == 19 ? '.' : '9';
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (expected == '9' ? !digit : text[i] != expected) return false;
  }
  // Two-digit number starting at index at: month at 5, day at 8, hour at 11, minute at 14, second
  // at 17.
  auto number = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  // Zero months and days are the server's own; anything past a real one is not.
  if (number(5) > 12 || number(8) > 31) return false;
  // Time fields are checked only when present; hour 24 or minute 60 is rejected.
  return text.size() == 10 || (number(11) < 24 && number(14) < 60 && number(17) < 60);
}

bool isZeroDate(std::string_view sql) {
  // rfind at position 0 is a prefix test, so date-times that begin with either spelling count too.
  return sql.rfind("0000-00-00", 0) == 0 || sql.rfind("00-00-0000", 0) == 0;
}

bool serverDateToHost(std::string_view sql, int order, char separator, char* out) {
  // The text must be exactly ten characters with '-' at 4 and 7. The unsigned-char subtraction
  // wraps every non-digit above 9, so one comparison tests each character.
  if (sql.size() != 10 || sql[4] != '-' || sql[7] != '-') return false;
  const char* d = sql.data();
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (static_cast<unsigned char>(d[i] - '0') > 9) return false;
  }
  // The digits move; only their order and the separator change.
  auto put = [&](char* at, const char* from, int count) {
    for (int i = 0; i < count; ++i) at[i] = from[i];
  };
  const char* year = d;
  const char* month = d + 5;
  const char* day = d + 8;
  // Both branches write exactly kHostDateLength characters and no terminating zero: YYYY s MM s DD
  // for year-first, otherwise two two-digit parts, then the year at offset 6.
  if (order == kHostYearMonthDay) {
    put(out, year, 4), out[4] = separator, put(out + 5, month, 2), out[7] = separator, put(out + 8, day, 2);
  } else {
    const char* first = order == kHostDayMonthYear ? day : month;
    const char* second = order == kHostDayMonthYear ? month : day;
    put(out, first, 2), out[2] = separator, put(out + 3, second, 2), out[5] = separator, put(out + 6, year, 4);
  }
  return true;
}

std::string sqlDateToHost(std::string_view sql, int order, char separator) {
  // Texts outside 8..kMaxSqlDate characters give an empty string.
  if (sql.size() < 8 || sql.size() > kMaxSqlDate) return {};
  Parts parts;
  // Eight digits and nothing else are read as 4, 2 and 2 digits: year, month, day.
  bool allDigits = sql.size() == 8 && sql.find_first_not_of("0123456789") == std::string_view::npos;
  if (allDigits) {
    std::sscanf(std::string(sql).c_str(), "%4d%2d%2d", &parts.year, &parts.month, &parts.day);
    return hostText(parts, order, separator);
  }
  // Only the exact ten-character server form takes the copy path; a date-time fails it and falls
  // through to the general split.
  if (char text[kHostDateLength]; serverDateToHost(sql, order, separator, text)) return std::string(text, sizeof text);
  // Only text before the first blank is the date. Its first three digit runs are year, month and
  // day, and fewer than three give an empty result.
  std::string_view datePart = sql.substr(0, sql.find(' '));
  std::vector<std::string> numbers = splitDigits(datePart);
  if (numbers.size() < 3) return {};
  // The server writes year first.
  parts.year = std::atoi(numbers[0].c_str());
  parts.month = std::atoi(numbers[1].c_str());
  parts.day = std::atoi(numbers[2].c_str());
  if (std::size_t blank = sql.find(' '); blank != std::string_view::npos) {
    std::vector<std::string> time = splitDigits(sql.substr(blank + 1));
    // A time needs three digit runs; with fewer it is dropped. A fourth run adds at most its first
    // three digits as the fraction, without padding.
    if (time.size() >= 3) {
      char text[32];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", std::atoi(time[0].c_str()), std::atoi(time[1].c_str()),
                    std::atoi(time[2].c_str()));
      parts.time = text;
      if (time.size() >= 4) parts.time += "." + time[3].substr(0, 3);
    }
  }
  return hostText(parts, order, separator);
}

std::optional<std::string> hostDateToSql(std::string_view host, int order, char separator, bool withTime,
                                         std::size_t fieldLimit, DateTextError* error) {
  *error = DateTextError::None;
  while (!host.empty() && host.back() == ' ') host.remove_suffix(1);
  while (!host.empty() && host.front() == ' ') host.remove_prefix(1);
  if (host.empty()) return std::string();
  // A fieldLimit of 0 means no field limit; otherwise the trimmed length must fit both limits.
  if (host.size() > kMaxHostDate || (fieldLimit > 0 && host.size() > fieldLimit)) {
    *error = DateTextError::TooLong;
    return std::nullopt;
  }
  // Three numbers between separators, read in place: every date put comes here.
  std::string_view datePart = host.substr(0, host.find(' '));
  // count indexes the part being read, and digits says whether that part has a digit yet. A
  // separator is therefore accepted only after digits and only twice, so "1//2" or a third
  // separator is NotADate.
  int parts[3] = {0, 0, 0};
  int count = 0;
  bool digits = false;
  for (char c : datePart) {
    if (c >= '0' && c <= '9') {
      // Capped: no valid date has a part this long, and no part may overflow.
      parts[count] = std::min(parts[count] * 10 + (c - '0'), 1000000);
      digits = true;
    } else if ((c == separator || c == '/' || c == '-' || c == '.') && digits && count < 2) {
      ++count;
      digits = false;
    } else {
      *error = DateTextError::NotADate;
      return std::nullopt;
    }
  }
  // Exactly three parts are needed and the last must have a digit, so a trailing separator or only
  // two numbers fail.
  if (count != 2 || !digits) {
    *error = DateTextError::NotADate;
    return std::nullopt;
  }
  int a = parts[0], b = parts[1], c = parts[2];
  // The parts a, b, c are month, day, year for month-day-year; day, month, year for
  // day-month-year; and year, month, day for year-month-day.
  int year = order == kHostYearMonthDay ? a : c;
  int month = order == kHostMonthDayYear ? a : b;
  int day = order == kHostMonthDayYear ? b : order == kHostDayMonthYear ? a : c;
  if (!validDate(year, month, day)) {
    *error = DateTextError::NotADate;
    return std::nullopt;
  }
  // "YYYY-MM-DD": a valid date's year has at most four digits.
  char text[48];
  // Each entry is one character of YYYY-MM-DD, with -1 marking a hyphen. validDate's bounds make
  // every other entry a single digit, so year 987 becomes "0987".
  const int digitsOf[] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10, -1, month / 10, month % 10,
                          -1, day / 10, day % 10};
  for (std::size_t i = 0; i < std::size(digitsOf); ++i) {
    text[i] = digitsOf[i] < 0 ? '-' : static_cast<char>('0' + digitsOf[i]);
  }
  text[std::size(digitsOf)] = '\0';
  std::string sql = text;
  if (withTime) {
    std::size_t blank = host.find(' ');
    // Missing hour, minute or second count as 0, so a date alone becomes midnight.
    std::vector<std::string> time = blank == std::string_view::npos ? std::vector<std::string>()
                                                                      : splitDigits(host.substr(blank + 1));
    int h = time.size() > 0 ? std::atoi(time[0].c_str()) : 0;
    int m = time.size() > 1 ? std::atoi(time[1].c_str()) : 0;
    int s = time.size() > 2 ? std::atoi(time[2].c_str()) : 0;
    if (h > 23 || m > 59 || s > 59) {
      *error = DateTextError::NotADate;
      return std::nullopt;
    }
    if (time.size() > 3) {
      // Digits of a fraction: ".1" is a tenth, not a thousandth.
      std::string milliseconds = time[3].substr(0, 3);
      // Pads to three digits: "5" becomes "500", and "123456" was already cut to "123".
      milliseconds.append(3 - milliseconds.size(), '0');
      std::snprintf(text, sizeof text, " %02d:%02d:%02d.%s", h, m, s, milliseconds.c_str());
    } else {
      std::snprintf(text, sizeof text, " %02d:%02d:%02d", h, m, s);
    }
    sql += text;
  }
  return sql;
}

std::string resultDateToHost(std::string_view sql, int order, char separator) {
  // The empty date is stored as the zero date or 0001-01-01, at midnight;
  // any other time of that day is a value and keeps its time.
  std::string_view date = sql.substr(0, 10);
  std::string_view time = sql.size() > 11 ? sql.substr(11) : std::string_view();
  // Also true when there is no time, since an empty view has no character outside "0:.".
  bool midnight = time.find_first_not_of("0:.") == std::string_view::npos;
  if ((isZeroDate(date) || date == "0001-01-01") && midnight) return {};
  // The time goes as the server wrote it, every fraction digit kept.
  return sqlDateToHost(date, order, separator) + std::string(sql.substr(date.size()));
}

}  // namespace qlx
