#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlx::deploy {

// Runs a program found on PATH with the given arguments (no shell involved),
// feeding `input` to its standard input; its output and errors are discarded
// so they cannot scribble over the text interface. True when it ran and
// exited with status 0.
bool runWithInput(const std::vector<std::string>& argv, std::string_view input);

// Runs a program and returns its standard output when it exits with status 0.
std::optional<std::string> runForOutput(const std::vector<std::string>& argv);

}  // namespace qlx::deploy
