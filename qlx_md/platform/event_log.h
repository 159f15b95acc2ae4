// The application event log: an append-only text file, one line per event.
//
// File: QLX_EVENT_LOG, default ${XDG_STATE_HOME:-$HOME/.local/state}/qlx/events.log.
// Line: "<local date and time> <source> <type> <message>".
#pragma once

#include <filesystem>
#include <string_view>

namespace qlx::platform {

enum class EventType { Information, Warning, Error };

std::filesystem::path eventLogPath();

// Appends one event; failures are ignored (the log is best effort).
void writeEvent(std::string_view source, EventType type, std::string_view message);

}  // namespace qlx::platform
