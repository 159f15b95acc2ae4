#include "host/guarded_buffers.h"

#include <algorithm>
#include <cstring>

namespace qlx::host_standin {
namespace {

// Neither zero nor text, and no two neighbours alike, so a terminating zero,
// a stray character or a shifted copy past the end all change it.
constexpr unsigned char kGuard[GuardedBuffers::kGuardSize] = {0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0xF0, 0x0F,
                                                             0xDE, 0xAD, 0xBE, 0xEF, 0x7E, 0xE7, 0x81, 0x18};

}  // namespace

char* GuardedBuffers::add(std::string name, std::size_t capacity) {
  auto bytes = std::make_unique<char[]>(capacity + kGuardSize);  // zero-filled
  std::memcpy(bytes.get() + capacity, kGuard, kGuardSize);
  char* data = bytes.get();
  buffers_.push_back({std::move(name), capacity, std::move(bytes)});
  return data;
}

std::vector<std::string> GuardedBuffers::damaged() const {
  std::vector<std::string> names;
  for (const auto& buffer : buffers_) {
    if (std::memcmp(buffer.bytes.get() + buffer.capacity, kGuard, kGuardSize) != 0) names.push_back(buffer.name);
  }
  return names;
}

std::string textUpTo(const char* data, std::size_t limit) {
  return std::string(data, static_cast<std::size_t>(std::find(data, data + limit, '\0') - data));
}

}  // namespace qlx::host_standin
