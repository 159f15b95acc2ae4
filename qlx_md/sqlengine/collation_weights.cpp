/*
 * Reproduces the server's text order under one collation inside the driver. `learn` checks the
 * collation name, asks information_schema for its character set, then has the server run one
 * WEIGHT_STRING over `learningText`. `fromWeightString` cuts that answer into a weight for each
 * code point of the first plane, plus one rule for all characters beyond it. `compare` decodes
 * both texts as UTF-8, maps each code point through `weightOf` and applies the PAD SPACE rule to
 * leftover characters. `CollationCache` keeps one result per collation name, including a null for
 * one that cannot be learnt, so each collation is asked of the server once.
 */
#include "sqlengine/collation_weights.h"

#include <algorithm>
#include <cctype>

#include "sqlengine/dbms_exception.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/text_statements.h"

namespace qlx::sqlengine {
namespace {

// One more than the last code point of the first plane. It is both the size of `plane_` and the
// end of the learnt range.
constexpr char32_t kPlaneSize = 0x10000;
// These are the first code point beyond the plane, one in the middle and the last one. Their three
// weights show whether characters beyond the plane share one weight or sort by code point.
constexpr char32_t kBeyondPlaneSamples[] = {0x10000, 0x1F600, 0x10FFFF};
// Bytes that are not UTF-8 sort after every character, each by its value.
constexpr std::uint32_t kInvalidByteWeight = 0x7F000000;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Standard UTF-8 encoding of a code point of up to 21 bits. For example, U+00E9 gives
// 0xC0|(0xE9>>6) = C3, then 0x80|(0xE9&0x3F) = A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point starting at `text[at]`, advancing `at`; a byte that does
// not start a well-formed sequence comes back as kInvalidByteWeight + byte.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& at, bool& valid) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // The length comes from the lead byte's high bits. A continuation byte (10xxxxxx) or a byte from
  // F8 upwards gives 0, which makes the byte invalid.
  std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  valid = length > 0 && at + length <= text.size();
  char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; valid && i < length; ++i) {
    valid = (byte(at + i) & 0xC0) == 0x80;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms, values above U+10FFFF and surrogates are rejected. For example, C0 80 decodes
  // to 0, which is below kSmallest[2] = 0x80, so it comes back as kInvalidByteWeight + 0xC0 and
  // only one byte is consumed.
  if (valid && (c < kSmallest[length] || c > 0x10FFFF || isSurrogate(c))) valid = false;
  if (!valid) {
    ++at;
    return kInvalidByteWeight + lead;
  }
  at += length;
  return c;
}

// Collations known to weigh each character alone, with one weight.
bool hasSimpleWeights(const std::string& collation) {
  auto endsWith = [&](std::string_view suffix) {
    return collation.size() >= suffix.size() && collation.compare(collation.size() - suffix.size(), suffix.size(),
                                                                  suffix) == 0;
  };
  // Only these names are treated as one fixed weight per character. Any other collation makes
  // `learn` give nothing.
  return endsWith("_bin") || collation.find("_general_") != std::string::npos ||
         collation == "latin1_swedish_ci" || collation == "latin1_swedish_nopad_ci";
}

// Only letters, digits and '_' pass. The name and the character set are later written into the
// query text without quotes.
bool isPlainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '_';
  });
}

// Two uppercase hex digits per byte, high nibble first. The learning text is sent as an X'..'
// literal, so its bytes reach the server as they are, whatever the connection's character set.
std::string hexText(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

}  // namespace

const std::string& CollationWeights::learningText() {
  // Built once, on first use. It holds every non-surrogate code point from U+0000 upward, then the
  // three samples, in the order `fromWeightString` reads the weights.
  static const std::string text = [] {
    std::string out;
    for (char32_t c = 0; c < kPlaneSize; ++c) {
      if (!isSurrogate(c)) appendUtf8(out, c);
    }
    for (char32_t c : kBeyondPlaneSamples) appendUtf8(out, c);
    return out;
  }();
  return text;
}

std::optional<CollationWeights> CollationWeights::fromWeightString(std::string_view weightString, bool padSpace,
                                                                   bool binary) {
  // 65536 code points, minus 2048 surrogates, plus 3 samples, gives 63491 characters. A
  // 126982-byte answer therefore means 2-byte weights. A length that is not a multiple, or a width
  // above 4, cannot be one weight per character.
  constexpr std::size_t kCharacters = kPlaneSize - 0x800 + std::size(kBeyondPlaneSamples);
  if (weightString.empty() || weightString.size() % kCharacters != 0) return std::nullopt;
  std::size_t width = weightString.size() / kCharacters;
  if (width > 4) return std::nullopt;
  std::size_t at = 0;
  auto nextWeight = [&] {
    std::uint32_t weight = 0;
    // Weights are read big-endian. With width 2, the bytes 00 41 give 0x0041.
    for (std::size_t i = 0; i < width; ++i) weight = (weight << 8) | static_cast<unsigned char>(weightString[at++]);
    return weight;
  };
  CollationWeights result;
  result.padSpace_ = padSpace;
  result.plane_.assign(kPlaneSize, 0);
  for (char32_t c = 0; c < kPlaneSize; ++c) {
    // Surrogates never decode; their slots stay unused.
    if (!isSurrogate(c)) result.plane_[c] = nextWeight();
  }
  std::uint32_t beyond[std::size(kBeyondPlaneSamples)];
  for (std::uint32_t& weight : beyond) weight = nextWeight();
  // If all three samples weigh the same, every character beyond the plane gets that weight. If a
  // binary collation weighs them by their own code points, they sort by code point. Any other
  // answer is not reproducible.
  if (beyond[0] == beyond[1] && beyond[1] == beyond[2]) {
    result.beyondPlane_ = beyond[0];
  } else if (binary && std::equal(std::begin(beyond), std::end(beyond), std::begin(kBeyondPlaneSamples))) {
    result.beyondByCodePoint_ = true;
  } else {
    return std::nullopt;
  }
  return result;
}

// The collation must pass both name checks before any query runs. The character set read from the
// catalogue must also be a plain name, because it too is placed in the second query's text.
std::optional<CollationWeights> CollationWeights::learn(ServerConnection& connection, const std::string& collation) {
  if (!isPlainName(collation) || !hasSimpleWeights(collation)) return std::nullopt;
  std::string characterSet;
  std::string query;
  try {
    query = "SELECT `CHARACTER_SET_NAME` FROM information_schema.`COLLATIONS` WHERE `COLLATION_NAME` = " +
            connection.quoteLiteral(collation);
  } catch (const CDBMSException&) {
    return std::nullopt;  // no session: the find goes to the server, which reports it
  }
  bool ok = eachRow(connection, query,
                    [&](const Cursor& cursor) { characterSet = std::string(cursor.columnValue(0).value_or("")); });
  if (!ok || !isPlainName(characterSet)) return std::nullopt;
  // The text travels as bytes and is converted by the server just as a
  // parameter compared with such a column is.
  std::string weights;
  ok = eachRow(connection,
               "SELECT WEIGHT_STRING(CONVERT(CONVERT(X'" + hexText(learningText()) + "' USING utf8mb4) USING " +
                   characterSet + ") COLLATE " + collation + ")",
               [&](const Cursor& cursor) { weights = std::string(cursor.columnValue(0).value_or("")); });
  if (!ok) return std::nullopt;
  // PAD SPACE is assumed unless the name contains "nopad". Only a name ending in "_bin" may sort
  // characters beyond the plane by code point.
  bool padSpace = collation.find("nopad") == std::string::npos;
  bool binary = collation.size() > 4 && collation.compare(collation.size() - 4, 4, "_bin") == 0;
  return fromWeightString(weights, padSpace, binary);
}

// Code points at or above kInvalidByteWeight can only be undecodable bytes from `nextCodePoint`.
// They keep that value as their weight, so they sort after characters and by byte value.
std::uint32_t CollationWeights::weightOf(char32_t character) const {
  if (character < kPlaneSize) return plane_[character];
  if (character >= kInvalidByteWeight) return character;
  return beyondByCodePoint_ ? static_cast<std::uint32_t>(character) : beyondPlane_;
}

// Decoding a and b together stops at the first differing weight, or when either text runs out.
int CollationWeights::compare(std::string_view a, std::string_view b) const {
  std::size_t i = 0;
  std::size_t j = 0;
  bool valid = true;
  while (i < a.size() && j < b.size()) {
    std::uint32_t wa = weightOf(nextCodePoint(a, i, valid));
    std::uint32_t wb = weightOf(nextCodePoint(b, j, valid));
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (i == a.size() && j == b.size()) return 0;
  // Under NO PAD, the text that ran out first sorts first.
  if (!padSpace_) return i == a.size() ? -1 : 1;
  // The shorter text counts as padded with blanks.
  std::uint32_t blank = plane_[U' '];
  // The leftover characters of the longer text are compared with the blank's weight. `sign` makes
  // the result refer to a. For example, "ab" against "ab  " returns 0. A leftover character
  // weighing less than the blank makes the longer text sort first.
  std::string_view rest = i < a.size() ? a : b;
  std::size_t at = i < a.size() ? i : j;
  int sign = i < a.size() ? 1 : -1;
  while (at < rest.size()) {
    std::uint32_t weight = weightOf(nextCodePoint(rest, at, valid));
    if (weight != blank) return weight < blank ? -sign : sign;
  }
  return 0;
}

// A collation that cannot be learnt is stored as null too, so later calls return null without
// querying the server again.
std::shared_ptr<const CollationWeights> CollationCache::weights(ServerConnection& connection,
                                                                const std::string& collation) {
  auto found = known_.find(collation);
  if (found == known_.end()) {
    std::optional<CollationWeights> learnt = CollationWeights::learn(connection, collation);
    found = known_.emplace(collation, learnt ? std::make_shared<const CollationWeights>(std::move(*learnt)) : nullptr)
                .first;
  }
  return found->second;
}

}  // namespace qlx::sqlengine
