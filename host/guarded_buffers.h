// Memory the host hands the driver to write into, each buffer followed by
// guard bytes of a fixed pattern: a write past a buffer's end shows when the
// guards are checked after the call, in any build.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace qlx::host_standin {

class GuardedBuffers {
 public:
  static constexpr std::size_t kGuardSize = 16;

  // A zero-filled buffer of exactly `capacity` bytes (0 is allowed: the
  // pointer is then valid and the guards start at it). `name` says which
  // buffer it is in messages. Valid as long as this object.
  char* add(std::string name, std::size_t capacity);

  // A slot holding `initial`, for an output the driver writes through a pointer.
  template <typename T>
  T* slot(std::string name, T initial) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return new (add(std::move(name), sizeof(T))) T(initial);
  }

  // The names of the buffers whose guard bytes changed, in the order added.
  std::vector<std::string> damaged() const;

 private:
  struct Buffer {
    std::string name;
    std::size_t capacity;
    std::unique_ptr<char[]> bytes;  // capacity + kGuardSize
  };
  std::vector<Buffer> buffers_;
};

// The text at `data` up to its first zero byte or `limit` bytes.
std::string textUpTo(const char* data, std::size_t limit);

}  // namespace qlx::host_standin
