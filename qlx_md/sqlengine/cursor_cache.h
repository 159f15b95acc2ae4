// The cursors of one connection, least recently used first.
//
// The cache owns its cursors: removing one destroys it. The connection's
// current cursor is a plain pointer into the cache and must be forgotten
// whenever the cursor it names is destroyed.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>

#include "sqlengine/cursor.h"

namespace qlx::sqlengine {

inline constexpr int kDefaultMaxCursors = 150;

class CursorCache {
 public:
  using Entries = std::list<std::unique_ptr<Cursor>>;

  int maximum() const { return maximum_; }
  std::size_t size() const { return entries_.size(); }
  bool full() const { return static_cast<int>(entries_.size()) >= maximum_; }
  Entries& entries() { return entries_; }

  // The most recently used cursor matching `match`, moved to the most
  // recently used end unless it is the least recently used one. Null when none.
  Cursor* find(const std::function<bool(const Cursor&)>& match, bool* moved);
  // The least recently used cursor, moved to the most recently used end.
  Cursor* recycleOldest();
  // Adds a cursor at the most recently used end; a full cache first destroys its oldest.
  Cursor* add(std::unique_ptr<Cursor> cursor, const std::function<void(Cursor*)>& beforeDestroy);
  // Destroys every cursor for which `match` is true.
  void destroyIf(const std::function<bool(const Cursor&)>& match, const std::function<void(Cursor*)>& beforeDestroy);
  // n below 1 is ignored; otherwise the oldest cursors beyond n are destroyed.
  void setMaximum(int n, const std::function<void(Cursor*)>& beforeDestroy);
  // The cursor at `position` (0 = least recently used), null when out of range.
  Cursor* at(std::size_t position);

 private:
  Entries entries_;
  int maximum_ = kDefaultMaxCursors;
};

}  // namespace qlx::sqlengine
