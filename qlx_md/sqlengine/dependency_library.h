// Binding the two libraries the driver depends on at run time.
//
// The client library is looked for, in order: the file named by
// QLX_CLIENT_LIBRARY (and only that file, when set); <driver dir>/qlx_md/ and
// then the driver's own folder, under libmariadb.so.3 and
// libmysqlclient.so.21; then the system loader under the same two names.
// ICU's common library is libicuuc.so.N for N from 99 down to 50; its
// symbols carry the suffix "_N".
//
// Both bindings are process-wide and kept until the library unloads. A failed
// bind leaves nothing bound, so the next start-up tries again.
#pragma once

#include <string>

#include "platform/dynamic_library.h"

namespace qlx::sqlengine {

struct BindResult {
  bool ok = false;
  std::string fileTried;  // the name a failure message gives
};

BindResult bindIcuLibrary();
BindResult bindClientLibrary();

// Null until bound.
const platform::DynamicLibrary* icuLibrary();
const platform::DynamicLibrary* clientLibrary();
// The "_N" suffix of the bound ICU version, empty until bound.
const std::string& icuSymbolSuffix();

}  // namespace qlx::sqlengine
