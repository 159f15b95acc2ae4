#include "append_file.hpp"

#include "unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qlx::deploy {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const char* what)
{
    throw std::system_error(errno, std::generic_category(),
                            std::string(what) + " " + file.string());
}

}  // namespace

void appendToFile(const std::filesystem::path& file, std::string_view text)
{
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) fail(file, "cannot open");

    while (!text.empty()) {
        const ssize_t written = ::write(fd.get(), text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(file, "cannot write");
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    // close() can report a deferred write error (full disk, network file system).
    if (::close(fd.release()) != 0) fail(file, "cannot write");
}

}  // namespace qlx::deploy
