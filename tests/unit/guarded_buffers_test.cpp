// The host's guarded buffers: a write past any buffer it hands the driver is noticed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/guarded_buffers.h"

namespace qlx::host_standin {
namespace {

TEST(GuardedBuffers, NoticesEveryWritePastTheEnd) {
  const struct {
    std::size_t capacity;
    std::size_t offset;  // where the write starts
    std::size_t length;
    char byte;
    bool damaged;
  } cases[] = {
      {8, 0, 8, 'x', false},                                    // fills the buffer exactly
      {8, 0, 9, 'x', true},                                     // one byte too many
      {8, 8, 1, '\0', true},                                    // a terminating zero just past the end
      {8, 8 + GuardedBuffers::kGuardSize - 1, 1, 'x', true},    // the last guard byte
      {0, 0, 1, '\0', true},                                    // a zero-byte buffer has no room at all
      {0, 0, 0, 'x', false},
      {65536, 0, 65536, 'y', false},
  };
  for (const auto& c : cases) {
    GuardedBuffers buffers;
    char* data = buffers.add("the buffer", c.capacity);
    ASSERT_NE(data, nullptr);
    std::memset(data + c.offset, c.byte, c.length);
    EXPECT_EQ(buffers.damaged(), c.damaged ? std::vector<std::string>{"the buffer"} : std::vector<std::string>{})
        << "capacity " << c.capacity << ", " << c.length << " bytes at " << c.offset;
  }
}

TEST(GuardedBuffers, NamesOnlyTheDamagedBuffersInOrder) {
  GuardedBuffers buffers;
  char* first = buffers.add("first", 4);
  buffers.add("second", 4);
  char* third = buffers.add("third", 2);
  auto* slot = buffers.slot<std::int32_t>("slot", 7);
  EXPECT_EQ(*slot, 7);
  // A 64-bit store through a 32-bit output is the fault the typed slot catches.
  std::int64_t wide = 1;
  std::memcpy(slot, &wide, sizeof wide);
  std::memcpy(first, "abcde", 5);
  std::memcpy(third, "ab", 2);
  EXPECT_EQ(buffers.damaged(), (std::vector<std::string>{"first", "slot"}));
}

TEST(GuardedBuffers, BuffersStartZeroFilled) {
  GuardedBuffers buffers;
  char* data = buffers.add("the buffer", 32);
  EXPECT_EQ(std::string(data, 32), std::string(32, '\0'));
}

TEST(TextUpTo, StopsAtTheFirstZeroOrTheLimit) {
  const char bytes[] = {'a', 'b', 'c', '\0', 'd'};
  EXPECT_EQ(textUpTo(bytes, 5), "abc");
  EXPECT_EQ(textUpTo(bytes, 2), "ab");
  EXPECT_EQ(textUpTo(bytes, 0), "");
  EXPECT_EQ(textUpTo(bytes + 4, 1), "d");
}

}  // namespace
}  // namespace qlx::host_standin
