// The fields of one save whose pending large-object write runs after the
// row itself is written, in ascending field order and only when it was.
#pragma once

#include <vector>

#include "model/table_file.h"

namespace qlx {

class LobSet {
 public:
  // Takes the field when it has a pending large-object write; true when
  // that write replaces the field's place in the row's statement.
  bool collect(TableFile& table, int field);
  // Runs the collected writes, each once, and drops them.
  void run(TableFile& table);
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<int> fields_;
};

}  // namespace qlx
