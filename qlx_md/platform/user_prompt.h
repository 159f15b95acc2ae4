// Message boxes and questions for a person, on the controlling terminal.
//
// When no terminal can be opened, or the caller says there is no user
// interface, every call behaves as a person who cancels: it returns at once
// and never waits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlx::platform {

// Shows a message and waits for Enter. False when nobody could be asked.
bool showMessage(std::string_view title, std::string_view text, bool noUserInterface);

// Asks a yes/no question; nothing answered counts as no.
bool askYesNo(std::string_view title, std::string_view question, bool noUserInterface);

// Asks for one line of text; `masked` hides what is typed (passwords).
// Nothing when cancelled (end of input, or no terminal).
std::optional<std::string> askLine(std::string_view prompt, bool masked, bool noUserInterface);

}  // namespace qlx::platform
