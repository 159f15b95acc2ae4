// What numbered driver calls keep between calls, for the process: the
// embedded statement text and its bound parameters, the server chosen for
// calls without a table. De-initialisation empties it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qlx {

// A value bound by name for the next embedded statement.
struct BoundParameter {
  std::string name;
  int bindingClass = 0;  // 0 text, 1 numeric, 2 date, 6 date-time, 7 binary, 8 other
  std::size_t maxLength = 0;
  std::string value;
};

inline constexpr int kEmbeddedPlain = 18;
inline constexpr int kEmbeddedParameters = 15;
inline constexpr int kEmbeddedParametersAlt = 21;

struct DriverCallState {
  std::string driverStatement;
  std::vector<BoundParameter> parameterSet;
  int embeddedKind = kEmbeddedPlain;  // 21 after function 86 set it
  int nextBindingClass = -1;          // function 112's class for the next bound parameter, -1 = none
  int embeddedRowLimit = 1;
  std::string currentServerName;  // function 99: the server of calls without a table
  int nextMaxColumnSize = 0;      // function 61
  std::string nextColumnType;
  // Result column k goes to field fieldMapping[k-1] of the open table; -1 = none.
  std::vector<int> fieldMapping;
};

DriverCallState& driverCallState();
// Empties the state (de-initialisation).
void resetDriverCallState();
// Frees it at the library's unload.
void releaseDriverCallState();

}  // namespace qlx
