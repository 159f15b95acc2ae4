#include "config/registry_watcher.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <utility>

#include "config/driver_registry_key.h"
#include "platform/fault_signals.h"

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

namespace {
std::exception_ptr g_startFault;
}  // namespace

void injectWatcherStartFault(std::exception_ptr fault) { g_startFault = std::move(fault); }

RegistryWatcher::RegistryWatcher(std::function<void()> onChange) : shared_(std::make_shared<Shared>()) {
  if (g_startFault) std::rethrow_exception(std::exchange(g_startFault, nullptr));
  shared_->onChange = std::move(onChange);
  // The watch exists before the constructor returns, so no change made after
  // start-up can slip by unseen; it is kept across changes for the same reason.
  std::shared_ptr<platform::KeyChangeWatch> watch;
  if (auto key = openDriverRegistryKey()) watch = platform::KeyChangeWatch::create(key->folder());
  thread_ = std::thread([shared = shared_, watch]() mutable {
    while (watch && watch->wait(shared->stopEvent) == platform::WaitResult::Changed) {
      shared->onChange();
      // A key folder that was removed and made again needs a new watch.
      auto key = openDriverRegistryKey();
      if (!key) break;
      if (!watch->isValid()) watch = platform::KeyChangeWatch::create(key->folder());
    }
    std::lock_guard guard(shared->lock);
    shared->done = true;
    shared->ended.notify_all();
  });
  // A crash ends the thread through its stop event: a descriptor is all a signal handler may write to.
  platform::publishCrashWakeDescriptor(shared_->stopEvent.descriptor());
}

RegistryWatcher::~RegistryWatcher() { stop(); }

void RegistryWatcher::stop(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return;
  platform::publishCrashWakeDescriptor(-1);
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
