#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

namespace qlx::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& file, std::string* error) {
  // RTLD_LOCAL keeps the library's symbols out of the host's namespace.
  // RTLD_NODELETE keeps it mapped until the process ends: the client library
  // keeps process-wide state from its first use that no later unload frees.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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

std::string DynamicLibrary::path() const {
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return file_;
  return map->l_name;
}

}  // namespace qlx::platform
