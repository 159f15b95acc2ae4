// Where the trace settings come from, and following registry changes.
#pragma once

#include <optional>

#include "diag/trace.h"

namespace qlx::config {

// At start-up: the environment's TRACE_ON names the file; without it, the
// driver registry key's TRACE_ON, TRACE_LEVEL, TRACE_FLUSH, TRACE_ICF and
// TRACE_DUMP_FILE_AS_XML. An empty file name means no trace.
diag::TraceSettings startupTraceSettings();

// Re-reads the registry's trace values and applies them to the running
// trace: stops it when TRACE_ON was emptied, reopens it when the file
// changed, and records a level change in the same file.
void reloadTraceSettings();

}  // namespace qlx::config
