#pragma once

#include <string>
#include <string_view>

namespace qlx::deploy {

// Quotes a word for a POSIX shell; words made only of safe characters stay bare.
std::string shellQuote(std::string_view word);

// The command that repeats a deployment from a script:
//   <program> -edition <edition> -target <path>
// Every part is shell-quoted, so a path with blanks, quotes or "$" pastes
// into a shell as exactly one argument and never runs anything.
std::string automateCommand(std::string_view programName, std::string_view edition,
                            std::string_view targetPath);

}  // namespace qlx::deploy
