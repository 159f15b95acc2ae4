// Exceptions of the embedded-SQL statement wrapper.
#pragma once

#include <stdexcept>
#include <string>

namespace qlx::myxx {

// A client-library failure, with the library's error text.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server has gone away (native error 2006): the caller may reconnect and retry.
class GoneAwayException : public Exception {
 public:
  using Exception::Exception;
};

// The server cannot prepare this statement (native error 1295): run it as text.
class UnsupportedPrepareException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace qlx::myxx
