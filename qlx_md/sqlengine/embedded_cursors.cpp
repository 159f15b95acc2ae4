/*
 * Keeps one connection's embedded-SQL cursors in a vector of owned slots, where a null entry is a
 * free slot and a handle is a slot's index. open fills the lowest free slot, or appends one, and
 * makes it active. close and activate move the active handle.
 */
#include "sqlengine/embedded_cursors.h"

#include <algorithm>

namespace qlx::sqlengine {

int EmbeddedCursors::openCount() const {
  return static_cast<int>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot != nullptr; }));
}

int EmbeddedCursors::open() {
  // Only non-null slots count, so closed slots never use up the maximum.
  if (openCount() >= maximum_) return -1;
  auto free = std::find(slots_.begin(), slots_.end(), nullptr);
  // The vector grows only when every slot holds a cursor, so handles of open cursors never move.
  if (free == slots_.end()) free = slots_.insert(slots_.end(), nullptr);
  *free = std::make_unique<EmbeddedCursor>();
  active_ = static_cast<int>(free - slots_.begin());
  return active_;
}

bool EmbeddedCursors::close(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size() || slots_[handle] == nullptr) return false;
  slots_[handle].reset();
  // Closing the active cursor leaves none active, so the next activeOrOpened opens a fresh one.
  if (active_ == handle) active_ = -1;
  return true;
}

bool EmbeddedCursors::activate(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size() || slots_[handle] == nullptr) return false;
  active_ = handle;
  return true;
}

EmbeddedCursor* EmbeddedCursors::active() {
  return active_ < 0 ? nullptr : slots_[static_cast<std::size_t>(active_)].get();
}

EmbeddedCursor* EmbeddedCursors::activeOrOpened() {
  // A successful open() has already set active_, so active() returns the new cursor.
  if (active_ < 0 && open() < 0) return nullptr;
  return active();
}

bool EmbeddedCursors::setMaximum(int maximum) {
  if (maximum < 1) return false;
  maximum_ = maximum;
  return true;
}

}  // namespace qlx::sqlengine
