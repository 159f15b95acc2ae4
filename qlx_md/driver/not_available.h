// Entries whose work this build does not offer yet.
#pragma once

namespace qlx {

// Reports 25000 "<what> is not available in this build of the driver".
void reportNotAvailable(const char* what);

}  // namespace qlx
