#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace qlx::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& file, std::string* error) {
  // RTLD_LOCAL keeps the client library's symbols out of the host's namespace.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error != nullptr) {
      const char* why = dlerror();
      *error = why != nullptr ? why : "unknown error";
    }
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, file));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace qlx::platform
