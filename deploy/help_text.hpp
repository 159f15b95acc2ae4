#pragma once

#include <string>

namespace qlx::deploy {

// The warning that this build deploys one platform only, with colour tags.
std::string platformText();

// The whole Help pop-up: the platform warning, then what each field means.
std::string helpText();

}  // namespace qlx::deploy
