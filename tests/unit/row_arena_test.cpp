// The arena a static table's copy keeps its values in: every value comes back
// byte for byte, NULL apart from empty, after many more rows were added
// (chunks filled, new ones taken, none moved), whatever the row's length
// (the width of its offsets changes at 256 and 65,536 bytes) and for a value
// larger than a chunk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sqlengine/row_arena.h"

namespace qlx::sqlengine {
namespace {

using Row = std::vector<std::optional<std::string>>;

// `length` bytes that differ from row to row and column to column, so a value
// read from a shifted offset or another row never matches.
std::string pattern(std::size_t length, std::size_t row, std::size_t column) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>((row * 31 + column * 7 + i) % 251);
  return text;
}

void add(RowArena& arena, const Row& row) {
  std::vector<std::optional<std::string_view>> values;
  for (const auto& value : row) values.push_back(value ? std::optional<std::string_view>(*value) : std::nullopt);
  arena.addRow(values);
}

void expectHeld(const RowArena& arena, const std::vector<Row>& rows) {
  ASSERT_EQ(arena.rowCount(), rows.size());
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      ASSERT_EQ(arena.isNull(r, c), !rows[r][c].has_value());
      ASSERT_EQ(arena.value(r, c), rows[r][c].value_or(""));
    }
  }
}

TEST(RowArena, ValuesOfEveryLengthComeBackAsAdded) {
  // Eleven columns: the NULL bits take two bytes.
  constexpr std::size_t kColumns = 11;
  const std::size_t lengths[] = {0,   1,     2,     100,   254,   255,   256,   1000,
                                 4096, 65534, 65535, 65536, 70000, RowArena::kLargestChunk,
                                 RowArena::kLargestChunk + 1, 3 * RowArena::kLargestChunk};
  RowArena arena(kColumns);
  std::vector<Row> rows;
  for (std::size_t length : lengths) {
    // The long value in a different column each time, the others short, empty or NULL.
    Row row(kColumns);
    std::size_t at = rows.size() % kColumns;
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (c == at) {
        row[c] = pattern(length, rows.size(), c);
      } else if ((c + rows.size()) % 3 == 0) {
        row[c] = std::nullopt;
      } else if ((c + rows.size()) % 3 == 1) {
        row[c] = "";
      } else {
        row[c] = pattern(c, rows.size(), c);
      }
    }
    rows.push_back(row);
    add(arena, row);
  }
  // Many small rows after the large ones: chunks are filled and new ones taken.
  for (int n = 0; n < 30000; ++n) {
    Row row(kColumns);
    for (std::size_t c = 0; c < kColumns; ++c) {
      if ((n + c) % 5 != 0) row[c] = pattern((n * 13 + c) % 40, rows.size(), c);
    }
    rows.push_back(row);
    add(arena, row);
  }
  expectHeld(arena, rows);
}

TEST(RowArena, AllNullAndAllEmptyRowsAreTold) {
  RowArena arena(3);
  std::vector<Row> rows = {Row(3, std::nullopt), Row(3, std::string()), {std::nullopt, "", "x"}};
  for (const Row& row : rows) add(arena, row);
  expectHeld(arena, rows);
  // Values not given are NULL.
  arena.addRow(std::vector<std::optional<std::string_view>>{"only"});
  EXPECT_EQ(arena.value(3, 0), "only");
  EXPECT_TRUE(arena.isNull(3, 1));
  EXPECT_TRUE(arena.isNull(3, 2));
}

}  // namespace
}  // namespace qlx::sqlengine
