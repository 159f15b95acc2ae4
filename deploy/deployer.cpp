#include "deployer.hpp"

#include "product.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qlx::deploy {

namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool isFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

Deployer::Deployer(PackageLayout layout)
    : layout_(std::move(layout)), version_(product::version), platform_(product::platform)
{
}

void Deployer::setEdition(std::string_view chosen)
{
    const std::string edition = lowerCase(chosen);
    if (edition == "unicode" || (edition == "classic" && platform_ == "x86")) {
        edition_ = edition;
        return;
    }
    edition_.clear();
    if (edition == "classic") {
        throw DeployError("classic edition only available from x86 deployment tool");
    }
    throw DeployError("edition must be classic or unicode");
}

void Deployer::setTargetPath(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) throw DeployError("target path does not exist");
    if (!isFolder(path)) throw DeployError("target path is not a folder");

    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec) throw DeployError("target path cannot be resolved: " + ec.message());
    // "/srv/app/" and "/srv/app" are the same target; keep one spelling.
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    targetPath_ = absolute.string();
}

Readiness Deployer::isReady() const
{
    if (version_.empty()) return {false, "Version was not set"};
    if (edition_ != "classic" && edition_ != "unicode") return {false, "Edition was not set"};
    if (platform_ != "x86" && platform_ != "x64") return {false, "Platform was not set"};
    if (targetPath_.empty() || !isFolder(targetPath_)) return {false, "Target path was not set"};
    return {true, "Deployment Ready"};
}

void Deployer::run() const
{
    if (const Readiness readiness = isReady(); !readiness.ready) {
        // The target may have been removed since it was chosen; copying now
        // would recreate it silently instead of reporting the surprise.
        if (!targetPath_.empty() && !isFolder(targetPath_)) {
            throw DeployError("target path does not exist: " + targetPath_);
        }
        throw DeployError(readiness.message);
    }

    const fs::path source = layout_.editionFolder(platform_, edition_);
    if (!isFolder(source)) {
        throw DeployError("the " + edition_ + " edition is missing from this package: " + source.string());
    }

    try {
        fs::copy(source, targetPath_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } catch (const fs::filesystem_error& e) {
        // what() names the entry that failed; the copy stops there, so say
        // plainly that earlier entries may already have been replaced.
        throw DeployError(std::string("deployment to ") + targetPath_ + " failed, the folder may be partly updated: " +
                          e.what());
    }

    try {
        DeploymentLog(layout_.deploymentLogFile()).append(logMessage());
    } catch (const std::system_error& e) {
        throw DeployError("the files were copied to " + targetPath_ +
                          ", but the deployment log could not be written: " + e.what());
    }
}

std::string Deployer::logMessage() const
{
    return "NEW DEPLOY -- Version: " + version_ + " | Edition: " + edition_ +
           " | Platform: " + platform_ + " | Target Path: " + targetPath_;
}

std::string Deployer::text() const
{
    return "\nPlatform: " + platform_ + "\nVersion: " + version_ + "\nEdition: " + edition_ +
           "\nTarget Path: " + targetPath_;
}

}  // namespace qlx::deploy
