/*
 * Keeps one entry per table name, each listing the file handles that registered it, and builds the
 * LOCK TABLES statement from the entries. `add` merges repeated registrations, `forget` drops a
 * handle and any entry left without one, and `needed` tells whether any entry asks for table
 * locks.
 */
#include "sqlengine/table_locks.h"

#include <algorithm>

namespace qlx::sqlengine {

void TableLockList::add(int file, const std::string& qualifiedName, bool readOnly, bool withoutRowLocks) {
  auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == qualifiedName; });
  if (entry == entries_.end()) {
    entries_.push_back({qualifiedName, {file}, readOnly, withoutRowLocks});
    return;
  }
  if (std::find(entry->files.begin(), entry->files.end(), file) == entry->files.end()) entry->files.push_back(file);
  // A table registered read-only by one handle and for writing by another is locked WRITE, and one
  // registration without row locks marks the whole entry.
  entry->readOnly = entry->readOnly && readOnly;
  entry->withoutRowLocks = entry->withoutRowLocks || withoutRowLocks;
}

void TableLockList::forget(int file) {
  for (Entry& entry : entries_) std::erase(entry.files, file);
  std::erase_if(entries_, [](const Entry& entry) { return entry.files.empty(); });
}

bool TableLockList::needed() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.withoutRowLocks; });
}

std::string TableLockList::lockStatement() const {
  std::string text = "LOCK TABLES ";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) text += ", ";
    text += entries_[i].name + (entries_[i].readOnly ? " READ" : " WRITE");
  }
  return text;
}

}  // namespace qlx::sqlengine
