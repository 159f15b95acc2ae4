#include "fault_hooks.h"

#include <fenv.h>
#include <sys/mman.h>

namespace qlx::test {
namespace {

// Unmasks one floating-point exception for its lifetime, so that the
// operation traps instead of giving infinity or NaN.
class FloatTrap {
 public:
  explicit FloatTrap(int exception) : exception_(exception) {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(exception_);
  }
  ~FloatTrap() {
    fedisableexcept(exception_);
    feclearexcept(FE_ALL_EXCEPT);
  }

 private:
  int exception_;
};

volatile int g_zero = 0;
volatile double g_floatZero = 0.0;
volatile bool g_keepGoing = true;

}  // namespace

// The sanitizers would report the division before the processor faults.
__attribute__((noinline, no_sanitize("undefined"))) int divideByZero() { return 1 / g_zero; }

__attribute__((noinline)) double divideFloatByZero() {
  FloatTrap trap(FE_DIVBYZERO);
  return 1.0 / g_floatZero;
}

__attribute__((noinline)) double invalidFloatOperation() {
  FloatTrap trap(FE_INVALID);
  return g_floatZero / g_floatZero;
}

void* forbiddenPage() {
  static void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page;
}

__attribute__((noinline)) void writeToForbiddenPage() { *static_cast<volatile int*>(forbiddenPage()) = 1; }

__attribute__((noinline)) int overflowStack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (!g_keepGoing) return frame[0];
  return overflowStack(depth + 1) + frame[0];
}

}  // namespace qlx::test
