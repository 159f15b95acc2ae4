// The driver in this process, called through its entry points as the host
// calls it, logged in to the sandbox server.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sandbox_server.h"

namespace qlx::test {

// Points the host stand-in at the driver, with the data path, registry,
// event log and (no) prompts in `folder`, and logs in to `server`. Fails the
// test when the login fails.
void loginDriver(const SandboxServer& server, const std::filesystem::path& folder);

// Opens the table of the INT file `name` on the data path as file 1. Fails
// the test when the driver reports an error.
void openAsFileOne(const std::string& name);

// What a find gave: the id of the record found, or the error number.
struct Outcome {
  int id = 0;
  int error = 0;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

// A field of file 1's record, as text.
std::string fieldOfFileOne(int number);
// Field 1 of file 1's record, as a number.
int idOfFileOne();

// Walks file 1: a find in `firstMode` from the cleared buffer, then finds in
// `nextMode` until one reports an error (taken), at most `limit` records.
// `onRecord` runs at each record with the count found so far; the count.
std::size_t walkFileOne(int index, int firstMode, int nextMode, std::size_t limit,
                        const std::function<void(std::size_t)>& onRecord);

// The ids (field 1) of a walk of file 1; `atStep`, when given, runs after
// each record with the count visited so far.
std::vector<int> scanFileOne(int index, int firstMode, int nextMode, std::size_t limit,
                             const std::function<void(std::size_t)>& atStep = {});

// Logs out of every server and de-initialises the driver; errors the
// driver raised and nobody took are dropped.
void logoutDriver();

}  // namespace qlx::test
