#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

namespace qlx::deploy {

// The debug log switched on by -D. While inactive every call is a no-op, so
// callers log unconditionally. A line that cannot be written throws
// std::system_error: the user asked for the log and must not get a silent gap.
class Debugger {
public:
    static constexpr const char* fileName = "qlx_debug.log";

    void activate(std::filesystem::path file);
    bool active() const { return active_; }

    void log(std::string_view text, std::time_t when = std::time(nullptr)) const;
    // Logs the text upper-cased, marked as an error.
    void err(std::string_view text, std::time_t when = std::time(nullptr)) const;

private:
    bool active_ = false;
    std::filesystem::path file_;
};

}  // namespace qlx::deploy
