// The orders a static table's copy is searched by: decimal texts by value,
// and text by collation weights (here a made-up case-insensitive table in
// the server's weight-string form).
#include <gtest/gtest.h>

#include <string>

#include "sqlengine/collation_weights.h"
#include "sqlengine/column_order.h"

namespace qlx::sqlengine {
namespace {

TEST(DecimalText, ComparesByValue) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1", "1.0", 0},      {"-0", "0", 0},         {"007", "7", 0},     {"", "0", 0},
      {"-12.5", "-3", -1},  {"10", "9", 1},         {"0.5", "0.25", 1},  {"-0.5", "-0.25", -1},
      {"-1", "0.1", -1},    {"123.40", "123.4", 0}, {"101", "11", 1},  // BIN() text of a BIT column
      {"99999999999999999999.5", "99999999999999999999.25", 1},        // beyond a double's precision
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareDecimalText(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(compareDecimalText(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

// Weights of `width` bytes in the order of CollationWeights::learningText():
// ASCII letters fold to upper case, every other character weighs its code
// point, and the three characters beyond the first plane weigh `beyond`
// (or their code points when `beyond` is 0).
std::string weightString(std::size_t width, std::uint32_t beyond) {
  std::string out;
  auto put = [&](std::uint32_t weight) {
    for (std::size_t i = width; i-- > 0;) out += static_cast<char>((weight >> (8 * i)) & 0xFF);
  };
  for (std::uint32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    put(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  for (std::uint32_t c : {0x10000u, 0x1F600u, 0x10FFFFu}) put(beyond != 0 ? beyond : c);
  return out;
}

const char* const kGrin = "\xF0\x9F\x98\x80";      // U+1F600
const char* const kLinearB = "\xF0\x90\x80\x80";   // U+10000
const char* const kReplacement = "\xEF\xBF\xBD";   // U+FFFD

TEST(CollationWeights, OrdersTextByLearntWeights) {
  auto padSpace = CollationWeights::fromWeightString(weightString(2, 0xFFFD), true, false);
  auto noPad = CollationWeights::fromWeightString(weightString(2, 0xFFFD), false, false);
  ASSERT_TRUE(padSpace && noPad);
  struct Case {
    std::string a;
    std::string b;
    int withPadSpace;
    int withoutPad;
  };
  const Case cases[] = {
      {"abc", "ABC", 0, 0},
      {"ab", "b", -1, -1},
      {"a", "a   ", 0, -1},      // trailing blanks count only without padding
      {"a\t", "a", -1, 1},       // a tab weighs less than the blank the shorter text is padded with
      {"", " ", 0, -1},
      {kGrin, kLinearB, 0, 0},   // beyond the first plane: one weight for all
      {kGrin, kReplacement, 0, 0},
      {"\xFF", "z", 1, 1},       // not UTF-8: after every character
      {"\xC3", "\xC3\xA9", 1, 1},  // a cut sequence is not a character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(padSpace->compare(c.a, c.b), c.withPadSpace) << c.a << " vs " << c.b;
    EXPECT_EQ(padSpace->compare(c.b, c.a), -c.withPadSpace) << c.b << " vs " << c.a;
    EXPECT_EQ(noPad->compare(c.a, c.b), c.withoutPad) << c.a << " vs " << c.b;
  }
}

TEST(CollationWeights, BinaryCollationsOrderBeyondThePlaneByCodePoint) {
  auto binary = CollationWeights::fromWeightString(weightString(3, 0), true, true);
  ASSERT_TRUE(binary);
  EXPECT_GT(binary->compare(kGrin, kLinearB), 0);
  EXPECT_GT(binary->compare(kLinearB, kReplacement), 0);
}

TEST(CollationWeights, RefusesWeightsItCannotReproduce) {
  // Not one weight per character (an expansion somewhere).
  std::string expanded = weightString(2, 0xFFFD);
  expanded += std::string("\x00\x41", 2);
  EXPECT_FALSE(CollationWeights::fromWeightString(expanded, true, false));
  EXPECT_FALSE(CollationWeights::fromWeightString("", true, false));
  // Characters beyond the plane that differ, in a collation that is not binary.
  EXPECT_FALSE(CollationWeights::fromWeightString(weightString(3, 0), true, false));
}

}  // namespace
}  // namespace qlx::sqlengine
