#pragma once

#include <ctime>
#include <string>

namespace qlx::deploy {

// Local time as "Jan  2 15:04:05": month abbreviation, day padded with a
// blank to two places, 24-hour time. Independent of the process locale, so
// the logs read the same whatever locale the text interface switched to.
std::string logTimestamp(std::time_t when);

}  // namespace qlx::deploy
