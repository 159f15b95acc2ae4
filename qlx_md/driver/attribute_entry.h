// One row of an attribute table: the attribute's number, how it is read
// and set, and the checks a set must pass.
//
// Each level (table, field, index, segment, relation, database, driver, connection)
// has its own table in its own file; attribute_dispatch.cpp resolves the
// object an attribute names, finds the row and runs it. A row without a
// getter or setter for the call is an unsupported attribute at that level.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "driver/error_numbers.h"
#include "model/table_file.h"

namespace qlx {

struct ServerEntry;

// The object an attribute call names, resolved and bounds-checked.
struct AttributeTarget {
  TableFile* table = nullptr;  // the open table, or its restructure copy
  FieldDef* field = nullptr;
  int fieldNumber = 0;
  IndexDef* index = nullptr;
  int indexNumber = 0;
  SegmentDef* segment = nullptr;
  int segmentNumber = 0;
  SqlRelation* relation = nullptr;  // relation level: the foreign key the item numbers, from 1
  ServerEntry* server = nullptr;  // database and connection levels
  int item = 0;                   // the call's field-or-index argument
};

// A call refused before it reads or changes anything; number 0 lets it go on.
struct Refusal {
  int number = 0;
  const char* text = nullptr;
};

struct AttributeEntry {
  int number = 0;
  std::int64_t (*getNumber)(const AttributeTarget&) = nullptr;
  // A text read; a row with only getNumber is read as text in decimal.
  std::string (*getText)(const AttributeTarget&) = nullptr;
  // Sets return false after reporting their own error, having changed nothing.
  bool (*setNumber)(AttributeTarget&, std::int64_t) = nullptr;
  // A row with only setNumber takes a text set as a decimal number.
  bool (*setText)(AttributeTarget&, const std::string&) = nullptr;
  // Numeric sets outside [minimum, maximum] report `rangeError` and change nothing.
  std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
  std::int64_t maximum = std::numeric_limits<std::int64_t>::max();
  int rangeError = kErrAttributeRange;
  // Runs before a get (isSet false) or set; a refusal is reported instead of the work.
  Refusal (*check)(const AttributeTarget&, bool isSet) = nullptr;
};

// The tables, one per level.
std::span<const AttributeEntry> tableAttributes();
std::span<const AttributeEntry> fieldAttributes();
std::span<const AttributeEntry> indexAttributes();
std::span<const AttributeEntry> segmentAttributes();
std::span<const AttributeEntry> relationAttributes();
std::span<const AttributeEntry> databaseAttributes();
std::span<const AttributeEntry> driverAttributes();
std::span<const AttributeEntry> connectionAttributes();

inline std::int64_t flagValue(bool on) { return on ? 1 : 0; }

// The object a member pointer belongs to, in the call's target.
inline TableFile& memberOwner(const AttributeTarget& t, int TableFile::*) { return *t.table; }
inline TableSettings& memberOwner(const AttributeTarget& t, int TableSettings::*) { return t.table->settings; }
inline FieldDef& memberOwner(const AttributeTarget& t, int FieldDef::*) { return *t.field; }
inline IndexDef& memberOwner(const AttributeTarget& t, int IndexDef::*) { return *t.index; }

// A row that reads one member of the table, its settings, the field or the
// index, and sets it to values from `minimum` to `maximum`.
template <auto Member>
constexpr AttributeEntry memberRow(int number, std::int64_t minimum, std::int64_t maximum) {
  return {.number = number,
          .getNumber = [](const AttributeTarget& t) -> std::int64_t { return memberOwner(t, Member).*Member; },
          .setNumber =
              [](AttributeTarget& t, std::int64_t value) {
                memberOwner(t, Member).*Member = static_cast<int>(value);
                return true;
              },
          .minimum = minimum,
          .maximum = maximum};
}

// A row that only reads one member.
template <auto Member>
constexpr AttributeEntry readOnlyRow(int number) {
  return {.number = number,
          .getNumber = [](const AttributeTarget& t) -> std::int64_t { return memberOwner(t, Member).*Member; }};
}

inline constexpr std::int64_t kLargest = 1 << 30;

}  // namespace qlx
