#include "driver/driver_call_state.h"

namespace qlx {
namespace {

// Made on first use and freed at the library's unload (after its static
// objects are gone), so de-initialisation may run from there too.
DriverCallState*& stateSlot() {
  static DriverCallState* state = nullptr;
  return state;
}

}  // namespace

DriverCallState& driverCallState() {
  DriverCallState*& state = stateSlot();
  if (state == nullptr) state = new DriverCallState;
  return *state;
}

void resetDriverCallState() {
  if (stateSlot() != nullptr) *stateSlot() = DriverCallState();
}

void releaseDriverCallState() {
  delete stateSlot();
  stateSlot() = nullptr;
}

}  // namespace qlx
