#pragma once

#include <filesystem>
#include <string_view>

namespace qlx::deploy {

// Where the tool finds the driver files it ships with. Everything is relative
// to the folder holding the tool's own executable, never to the working folder,
// so the tool behaves the same wherever it is started from.
class PackageLayout {
public:
    explicit PackageLayout(std::filesystem::path toolFolder) : toolFolder_(std::move(toolFolder)) {}

    // The folder of the running executable.
    static PackageLayout ofRunningExecutable();

    const std::filesystem::path& toolFolder() const { return toolFolder_; }

    // files/<platform>/<edition>/: everything copied for one edition.
    std::filesystem::path editionFolder(std::string_view platform, std::string_view edition) const;

    // The driver library of the unicode edition; its absence means a damaged package.
    std::filesystem::path driverLibrary() const;
    bool driverLibraryPresent() const;

    std::filesystem::path deploymentLogFile() const;

private:
    std::filesystem::path toolFolder_;
};

}  // namespace qlx::deploy
