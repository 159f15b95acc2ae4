#pragma once

#include <string>

namespace qlx::deploy::ui {

// The product name in block letters drawn with box-drawing characters,
// six lines high.
std::string productBanner();

}  // namespace qlx::deploy::ui
