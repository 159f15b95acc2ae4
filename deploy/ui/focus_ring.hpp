#pragma once

#include "finalcut.hpp"

#include <vector>

namespace qlx::deploy::ui {

// Moves the focus `step` places along an ordered ring of widgets, wrapping at
// both ends. Returns false when none of them has the focus.
bool moveFocus(const std::vector<finalcut::FWidget*>& ring, int step);

// True when the focused widget is one of these.
bool holdsFocus(const std::vector<finalcut::FWidget*>& widgets);

}  // namespace qlx::deploy::ui
