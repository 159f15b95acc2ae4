// Faults inside and outside the driver's entries, each in a child process:
// an arithmetic fault of the driver's code is an ordinary error, any other
// fault inside an entry ends the process with a report, a fault outside
// every entry stays the host's, and an unloaded driver leaves no handler.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "diag/driver_identity.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "fault_hooks.h"
#include "host/host_runtime.h"
#include "model/host_attributes.h"
#include "platform/fault_signals.h"
#include "test_environment.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using host_standin::HostRuntime;

constexpr int kHostHandlerExit = 42;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// In a child: a failed step ends it with the step named on standard error.
void check(bool ok, const std::string& step) {
  if (ok) return;
  std::string line = "failed: " + step + "\n";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line.data(), line.size());
  _exit(1);
}

// The host's own SIGSEGV handler: leaves a mark that tells the test's fault
// from any other, and ends the process.
char g_hostMark[4096];
void hostHandler(int, siginfo_t* info, void*) {
  int fd = open(g_hostMark, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bool theTestsFault = info->si_addr == test::forbiddenPage();
  [[maybe_unused]] ssize_t n = theTestsFault ? write(fd, "host handler\n", 13) : write(fd, "another fault\n", 14);
  _exit(kHostHandlerExit);
}

void installHostHandler(const fs::path& mark) {
  std::strncpy(g_hostMark, mark.c_str(), sizeof g_hostMark - 1);
  struct sigaction action {};
  action.sa_sigaction = hostHandler;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}

// A handler another library installs over the driver's, passing faults on to it.
struct sigaction g_underneath;
void handlerOverTheDriver(int signal, siginfo_t* info, void* context) {
  g_underneath.sa_sigaction(signal, info, context);
}

void* handlerOf(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return reinterpret_cast<void*>(current.sa_sigaction);
}

std::string lastLine(const std::string& text) {
  std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

std::time_t now() { return std::time(nullptr); }

class FaultHandling : public ::testing::Test {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps the parent's addresses
    folder_ = test::testFolder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  // In the child: the driver's outputs in the test's folder, then start-up.
  void startDriver(bool reportOutsideEntries) {
    setenv("QLX_EVENT_LOG", (folder_ / "events.log").c_str(), 1);
    setenv("QLX_ASSERT_FILE", (folder_ / "dfassert.tra").c_str(), 1);
    setenv("TRACE_ON", (folder_ / "trace.log").c_str(), 1);
    setenv("TRACE_LEVEL", "0", 1);
    setenv("TRACE_FLUSH", "1", 1);
    if (reportOutsideEntries) std::ofstream(folder_ / "vorlane.ini") << "[MYSQL]\nDisableExceptionHandler YES\n";
    HostRuntime& host = HostRuntime::instance();
    dfDLLSetLoaderGlobals(host.serviceRecord());
    host.setTextAttribute(0, 0, 0, DF_OPEN_PATH, folder_.string());
    char text1[16] = "", text2[16] = "";
    check(DBDK_Driver(0, "QLX_MD", text1, text2, 0, nullptr, 1000) == 0, "start-up");
    check(host.takeErrors().empty(), "start-up without errors");
    check(platform::faultHandlerInstalled(), "handler installed at start-up");
  }

  std::string trace() const { return test::fileText(folder_ / "trace.log"); }
  std::string events() const { return test::fileText(folder_ / "events.log"); }
  std::string assertions() const { return test::fileText(folder_ / "dfassert.tra"); }

  // The report of a fault with `code` in all three places, at an address
  // inside `function`, written between `before` and `after`.
  void expectCrashReport(int code, void* function, std::time_t before, std::time_t after) {
    const std::string message =
        "Unhandled exception\\. Driver crashing\\. Code: " + std::to_string(code) + " address: ([0-9]+)";
    std::smatch found;
    std::string traced = lastLine(trace());
    ASSERT_TRUE(std::regex_match(traced, found, std::regex(" [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}> " + message)))
        << "the trace ends with the crash line: " << traced;
    auto address = std::stoull(found[1]);
    auto start = reinterpret_cast<std::uintptr_t>(function);
    EXPECT_GE(address, start);
    EXPECT_LT(address, start + 4096) << "the address of the faulting instruction";

    std::string event = lastLine(events());
    ASSERT_TRUE(
        std::regex_match(event, found,
                         std::regex("([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}) " +
                                    std::regex_replace(std::string(kEventSourceName), std::regex("[.()]"), "\\$&") +
                                    " error " + message)))
        << event;
    std::tm when{};
    strptime(found[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &when);
    when.tm_isdst = -1;
    std::time_t written = mktime(&when);
    EXPECT_GE(written, before - 1) << "local time, as the other events";
    EXPECT_LE(written, after + 1);

    EXPECT_TRUE(std::regex_match(lastLine(assertions()),
                                 std::regex(" [0-9:.]{12}> ASSERT ERROR: " + message + " in application '.+'")))
        << assertions();
  }

  void faultInsideEntryInChild(void (*fault)()) {
    startDriver(false);
    guardEntry(25000, [fault] { fault(); });
    check(false, "the process went on after the fault");
  }

  void hostFaultInChild(bool reportOutside) {
    installHostHandler(folder_ / "host.mark");
    test::forbiddenPage();
    startDriver(reportOutside);
    test::writeToForbiddenPage();
    check(false, "the host's handler ends the process");
  }

  // A SIGSEGV another process sends while the driver runs an entry.
  void sentSignalInsideEntryInChild() {
    installHostHandler(folder_ / "host.mark");
    startDriver(true);
    guardEntry(25000, [] { kill(getpid(), SIGSEGV); });
    check(false, "the host's handler ends the process");
  }

  // The shipped library in the child, loaded, started and unloaded as a host does.
  void unloadInChild(bool deinitialize, bool handlerOver) {
    installHostHandler(folder_ / "host.mark");
    test::forbiddenPage();
    void* before[4];
    for (int i = 0; i < 4; ++i) before[i] = handlerOf(kSignals[i]);
    void* library = dlopen(QLX_MD_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) check(false, std::string("dlopen: ") + dlerror());
    auto setGlobals = reinterpret_cast<std::int32_t (*)(LoaderGlobals*)>(dlsym(library, "dfDLLSetLoaderGlobals"));
    auto getTable = reinterpret_cast<void (*)(DriverFuncTable**, char*)>(dlsym(library, "dfDLLGetFuncTable"));
    check(setGlobals != nullptr && getTable != nullptr, "loader exports");
    setenv("QLX_EVENT_LOG", (folder_ / "events.log").c_str(), 1);
    HostRuntime::instance().setTextAttribute(0, 0, 0, DF_OPEN_PATH, folder_.string());
    setGlobals(HostRuntime::instance().serviceRecord());
    DriverFuncTable* table = nullptr;
    char prefix[8];
    getTable(&table, prefix);
    char text1[16] = "", text2[16] = "";
    check(table->entries.driver(0, "QLX_MD", text1, text2, 0, nullptr, 1000) == 0, "start-up");
    check(handlerOf(SIGSEGV) != before[0], "the driver's handler is installed");
    if (handlerOver) {
      struct sigaction over {};
      over.sa_sigaction = handlerOverTheDriver;
      over.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&over.sa_mask);
      sigaction(SIGSEGV, &over, &g_underneath);
    }
    if (deinitialize) table->entries.deinitialize();
    dlclose(library);
    bool stillLoaded = dlopen(QLX_MD_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr;
    check(stillLoaded == handlerOver, handlerOver ? "pinned while a handler may call it" : "unloaded");
    if (!handlerOver) {
      for (int i = 0; i < 4; ++i) check(handlerOf(kSignals[i]) == before[i], "handler put back");
    }
    test::writeToForbiddenPage();
    check(false, "the host's handler ends the process");
  }

  fs::path folder_;
};

// The child of the arithmetic test: each fault twice, then an ordinary call.
void arithmeticFaultsInChild(FaultHandling& test) {
  test.startDriver(false);
  struct Case {
    void (*fault)();
    const char* text;
  };
  [[maybe_unused]] static volatile double sink;
  const Case cases[] = {
      {[] { sink = test::divideByZero(); }, "Integer Divide by Zero (EXCEPTION_INT_DIVIDE_BY_ZERO)"},
      {[] { sink = test::divideFloatByZero(); }, "Floating-Point Divide by Zero (EXCEPTION_FLT_DIVIDE_BY_ZERO)"},
      {[] { sink = test::invalidFloatOperation(); },
       "Invalid Floating-Point Operation (EXCEPTION_FLT_INVALID_OPERATION)"},
  };
  // Twice: a signal left blocked or a handler lost after the first would end the second round.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      bool finished = false;
      guardEntry(25000, [&] {
        c.fault();
        finished = true;
      });
      auto errors = HostRuntime::instance().takeErrors();
      check(!finished, std::string("the fault left the work: ") + c.text);
      check(errors.size() == 1 && errors[0].number == 25000 && errors[0].text == c.text,
            std::string("reported as ") + c.text + ", got " + (errors.empty() ? "nothing" : errors[0].text));
    }
  }
  char text1[16] = "", text2[16] = "";
  check(DBDK_Driver(0, "QLX_MD", text1, text2, 0, nullptr, 1000) == 0, "the next call works");
  check(HostRuntime::instance().takeErrors().empty(), "the next call reports nothing");
  _exit(0);
}

TEST_F(FaultHandling, ArithmeticFaultsOfTheDriverInsideAnEntryAreErrorsAndTheDriverGoesOn) {
  EXPECT_EXIT(arithmeticFaultsInChild(*this), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(events().find("Unhandled exception"), std::string::npos);
  EXPECT_EQ(assertions(), "");
}

TEST_F(FaultHandling, AMemoryFaultInsideAnEntryEndsTheProcessWithAReport) {
  std::time_t before = now();
  EXPECT_EXIT(faultInsideEntryInChild(test::writeToForbiddenPage), ::testing::KilledBySignal(SIGSEGV), "");
  expectCrashReport(-1073741819, reinterpret_cast<void*>(&test::writeToForbiddenPage), before, now());
}

TEST_F(FaultHandling, AStackOverflowInsideAnEntryIsReportedAsOne) {
  std::time_t before = now();
  EXPECT_EXIT(faultInsideEntryInChild([] { test::overflowStack(0); }), ::testing::KilledBySignal(SIGSEGV), "");
  expectCrashReport(-1073741571, reinterpret_cast<void*>(&test::overflowStack), before, now());
}

TEST_F(FaultHandling, AFaultOutsideEveryEntryReachesTheHostsHandler) {
  for (bool reportOutside : {false, true}) {
    SCOPED_TRACE(reportOutside ? "DisableExceptionHandler YES" : "no setting");
    SetUp();
    std::time_t before = now();
    EXPECT_EXIT(hostFaultInChild(reportOutside), ::testing::ExitedWithCode(kHostHandlerExit), "");
    EXPECT_EQ(test::fileText(folder_ / "host.mark"), "host handler\n");
    if (reportOutside) {
      expectCrashReport(-1073741819, reinterpret_cast<void*>(&test::writeToForbiddenPage), before, now());
    } else {
      EXPECT_EQ(trace().find("Unhandled exception"), std::string::npos);
      EXPECT_EQ(events().find("Unhandled exception"), std::string::npos);
      EXPECT_EQ(assertions(), "");
    }
  }
}

// Not a fault of the driver's: no crash report, and the signal goes where it would without the driver.
TEST_F(FaultHandling, ASignalAnotherProcessSendsIsNoCrashOfTheDriver) {
  EXPECT_EXIT(sentSignalInsideEntryInChild(), ::testing::ExitedWithCode(kHostHandlerExit), "");
  EXPECT_EQ(test::fileText(folder_ / "host.mark"), "another fault\n");
  EXPECT_EQ(trace().find("Unhandled exception"), std::string::npos);
  EXPECT_EQ(events().find("Unhandled exception"), std::string::npos);
  EXPECT_EQ(assertions(), "");
}

// The shipped library, loaded and unloaded as a host does.
TEST_F(FaultHandling, AnUnloadedDriverLeavesTheHostsHandlersInPlace) {
  struct Case {
    const char* what;
    bool deinitialize;
    bool handlerOver;  // another handler was installed over the driver's
  };
  for (const Case& c :
       {Case{"de-initialised, then unloaded", true, false}, Case{"unloaded without de-initialising", false, false},
        Case{"another handler over the driver's", true, true}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    EXPECT_EXIT(unloadInChild(c.deinitialize, c.handlerOver), ::testing::ExitedWithCode(kHostHandlerExit), "");
    EXPECT_EQ(test::fileText(folder_ / "host.mark"), "host handler\n");
  }
}

}  // namespace
}  // namespace qlx
