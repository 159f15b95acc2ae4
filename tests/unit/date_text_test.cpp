// Host date texts into the server's form: every date a host puts passes here.
#include "driver/date_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qlx {
namespace {

// Each case checks the result and the error code together: an accepted text must leave the error
// None, and a refused one must set NotADate. The empty text is accepted and yields the empty
// string. 02/29/1900 is refused while 02/29/2000 is read, so century years follow the leap-year
// rule. In "2/3/4", one-digit parts are padded, the year to four digits.
TEST(HostDateToSql, ReadsEachOrderAndSeparatorAndRefusesWhatIsNoDate) {
  const struct {
    const char* host;
    int order;
    char separator;
    std::optional<std::string> sql;  // nothing: refused as no date
  } cases[] = {
      {"12/31/1999", kHostMonthDayYear, '/', "1999-12-31"},
      {"31.12.1999", kHostDayMonthYear, '.', "1999-12-31"},
      {"1999-12-31", kHostYearMonthDay, '-', "1999-12-31"},
      {"2/3/4", kHostMonthDayYear, '/', "0004-02-03"},
      {"  02/29/2000 ", kHostMonthDayYear, '/', "2000-02-29"},
      {"1-2-2020", kHostMonthDayYear, '/', "2020-01-02"},  // '-' and '.' always separate
      {"", kHostMonthDayYear, '/', ""},
      {"02/29/1900", kHostMonthDayYear, '/', std::nullopt},
      {"13/01/2020", kHostMonthDayYear, '/', std::nullopt},
      {"1/2", kHostMonthDayYear, '/', std::nullopt},
      {"1//2020", kHostMonthDayYear, '/', std::nullopt},
      {"/1/2/2020", kHostMonthDayYear, '/', std::nullopt},
      {"1/2/2020/", kHostMonthDayYear, '/', std::nullopt},
      {"1/2/3/4", kHostMonthDayYear, '/', std::nullopt},
      {"a/b/c", kHostMonthDayYear, '/', std::nullopt},
      {"1/2/99999999999999", kHostMonthDayYear, '/', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    DateTextError error = DateTextError::None;
    // false asks for a date with no time part; the time flag is set to true only in the next test.
    std::optional<std::string> sql = hostDateToSql(c.host, c.order, c.separator, false, 0, &error);
    EXPECT_EQ(sql, c.sql);
    EXPECT_EQ(error, c.sql ? DateTextError::None : DateTextError::NotADate);
  }
}

// With the time flag true, the time after the date is kept as written, and 24:00:00 is refused.
TEST(HostDateToSql, ADateWithTimeKeepsItsTime) {
  DateTextError error = DateTextError::None;
  EXPECT_EQ(hostDateToSql("12/31/1999 23:59:58", kHostMonthDayYear, '/', true, 0, &error),
            std::optional<std::string>("1999-12-31 23:59:58"));
  EXPECT_EQ(hostDateToSql("12/31/1999 24:00:00", kHostMonthDayYear, '/', true, 0, &error), std::nullopt);
  // A fraction is read as digits after the point, as a DATETIME(1) or (2) column writes it.
  const struct {
    const char* host;
    const char* sql;
  } fractions[] = {{"12/31/1999 01:02:03.1", "1999-12-31 01:02:03.100"},
                   {"12/31/1999 01:02:03.12", "1999-12-31 01:02:03.120"},
                   {"12/31/1999 01:02:03.123", "1999-12-31 01:02:03.123"},
                   {"12/31/1999 01:02:03.123456", "1999-12-31 01:02:03.123"},
                   {"12/31/1999 01:02:03.05", "1999-12-31 01:02:03.050"}};
  // The fraction is widened with zeros or cut to three digits: ".1" becomes ".100" and ".123456"
  // becomes ".123". A leading zero stays in place, so ".05" becomes ".050".
  for (const auto& c : fractions) {
    EXPECT_EQ(hostDateToSql(c.host, kHostMonthDayYear, '/', true, 0, &error), std::optional<std::string>(c.sql))
        << c.host;
  }
}

// The empty date, written as 0001-01-01 or 0000-00-00, becomes "" only at midnight, with or
// without a fraction. With any other time it is written out, and on this way a six-digit fraction
// is kept whole.
TEST(ResultDateToHost, TheEmptyDateAtMidnightIsEmptyAndEveryOtherValueKeepsItsTime) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-02-29", "02/29/2024"},
      {"2024-02-29 13:45:00", "02/29/2024 13:45:00"},
      {"0001-01-01", ""},
      {"0000-00-00", ""},
      {"0001-01-01 00:00:00", ""},
      {"0000-00-00 00:00:00.000", ""},
      {"0001-01-01 10:00:00", "01/01/0001 10:00:00"},
      {"2024-02-29 13:45:00.123456", "02/29/2024 13:45:00.123456"},
  };
  for (auto [sql, host] : cases) EXPECT_EQ(resultDateToHost(sql, kHostMonthDayYear, '/'), host) << sql;
}

}  // namespace
}  // namespace qlx
