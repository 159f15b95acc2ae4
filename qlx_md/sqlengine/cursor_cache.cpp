/*
 * Keeps one connection's cursors in a list ordered from least to most recently used, each owned
 * through a unique_ptr, so erasing an entry destroys its cursor. Lookups and recycling move the
 * chosen cursor to the back by splicing, which keeps other entries and pointers to them valid.
 * Each method that removes entries first calls the caller's beforeDestroy with the cursor, so the
 * caller can forget pointers to it before it is freed.
 */
#include "sqlengine/cursor_cache.h"

#include <iterator>

namespace qlx::sqlengine {

Cursor* CursorCache::find(const std::function<bool(const Cursor&)>& match, bool* moved) {
  *moved = false;
  // Walks from the most recent end, so the first match is the most recently used one.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!match(**it)) continue;
    Cursor* found = it->get();
    // it.base() points one past the reverse iterator's element, so std::prev gives the matching
    // entry. With entries A, B, C and B matching, the list becomes A, C, B and moved is true; if A
    // matches, it is returned where it stands.
    auto position = std::prev(it.base());
    if (entries_.size() >= 2 && position != entries_.begin()) {
      entries_.splice(entries_.end(), entries_, position);
      *moved = true;
    }
    return found;
  }
  return nullptr;
}

Cursor* CursorCache::recycleOldest() {
  if (entries_.empty()) return nullptr;
  // Splicing the front to the back hands back the oldest cursor as the newest, without destroying
  // or reallocating it.
  entries_.splice(entries_.end(), entries_, entries_.begin());
  return entries_.back().get();
}

Cursor* CursorCache::add(std::unique_ptr<Cursor> cursor, const std::function<void(Cursor*)>& beforeDestroy) {
  // Only a full cache evicts, and only its single oldest entry, before the new cursor goes to the
  // back.
  if (full() && !entries_.empty()) {
    beforeDestroy(entries_.front().get());
    entries_.pop_front();
  }
  entries_.push_back(std::move(cursor));
  return entries_.back().get();
}

void CursorCache::destroyIf(const std::function<bool(const Cursor&)>& match,
                            const std::function<void(Cursor*)>& beforeDestroy) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (match(**it)) {
      beforeDestroy(it->get());
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void CursorCache::setMaximum(int n, const std::function<void(Cursor*)>& beforeDestroy) {
  if (n < 1) return;
  maximum_ = n;
  // Evicts oldest first until the size fits: 10 cursors with n = 7 destroys the first three.
  while (static_cast<int>(entries_.size()) > maximum_) {
    beforeDestroy(entries_.front().get());
    entries_.pop_front();
  }
}

Cursor* CursorCache::at(std::size_t position) {
  if (position >= entries_.size()) return nullptr;
  // Walks the list from the oldest entry, so the cost grows with position.
  return std::next(entries_.begin(), static_cast<long>(position))->get();
}

}  // namespace qlx::sqlengine
