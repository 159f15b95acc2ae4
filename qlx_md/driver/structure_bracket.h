// The structure bracket: between structure start and structure end (or
// abort) the host's field, index and attribute changes edit a working copy
// of a table's definition; nothing reaches the server before the end.
//
// An open table keeps its working copy in TableFile::restructureCopy. A
// handle with no table open (a table to be created) keeps a new, empty
// definition here, for the login it will be created on.
#pragma once

#include <functional>
#include <memory>

#include "model/table_file.h"

namespace qlx {

// The working copy of the handle's bracket; null when it has none.
TableFile* workingCopy(int file);

// Takes the working copy out of the bracket: the bracket is closed and the
// open table (if any) is no longer being restructured.
struct WorkingCopy {
  std::unique_ptr<TableFile> table;  // null when the handle had no bracket
  bool newTable = false;             // the definition of a table to be created
};
WorkingCopy takeWorkingCopy(int file);

// The entries' work. Errors are reported to the host.
void startStructure(int file);
int createField(int file, int position);
void deleteField(int file, int field);
int createIndex(int file, int index);
void deleteIndex(int file, int index);
void abortStructure(int file);

// Forgets the brackets of new tables on the server (its logout).
struct ServerEntry;
void forgetNewTableBrackets(const ServerEntry* server);

// Asks whether the user wants to go on with a restructure; replaceable so
// that tests can answer.
inline std::function<bool()> g_restructureWarningPrompt;

}  // namespace qlx
