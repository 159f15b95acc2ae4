// Runs the built tool the way a script does: copied into a package folder,
// no terminal, standard input closed.
#include "automate_command.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <regex>

namespace qlx::deploy {
namespace {

using testing::TempFolder;
using testing::makePackage;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// temp/tool holds the tool and its package, temp/app is the usual target,
// temp/work the working folder.
struct Sandbox {
    TempFolder temp;
    fs::path tool() const { return temp / "tool"; }
    fs::path app() const { return temp / "app"; }
    fs::path log() const { return temp / "tool/qlx_deployment.log"; }

    Sandbox()
    {
        makePackage(tool());
        // The tool finds its package beside its own executable, so it runs from a copy.
        fs::copy_file(QLX_DEPLOY_BINARY, tool() / "qlx_deploy");
        fs::create_directories(app());
        fs::create_directories(temp / "work");
    }

    ToolRun run(const std::vector<std::string>& args) const
    {
        std::string command = "cd " + shellQuote((temp / "work").string()) + " && " +
                              shellQuote((tool() / "qlx_deploy").string());
        for (const std::string& arg : args) command += " " + shellQuote(arg);
        command += " </dev/null >" + shellQuote((temp / "out").string()) + " 2>" + shellQuote((temp / "err").string());
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(temp / "out"), readFile(temp / "err")};
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Case {
    const char* name;
    std::function<std::vector<std::string>(const Sandbox&)> args;
    std::function<void(const Sandbox&)> prepare;
    bool succeeds;
    const char* out;  // part of standard output
    const char* err;  // part of standard error
    std::function<void(const Sandbox&, const ToolRun&)> check;
};

void expectNothingDeployed(const Sandbox& s, const ToolRun&)
{
    EXPECT_FALSE(fs::exists(s.app() / "qlx_md.so"));
    EXPECT_FALSE(fs::exists(s.log()));
}

const Case cases[] = {
    {"classic is refused in the x64 tool",
     [](const Sandbox& s) { return std::vector<std::string>{"-edition", "classic", "-target", s.app().string()}; },
     nullptr, false, "", "classic edition only available from x86 deployment tool", expectNothingDeployed},
    {"a missing target fails option parsing",
     [](const Sandbox& s) { return std::vector<std::string>{"-edition", "unicode", "-target", (s.temp / "nope").string()}; },
     nullptr, false, "", "target path does not exist", expectNothingDeployed},
    {"valid options deploy without a screen",
     [](const Sandbox& s) { return std::vector<std::string>{"-edition", "unicode", "-target", s.app().string()}; },
     [](const Sandbox& s) { writeFile(s.app() / "qlx_md.so", "driver v1"); }, true, "Deployment Ready", "",
     [](const Sandbox& s, const ToolRun& run) {
         EXPECT_EQ(run.out, "Deployment Ready\n");  // nothing else: no screen, no escape sequences
         EXPECT_EQ(readFile(s.app() / "qlx_md.so"), "driver v2");
         EXPECT_EQ(readFile(s.app() / "qlx_md/libclient.so"), "client v2");
         const std::regex entry(R"([A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n)"
                                R"( NEW DEPLOY -- Version: 17 \| Edition: unicode \| Platform: x64 \| Target Path: )" +
                                s.app().string() + "\n");
         EXPECT_TRUE(std::regex_match(readFile(s.log()), entry)) << readFile(s.log());
         EXPECT_FALSE(fs::exists(s.temp / "work/qlx_debug.log"));
     }},
    {"a package without the driver library is corrupted",
     [](const Sandbox& s) { return std::vector<std::string>{"-edition", "unicode", "-target", s.app().string()}; },
     [](const Sandbox& s) { fs::remove(s.tool() / "files/x64/unicode/qlx_md.so"); }, false,
     "DEPLOYMENT TOOL HAS BEEN CORRUPTED. PLEASE RUN INSTALLER AGAIN!", "",
     [](const Sandbox& s, const ToolRun& run) {
         EXPECT_EQ(run.status, 1);
         EXPECT_FALSE(contains(run.out, "Deployment Ready"));
         expectNothingDeployed(s, run);
     }},
    {"a failed copy is an error, not a success",
     [](const Sandbox& s) { return std::vector<std::string>{"-edition", "unicode", "-target", s.app().string()}; },
     // A file where the copy must create the folder qlx_md: fails even for root.
     [](const Sandbox& s) { writeFile(s.app() / "qlx_md", "in the way"); }, false, "Deployment Ready", "failed",
     [](const Sandbox& s, const ToolRun&) { EXPECT_FALSE(fs::exists(s.log())); }},
    {"an unwritable deployment log is an error",
     [](const Sandbox& s) { return std::vector<std::string>{"-edition", "unicode", "-target", s.app().string()}; },
     [](const Sandbox& s) { fs::create_directory(s.log()); }, false, "Deployment Ready",
     "deployment log could not be written", nullptr},
    {"-D writes the debug log in the working folder",
     [](const Sandbox& s) { return std::vector<std::string>{"-D", "-edition", "unicode", "-target", s.app().string()}; },
     nullptr, true, "Deployment Ready", "",
     [](const Sandbox& s, const ToolRun&) {
         const std::string debug = readFile(s.temp / "work/qlx_debug.log");
         EXPECT_TRUE(std::regex_search(debug, std::regex(R"(^[A-Z][a-z]{2} [ 123][0-9] \d\d:\d\d:\d\d\| Driver: md\n)")))
             << debug;
         EXPECT_TRUE(contains(debug, "| Platform: x64\n")) << debug;
     }},
    {"without a terminal and without complete options nothing waits",
     [](const Sandbox&) { return std::vector<std::string>{"-edition", "unicode"}; }, nullptr, false,
     "Target path was not set", "no terminal", expectNothingDeployed},
};

TEST(NonInteractive, Cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        if (c.prepare) c.prepare(sandbox);
        const ToolRun run = sandbox.run(c.args(sandbox));
        if (c.succeeds) {
            EXPECT_EQ(run.status, 0) << run.err;
        } else {
            EXPECT_NE(run.status, 0) << run.out;
        }
        EXPECT_TRUE(contains(run.out, c.out)) << "stdout: " << run.out;
        EXPECT_TRUE(contains(run.err, c.err)) << "stderr: " << run.err;
        if (c.check) c.check(sandbox, run);
    }
}

}  // namespace
}  // namespace qlx::deploy
