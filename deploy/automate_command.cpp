#include "automate_command.hpp"

#include <algorithm>

namespace qlx::deploy {

namespace {

bool isSafeForShell(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+:,@%=").find(c) != std::string_view::npos;
}

}  // namespace

std::string shellQuote(std::string_view word)
{
    if (!word.empty() && std::all_of(word.begin(), word.end(), isSafeForShell)) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string automateCommand(std::string_view programName, std::string_view edition,
                            std::string_view targetPath)
{
    return shellQuote(programName) + " -edition " + shellQuote(edition) + " -target " +
           shellQuote(targetPath);
}

}  // namespace qlx::deploy
