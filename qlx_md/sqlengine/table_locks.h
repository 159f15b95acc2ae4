// The tables a session locks whole for the host's next transaction.
//
// Tables of engines without row locks (MyISAM, MEMORY, ...) are kept
// consistent by LOCK TABLES for the length of a transaction. A session that
// holds table locks can use no other table, so once one registered table
// needs a table lock, every registered table is named in the statement.
// Each table appears once, however often or through however many file
// handles it was registered: the server refuses a name locked twice.
#pragma once

#include <string>
#include <vector>

namespace qlx::sqlengine {

class TableLockList {
 public:
  // `qualifiedName` is the table as the statement names it (quoted database
  // and table). A table registered again keeps one entry; writing wins over
  // reading.
  void add(int file, const std::string& qualifiedName, bool readOnly, bool withoutRowLocks);
  // Drops the file handle's registration (the table was closed); an entry no
  // handle holds any more leaves the list.
  void forget(int file);
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  // Whether the next transaction must take table locks: a registered table has no row locks.
  bool needed() const;
  // "LOCK TABLES a WRITE, b READ" over every entry, in registration order.
  std::string lockStatement() const;

 private:
  struct Entry {
    std::string name;
    std::vector<int> files;
    bool readOnly = false;
    bool withoutRowLocks = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace qlx::sqlengine
