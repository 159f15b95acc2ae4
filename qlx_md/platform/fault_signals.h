// Processor faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE): one process-wide
// handler, installed at start-up over the handlers found there, which it keeps.
//
// Inside a guarded entry (see GuardedEntryMark):
//   - an arithmetic SIGFPE raised by the driver's own code calls the
//     setup's raiseArithmeticFault, which throws, so the entry's guard
//     reports it and the driver goes on (the driver is compiled with
//     -fnon-call-exceptions, so a faulting instruction may throw);
//   - any other fault writes the crash report, wakes the registry watcher,
//     restores the signal's default action and raises the signal again: the
//     process ends, since the heap, the session and half-built records can no
//     longer be trusted.
// Outside every entry the fault is the host's: the report is written first
// when the setup asks for it, then the handler found at installation runs
// (or the default action).
//
// The handler calls only async-signal-safe functions: the paths and
// descriptors it writes to are prepared beforehand, lines are formatted into
// a fixed buffer, and local time is the real-time clock plus the UTC offset
// taken at installation.
#pragma once

#include <cstdint>
#include <string>

namespace qlx::platform {

struct FaultHandlerSetup {
  std::string eventLogPath;
  std::string eventSource;
  std::string assertFilePath;
  std::string hostProgram;
  bool reportOutsideEntries = false;
  // Throws the exception that stands for the fault `code`; called on the
  // faulting thread from the handler.
  void (*raiseArithmeticFault)(std::uint32_t code) = nullptr;
};

// Installs the handler (keeping the handlers found), or takes the new setup
// when it is installed already.
void installFaultHandler(const FaultHandlerSetup& setup);
// Puts the kept handlers back where ours is still the installed one. Where
// another was installed over ours, it may still call ours: the library is
// then pinned in memory, and ours only passes faults on to the kept ones.
void removeFaultHandler();
bool faultHandlerInstalled();

// The descriptor the crash line goes to (the trace log while it is on at
// level 0 or above), or -1. Set by the trace whenever it changes.
void publishCrashTraceDescriptor(int fd);
// An event descriptor written to wake the registry watcher, or -1.
void publishCrashWakeDescriptor(int fd);

// The exception code a fault stands for; `nearStackLimit` tells a SIGSEGV
// at the end of the thread's stack.
std::uint32_t faultCode(int signal, int signalCode, bool nearStackLimit);

// Marks the calling thread as inside an entry of the driver for its
// lifetime. The first mark on a thread gives it an alternate signal stack,
// unless it has one, so that a stack overflow can still be reported.
class GuardedEntryMark {
 public:
  GuardedEntryMark();
  ~GuardedEntryMark();
  GuardedEntryMark(const GuardedEntryMark&) = delete;
  GuardedEntryMark& operator=(const GuardedEntryMark&) = delete;
};

// Frees what the fault handling keeps per process; at library unload, after removeFaultHandler().
void releaseFaultState();

}  // namespace qlx::platform
