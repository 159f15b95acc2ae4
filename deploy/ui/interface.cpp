#include "interface.hpp"

#include "debugger.hpp"
#include "deployer.hpp"
#include "main_page.hpp"

#include <exception>
#include <iostream>

namespace qlx::deploy::ui {

int runInterface(Deployer& deployer, const Debugger& debugger, const std::string& programName)
{
    Outcome outcome;
    try {
        // FINAL CUT reads options of its own from the command line; ours
        // are already parsed, so it gets the program name alone.
        std::string name = programName;
        char* argv[] = {name.data(), nullptr};
        finalcut::FApplication app(1, argv);
        MainPage page(&app, deployer, debugger, programName, outcome);
        finalcut::FWidget::setMainWidget(&page);
        page.show();
        outcome.exitStatus = app.exec();
    } catch (const std::system_error& e) {
        outcome = {1, std::string("ERROR: ") + e.what()};
    } catch (const std::exception& e) {
        debugger.err(e.what());
        outcome = {1, std::string("ERROR: the text interface failed: ") + e.what()};
    }
    if (!outcome.message.empty()) (outcome.exitStatus == 0 ? std::cout : std::cerr) << outcome.message << std::endl;
    return outcome.exitStatus;
}

}  // namespace qlx::deploy::ui
