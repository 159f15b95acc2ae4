// A set of column numbers (0 to size - 1), one bit per column, in bytes as a
// cursor's result selection takes them (bit c % 8 of byte c / 8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qlx {

class ColumnSet {
 public:
  ColumnSet() = default;
  explicit ColumnSet(std::size_t columns) : bytes_((columns + 7) / 8), columns_(columns) {}

  std::size_t size() const { return columns_; }
  bool has(int column) const {
    return column >= 0 && static_cast<std::size_t>(column) < columns_ &&
           (bytes_[static_cast<std::size_t>(column) / 8] & (1u << (column % 8))) != 0;
  }
  void add(int column) {
    if (column >= 0 && static_cast<std::size_t>(column) < columns_) {
      bytes_[static_cast<std::size_t>(column) / 8] |= static_cast<std::uint8_t>(1u << (column % 8));
    }
  }
  void remove(int column) {
    if (column >= 0 && static_cast<std::size_t>(column) < columns_) {
      bytes_[static_cast<std::size_t>(column) / 8] &= static_cast<std::uint8_t>(~(1u << (column % 8)));
    }
  }
  void clear() { bytes_.assign(bytes_.size(), 0); }
  void fill() {
    clear();
    for (std::size_t c = 0; c < columns_; ++c) add(static_cast<int>(c));
  }
  void addAll(const ColumnSet& other) {
    for (std::size_t i = 0; i < bytes_.size() && i < other.bytes_.size(); ++i) bytes_[i] |= other.bytes_[i];
  }
  void removeAll(const ColumnSet& other) {
    for (std::size_t i = 0; i < bytes_.size() && i < other.bytes_.size(); ++i) {
      bytes_[i] &= static_cast<std::uint8_t>(~other.bytes_[i]);
    }
  }
  // Every column in the set (a find asks at each row: bytes at a time).
  bool full() const {
    std::size_t whole = columns_ / 8;
    for (std::size_t i = 0; i < whole; ++i) {
      if (bytes_[i] != 0xFF) return false;
    }
    unsigned rest = columns_ % 8;
    return rest == 0 || (bytes_[whole] & ((1u << rest) - 1)) == ((1u << rest) - 1);
  }
  bool none() const {
    for (std::uint8_t byte : bytes_) {
      if (byte != 0) return false;
    }
    return true;
  }
  // Whether every column of `other` is in this set.
  bool covers(const ColumnSet& other) const {
    for (std::size_t i = 0; i < other.bytes_.size(); ++i) {
      std::uint8_t mine = i < bytes_.size() ? bytes_[i] : 0;
      if ((other.bytes_[i] & ~mine) != 0) return false;
    }
    return true;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool operator==(const ColumnSet&) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t columns_ = 0;
};

}  // namespace qlx
