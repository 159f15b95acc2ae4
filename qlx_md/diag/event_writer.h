// Events for the application event log, chosen by event id.
#pragma once

#include <cstdint>
#include <string_view>

namespace qlx::diag {

inline constexpr std::uint32_t kEventError = 0xC0050100;
inline constexpr std::uint32_t kEventWarning = 0x80050101;
inline constexpr std::uint32_t kEventDebug = 0x40050103;

// The longest message an event carries, in bytes.
inline constexpr std::size_t kEventTextLimit = 8191;

// Writes `message` under the driver's event source: an error for
// kEventError, a warning for kEventWarning, nothing for kEventDebug and an
// information event for any other id. The message is taken as it stands
// (never as a format) and cut to kEventTextLimit bytes, never inside a
// UTF-8 character.
void writeEvent(std::uint32_t eventId, std::string_view message);

}  // namespace qlx::diag
