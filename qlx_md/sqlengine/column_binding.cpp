/*
 * Holds one column's value in a byte buffer with its length, null flags and previous length.
 * `BindingList` appends bindings and numbers each one by its position in the list.
 */
#include "sqlengine/column_binding.h"

#include <algorithm>
#include <cstring>

namespace qlx::sqlengine {

// It only grows the buffer and never shrinks it, so a pointer taken from a larger earlier reserve
// stays valid.
void ColumnBinding::reserve(std::size_t capacity) {
  if (buffer.size() < capacity) buffer.resize(capacity);
}

void ColumnBinding::setValue(std::string_view value) {
  // One byte more than the value, so a text reader always finds a zero after it.
  reserve(value.size() + 1);
  if (!value.empty()) std::memcpy(buffer.data(), value.data(), value.size());
  buffer[value.size()] = '\0';
  // The old length is kept in `previousLength` before it is overwritten.
  previousLength = length;
  length = static_cast<unsigned long>(value.size());
  absent = false;
  isNull = 0;
}

void ColumnBinding::setNull() {
  previousLength = length;
  length = 0;
  absent = true;
  isNull = 1;
}

// A parameter-kind value is never sent as NULL. Otherwise, an empty value in a nullable column
// goes as NULL, just like an absent one.
bool ColumnBinding::sendsNull() const {
  if (valueKind == kKindParameter) return false;
  return absent || (length == 0 && nullable);
}

ColumnBinding& BindingList::add(std::string columnName, std::size_t capacity) {
  ColumnBinding& binding = entries.emplace_back();
  positions_.push_back(&binding);
  binding.columnName = std::move(columnName);
  binding.columnNumber = static_cast<int>(entries.size()) - 1;
  // At least one byte is reserved, so `buffer.data()` has room for the terminating zero even
  // before any value.
  binding.reserve(std::max<std::size_t>(capacity, 1));
  return binding;
}

}  // namespace qlx::sqlengine
