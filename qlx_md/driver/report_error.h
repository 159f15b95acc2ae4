// Raising driver errors to the host.
#pragma once

#include <string_view>

namespace qlx {

// The one way to raise an error with a text: tells the host, records the
// number and text as the driver's last error and traces "ERROR: " + text.
void reportError(int number, std::string_view text);

// Raises an error without text: tells the host only; the driver's last error
// is left as it was.
void reportErrorNumber(int number);

// Whether error texts go to the host in the OEM code page (the table of the
// current call translates to it). Each call frame starts with it off and
// restores it when it ends; every call sets it, hence inline.
inline bool g_errorTextsOem = false;
// Sets it; returns the previous setting.
inline bool setErrorTextsOem(bool on) {
  bool previous = g_errorTextsOem;
  g_errorTextsOem = on;
  return previous;
}

// Forgets the driver's last error (the clearing entries call this first).
void clearLastError();

}  // namespace qlx
