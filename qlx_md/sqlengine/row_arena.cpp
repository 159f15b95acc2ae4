#include "sqlengine/row_arena.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qlx::sqlengine {
namespace {

// A row's block: one byte giving the width of its value ends (1, 2 or 4
// bytes, the least that holds the row's length), a bit per column set for
// NULL, the end of each value after the header, then the values' bytes.
std::size_t nullBytes(std::size_t columns) { return (columns + 7) / 8; }

std::size_t endWidth(std::size_t dataBytes) {
  if (dataBytes <= std::numeric_limits<std::uint8_t>::max()) return 1;
  return dataBytes <= std::numeric_limits<std::uint16_t>::max() ? 2 : 4;
}

void writeEnd(char* at, std::size_t width, std::uint32_t end) {
  if (width == 1) {
    *at = static_cast<char>(end);
  } else if (width == 2) {
    auto narrow = static_cast<std::uint16_t>(end);
    std::memcpy(at, &narrow, sizeof narrow);
  } else {
    std::memcpy(at, &end, sizeof end);
  }
}

std::size_t readEnd(const char* at, std::size_t width) {
  if (width == 1) return static_cast<unsigned char>(*at);
  if (width == 2) {
    std::uint16_t end;
    std::memcpy(&end, at, sizeof end);
    return end;
  }
  std::uint32_t end;
  std::memcpy(&end, at, sizeof end);
  return end;
}

}  // namespace

void RowArena::addRow(std::span<const std::optional<std::string_view>> values) {
  std::size_t dataBytes = 0;
  for (std::size_t i = 0; i < columns_ && i < values.size(); ++i) {
    if (values[i]) dataBytes += values[i]->size();
  }
  if (rows_.size() >= std::numeric_limits<std::uint32_t>::max() ||
      dataBytes > std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  std::size_t width = endWidth(dataBytes);
  std::size_t header = 1 + nullBytes(columns_) + columns_ * width;
  char* block = allocate(header + dataBytes);
  block[0] = static_cast<char>(width);
  char* nulls = block + 1;
  std::memset(nulls, 0, nullBytes(columns_));
  char* ends = nulls + nullBytes(columns_);
  char* bytes = block + header;
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < columns_; ++i) {
    if (i >= values.size() || !values[i]) {
      nulls[i / 8] = static_cast<char>(nulls[i / 8] | (1 << (i % 8)));
    } else if (!values[i]->empty()) {
      std::memcpy(bytes + end, values[i]->data(), values[i]->size());
      end += static_cast<std::uint32_t>(values[i]->size());
    }
    writeEnd(ends + i * width, width, end);
  }
  rows_.push_back(block);
}

bool RowArena::isNull(std::uint32_t row, std::size_t column) const {
  const char* nulls = rows_[row] + 1;
  return (static_cast<unsigned char>(nulls[column / 8]) >> (column % 8)) & 1u;
}

std::string_view RowArena::value(std::uint32_t row, std::size_t column) const {
  const char* block = rows_[row];
  auto width = static_cast<std::size_t>(block[0]);
  const char* ends = block + 1 + nullBytes(columns_);
  const char* bytes = ends + columns_ * width;
  std::size_t begin = column == 0 ? 0 : readEnd(ends + (column - 1) * width, width);
  return {bytes + begin, readEnd(ends + column * width, width) - begin};
}

char* RowArena::allocate(std::size_t bytes) {
  if (bytes <= freeBytes_) {
    char* at = free_;
    free_ += bytes;
    freeBytes_ -= bytes;
    return at;
  }
  if (bytes > kLargestChunk) {
    // A block of its own; the current chunk keeps its room for the rows after.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    return chunks_.back().get();
  }
  while (nextChunk_ < bytes) nextChunk_ *= 2;
  // Not zeroed: only the pages rows are written to take memory.
  chunks_.push_back(std::make_unique_for_overwrite<char[]>(nextChunk_));
  char* at = chunks_.back().get();
  free_ = at + bytes;
  freeBytes_ = nextChunk_ - bytes;
  nextChunk_ = std::min(nextChunk_ * 2, kLargestChunk);
  return at;
}

}  // namespace qlx::sqlengine
