#include "config/registry_watcher.h"

#include <condition_variable>
#include <mutex>

#include "config/driver_registry_key.h"

namespace qlx::config {

// Shared with the thread, so a thread left running after a timed-out stop
// never touches freed memory.
struct RegistryWatcher::Shared {
  platform::StopEvent stopEvent;
  std::function<void()> onChange;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

RegistryWatcher::RegistryWatcher(std::function<void()> onChange) : shared_(std::make_shared<Shared>()) {
  shared_->onChange = std::move(onChange);
  thread_ = std::thread([shared = shared_] {
    for (;;) {
      auto key = openDriverRegistryKey();
      if (!key) break;
      auto watch = platform::KeyChangeWatch::create(key->folder());
      if (!watch) break;
      if (watch->wait(shared->stopEvent) != platform::WaitResult::Changed) break;
      shared->onChange();
    }
    std::lock_guard guard(shared->lock);
    shared->done = true;
    shared->ended.notify_all();
  });
}

RegistryWatcher::~RegistryWatcher() { stop(); }

void RegistryWatcher::stop(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return;
  shared_->stopEvent.signal();
  std::unique_lock guard(shared_->lock);
  if (shared_->ended.wait_for(guard, limit, [this] { return shared_->done; })) {
    guard.unlock();
    thread_.join();
  } else {
    thread_.detach();
  }
}

}  // namespace qlx::config
