// Calls into the host's service record.
//
// The record is handed over once by dfDLLSetLoaderGlobals and kept for the
// life of the process; the host owns it. Each wrapper tolerates a missing
// record or slot (a host that never set one) by doing nothing and answering
// "none", so a misbehaving host cannot crash the driver.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "driver/host_interface.h"

namespace qlx::host {

void setLoaderGlobals(LoaderGlobals* globals);
LoaderGlobals* loaderGlobals();

void reportError(int number, const char* text);
// The error number pending in the host, 0 when none.
int currentErrorNumber();
struct HostError {
  int number = 0;
  std::string text;
};
HostError lastError();
void clearPendingError();

std::int64_t attributeNumeric(int file, int field, int index, int attribute);
// The text attribute, or nothing when the host has none or it does not fit `capacity`.
bool attributeText(int file, int field, int index, int attribute, std::string* out, int capacity = 256);

// The host's data path (DF_OPEN_PATH), asked with a buffer that starts at
// 8,192 bytes and doubles while the host answers that it is too small.
std::string openPath();

void* driverData(int file, int flag);
void setDriverData(int file, void* data);
void removeDriverData(int file);

// Grows the host's string through its resize service to hold `length`
// bytes; false when the host cannot.
bool growString(DfString* string, std::int32_t length);

// Makes `string` hold `text` followed by `padding` blanks, growing it through
// the host when needed. Inline: every field read of a scan ends here, and the
// host's string mostly has room already.
inline void assignString(DfString* string, std::string_view text, std::size_t padding = 0) {
  if (string == nullptr) return;
  std::size_t total = text.size() + padding;
  if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  auto length = static_cast<std::int32_t>(total);
  if ((string->data == nullptr || string->capacity < length) && !growString(string, length)) return;
  if (!text.empty()) std::memcpy(string->data, text.data(), text.size());
  if (padding > 0) std::memset(string->data + text.size(), ' ', padding);
  // The terminating zero goes in only when the host left room for it.
  if (string->capacity > length) string->data[length] = '\0';
  string->length = length;
}

void emptyString(DfString* string);

void notify(int code);

// The host's day number of a date text in its own format; -1 when it is no date.
long long dayNumber(const std::string& dateText);
// The host's date text of a day number; empty when the host gives none.
std::string dateText(long long dayNumber);

}  // namespace qlx::host
