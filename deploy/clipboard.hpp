#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlx::deploy {

// The escape sequence (OSC 52) that asks the terminal to put text on the
// system clipboard; works over ssh and inside tmux with set-clipboard on.
std::string osc52Sequence(std::string_view text);

std::string base64(std::string_view bytes);

// Copies text to the terminal's clipboard and, when an X display is set, to
// the X clipboard through xclip or xsel. `terminalFd` is where the escape
// sequence goes (the terminal the interface draws on).
void copyToClipboard(std::string_view text, int terminalFd);

// The X clipboard through xclip or xsel; nothing when neither is available
// or no display is set. Terminals do not let a program read their clipboard.
std::optional<std::string> readClipboard();

}  // namespace qlx::deploy
