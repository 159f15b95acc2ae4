// Events by id, cut to their limit and written as they stand; the names of faults.
#include "diag/event_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "diag/driver_identity.h"
#include "diag/exception_names.h"
#include "platform/fault_signals.h"
#include "test_environment.h"

namespace qlx::diag {
namespace {

namespace fs = std::filesystem;

// Each test points QLX_EVENT_LOG at its own file and deletes it first, so an empty read means
// nothing was written.
class EventWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = test::testFolder() / "event_writer.log";
    fs::remove(log_);
    setenv("QLX_EVENT_LOG", log_.c_str(), 1);
  }
  // Sets the variable back to the shared events.log in the test folder instead of unsetting it.
  void TearDown() override { setenv("QLX_EVENT_LOG", (test::testFolder() / "events.log").c_str(), 1); }

  // The type and message of the one event written, or nothing when none was.
  std::optional<std::pair<std::string, std::string>> onlyEvent() {
    std::string text = test::fileText(log_);
    if (text.empty()) return std::nullopt;
    // Exactly one line is expected, and its only newline is the last character.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    // The source name set off by spaces marks where the type and message begin. Anything before it
    // in the line is skipped.
    std::string head = std::string(" ") + kEventSourceName + " ";
    std::size_t at = text.find(head);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no event source in: " << text;
      return std::nullopt;
    }
    // Drops the trailing newline. The first space then splits the type from the message, so the
    // message may hold spaces: " SRC error a b\n" gives ("error", "a b").
    std::string rest = text.substr(at + head.size(), text.size() - at - head.size() - 1);
    std::size_t blank = rest.find(' ');
    return std::make_pair(rest.substr(0, blank), rest.substr(blank + 1));
  }

  fs::path log_;
};

struct IdCase {
  std::uint32_t id;
  // nullopt means no event at all is expected.
  std::optional<std::string> type;
};

TEST_F(EventWriter, TheIdChoosesTheTypeAndDebugWritesNothing) {
  for (const IdCase& c : {IdCase{kEventDebug, std::nullopt}, IdCase{kEventWarning, "warning"},
                          IdCase{kEventError, "error"}, IdCase{0x40050102, "information"}, IdCase{0, "information"}}) {
    SCOPED_TRACE(c.id);
    fs::remove(log_);
    writeEvent(c.id, "the message");
    auto event = onlyEvent();
    if (!c.type) {
      // Debug must not even create the file.
      EXPECT_FALSE(fs::exists(log_));
      continue;
    }
    ASSERT_TRUE(event);
    EXPECT_EQ(event->first, *c.type);
    EXPECT_EQ(event->second, "the message");
  }
}

TEST_F(EventWriter, TextIsCutToItsLimitButNeverInsideACharacter) {
  struct CutCase {
    std::string message;
    std::string written;
  };
  // 8190 bytes leave one byte under the 8191-byte limit.
  const std::string x8190(8190, 'x');
  // The cases are 10000 bytes, cut to 8191; exactly 8191, kept whole; and 8190 bytes followed by a
  // two-byte character and "z". Only the first byte of that character would fit, so it is dropped
  // together with the z, leaving 8190.
  for (const CutCase& c :
       {CutCase{std::string(10'000, 'x'), std::string(8191, 'x')},
        CutCase{std::string(8191, 'y'), std::string(8191, 'y')}, CutCase{x8190 + "\xC3\xA9" + "z", x8190}}) {
    fs::remove(log_);
    writeEvent(kEventError, c.message);
    auto event = onlyEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->second.size(), c.written.size());
    EXPECT_EQ(event->second, c.written);
  }
}

TEST_F(EventWriter, TheMessageIsNeverAFormat) {
  // Printf conversions must come out unchanged, including "%%" as two characters.
  writeEvent(kEventWarning, "%s%n%d %%");
  auto event = onlyEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->second, "%s%n%d %%");
}

// Each code must give the same text through exceptionName and through NamedFault::what().
// 0xC0000095 and 0 have no entry and get the generic text.
TEST(ExceptionNames, EveryCodeOfTheTableAndAnUnknownOne) {
  struct NameCase {
    std::uint32_t code;
    const char* name;
  };
  for (const NameCase& c : {
           NameCase{0xC0000005, "Access Violation (EXCEPTION_ACCESS_VIOLATION)"},
           NameCase{0xC0000006, "In-page I/O Error (EXCEPTION_IN_PAGE_ERROR)"},
           NameCase{0xC000001D, "Illegal Instruction (EXCEPTION_ILLEGAL_INSTRUCTION)"},
           NameCase{0xC0000025, "Non-Continuable Exception (EXCEPTION_NONCONTINUABLE_EXCEPTION)"},
           NameCase{0xC000008C, "Array Bounds Exceeded (EXCEPTION_ARRAY_BOUNDS_EXCEEDED)"},
           NameCase{0xC0000090, "Invalid Floating-Point Operation (EXCEPTION_FLT_INVALID_OPERATION)"},
           NameCase{0xC000008E, "Floating-Point Divide by Zero (EXCEPTION_FLT_DIVIDE_BY_ZERO)"},
           NameCase{0xC0000094, "Integer Divide by Zero (EXCEPTION_INT_DIVIDE_BY_ZERO)"},
           NameCase{0xC00000FD, "Stack Overflow (EXCEPTION_STACK_OVERFLOW)"},
           NameCase{0xC0000135, "DLL Not Found (STATUS_DLL_NOT_FOUND)"},
           NameCase{0xC0000142, "DLL Initialization Failed (STATUS_DLL_INIT_FAILED)"},
           NameCase{0xC0000374, "Heap Corruption (STATUS_HEAP_CORRUPTION)"},
           NameCase{0xC0000095, "Unknown SEH exception"},
           NameCase{0, "Unknown SEH exception"},
       }) {
    EXPECT_EQ(exceptionName(c.code), c.name) << std::hex << c.code;
    NamedFault fault(c.code);
    EXPECT_STREQ(fault.what(), c.name);
    EXPECT_EQ(fault.code(), c.code);
  }
}

// faultCode turns a signal and its si_code into the codes above. SEGV_ACCERR near the stack limit
// gives the stack overflow code, but nearStackLimit leaves integer division unchanged, as the last
// case shows.
TEST(ExceptionNames, SignalsMapToTheCodesTheirFaultsStandFor) {
  struct CodeCase {
    int signal;
    int signalCode;
    bool nearStackLimit;
    std::uint32_t code;
  };
  for (const CodeCase& c :
       {CodeCase{SIGSEGV, SEGV_MAPERR, false, 0xC0000005}, CodeCase{SIGSEGV, SEGV_ACCERR, true, 0xC00000FD},
        CodeCase{SIGBUS, BUS_ADRERR, false, 0xC0000006}, CodeCase{SIGILL, ILL_ILLOPC, false, 0xC000001D},
        CodeCase{SIGFPE, FPE_INTDIV, false, 0xC0000094}, CodeCase{SIGFPE, FPE_FLTDIV, false, 0xC000008E},
        CodeCase{SIGFPE, FPE_FLTINV, false, 0xC0000090}, CodeCase{SIGFPE, FPE_INTDIV, true, 0xC0000094}}) {
    EXPECT_EQ(platform::faultCode(c.signal, c.signalCode, c.nearStackLimit), c.code) << c.signal << "/" << c.signalCode;
  }
}

}  // namespace
}  // namespace qlx::diag
