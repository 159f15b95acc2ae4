#include "deployment_log.hpp"

#include "append_file.hpp"
#include "timestamp.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qlx::deploy {

void DeploymentLog::append(std::string_view message, std::time_t when) const
{
    std::string entry = logTimestamp(when);
    entry += "\n ";
    entry += message;
    entry += '\n';
    appendToFile(file_, entry);
}

std::string DeploymentLog::read() const
{
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        throw std::system_error(errno, std::generic_category(), "cannot read " + file_.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw std::system_error(EIO, std::generic_category(), "cannot read " + file_.string());
    }
    return text.str();
}

}  // namespace qlx::deploy
