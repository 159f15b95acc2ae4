#pragma once

#include "finalcut.hpp"

#include <optional>
#include <string>

namespace qlx::deploy::ui {

enum class BrowseMode { FoldersOnly, FilesAndFolders };

// Lets the user pick a path from the tree or by typing it; returns the
// confirmed path, or nothing when the browser was cancelled. A folder that
// cannot be read is reported in the error pop-up and browsing goes on.
std::optional<std::string> browseForPath(finalcut::FWidget* parent, const std::string& title, BrowseMode mode);

}  // namespace qlx::deploy::ui
