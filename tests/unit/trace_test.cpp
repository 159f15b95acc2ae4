/*
 * Tests the driver's trace: how level text is parsed, what the file header and labelled lines look
 * like, and that an unwritable path leaves tracing off. It also checks that registry values under
 * the driver key change a running trace, and that the host's restart command moves the file. All
 * tests share one global trace, so each test that starts a trace stops or disables it before
 * ending.
 */
#include "diag/trace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "config/driver_registry_key.h"
#include "driver/driver_globals.h"
#include "driver/exports.h"
#include "host/host_runtime.h"
#include "test_environment.h"

namespace qlx {
namespace {

using namespace std::chrono_literals;

// Polls until the file holds `text` or five seconds pass.
bool eventuallyContains(const std::filesystem::path& path, const std::string& text) {
  for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
    if (test::fileText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The same polling as eventuallyContains, but for any condition. It is used where the effect of a
// registry change may lag, so a single immediate check could fail.
bool eventually(const std::function<bool()>& condition) {
  for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(TraceLevels, LevelsFromOutsideOutsideMinusOneToThreeBecomeZero) {
  const struct {
    const char* text;
    int level;
  } cases[] = {{"-1", -1}, {"0", 0}, {"3", 3}, {"7", 0}, {"-2", 0}, {"", 0}, {"abc", 0}, {"2x", 2}};
  // Leading digits are read and the rest ignored, so "2x" gives 2. An empty or non-numeric text,
  // or a level outside -1..3 such as 7 or -2, gives 0.
  for (const auto& c : cases) EXPECT_EQ(diag::parseTraceLevel(c.text), c.level) << c.text;
}

TEST(TraceFile, LabelledLinesCarryAStampAndTheHeaderOpensTheFile) {
  auto file = test::testFolder() / "header.log";
  diag::openTrace({file.string(), 1, true, false, false});
  // At level 1 the detail line is written and the steps line is not.
  diag::traceLine(diag::kTraceDetail, "Label: ", "value");
  diag::traceLine(diag::kTraceSteps, "not written at level 1");
  diag::stopTrace();

  std::string text = test::fileText(file);
  EXPECT_TRUE(std::regex_search(text, std::regex("^ \\d{2}:\\d{2}:\\d{2}\\.\\d{3}> QLX_MD 17\\.2\\.10434\\.0\n")))
      << text;
  EXPECT_NE(text.find("> Trace Level: 1\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("> Date: \\w{3} \\w{3} [ \\d]\\d \\d{2}:\\d{2}:\\d{2} \\d{4}\n")));
  EXPECT_TRUE(std::regex_search(text, std::regex("\n \\d{2}:\\d{2}:\\d{2}\\.\\d{3}> Label: value\n"))) << text;
  EXPECT_EQ(text.find("not written"), std::string::npos);
  EXPECT_FALSE(diag::traceIsOn());
}

TEST(TraceFile, AnUnwritableFileLeavesTracingOff) {
  // The folder does not exist, so the file cannot be created and nothing is traced, not even
  // errors.
  diag::openTrace({(test::testFolder() / "no such folder" / "trace.log").string(), 3, false, false, false});
  EXPECT_FALSE(diag::traceIsOn());
  EXPECT_FALSE(diag::traceEnabled(diag::kTraceError));
}

// The registry drives a running trace: a new level lands in the same file,
// an emptied TRACE_ON stops it, and a new name starts a fresh file.
TEST(TraceRegistry, ChangesUnderTheDriverKeyReachTheRunningTrace) {
  auto first = test::testFolder() / "registry-trace.log";
  auto second = test::testFolder() / "registry-trace-2.log";
  auto key = config::openDriverRegistryKey();
  ASSERT_TRUE(key);
  key->setValue("TRACE_ON", platform::RegistryValue::text(first.string()));
  // Starts at level 0. Raising it to 3 later must first show up as a new level line in the same
  // file before FileClear is logged.
  key->setValue("TRACE_LEVEL", platform::RegistryValue::text("0"));
  key->setValue("TRACE_FLUSH", platform::RegistryValue::text("1"));

  dfDLLSetLoaderGlobals(host_standin::HostRuntime::instance().serviceRecord());
  ASSERT_EQ(DBDK_Driver(0, "QLX_MD", nullptr, nullptr, 0, nullptr, 1000), 0);  // starts the driver
  ASSERT_TRUE(diag::traceIsOn());
  EXPECT_EQ(test::fileText(first).find("FileClear - Begin"), std::string::npos);

  key->setValue("TRACE_LEVEL", platform::RegistryValue::text("3"));
  ASSERT_TRUE(eventuallyContains(first, "> Trace Level: 3\n"));
  DBDK_FileClear(5);
  EXPECT_NE(test::fileText(first).find("> FileClear - Begin\n"), std::string::npos);
  // The first and last occurrence of the header match, so raising the level wrote no second
  // header.
  EXPECT_EQ(test::fileText(first).find("QLX_MD 17.2"), test::fileText(first).rfind("QLX_MD 17.2")) << "same file, one header";

  key->setValue("TRACE_ON", platform::RegistryValue::text(""));
  ASSERT_TRUE(eventually([] { return !diag::traceIsOn(); }));

  key->setValue("TRACE_ON", platform::RegistryValue::text(second.string()));
  ASSERT_TRUE(eventuallyContains(second, "QLX_MD 17.2.10434.0\n"));

  DBDK_Deinitialize();
  EXPECT_FALSE(diag::traceIsOn());
  // Removing TRACE_ON and draining the host's errors keeps this test's state from reaching later
  // tests.
  config::openDriverRegistryKey()->removeValue("TRACE_ON");
  host_standin::HostRuntime::instance().takeErrors();
}

}  // namespace
}  // namespace qlx

namespace qlx {
namespace {

TEST(TraceRestart, TheHostsTraceCommandMovesTheLogAndClampsItsLevel) {
  auto first = test::testFolder() / "restart-1.log";
  auto second = test::testFolder() / "restart-2.log";
  diag::openTrace({first.string(), 2, true, false, false});
  // Trailing blanks after the name and a level of 9 exercise the trimming and the clamp to 0.
  diag::restartTrace(second.string() + "   ", "9");
  EXPECT_NE(test::fileText(first).find("> Application changing trace file to: " + second.string() + "\n"),
            std::string::npos);
  EXPECT_EQ(diag::traceFileName(), second.string()) << "trailing blanks are removed";
  EXPECT_EQ(diag::traceLevel(), 0) << "a level from the host outside -1..3 gives 0";
  EXPECT_NE(test::fileText(second).find("> Trace Level: 0\n"), std::string::npos);

  // disableTrace writes its own line to the current file before tracing stops.
  diag::disableTrace();
  EXPECT_FALSE(diag::traceIsOn());
  EXPECT_NE(test::fileText(second).find("> Application disabled trace\n"), std::string::npos);
}

}  // namespace
}  // namespace qlx
