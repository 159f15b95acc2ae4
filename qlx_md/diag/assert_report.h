// Failed internal checks: reported, never fatal.
//
// Each failure is appended to the assert file (QLX_ASSERT_FILE, default
// ${TMPDIR:-/tmp}/dfassert.tra) and traced at level -1; the caller goes on.
#pragma once

#include <filesystem>
#include <string_view>

namespace qlx::diag {

std::filesystem::path assertFilePath();

// `expression` may be empty; `sourceFile` names where the check sits.
void assertReport(std::string_view expression, std::string_view sourceFile, int line);

}  // namespace qlx::diag

// Checks `condition`; on failure reports `text` under `source` and goes on.
#define QLX_ASSERT(source, condition, text)                          \
  do {                                                               \
    if (!(condition)) ::qlx::diag::assertReport(text, source, __LINE__); \
  } while (false)
