// The driver's trace log and command script.
//
// State (one per process):
//   off --openTrace()--> on --stopTrace()--> off
// A change of file always goes through off, and every opening truncates the
// file. The command script is independent: opened once at start-up, closed at
// de-initialisation, and written for every call while open, at any level.
//
// Levels: -1 errors, warnings, header; 0 operations and SQL; 1 separators and
// detail values; 2 call-level detail and structure dumps; 3 Begin/End lines.
//
// Every statement tests traceEnabled(level) before it formats anything, so a
// disabled trace costs one comparison. Writes and reconfiguration take one
// process-wide lock so that the registry watcher thread can switch files
// without interleaving with the host's calls.
#pragma once

#include <atomic>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace qlx::diag {

enum TraceLevel : int { kTraceError = -1, kTraceOperation = 0, kTraceDetail = 1, kTraceCall = 2, kTraceSteps = 3 };

struct TraceSettings {
  std::string fileName;
  int level = 0;
  bool flushEachWrite = false;
  bool traceIcf = false;
  bool dumpAsXml = false;
};

// A level read from the environment, the registry or the host: outside -1..3 gives 0.
int clampTraceLevel(long level);
// Parses decimal text as a level and clamps it; text that is not a number gives 0.
int parseTraceLevel(std::string_view text);

// The level up to which lines are written (INT_MIN while the trace is off)
// and whether the command script is open, kept beside the trace state so
// that the checks every call makes are one load each.
inline std::atomic<int> g_enabledTraceLevel{INT_MIN};
inline std::atomic<bool> g_commandScriptOpen{false};
inline std::atomic<bool> g_separatorPending{true};

inline bool traceEnabled(int level) { return g_enabledTraceLevel.load(std::memory_order_relaxed) >= level; }
int traceLevel();
bool traceIsOn();
bool traceFlushEachWrite();
bool traceIcf();
bool traceDumpAsXml();
std::string traceFileName();
TraceSettings currentTraceSettings();

// A labelled line start: " HH:MM:SS.mmm> " + text. Written only when enabled at `level`.
void traceLabel(int level, std::string_view text);
// Plain text after a label; the caller has tested the level.
void traceText(std::string_view text);
// A whole line: label, then each part, then a newline; nothing unless enabled at `level`.
void traceLine(int level, std::string_view label, std::string_view part1 = {}, std::string_view part2 = {},
               std::string_view part3 = {});

// Separator bookkeeping for entry-point framing: set after a separator, cleared by every write.
inline bool separatorPending() { return g_separatorPending.load(std::memory_order_relaxed); }
inline void setSeparatorPending(bool pending) { g_separatorPending.store(pending, std::memory_order_relaxed); }
// Writes the separator line (unstamped) and flushes when flushing is on.
void writeSeparator(std::string_view separator);

// Opens the log with `settings` (file, level, switches), then lets the
// environment's TRACE_LEVEL, TRACE_FLUSH, TRACE_ICF and TRACE_DUMP_FILE_AS_XML
// override them, and writes the header. A log that cannot be opened leaves
// tracing off without a message.
void openTrace(const TraceSettings& settings);
void stopTrace();
// The host's trace command: records the change in the old log, stops it,
// and opens `fileName` (trailing blanks removed) with `levelText` as the
// level when given (outside -1..3 gives 0), keeping the switches.
void restartTrace(std::string_view fileName, std::optional<std::string_view> levelText);
// The host's trace command asking to stop.
void disableTrace();

// Changes the level of the open log and records the change in it.
void changeTraceLevel(int level);
// Takes the three switches without touching the file or level.
void setTraceSwitches(bool flushEachWrite, bool traceIcf, bool dumpAsXml);

// Frees the trace state at library unload, after de-initialisation.
void releaseTraceState();

// Command script.
inline bool commandScriptOpen() { return g_commandScriptOpen.load(std::memory_order_relaxed); }
void openCommandScript(const std::string& fileName);
void closeCommandScript();
void writeCommandScript(std::string_view line);

}  // namespace qlx::diag
