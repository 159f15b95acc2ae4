#pragma once

// The fixed identity of this build of the tool: the 64-bit build of the
// driver "md", product version 17.
namespace qlx::deploy::product {

inline constexpr const char* platform = "x64";
inline constexpr const char* otherPlatform = "x86";
inline constexpr const char* platformDescription = "x64 (64 bit)";
inline constexpr const char* otherPlatformDescription = "x86 (32 bit)";
inline constexpr const char* driverCode = "md";
inline constexpr const char* version = "17";

}  // namespace qlx::deploy::product
