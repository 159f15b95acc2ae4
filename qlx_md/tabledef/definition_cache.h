// Table definitions kept in memory between opens.
//
// An open through an INT file first asks the cache by the INT file's path;
// a definition found there is used instead of reading the file again, and
// the server's catalogue still completes it. Mode 2 ("IntFile") keeps
// nothing; the reload switch makes every open forget the kept definitions
// first. Used on the host's thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "model/table_file.h"

namespace qlx::tabledef {

class DefinitionCache {
 public:
  static DefinitionCache& instance();

  // The kept definition of `key` (a copy of the table's structure), or null.
  std::unique_ptr<TableFile> lookup(const std::string& key) const;
  void store(const std::string& key, const TableFile& table);
  void clear() { definitions_.clear(); }
  std::size_t size() const { return definitions_.size(); }

  void setMode(int mode) { mode_ = mode; }
  int mode() const { return mode_; }
  void setReloadOnOpen(bool reload) { reloadOnOpen_ = reload; }
  bool reloadOnOpen() const { return reloadOnOpen_; }
  bool enabled() const { return mode_ != 2; }
  // Where definitions would be kept on disk (LOCAL_TD_PATH). The cache
  // lives in memory; the path is kept for the application to read back.
  void setLocalPath(std::string path) { localPath_ = std::move(path); }
  const std::string& localPath() const { return localPath_; }

 private:
  std::map<std::string, std::unique_ptr<TableFile>> definitions_;
  int mode_ = 0;
  bool reloadOnOpen_ = false;
  std::string localPath_;
};

}  // namespace qlx::tabledef
