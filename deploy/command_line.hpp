#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qlx::deploy {

class Deployer;

struct CommandLine {
    bool proceed = false;  // false: help was shown or an option failed
    int exitStatus = 0;    // meaningful when !proceed
    bool debug = false;    // -D
};

// Parses "-D", "-edition <text>" and "-target <path>" (single dash, as the
// tool has always been called from scripts). Edition and target go straight
// into the deployer with its own rules; a refused value ends parsing with the
// parser's error text on err. args excludes the program name.
CommandLine parseCommandLine(const std::string& programName, const std::vector<std::string>& args,
                             Deployer& deployer, std::ostream& out, std::ostream& err);

}  // namespace qlx::deploy
