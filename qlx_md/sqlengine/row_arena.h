// Rows of byte strings (or NULLs) held in few large allocations: the values
// of a static table's copy.
//
// A row is one block in a chunk: a header (the width of its offsets, a bit
// per NULL, the end of each value) followed by its values' bytes. Chunks
// never move or grow, so adding rows never copies the rows already held;
// memory grows by one chunk at a time. Chunks start small (a table of a few
// rows takes a few kilobytes) and double up to a limit; a row larger than a
// chunk gets a block of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qlx::sqlengine {

class RowArena {
 public:
  // The sizes chunks start at and grow to.
  static constexpr std::size_t kFirstChunk = 4 << 10;
  static constexpr std::size_t kLargestChunk = 1 << 20;

  explicit RowArena(std::size_t columns) : columns_(columns) {}

  // Appends a row of `columns` values, nothing for SQL NULL. Throws
  // std::bad_alloc when memory or the 32-bit row numbers run out.
  void addRow(std::span<const std::optional<std::string_view>> values);

  std::size_t columns() const { return columns_; }
  std::uint32_t rowCount() const { return static_cast<std::uint32_t>(rows_.size()); }
  bool isNull(std::uint32_t row, std::size_t column) const;
  // The value's bytes; empty for NULL.
  std::string_view value(std::uint32_t row, std::size_t column) const;

 private:
  // Room for a row's block of `bytes`: in the current chunk, a new one, or a block of its own.
  char* allocate(std::size_t bytes);

  std::size_t columns_;
  std::vector<const char*> rows_;  // each row's block
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;  // the unused end of the current chunk
  std::size_t freeBytes_ = 0;
  std::size_t nextChunk_ = kFirstChunk;
};

}  // namespace qlx::sqlengine
