// A shared library loaded at run time, closed when the object goes away.
#pragma once

#include <memory>
#include <string>

namespace qlx::platform {

class DynamicLibrary {
 public:
  // Loads the file (a path, or a bare name for the system loader's search).
  // Returns null and fills `error` when it cannot be loaded.
  static std::unique_ptr<DynamicLibrary> open(const std::string& file, std::string* error = nullptr);

  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Address of an exported symbol, null when the library has none by that name.
  void* symbol(const char* name) const;
  const std::string& file() const { return file_; }
  // The full path of the file the loader actually mapped.
  std::string path() const;

 private:
  DynamicLibrary(void* handle, std::string file) : handle_(handle), file_(std::move(file)) {}
  void* handle_;
  std::string file_;
};

}  // namespace qlx::platform
