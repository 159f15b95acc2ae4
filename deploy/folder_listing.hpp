#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qlx::deploy {

struct FolderEntry {
    std::string name;
    std::filesystem::path path;
    bool isDir = false;
};

// The entries of one folder sorted by name, folders and files alike.
// Throws std::filesystem::filesystem_error when the folder cannot be read.
std::vector<FolderEntry> listFolder(const std::filesystem::path& folder);

// The starting points of the folder browser: the file-system root, then every
// mounted file system that holds files (pseudo file systems such as /proc are
// left out), as far as each can be opened.
std::vector<std::filesystem::path> systemRoots();

// Mount points named in a mount table in the format of /proc/self/mounts,
// without pseudo file systems; exposed for testing.
std::vector<std::filesystem::path> mountPointsIn(const std::string& mountTable);

}  // namespace qlx::deploy
