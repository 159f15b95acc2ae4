/*
 * Implements the stop event and the key watch with Linux eventfd and inotify descriptors. wait
 * polls both at once with no timeout and reads inotify events until one concerns the value file or
 * the watched folder itself. wait never resets the stop event, so once it is signalled every later
 * wait returns Stopped until reset() is called.
 */
#include "platform/change_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qlx::platform {

// Non-blocking, so reset() on an unsignalled event returns at once instead of hanging.
StopEvent::StopEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopEvent::~StopEvent() {
  if (fd_ >= 0) ::close(fd_);
}

// Adds 1 to the eventfd counter; repeated signals add up, but one reset clears them all.
void StopEvent::signal() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void StopEvent::reset() {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
}

bool StopEvent::isSignalled() const {
  pollfd p{fd_, POLLIN, 0};
  // With a zero timeout this reports whether the counter is non-zero right now.
  return ::poll(&p, 1, 0) == 1;
}

std::unique_ptr<KeyChangeWatch> KeyChangeWatch::create(const std::filesystem::path& keyFolder) {
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return nullptr;
  // The value file is replaced by rename (IN_MOVED_TO); deletion of the key
  // folder also counts as a change.
  constexpr std::uint32_t kMask = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
  if (inotify_add_watch(fd, keyFolder.c_str(), kMask) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<KeyChangeWatch>(new KeyChangeWatch(fd));
}

KeyChangeWatch::~KeyChangeWatch() { ::close(fd_); }

WaitResult KeyChangeWatch::wait(const StopEvent& stop) {
  for (;;) {
    pollfd fds[2] = {{stop.descriptor(), POLLIN, 0}, {fd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    // The stop event is checked first, so it wins when both descriptors are ready.
    if (fds[0].revents & POLLIN) return WaitResult::Stopped;
    if (!(fds[1].revents & POLLIN)) continue;

    alignas(inotify_event) char buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // The inotify descriptor is non-blocking, so a read with nothing left fails and the loop polls
    // again.
    if (n <= 0) continue;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      // IN_IGNORED arrives when the kernel drops the watch, for example after the folder is
      // deleted; after that this watch reports nothing more.
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        valid_ = false;
        return WaitResult::Changed;
      }
      // Only the value file matters; temporary files of a write in progress do not.
      if (event->len > 0 && std::strcmp(event->name, "values") == 0) return WaitResult::Changed;
      // Records vary in length, a header plus len bytes of padded name; events after a match in
      // the same read are not kept.
      p += sizeof(inotify_event) + event->len;
    }
  }
}

}  // namespace qlx::platform
