#pragma once

#include <string>

namespace qlx::deploy {
class Debugger;
class Deployer;
}  // namespace qlx::deploy

namespace qlx::deploy::ui {

// Runs the full-screen interface until the user quits or deploys; returns
// the program's exit status.
int runInterface(Deployer& deployer, const Debugger& debugger, const std::string& programName);

}  // namespace qlx::deploy::ui
