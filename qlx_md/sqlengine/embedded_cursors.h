// The embedded-SQL cursors of one connection: numbered slots holding what
// the application's statements returned, one of them active.
//
// A cursor holds its results in client memory (see stored_results.h), so
// nothing of it stays on the server and it outlives a reconnect.
#pragma once

#include <memory>
#include <vector>

#include "sqlengine/stored_results.h"

namespace qlx::sqlengine {

struct EmbeddedCursor {
  StoredResultReader results;
  bool executed = false;  // a statement ran on it and its results are there
  int columnLimit = 0;    // the most bytes of a value handed out, 0 = no limit
};

class EmbeddedCursors {
 public:
  // Opens a cursor in the lowest free slot and makes it active; its handle,
  // or -1 when the maximum number is open.
  int open();
  // Closes the cursor; false when the handle names no open cursor.
  bool close(int handle);
  bool activate(int handle);
  // -1 when none is active.
  int activeHandle() const { return active_; }
  // The active cursor, null when none is.
  EmbeddedCursor* active();
  // The active cursor; one is opened when none is (a statement is about to
  // run). Null only when the maximum number is open and none active.
  EmbeddedCursor* activeOrOpened();
  // Below 1 is refused (false). Open cursors above the maximum stay.
  bool setMaximum(int maximum);
  int maximum() const { return maximum_; }
  int openCount() const;

 private:
  std::vector<std::unique_ptr<EmbeddedCursor>> slots_;
  int active_ = -1;
  int maximum_ = 150;
};

}  // namespace qlx::sqlengine
