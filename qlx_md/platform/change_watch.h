// Waiting for a registry key's values to change, with a way to stop waiting.
#pragma once

#include <filesystem>
#include <memory>

namespace qlx::platform {

// A manual-reset event another thread can wait on: once signalled it stays
// signalled until reset.
class StopEvent {
 public:
  StopEvent();
  ~StopEvent();
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;

  void signal();
  void reset();
  bool isSignalled() const;
  int descriptor() const { return fd_; }

 private:
  int fd_;
};

enum class WaitResult { Changed, Stopped, Failed };

// Watches the folder of one registry key for changes of its value file.
class KeyChangeWatch {
 public:
  // Null when the folder cannot be watched (missing, or out of watches).
  static std::unique_ptr<KeyChangeWatch> create(const std::filesystem::path& keyFolder);
  ~KeyChangeWatch();
  KeyChangeWatch(const KeyChangeWatch&) = delete;
  KeyChangeWatch& operator=(const KeyChangeWatch&) = delete;

  // Blocks until the key's values change or `stop` is signalled; no time limit.
  WaitResult wait(const StopEvent& stop);
  // False once the watched folder itself was removed or moved away.
  bool isValid() const { return valid_; }

 private:
  explicit KeyChangeWatch(int fd) : fd_(fd) {}
  int fd_;
  bool valid_ = true;
};

}  // namespace qlx::platform
