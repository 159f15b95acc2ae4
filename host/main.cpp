// qlx_host: loads the driver as the runtime does and runs a host script.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "host/driver_module.h"
#include "host/host_runtime.h"
#include "host/script_interpreter.h"

using namespace qlx::host_standin;

// Parses the driver path (defaulting to defaultDriverPath()) and a script path where "-" means
// standard input, loads the driver with the process's single HostRuntime service record, then runs
// the script through a ScriptInterpreter that calls the driver's entry points and resolves its
// exports through the loaded module. Exit status is 2 when the driver cannot load or the script
// cannot open, 1 when the script fails and 0 otherwise. The interpreter sits in its own scope, so
// it is gone before output is flushed and driver.reset() releases the module.
int main(int argc, char** argv) {
  CLI::App app{"Host stand-in: loads qlx_md.so and runs a host script"};
  std::string driverPath = defaultDriverPath();
  std::string scriptPath = "-";
  app.add_option("--driver", driverPath, "the driver library to load")->capture_default_str();
  app.add_option("script", scriptPath, "the host script to run (- for standard input)")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  HostRuntime& runtime = HostRuntime::instance();
  std::string error;
  auto driver = DriverModule::load(driverPath, runtime.serviceRecord(), &error);
  if (!driver) {
    std::cerr << "qlx_host: cannot load the driver: " << error << "\n";
    return 2;
  }

  bool ok = false;
  {
    ScriptInterpreter interpreter(driver->entries(), runtime, std::cout,
                                  [&driver](const std::string& name) { return driver->symbol(name); });
    if (scriptPath == "-") {
      ok = interpreter.run(std::cin);
    } else {
      std::ifstream script(scriptPath);
      if (!script) {
        std::cerr << "qlx_host: cannot open " << scriptPath << "\n";
        return 2;
      }
      ok = interpreter.run(script);
    }
  }
  std::cout.flush();
  driver.reset();
  return ok ? 0 : 1;
}
