// The host's dates: day numbers and date texts.
//
// A day number counts days in the proleptic Gregorian calendar, 0001-01-01
// being day 1. Date texts follow the host's DF_DATE_FORMAT (0 month-day-year,
// 1 day-month-year, 2 year-month-day) and DF_DATE_SEPARATOR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qlx::host_standin {

enum DateFormat : int { kDateUsa = 0, kDateEuropean = 1, kDateMilitary = 2 };

std::int64_t dayNumberFromCivil(int year, int month, int day);
void civilFromDayNumber(std::int64_t dayNumber, int* year, int* month, int* day);

// Day 0 and an empty text stand for "no date".
std::optional<std::int64_t> dateTextToDayNumber(std::string_view text, int format, char separator);
std::string dayNumberToDateText(std::int64_t dayNumber, int format, char separator);

}  // namespace qlx::host_standin
