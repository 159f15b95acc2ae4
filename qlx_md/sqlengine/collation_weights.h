// How the server orders text under one collation, so that a copy of a table's
// rows can be searched in the driver and give the rows the server would.
//
// The weights are not written down here: they are learnt from the server
// itself, one WEIGHT_STRING over every character of the Basic Multilingual
// Plane, so they match the server's version and tables exactly. That works
// for collations that give each character one weight of fixed width (the
// "general" and binary ones, and latin1_swedish_ci); collations with
// expansions, contractions or ignorable characters (the UCA family) have no
// such table, and text under them is left to the server.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/server_connection.h"

namespace qlx::sqlengine {

class CollationWeights {
 public:
  // Learns the collation's weights from the server. Nothing when the
  // collation has no fixed-width weight per character, or the query fails.
  static std::optional<CollationWeights> learn(ServerConnection& connection, const std::string& collation);

  // Builds weights from a server's answer: `weightString` holds the weights
  // of the characters of learningText(), `width` bytes each.
  static std::optional<CollationWeights> fromWeightString(std::string_view weightString, bool padSpace, bool binary);

  // The characters whose weights are learnt, in UTF-8: U+0000 to U+FFFF
  // without the surrogates, then three characters beyond that plane.
  static const std::string& learningText();

  // <0, 0, >0 as `a` sorts before, with or after `b`. Under a PAD SPACE
  // collation trailing blanks do not count.
  int compare(std::string_view a, std::string_view b) const;

 private:
  std::uint32_t weightOf(char32_t character) const;

  std::vector<std::uint32_t> plane_;   // weight per code point of the first plane
  std::uint32_t beyondPlane_ = 0;      // weight of every character beyond it, unless...
  bool beyondByCodePoint_ = false;     // ...they sort by code point (binary collations)
  bool padSpace_ = true;
};

// The weights of each collation met on one server, learnt once.
class CollationCache {
 public:
  // Null when the collation's order cannot be reproduced in the driver.
  std::shared_ptr<const CollationWeights> weights(ServerConnection& connection, const std::string& collation);

 private:
  std::map<std::string, std::shared_ptr<const CollationWeights>> known_;
};

}  // namespace qlx::sqlengine
