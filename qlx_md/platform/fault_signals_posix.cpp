#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/fault_signals.h"

namespace qlx::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kPathLimit = 4096;
constexpr std::size_t kAltStackSize = 128 * 1024;
constexpr std::size_t kCodeRangeLimit = 16;
// A SIGSEGV this close to the lowest address of the thread's stack is taken for an overflow.
constexpr std::uintptr_t kBelowStackLimit = 1024 * 1024;
constexpr std::uintptr_t kAboveStackLimit = 64 * 1024;

struct CodeRange {
  std::uintptr_t begin;
  std::uintptr_t end;
};

// Everything the handler reads, prepared before it is installed. Static
// storage: it lives as long as the library is mapped, and a pinned library
// stays mapped.
struct HandlerState {
  struct sigaction kept[kSignalCount];
  char eventLogPath[kPathLimit];
  char eventSource[256];
  char assertFilePath[kPathLimit];
  char hostProgram[kPathLimit];
  long utcOffsetSeconds;
  CodeRange ownCode[kCodeRangeLimit];
  std::size_t ownCodeCount;
  void (*raiseArithmeticFault)(std::uint32_t);
  std::atomic<bool> reportOutside;
  std::atomic<bool> active;  // false once removed: faults are only passed on
};

HandlerState g_state;
std::mutex g_installLock;
bool g_installed = false;
bool g_pinned = false;
std::atomic<int> g_traceFd{-1};
std::atomic<int> g_wakeFd{-1};

std::mutex g_altStackLock;
bool g_altStackKeyMade = false;
pthread_key_t g_altStackKey;

// Read by the handler: initial-exec, so reading them never allocates.
[[gnu::tls_model("initial-exec")]] thread_local int t_entryDepth = 0;
[[gnu::tls_model("initial-exec")]] thread_local bool t_threadPrepared = false;
[[gnu::tls_model("initial-exec")]] thread_local std::uintptr_t t_stackLow = 0;

void copyText(char* target, std::size_t size, const std::string& text) {
  std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

// A line built in place: no allocation, no stdio.
class Line {
 public:
  Line& text(std::string_view part) {
    for (char c : part) {
      if (size_ < sizeof data_) data_[size_++] = c;
    }
    return *this;
  }
  Line& number(std::uint64_t value, int width = 0) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (int pad = count; pad < width; ++pad) text("0");
    while (count > 0) text(std::string_view(&digits[--count], 1));
    return *this;
  }
  Line& signedNumber(std::int64_t value) {
    if (value < 0) {
      text("-");
      return number(static_cast<std::uint64_t>(-(value + 1)) + 1);
    }
    return number(static_cast<std::uint64_t>(value));
  }
  std::string_view view() const { return {data_, size_}; }

 private:
  char data_[1536];  // the handler may run on a small alternate stack: long paths are cut
  std::size_t size_ = 0;
};

struct LocalClock {
  std::int64_t year;
  unsigned month, day, hour, minute, second, millisecond;
};

// The civil date of a day number counted from 1970-01-01.
LocalClock localClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t seconds = static_cast<std::int64_t>(now.tv_sec) + g_state.utcOffsetSeconds;
  std::int64_t days = seconds / 86400;
  std::int64_t ofDay = seconds % 86400;
  if (ofDay < 0) {
    ofDay += 86400;
    --days;
  }
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t dayOfEra = z - era * 146097;
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  LocalClock clock{};
  clock.day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  clock.month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  clock.year = yearOfEra + era * 400 + (clock.month <= 2 ? 1 : 0);
  clock.hour = static_cast<unsigned>(ofDay / 3600);
  clock.minute = static_cast<unsigned>(ofDay / 60 % 60);
  clock.second = static_cast<unsigned>(ofDay % 60);
  clock.millisecond = static_cast<unsigned>(now.tv_nsec / 1000000);
  return clock;
}

// " HH:MM:SS.mmm> ", the stamp of trace and assertion lines.
void addStamp(Line& line, const LocalClock& clock) {
  line.text(" ").number(clock.hour, 2).text(":").number(clock.minute, 2).text(":").number(clock.second, 2);
  line.text(".").number(clock.millisecond, 3).text("> ");
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void appendToFile(const char* path, int extraFlags, std::string_view bytes) {
  if (path[0] == '\0') return;
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | extraFlags, S_IRUSR | S_IWUSR);
  if (fd < 0) return;
  writeAll(fd, bytes);
  ::close(fd);
}

// The crash line in the trace, an error event and an assertion line; then
// the registry watcher is woken, without waiting for it.
void writeCrashReport(std::uint32_t code, std::uintptr_t address) {
  Line message;
  message.text("Unhandled exception. Driver crashing. Code: ").signedNumber(static_cast<std::int32_t>(code));
  message.text(" address: ").number(address);
  LocalClock clock = localClock();

  if (int fd = g_traceFd.load(std::memory_order_acquire); fd >= 0) {
    // The trace may end inside a line the writer had not finished: the crash line starts a line of its own.
    Line line;
    line.text("\n");
    addStamp(line, clock);
    line.text(message.view()).text("\n");
    writeAll(fd, line.view());
  }

  Line event;
  event.number(static_cast<std::uint64_t>(clock.year), 4).text("-").number(clock.month, 2).text("-");
  event.number(clock.day, 2).text(" ").number(clock.hour, 2).text(":").number(clock.minute, 2).text(":");
  event.number(clock.second, 2).text(" ").text(g_state.eventSource).text(" error ").text(message.view()).text("\n");
  appendToFile(g_state.eventLogPath, 0, event.view());

  Line assertion;
  addStamp(assertion, clock);
  assertion.text("ASSERT ERROR: ").text(message.view());
  if (g_state.hostProgram[0] != '\0') assertion.text(" in application '").text(g_state.hostProgram).text("'");
  assertion.text("\n");
  // A fixed name in a shared folder: a symbolic link planted there is not followed.
  appendToFile(g_state.assertFilePath, O_NOFOLLOW, assertion.view());

  if (int fd = g_wakeFd.load(std::memory_order_acquire); fd >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
}

std::size_t signalIndex(int signal) {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal) return i;
  }
  return 0;
}

// The default action, taken again: the signal is pending until the handler
// returns, and then ends the process.
void endByDefault(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void passOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& kept = g_state.kept[signalIndex(signal)];
  if ((kept.sa_flags & SA_SIGINFO) != 0) {
    kept.sa_sigaction(signal, info, context);
  } else if (kept.sa_handler == SIG_IGN && info->si_code <= 0) {
    // A signal sent by a process that the host ignores; a real fault cannot be ignored.
  } else if (kept.sa_handler == SIG_DFL || kept.sa_handler == SIG_IGN) {
    endByDefault(signal);
  } else {
    kept.sa_handler(signal);
  }
}

std::uintptr_t instructionAddress([[maybe_unused]] const siginfo_t* info, [[maybe_unused]] void* context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  return reinterpret_cast<std::uintptr_t>(info->si_addr);
#endif
}

bool inOwnCode(std::uintptr_t address) {
  for (std::size_t i = 0; i < g_state.ownCodeCount; ++i) {
    if (address >= g_state.ownCode[i].begin && address < g_state.ownCode[i].end) return true;
  }
  return false;
}

bool nearStackLimit(std::uintptr_t address) {
  std::uintptr_t low = t_stackLow;
  return low != 0 && address + kBelowStackLimit >= low && address < low + kAboveStackLimit;
}

void onFault(int signal, siginfo_t* info, void* context) {
  int savedErrno = errno;
  if (g_state.active.load(std::memory_order_acquire)) {
    std::uintptr_t address = instructionAddress(info, context);
    bool overflow = signal == SIGSEGV && nearStackLimit(reinterpret_cast<std::uintptr_t>(info->si_addr));
    std::uint32_t code = faultCode(signal, info->si_code, overflow);
    // A signal another process sent is no fault of the driver's: it goes where it would without the driver.
    bool sent = info->si_code <= 0;
    if (t_entryDepth > 0 && !sent) {
      // Raised by the processor at an instruction of the driver: an
      // exception may leave from there (-fnon-call-exceptions), and no lock
      // or allocation of the interrupted code is half done.
      if (signal == SIGFPE && info->si_code > 0 && inOwnCode(address) && g_state.raiseArithmeticFault != nullptr) {
        // Leaving by an exception skips the return that would unblock the signal.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGFPE);
        pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
        errno = savedErrno;
        g_state.raiseArithmeticFault(code);
      }
      writeCrashReport(code, address);
      endByDefault(signal);
      errno = savedErrno;
      return;
    }
    if (!sent && g_state.reportOutside.load(std::memory_order_relaxed)) writeCrashReport(code, address);
  }
  errno = savedErrno;
  passOn(signal, info, context);
}

int collectOwnCode(dl_phdr_info* info, std::size_t, void*) {
  auto self = reinterpret_cast<std::uintptr_t>(&onFault);
  bool mine = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    if (header.p_type == PT_LOAD && self >= begin && self < begin + header.p_memsz) mine = true;
  }
  if (!mine) return 0;
  for (int i = 0; i < info->dlpi_phnum && g_state.ownCodeCount < kCodeRangeLimit; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
    std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    g_state.ownCode[g_state.ownCodeCount++] = {begin, begin + header.p_memsz};
  }
  return 1;
}

long currentUtcOffset() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

bool ourHandlerIsInstalled(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onFault;
}

// Keeps this library mapped for the rest of the process.
void pinThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&onFault), &info) == 0 || info.dli_fname == nullptr) return;
  [[maybe_unused]] void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void freeAltStack(void* mapping) {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == mapping) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  munmap(mapping, kAltStackSize);
}

bool altStackKey(pthread_key_t* key) {
  std::lock_guard guard(g_altStackLock);
  if (!g_altStackKeyMade) g_altStackKeyMade = pthread_key_create(&g_altStackKey, freeAltStack) == 0;
  *key = g_altStackKey;
  return g_altStackKeyMade;
}

void prepareThread() {
  t_threadPrepared = true;
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    void* mapping =
        mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping != MAP_FAILED) {
      stack_t ours{};
      ours.ss_sp = mapping;
      ours.ss_size = kAltStackSize;
      pthread_key_t key;
      if (sigaltstack(&ours, nullptr) != 0) {
        munmap(mapping, kAltStackSize);
      } else if (altStackKey(&key)) {
        // Freed when the thread ends; without the key the stack is kept for the thread's life.
        pthread_setspecific(key, mapping);
      }
    }
  }
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) t_stackLow = reinterpret_cast<std::uintptr_t>(low);
    pthread_attr_destroy(&attributes);
  }
}

}  // namespace

std::uint32_t faultCode(int signal, int signalCode, bool nearStackLimit) {
  switch (signal) {
    case SIGSEGV: return nearStackLimit ? 0xC00000FD : 0xC0000005;
    case SIGBUS: return 0xC0000006;
    case SIGILL: return 0xC000001D;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
      }
    default: return 0xC0000005;
  }
}

void installFaultHandler(const FaultHandlerSetup& setup) {
  std::lock_guard guard(g_installLock);
  copyText(g_state.eventLogPath, sizeof g_state.eventLogPath, setup.eventLogPath);
  copyText(g_state.eventSource, sizeof g_state.eventSource, setup.eventSource);
  copyText(g_state.assertFilePath, sizeof g_state.assertFilePath, setup.assertFilePath);
  copyText(g_state.hostProgram, sizeof g_state.hostProgram, setup.hostProgram);
  g_state.utcOffsetSeconds = currentUtcOffset();
  g_state.raiseArithmeticFault = setup.raiseArithmeticFault;
  g_state.reportOutside.store(setup.reportOutsideEntries, std::memory_order_relaxed);
  if (g_state.ownCodeCount == 0) dl_iterate_phdr(collectOwnCode, nullptr);
  if (!setup.eventLogPath.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(setup.eventLogPath).parent_path(), ignored);
  }
  g_state.active.store(true, std::memory_order_release);
  // A handler installed over ours still passes faults to ours; installing
  // ours over it again would make the two call each other.
  if (g_installed || g_pinned) return;

  struct sigaction ours {};
  ours.sa_sigaction = onFault;
  sigemptyset(&ours.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    // SIGFPE runs on the thread's own stack, which the exception it may become unwinds.
    ours.sa_flags = SA_SIGINFO | (kSignals[i] == SIGFPE ? 0 : SA_ONSTACK);
    sigaction(kSignals[i], &ours, &g_state.kept[i]);
  }
  g_installed = true;
}

void removeFaultHandler() {
  std::lock_guard guard(g_installLock);
  g_state.active.store(false, std::memory_order_release);
  if (!g_installed) return;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (ourHandlerIsInstalled(kSignals[i])) {
      sigaction(kSignals[i], &g_state.kept[i], nullptr);
    } else {
      g_pinned = true;
    }
  }
  if (g_pinned) pinThisLibrary();
  g_installed = false;
}

bool faultHandlerInstalled() {
  std::lock_guard guard(g_installLock);
  return g_installed;
}

void publishCrashTraceDescriptor(int fd) { g_traceFd.store(fd, std::memory_order_release); }
void publishCrashWakeDescriptor(int fd) { g_wakeFd.store(fd, std::memory_order_release); }

GuardedEntryMark::GuardedEntryMark() {
  if (!t_threadPrepared) prepareThread();
  ++t_entryDepth;
}

GuardedEntryMark::~GuardedEntryMark() { --t_entryDepth; }

void releaseFaultState() {
  g_traceFd.store(-1);
  g_wakeFd.store(-1);
  std::lock_guard guard(g_altStackLock);
  // Threads still running keep their stacks: they must stay mapped while a thread may use them.
  if (g_altStackKeyMade) pthread_key_delete(g_altStackKey);
  g_altStackKeyMade = false;
}

}  // namespace qlx::platform
